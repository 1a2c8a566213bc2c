#include "Gui/font.h"

#include <map>

namespace {

constexpr uint32_t level_count = 4;
std::map<uint32_t, font_record_t> fonts[level_count];

// Gets or creates the record of that name in the level.
void get_or_create(stringhash name, uint32_t level) {
    if (level < level_count)
        fonts[level][name.value].level = level;
}

} // namespace

void font_system_init() {}

void font_system_shutdown() { font_release_levels(0); }

void font_release_levels(uint32_t level) {
    for (uint32_t l = level; l < level_count; ++l)
        fonts[l].clear();
}

const font_record_t* font_find(stringhash name) {
    for (const auto& level : fonts) {
        auto it = level.find(name.value);
        if (it != level.end())
            return &it->second;
    }
    return nullptr;
}

// Temporary: the glyph data is not read yet.
void font_load_from_package(stringhash name, binary_stream_t&, uint32_t level) { get_or_create(name, level); }
void font_register(stringhash name, binary_stream_t&, uint32_t level) { get_or_create(name, level); }
