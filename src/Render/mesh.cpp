/*
 * Reads meshes from a model file and resolves the names in them to loaded objects. For each part
 * the buffers come first, then the material, the texture bindings and the bones, in the order the
 * file holds them. Materials and textures are looked up once, here, so they have to be loaded
 * before the model that names them. The mesh then gathers a layer mask and a list of bone nodes
 * from its parts, which the model code uses for its own mask and bounds.
 */
#include "Render/mesh.h"

#include <algorithm>
#include <unordered_set>

#include "Core/binary_stream.h"
#include "Render/material.h"
#include "Render/model_read.h"
#include "Render/resources.h"
#include "Render/shader_constants.h"
#include "Render/shader_variant.h"

namespace qor3d {
namespace {

// The smallest part: three words and a format for the vertices, two words for the indices, the
// material name's length, the binding count and the bone count.
constexpr uint32_t smallest_part_bytes = 36;
constexpr uint32_t smallest_binding_bytes = 8;
constexpr uint32_t bone_bytes = 68;
// Bones are read straight into the array, so the struct must match the file's 64 matrix bytes and
// 4 index bytes.
static_assert(sizeof(mesh_bone_t) == bone_bytes);

// The samplers whose textures a material can require, with their flag bits, in binding order.
struct required_sampler_t {
    uint32_t flag;
    stringhash name;
};
constexpr required_sampler_t required_samplers[] = {
    {qorrender::shader_flag::samples_diffuse, name_hash("QOR_TEXTURE_DIFFUSE")},
    {qorrender::shader_flag::samples_normal, name_hash("QOR_TEXTURE_NORMAL")},
    {qorrender::shader_flag::samples_opacity, name_hash("QOR_TEXTURE_OPACITY")},
};

// The largest number of non-zero bytes among the four at byte 8 of each vertex.
uint32_t most_weights(vertexbuffer_t& vertices) {
    // The weights take bytes 8 to 11, so a stride below 12 has no room for them.
    if (vertices.vertex_count == 0 || vertices.stride < 12 || !vertices.buffer)
        return 0;
    const uint8_t* bytes = vertices.lock(0);
    if (!bytes)
        return 0;
    uint32_t most = 0;
    for (uint32_t v = 0; v < vertices.vertex_count && most < 4; ++v) {
        const uint8_t* w = bytes + uint64_t(v) * vertices.stride + 8;
        most = std::max<uint32_t>(most, (w[0] != 0) + (w[1] != 0) + (w[2] != 0) + (w[3] != 0));
    }
    vertices.unlock();
    return most;
}

} // namespace

bool mesh_part_t::read(binary_stream_t& stream) {
    stringhash material_name;
    if (!vertices.read(stream) || !indices.read(stream, vertices.vertex_count) || !read_name(stream, material_name))
        return false;
    material = find_material(material_name);
    uint32_t required = material ? material->flags : 0;

    uint32_t binding_count = 0;
    if (!stream.read_u32(binding_count) || !stream_holds(stream, binding_count, smallest_binding_bytes))
        return false;
    for (uint32_t i = 0; i < binding_count; ++i) {
        stringhash sampler, texture_name;
        if (!read_name(stream, sampler) || !read_name(stream, texture_name))
            return false;
        // A binding dropped here leaves its flag in `required`, so the default texture takes that
        // sampler below.
        const texture_record_t* texture = find_texture(texture_name);
        if (!texture)
            continue;
        const uint32_t slot = qorrender::register_sampler(sampler, 1);
        texture_bindings.push_back({slot, texture->texture});
        for (const required_sampler_t& r : required_samplers)
            if (slot == qorrender::register_sampler(r.name, 1)) {
                required &= ~r.flag;
                break;
            }
    }
    for (const required_sampler_t& r : required_samplers)
        if (required & r.flag)
            texture_bindings.push_back({qorrender::register_sampler(r.name, 1), default_texture().texture});

    uint32_t bone_count = 0;
    if (!stream.read_u32(bone_count) || !stream_holds(stream, bone_count, bone_bytes))
        return false;
    if (bone_count == 0)
        return true;
    bones.resize(bone_count);
    stream.read(bones.data(), bone_count * bone_bytes, 2);
    const uint32_t most = most_weights(vertices);
    // Three weights give 2, which the draw doubles to 4 and ORs into the vertex variant index; no
    // weights give 0 instead of wrapping below zero.
    influences_minus_one = most > 0 ? most - 1 : 0;
    return true;
}

bool mesh_t::read(binary_stream_t& stream) {
    uint32_t part_count = 0;
    if (!renderobject_t::read(stream) || !stream.read_u32(part_count) ||
        !stream_holds(stream, part_count, smallest_part_bytes))
        return false;
    parts.resize(part_count);
    for (mesh_part_t& part : parts)
        if (!part.read(stream))
            return false;
    update_material_flags();
    bone_nodes.clear();
    // The set only filters repeats; the vector keeps the order. Parts with bones on nodes 4, 7 and
    // 7, 2 give 4, 7, 2.
    std::unordered_set<uint32_t> seen;
    for (const mesh_part_t& part : parts)
        for (const mesh_bone_t& bone : part.bones)
            if (seen.insert(bone.node).second)
                bone_nodes.push_back(bone.node);
    return true;
}

// A model keeps its own OR of these masks, so after a swap its update_mesh_flags has to run too
// before that mask shows the change.
void mesh_t::update_material_flags() {
    layer_mask = 0;
    for (const mesh_part_t& part : parts)
        if (part.material)
            layer_mask |= part.material->layer_mask;
}

} // namespace qor3d
