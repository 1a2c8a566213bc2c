#include "Render/resources.h"

#include <string>

#include "Render/state_blocks.h"

namespace qor3d {
namespace {

level_registry_t<texture_record_t> textures;
std::string resource_root;

} // namespace

void resources_init(const char* root) { resource_root = root ? root : ""; }

void resources_shutdown() {
    release_resources(0);
    clear_state_blocks();
}

void release_resources(uint32_t level) { textures.release(level); }

texture_record_t* find_texture(stringhash name) { return textures.find(name); }

// Temporary: the name is registered (the first load wins); the texture file is not read yet.
void load_texture(stringhash& name, binary_stream_t&, uint32_t level) {
    if (find_texture(name))
        return;
    if (texture_record_t* t = textures.at(level, name))
        t->level = level;
}

// Temporary: the model registry is not built yet, so entries are taken and dropped.
void load_model(stringhash, binary_stream_t&, uint32_t) {}

} // namespace qor3d
