#pragma once
// The font registry's package-entry loaders: glyph data ("dat") and font files ("ttf"), by lifetime level.
#include <cstdint>

#include "Core/stringhash.h"

class binary_stream_t;

void font_load_from_package(stringhash name, binary_stream_t& stream, uint32_t level);
void font_register(stringhash name, binary_stream_t& stream, uint32_t level);
