#include "Sound/sound.h"

// Temporary: the sound registry is not built yet, so entries are taken and dropped.
void sound_load_from_package(stringhash, binary_stream_t&, uint32_t) {}
