#include "Gui/font.h"

// Temporary: the font registry is not built yet, so entries are taken and dropped.
void font_load_from_package(stringhash, binary_stream_t&, uint32_t) {}
void font_register(stringhash, binary_stream_t&, uint32_t) {}
