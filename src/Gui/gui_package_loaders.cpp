// The font rows of the package dispatch: glyph tables and font files by path and level.
#include "Core/package.h"
#include "Gui/font.h"

namespace {

const package_loader_registration_t dat_row{
    name_hash("dat"), [](stringhash& n, binary_stream_t& s, uint32_t level) { font_load_from_package(n, s, level); }};
const package_loader_registration_t ttf_row{
    name_hash("ttf"), [](stringhash& n, binary_stream_t& s, uint32_t level) { font_register(n, s, level); }};

} // namespace
