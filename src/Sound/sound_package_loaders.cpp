// The sound module's row of the package dispatch: sounds by path and level.
#include "Core/package.h"
#include "Sound/sound.h"

namespace {

const package_loader_registration_t mp3_row{
    name_hash("mp3"), [](stringhash& n, binary_stream_t& s, uint32_t level) { sound_load_from_package(n, s, level); }};

} // namespace
