#pragma once
// The sound module's package-entry loader: mp3 entries become in-memory sounds of a lifetime level.
#include <cstdint>

#include "Core/stringhash.h"

class binary_stream_t;

void sound_load_from_package(stringhash name, binary_stream_t& stream, uint32_t level);
