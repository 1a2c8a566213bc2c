#include "Gui/font.h"

#include "Core/level_registry.h"

namespace {

level_registry_t<font_record_t> fonts;

// Gets or creates the record of that name in the level.
void get_or_create(stringhash name, uint32_t level) {
    if (font_record_t* f = fonts.at(level, name))
        f->level = level;
}

} // namespace

void font_system_init() {}

void font_system_shutdown() { font_release_levels(0); }

void font_release_levels(uint32_t level) { fonts.release(level); }

const font_record_t* font_find(stringhash name) { return fonts.find(name); }

// Temporary: the glyph data is not read yet.
void font_load_from_package(stringhash name, binary_stream_t&, uint32_t level) { get_or_create(name, level); }
void font_register(stringhash name, binary_stream_t&, uint32_t level) { get_or_create(name, level); }
