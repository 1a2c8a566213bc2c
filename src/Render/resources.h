#pragma once
// Render resources by lifetime level: textures and models are registered under a level 0 to 3, a
// name is loaded once across all levels (the first load wins), and releasing level n frees levels n
// to 3 with their device objects. The 1 x 1 default texture lives from the resources' start-up to
// their shutdown. Materials, state blocks and shaders are not tied to levels and go only at
// shutdown; shader sources stay until the process ends.
#include <cstdint>

#include "Core/level_registry.h"
#include "Json/stringhash.h"
#include "Render/texture_record.h"

class binary_stream_t;
class model_data_t;

namespace qor3d {

// After the device's start-up: the root name is kept (nothing reads it), the camera state starts
// from identity matrices, the fixed layer ids are taken and the default texture is made.
void resources_init(const char* root);
// Before the device's shutdown: releases every level and the default texture, then empties the
// shader, state-block and material registries.
void resources_shutdown();
// Releases levels n to 3; n of 4 or more releases nothing.
void release_resources(uint32_t level);

// The texture of that name at any level, or null. A record whose file did not load has no texture.
// The record lives until its level is released: hold a texture_ref_t across updates.
texture_record_t* find_texture(stringhash name);
// Moves at every release of levels and every texture added.
uint32_t texture_revision();
// A texture held by name across updates, looked up once and again only after textures came or went:
// null once its level is released, and until a texture of that name loads.
using texture_ref_t = level_ref_t<texture_record_t, find_texture, texture_revision>;
// The device texture of a held texture, or null.
inline platform::gpu_base_texture_t* texture_of(const texture_ref_t& ref) {
    const texture_record_t* record = ref.get();
    return record ? record->texture.get() : nullptr;
}
// A 1 x 1 transparent black A8R8G8B8 texture (type 3) for required samplers left unbound.
const texture_record_t& default_texture();
// The loaded model of that name at any level; null when absent or without nodes.
model_data_t* find_model(stringhash name);
// The registered model of that name at any level, empty or not; null when absent.
model_data_t* model_record(stringhash name);

// Package-entry loaders: a name already registered at any level is skipped and the first record
// stays; otherwise the record is added at the level (nothing for a level above 3) and loaded from
// the stream.
void load_texture(stringhash& name, binary_stream_t& stream, uint32_t level);
void load_model(stringhash name, binary_stream_t& stream, uint32_t level);

} // namespace qor3d
