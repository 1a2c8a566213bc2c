#pragma once
// The sound module: the sound system and its channel groups, and sounds registered by name and
// lifetime level (0 to 3; a name is loaded once across the levels). Temporary: the registry keeps
// names only and no audio is made until the mixer is built.
#include <cstdint>

#include "Core/stringhash.h"

class binary_stream_t;
namespace platform {
struct window_t;
}

struct sound_record_t {
    uint32_t level = 0;
};

// Creates the sound system and its master channel group.
void sound_system_init(platform::window_t* window);
// Releases every sound and the sound system.
void sound_system_shutdown();
// Releases the sounds of that level and above.
void sound_release_levels(uint32_t level);
// The sound of that name at any level, or null.
const sound_record_t* sound_find(stringhash name);

void sound_load_from_package(stringhash name, binary_stream_t& stream, uint32_t level);
