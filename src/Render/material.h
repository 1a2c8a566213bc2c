#pragma once
// Materials: how a surface is drawn in each render layer. One record per material file name, with a pass
// per layer id: a render-state block, a vertex and a pixel shader object and up to eight sampler slots
// with their sampler-state blocks. Passes 16 to 31 without a block of their own copy passes 0 to 15.
#include <array>
#include <cstdint>
#include <functional>

#include "Core/named_lookup.h"
#include "Json/stringhash.h"

class binary_stream_t;

namespace qorrender {
struct renderstate_block_t;
struct samplerstate_block_t;
struct vertex_shader_t;
struct pixel_shader_t;
} // namespace qorrender

namespace qor3d {

constexpr uint32_t material_pass_count = 32;
constexpr uint32_t material_sampler_pairs = 8;
// A pass flag beside the shader objects' flags (1 loaded, 2 diffuse, 4 normal, 8 opacity).
constexpr uint32_t material_flag_uv_required = 0x20000;

struct material_sampler_t {
    int32_t slot = 0;
    const qorrender::samplerstate_block_t* block = nullptr; // null ends the pass's list
};

struct material_pass_t {
    const qorrender::renderstate_block_t* block = nullptr;
    qorrender::vertex_shader_t* vertex_shader = nullptr;
    qorrender::pixel_shader_t* pixel_shader = nullptr;
    uint32_t flags = 0;
    std::array<material_sampler_t, material_sampler_pairs> samplers{};

    // Drawn only when its block and both shaders are set.
    bool complete() const { return block && vertex_shader && pixel_shader; }
};

struct material_t {
    stringhash name;
    uint32_t layer_mask = 0; // bit i: pass i (i < 16) is complete
    uint32_t flags = 0;      // OR of the flags of passes 0 to 15
    std::array<material_pass_t, material_pass_count> passes{};
    // The device has made ready every shader pair its passes can draw with (material_programs.h); a
    // new document under the name clears it.
    bool programs_prepared = false;

    // Recomputes the layer mask and the flags from passes 0 to 15.
    void update_summary();
};

// Package-entry loader of "mtl" (the entry's file name with its extension, no level). A second document
// under a name changes the first record.
void load_material(stringhash& name, binary_stream_t& stream);
// The material of that file name, or null.
material_t* find_material(stringhash name);
// Moves whenever a material name is added and when the registry is emptied.
uint32_t material_revision();
// A material held by name across frames: looked up once, and again only after materials came or went.
using material_ref_t = named_lookup_t<material_t*, find_material, material_revision>;
// Applies one pass before a draw: its render-state block, both shaders (at the current variant indices)
// and the sampler-state blocks of its slots up to the first without one. Textures are bound by the caller.
void apply_material_pass(const material_pass_t& pass);
// Empties the material registry (the render resources' shutdown).
void clear_materials();
// Every material, in the order of their names' hashes.
void for_each_material(const std::function<void(material_t&)>& visit);

} // namespace qor3d
