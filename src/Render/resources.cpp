/*
 * Keeps textures and models in two registries split by lifetime level, and passes package-entry
 * streams to the records that will hold them. A load searches every level first, so the first
 * record under a name stays and the stream of a later one is not read here. Start-up needs the
 * device, because the default texture is created there, and shutdown drops the levels before it
 * empties the shader, state-block and material registries.
 */
#include "Render/resources.h"

#include <string>

#include "Platform/Gpu/gpu_device.h"
#include "Render/camera_state.h"
#include "Render/device.h"
#include "Render/layers.h"
#include "Render/material.h"
#include "Render/model_data.h"
#include "Render/shader_cache.h"
#include "Render/state_blocks.h"

namespace qor3d {
namespace {

level_registry_t<texture_record_t> textures;
level_registry_t<model_data_t> models;
texture_record_t default_texture_record;
std::string resource_root;

void make_default_texture() {
    default_texture_record = {};
    platform::gpu_device_t* device = qorrender::device();
    platform::gpu_texture_t* t = nullptr;
    // Without a device, or when creation fails, the record stays as it was just cleared, so
    // default_texture() still returns a valid reference but one without a texture.
    if (!device || platform::gpu_failed(device->create_texture(1, 1, 1, 0, platform::gpu_fmt::a8r8g8b8,
                                                               platform::gpu_pool::managed, &t)))
        return;
    platform::gpu_locked_rect_t locked;
    if (platform::gpu_succeeded(t->lock_rect(0, &locked, nullptr, 0))) {
        *static_cast<uint32_t*>(locked.bits) = 0;
        t->unlock_rect(0);
    }
    default_texture_record.resource_type = platform::gpu_rtype::texture;
    default_texture_record.texture.reset(t);
}

} // namespace

void resources_init(const char* root) {
    resource_root = root ? root : "";
    reset_camera_state();
    layer_id("LIGHTINDEX");
    layer_id("SHADOWMAP");
    make_default_texture();
}

void resources_shutdown() {
    release_resources(0);
    default_texture_record = {};
    clear_shader_registries();
    clear_state_blocks();
    clear_materials();
}

void release_resources(uint32_t level) {
    // Instances of a released model keep their meshes and animations by their own references.
    textures.release(level);
    models.release(level);
}

texture_record_t* find_texture(stringhash name) { return textures.find(name); }

uint32_t texture_revision() { return textures.revision(); }

const texture_record_t& default_texture() { return default_texture_record; }

model_data_t* find_model(stringhash name) {
    model_data_t* m = models.find(name);
    // A record is registered before its stream is read, so a model whose load gave no nodes still
    // has an entry. It is filtered out here, while model_record returns it.
    return m && !m->nodes.empty() ? m : nullptr;
}

model_data_t* model_record(stringhash name) { return models.find(name); }

void load_texture(stringhash& name, binary_stream_t& stream, uint32_t level) {
    if (textures.find(name))
        return;
    // The record enters the registry before it is loaded, so a load that fails still takes the
    // name, and later entries with that name are skipped.
    if (texture_record_t* t = textures.at(level, name))
        texture_record_load(*t, stream);
}

void load_model(stringhash name, binary_stream_t& stream, uint32_t level) {
    if (models.find(name))
        return;
    if (model_data_t* m = models.at(level, name))
        m->read(stream);
}

} // namespace qor3d
