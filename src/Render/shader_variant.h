#pragma once
// Shader objects and their variants as the state cache draws with them. A variant is one compiled
// vertex or pixel shader with its constants and samplers mapped onto the engine-wide constant
// registers and sampler slots: each constant range copies registers of the global array into the
// shader's own registers, and the whole span of shader registers is uploaded in one call. A shader
// object holds 64 variants; the callers' variant indices choose one.
#include <array>
#include <cstdint>
#include <vector>

#include "Platform/Gpu/data_buffer.h"
#include "Platform/Gpu/gpu_objects.h"
#include "Render/gpu_ref.h"

namespace qorrender {

constexpr uint32_t shader_variant_count = 64;

// Flags of a loaded variant and, OR-ed, of its shader object.
namespace shader_flag {
constexpr uint32_t loaded = 1;
constexpr uint32_t samples_diffuse = 2;
constexpr uint32_t samples_normal = 4;
constexpr uint32_t samples_opacity = 8;
} // namespace shader_flag

struct constant_range_t {
    uint32_t global_register = 0;
    uint32_t shader_register = 0;
    uint32_t count = 0;
};

struct sampler_binding_t {
    uint32_t slot = 0;             // global sampler slot
    uint32_t sampler_register = 0; // the shader's sampler register
};

// What both kinds of variant hold. Copies share the code and the shader object.
struct shader_variant_t {
    std::vector<constant_range_t> constant_ranges;
    std::vector<sampler_binding_t> sampler_bindings;
    uint32_t first_register = 0; // the span of shader registers uploaded
    uint32_t register_count = 0;
    gpu_ref<platform::data_buffer_t> code;
};

struct pixel_shader_variant_t : shader_variant_t {
    gpu_ref<platform::gpu_pixel_shader_t> shader;
};

struct vertex_shader_variant_t : shader_variant_t {
    gpu_ref<platform::gpu_vertex_shader_t> shader;
    // The shader_input_flag of every input the shader reads (vertex_streams.h).
    uint64_t input_mask = 0;
    // The index of the input mask among the distinct masks seen; -1 for none. Its low byte keeps
    // vertex declarations apart per input signature.
    int32_t signature_id = -1;
    // The shader reads an input no vertex layout can carry (or its inputs could not be read): no
    // declaration supplies it, so draws with it are left out.
    bool unsupplied_input = false;
};

struct vertex_shader_t {
    uint32_t flags = 0;
    std::array<vertex_shader_variant_t, shader_variant_count> variants;
    std::vector<uint32_t> sampled_slots; // the global sampler slots any variant samples, ascending
};

struct pixel_shader_t {
    uint32_t flags = 0;
    std::array<pixel_shader_variant_t, shader_variant_count> variants;
    std::vector<uint32_t> sampled_slots;
};

} // namespace qorrender
