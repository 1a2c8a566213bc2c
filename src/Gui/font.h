#pragma once
// The font registry: fonts by name and lifetime level, and its package-entry loaders for glyph
// data ("dat") and font files ("ttf"). Temporary: the records keep no glyphs yet.
#include <cstdint>

#include "Core/stringhash.h"

class binary_stream_t;

struct font_record_t {
    uint32_t level = 0;
};

// Does nothing: the registry needs no start-up.
void font_system_init();
// Releases every font.
void font_system_shutdown();
// Releases the fonts of that level and above.
void font_release_levels(uint32_t level);
// The font of that name at any level, or null.
const font_record_t* font_find(stringhash name);

void font_load_from_package(stringhash name, binary_stream_t& stream, uint32_t level);
void font_register(stringhash name, binary_stream_t& stream, uint32_t level);
