// Drawing model nodes and their meshes.
#include <cstring>

#include "Platform/Gpu/gpu_types.h"
#include "Render/draw_calls.h"
#include "Render/material.h"
#include "Render/mesh.h"
#include "Render/model_data.h"
#include "Render/shader_constants.h"
#include "Render/state_cache.h"
#include "Render/texture_record.h"
#include "Render/vertex_streams.h"

namespace qor3d {

std::span<const model_node_t> bone_matrix_source;

namespace {

// Names keep their registers for the life of the process.
float4* bone_matrix_registers() {
    static const uint32_t first = qorrender::register_constant("bone_matrices", 4 * max_skinning_bones);
    return qorrender::constant_register(first, 4 * max_skinning_bones);
}

float4* world_matrix_registers() {
    static const uint32_t first = qorrender::register_constant("worldMtx", 4);
    return qorrender::constant_register(first, 4);
}

// offset x world of each bone's node into the bone-matrix registers, for parts that fit them.
void upload_skinning(const std::vector<mesh_bone_t>& bones) {
    if (bone_matrix_source.empty() || bones.empty() || bones.size() > max_skinning_bones)
        return;
    float4* registers = bone_matrix_registers();
    if (!registers)
        return;
    for (size_t i = 0; i < bones.size(); ++i) {
        if (bones[i].node >= bone_matrix_source.size())
            continue;
        float4x4 skin;
        skin.mul(bones[i].offset, bone_matrix_source[bones[i].node].world_matrix);
        std::memcpy(registers + 4 * i, skin.m, sizeof skin.m);
    }
    qorrender::mark_constants_dirty();
}

} // namespace

void mesh_part_t::draw(uint32_t layer) const {
    if (!material || layer >= material_pass_count || !material->passes[layer].complete())
        return;
    // Without vertices or indices there is nothing to draw, only a call the device would refuse.
    if (!vertices.buffer || !indices.buffer)
        return;
    upload_skinning(bones);
    // Skinned vertex shaders are the variants of their influence count.
    const int32_t variant = qorrender::vertex_shader_variant_index;
    qorrender::vertex_shader_variant_index = variant | int32_t(influences_minus_one * 2);
    qorrender::set_index_buffer(&indices);
    qorrender::reset_vertex_streams();
    qorrender::set_vertex_stream(vertices);
    for (const texture_binding_t& b : texture_bindings)
        qorrender::set_texture(b.slot, b.texture.get(), nullptr);
    apply_material_pass(material->passes[layer]);
    qorrender::draw_indexed(platform::gpu_pt::triangle_list, 0, 0, vertices.vertex_count, 0,
                            indices.index_count / 3);
    qorrender::vertex_shader_variant_index = variant;
}

void mesh_t::draw(uint32_t layer) {
    for (const mesh_part_t& part : parts)
        part.draw(layer);
}

} // namespace qor3d

void model_node_t::draw(uint32_t layer) const {
    if (float4* world = qor3d::world_matrix_registers()) {
        std::memcpy(world, world_matrix.m, sizeof world_matrix.m);
        qorrender::mark_constants_dirty();
    }
    if (overrides) {
        for (const shader_constant_override_t& o : *overrides)
            if (float4* r = qorrender::constant_register(o.reg)) {
                o.block[1] = *r;
                *r = o.block[0];
            }
        qorrender::mark_constants_dirty();
    }
    if (mesh)
        mesh->draw(layer);
    if (overrides) {
        // Backwards, so a register overridden twice gets back what it held before the first.
        for (auto o = overrides->rbegin(); o != overrides->rend(); ++o)
            if (float4* r = qorrender::constant_register(o->reg))
                *r = o->block[1];
        qorrender::mark_constants_dirty();
    }
}
