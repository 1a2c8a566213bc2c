#pragma once
// Render resources by lifetime level: textures and models are registered under a level 0 to 3, a
// name is loaded once across all levels, and releasing level n frees levels n to 3. Package-entry
// loaders of textures and models. Temporary: the records hold no device objects
// yet, and models are not registered by level yet.
#include <cstdint>

#include "Core/level_registry.h"
#include "Core/stringhash.h"

class binary_stream_t;

namespace qor3d {

struct texture_record_t {
    uint32_t resource_type = 0;
    uint32_t level = 0;
};

// The resource root name is kept; nothing reads it.
void resources_init(const char* root);
// Releases every level.
void resources_shutdown();
// Releases levels n to 3; n of 4 or more releases nothing.
void release_resources(uint32_t level);
// The texture of that name at any level, or null.
texture_record_t* find_texture(stringhash name);

void load_texture(stringhash& name, binary_stream_t& stream, uint32_t level);
void load_model(stringhash name, binary_stream_t& stream, uint32_t level);

} // namespace qor3d
