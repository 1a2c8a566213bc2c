#include "Render/resources.h"

#include <map>
#include <string>

namespace qor3d {
namespace {

std::map<uint32_t, texture_record_t> textures[lifetime_level_count];
std::string resource_root;

} // namespace

void resources_init(const char* root) { resource_root = root ? root : ""; }

void resources_shutdown() { release_resources(0); }

void release_resources(uint32_t level) {
    for (uint32_t l = level; l < lifetime_level_count; ++l)
        textures[l].clear();
}

texture_record_t* find_texture(stringhash name) {
    for (auto& level : textures) {
        auto it = level.find(name.value);
        if (it != level.end())
            return &it->second;
    }
    return nullptr;
}

// Temporary: the name is registered (the first load wins); the texture file is not read yet.
void load_texture(stringhash& name, binary_stream_t&, uint32_t level) {
    if (level >= lifetime_level_count || find_texture(name))
        return;
    textures[level][name.value].level = level;
}

// Temporary: the model and source registries are not built yet, so entries are taken and dropped.
void load_model(stringhash, binary_stream_t&, uint32_t) {}
void load_hlsl(stringhash&, binary_stream_t&) {}

} // namespace qor3d
