#pragma once
// The OpenGL backend's records of device objects and of what GL holds (gl_executor.cpp, gl_draw.cpp).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Gpu/gl_executor.h"
#include "Platform/Gpu/gl_formats.h"
#include "Platform/Gpu/gl_shader_source.h"
#include "Platform/Gpu/shader_program.h"

namespace platform {

uint64_t gl_clock_ns();

// While counters measure: the time from construction to destruction, added to one of them.
struct gl_clock_t {
    gl_counters_t* counters;
    uint64_t gl_counters_t::*into;
    uint64_t start;
    gl_clock_t(gl_counters_t& c, uint64_t gl_counters_t::*field)
        : counters(c.measuring ? &c : nullptr), into(field), start(counters ? gl_clock_ns() : 0) {}
    ~gl_clock_t() {
        if (counters)
            counters->*into += gl_clock_ns() - start;
    }
    gl_clock_t(const gl_clock_t&) = delete;
    gl_clock_t& operator=(const gl_clock_t&) = delete;
};

// Counts every GL call the backend makes (and times it while measuring).
#define KD_GL(counters, call) \
    (gl_clock_t((counters), &gl_counters_t::driver_ns), (void)++(counters).calls, call)
// Times a call from the device into the backend while measuring.
#define KD_GL_ENTRY(counters) const gl_clock_t entry_clock((counters), &gl_counters_t::backend_ns)

constexpr uint32_t gl_units = 20;        // 16 for pixel-shader samplers, 4 for vertex-shader ones
constexpr uint32_t gl_vertex_unit0 = 16; // the vertex shader's sampler s is unit 16 + s
// Uploads bind their texture on a unit no sampler reads, so that an upload in the middle of a draw's
// bindings (a stage's texture written again, or used for the first time) leaves every stage's as bound.
constexpr uint32_t gl_upload_unit = gl_units;
constexpr uint32_t gl_attributes = 16;

struct gl_executor_t::record_t {
    gpu_object_t* object = nullptr;
    // Textures: the GL texture, its target and format, the pixels' generation it holds.
    GLuint texture = 0;
    GLenum target = 0;
    const gl_format_t* format = nullptr;
    uint64_t generation = 0;
    // A texture that makes its own smaller levels (GL holds its whole chain), and whether level 0 changed
    // since they were made.
    bool autogen = false, mips_stale = false;
    // Surfaces of their own (render targets, depth surfaces, the back buffer).
    GLuint renderbuffer = 0;
    uint32_t samples = 0;
    // Buffers: the storage draws read now. A dynamic buffer's discard moves it to storage no draw in
    // flight reads, as a driver renames a buffer: its earlier storages wait here, each free again once
    // the frame that last used it is done.
    GLuint buffer = 0;
    uint32_t size = 0;
    bool dynamic = false;
    struct retired_t {
        GLuint buffer = 0;
        uint64_t frame = 0;
    };
    std::vector<retired_t> retired;
    // Shaders: the compiled shader object (0 when it has none), the vertex attributes, the samplers by
    // name and register; the text compiled, whether it was translated from the token stream, and the
    // texts made of it to link with a shader of the other stage (gl_varyings.h) with their shader
    // objects; a pixel shader's colour outputs and whether it reads colour varyings.
    GLuint shader = 0;
    std::string text;
    bool translated = false;
    std::vector<std::pair<std::string, GLuint>> variants;
    uint32_t colour_outputs = 0;
    bool colour_inputs = false;
    std::vector<shader_program_attribute_t> attributes;
    struct sampler_t {
        std::string name;
        uint32_t reg = 0, count = 1;
    };
    std::vector<sampler_t> samplers;
    std::vector<gl_shader_source_t::literal_t> literals; // placed in the float registers sent
    std::string label; // "vertex shader vs_scene"
    // A shader whose code carries a program: the record of its token stream translated, made when a
    // draw needs what only the translation declares (a sampler that compares).
    std::unique_ptr<record_t> translation;
};

struct gl_executor_t::program_t {
    GLuint name = 0; // 0: it did not link, draws with it draw nothing
    const record_t* vertex = nullptr;
    const record_t* pixel = nullptr;
    GLint vs_constants = -1, ps_constants = -1; // kd_vs_c, kd_ps_c
    GLint vs_registers = 0, ps_registers = 0;
    GLint half_pixel = -1, alpha_test = -1, w_one = -1, point = -1, screen = -1;
    std::vector<float> vs_shadow, ps_shadow; // the registers GL holds
    std::vector<float> vs_sent, ps_sent;     // with the literals placed (records' literals)
    // Translated code's integer and boolean registers (kd_vs_i, kd_vs_b, kd_ps_i, kd_ps_b), as GL holds them.
    GLint vs_ints = -1, vs_bools = -1, ps_ints = -1, ps_bools = -1;
    std::vector<int32_t> vs_int_shadow, vs_bool_shadow, ps_int_shadow, ps_bool_shadow;
    float half_pixel_shadow[2] = {-1, -1};
    float alpha_shadow[2] = {-1, -1};
    std::array<float, 4> point_shadow{0, 0, 0, 0}; // as GL starts it
    std::array<float, 4> screen_shadow{0, 0, 0, 0};
    GLint w_one_shadow = 0; // as GL starts it
    struct unit_t {
        uint32_t unit = 0;  // GL texture unit
        uint32_t slot = 0;  // the device's sampler slot (gpu_sampler_slot)
    };
    std::vector<unit_t> units;
};

struct gl_executor_t::framebuffer_t {
    std::array<gpu_surface_t*, 5> key{}; // colours 0-3, depth
    // The objects that own the key's surfaces (a level's texture, else the surface): when one goes,
    // the framebuffer goes.
    std::array<const gpu_object_t*, 5> owners{};
    GLuint name = 0;
    bool complete = false;
};

// The groups of render states, each set by its own applier (gl_draw.cpp): a bit each.
enum gl_group : uint32_t {
    gl_group_blending = 1,
    gl_group_depth = 2,
    gl_group_stencil = 4,
    gl_group_faces_and_fill = 8,
    gl_group_depth_bias = 16,
    gl_group_colour_writes = 32,
    gl_group_scissor = 64,
    gl_group_multisampling = 128,
};

enum class sampler_parameter { wrap_s, wrap_t, wrap_r, border, mag, min, anisotropy, lod_bias, min_lod, compare };

struct gl_executor_t::shadow_t {
    GLuint program = ~0u;
    GLuint draw_framebuffer = ~0u, read_framebuffer = ~0u;
    std::array<GLint, 4> viewport{-1, -1, -1, -1};
    std::array<float, 2> depth_range{-1, -1};
    int scissor_test = -1;
    std::array<GLint, 4> scissor{-1, -1, -1, -1};
    int blend = -1;
    // As GL starts them (a shadow of zeros would pass for GL_ZERO everywhere).
    std::array<GLenum, 4> blend_function{GL_ONE, GL_ZERO, GL_ONE, GL_ZERO}; // src rgb, dst rgb, src alpha, dst alpha
    std::array<GLenum, 2> blend_equation{GL_FUNC_ADD, GL_FUNC_ADD};          // rgb, alpha
    uint32_t blend_color = ~0u;
    int depth_test = -1, depth_mask = -1;
    GLenum depth_function = 0;
    int stencil_test = -1;
    // Front then back: function, reference, mask, fail, depth fail, pass, write mask.
    std::array<std::array<uint32_t, 7>, 2> stencil{};
    bool stencil_known = false;
    bool stencil_write_known = false; // the write masks (stencil[face][6]) alone, as clears set them
    // Clears' values: colour (0xAARRGGBB), depth, stencil.
    uint32_t clear_color = 0;
    float clear_depth = -1;
    int64_t clear_stencil = -1;
    bool clear_color_known = false;
    int cull = -1;
    GLenum cull_face = 0;
    GLenum polygon_mode = 0;
    int offset = -1, offset_line = -1, offset_point = -1;
    std::array<float, 2> offset_values{-1, -1};
    std::array<uint8_t, 4> color_masks{0xFF, 0xFF, 0xFF, 0xFF};
    int alpha_to_coverage = -1, multisample = -1;
    uint32_t sample_mask = 0;
    bool sample_mask_known = false;
    GLuint active_unit = ~0u;
    GLint unpack_row_length = -1, unpack_image_height = -1; // how uploads read rows and slices
    std::array<std::array<GLuint, 3>, gl_units> unit_textures{}; // 2D, cube, 3D
    // The device's, as last carried out; [0] (no state has the number) says whether the texture compares.
    std::array<std::array<uint32_t, 14>, gl_units> sampler_states{};
    std::array<bool, gl_units> sampler_known{};
    // The values each unit's sampler object holds (floats by their bits), by sampler_parameter.
    std::array<std::array<uint32_t, 10>, gl_units> sampler_parameters{};
    std::array<uint32_t, gl_units> sampler_parameters_known{}; // a bit per parameter
    GLuint array_buffer = ~0u, element_buffer = ~0u, copy_write_buffer = ~0u;
    struct attribute_t {
        bool enabled = false;
        GLuint buffer = 0;
        GLint size = 0;
        GLenum type = 0;
        GLboolean normalized = 0;
        GLsizei stride = 0;
        uintptr_t offset = 0;
        bool known = false;
    };
    std::array<attribute_t, gl_attributes> attributes{};
};

// A unit's binding slot for a texture target.
inline int gl_target_index(GLenum target) {
    return target == GL_TEXTURE_2D ? 0 : target == GL_TEXTURE_CUBE_MAP ? 1 : 2;
}

// Sets `held` to `value` and says whether it changed, counting the change.
template <class T>
bool gl_change(gl_counters_t& counters, T& held, const T& value) {
    if (held == value)
        return false;
    held = value;
    ++counters.state_changes;
    return true;
}

} // namespace platform
