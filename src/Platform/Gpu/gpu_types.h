#pragma once
// The numbers and small records of the graphics stand-in. Every number that crosses a file or a
// caller (results, formats, pools, usages, lock flags, render and sampler states) is the platform's
// documented value, so state blocks and texture files keep their meaning.
#include <cstdint>

#include "Platform/Window/window.h"

namespace platform {

// Results: 0 or positive succeed, negative fail (the platform's 32-bit result words).
using gpu_result = int32_t;
constexpr gpu_result gpu_ok = 0;
constexpr gpu_result gpu_err_fail = int32_t(0x80004005);
constexpr gpu_result gpu_err_out_of_memory = int32_t(0x8007000E);
constexpr gpu_result gpu_err_out_of_video_memory = int32_t(0x8876017C);
constexpr gpu_result gpu_err_not_found = int32_t(0x88760866);
constexpr gpu_result gpu_err_device_lost = int32_t(0x88760868);
constexpr gpu_result gpu_err_device_not_reset = int32_t(0x88760869);
constexpr gpu_result gpu_err_not_available = int32_t(0x8876086A);
constexpr gpu_result gpu_err_invalid_call = int32_t(0x8876086C);
constexpr gpu_result gpu_err_invalid_data = int32_t(0x88760B59); // a file the image or shader readers refuse
// A success: the format is offered with that usage, but a texture of it makes no smaller levels.
constexpr gpu_result gpu_ok_no_autogen = int32_t(0x0876086F);
constexpr bool gpu_succeeded(gpu_result r) { return r >= 0; }
constexpr bool gpu_failed(gpu_result r) { return r < 0; }

constexpr uint32_t gpu_sdk_version = 32;

// Four-character codes, low byte first: make_fourcc('I','N','T','Z') == 0x5A544E49.
constexpr uint32_t make_fourcc(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

namespace gpu_fmt {
constexpr uint32_t unknown = 0;
constexpr uint32_t r8g8b8 = 20;
constexpr uint32_t a8r8g8b8 = 21;
constexpr uint32_t x8r8g8b8 = 22;
constexpr uint32_t r5g6b5 = 23;
constexpr uint32_t x1r5g5b5 = 24;
constexpr uint32_t a1r5g5b5 = 25;
constexpr uint32_t a4r4g4b4 = 26;
constexpr uint32_t r3g3b2 = 27;
constexpr uint32_t a8 = 28;
constexpr uint32_t a8r3g3b2 = 29;
constexpr uint32_t x4r4g4b4 = 30;
constexpr uint32_t a2b10g10r10 = 31;
constexpr uint32_t a8b8g8r8 = 32;
constexpr uint32_t x8b8g8r8 = 33;
constexpr uint32_t g16r16 = 34;
constexpr uint32_t a2r10g10b10 = 35;
constexpr uint32_t a16b16g16r16 = 36;
constexpr uint32_t a8p8 = 40;
constexpr uint32_t p8 = 41;
constexpr uint32_t l8 = 50;
constexpr uint32_t a8l8 = 51;
constexpr uint32_t a4l4 = 52;
constexpr uint32_t v8u8 = 60;
constexpr uint32_t l6v5u5 = 61;
constexpr uint32_t x8l8v8u8 = 62;
constexpr uint32_t q8w8v8u8 = 63;
constexpr uint32_t v16u16 = 64;
constexpr uint32_t a2w10v10u10 = 67;
constexpr uint32_t d16_lockable = 70;
constexpr uint32_t d32 = 71;
constexpr uint32_t d15s1 = 73;
constexpr uint32_t d24s8 = 75;
constexpr uint32_t d24x8 = 77;
constexpr uint32_t d24x4s4 = 79;
constexpr uint32_t d16 = 80;
constexpr uint32_t l16 = 81;
constexpr uint32_t d32f_lockable = 82;
constexpr uint32_t d24fs8 = 83;
constexpr uint32_t vertex_data = 100;
constexpr uint32_t index16 = 101;
constexpr uint32_t index32 = 102;
constexpr uint32_t q16w16v16u16 = 110;
constexpr uint32_t r16f = 111;
constexpr uint32_t g16r16f = 112;
constexpr uint32_t a16b16g16r16f = 113;
constexpr uint32_t r32f = 114;
constexpr uint32_t g32r32f = 115;
constexpr uint32_t a32b32g32r32f = 116;
constexpr uint32_t cxv8u8 = 117;
constexpr uint32_t dxt1 = make_fourcc('D', 'X', 'T', '1');
constexpr uint32_t dxt2 = make_fourcc('D', 'X', 'T', '2');
constexpr uint32_t dxt3 = make_fourcc('D', 'X', 'T', '3');
constexpr uint32_t dxt4 = make_fourcc('D', 'X', 'T', '4');
constexpr uint32_t dxt5 = make_fourcc('D', 'X', 'T', '5');
// Vendor formats the renderer probes for.
constexpr uint32_t intz = make_fourcc('I', 'N', 'T', 'Z');
constexpr uint32_t df24 = make_fourcc('D', 'F', '2', '4');
constexpr uint32_t rawz = make_fourcc('R', 'A', 'W', 'Z');
constexpr uint32_t null_target = make_fourcc('N', 'U', 'L', 'L'); // a render target without memory
constexpr uint32_t atoc = make_fourcc('A', 'T', 'O', 'C');
constexpr uint32_t from_file = 0xFFFFFFFD; // image creation: the file's own format
} // namespace gpu_fmt

namespace gpu_rtype {
constexpr uint32_t surface = 1;
constexpr uint32_t volume = 2;
constexpr uint32_t texture = 3;
constexpr uint32_t volume_texture = 4;
constexpr uint32_t cube_texture = 5;
constexpr uint32_t vertex_buffer = 6;
constexpr uint32_t index_buffer = 7;
} // namespace gpu_rtype

namespace gpu_pool {
constexpr uint32_t default_pool = 0;
constexpr uint32_t managed = 1;
constexpr uint32_t system_mem = 2;
constexpr uint32_t scratch = 3;
constexpr uint32_t none = 0xFFFFFFFF; // declarations and shaders live in no pool (census only)
} // namespace gpu_pool

namespace gpu_usage {
constexpr uint32_t render_target = 0x1;
constexpr uint32_t depth_stencil = 0x2;
constexpr uint32_t write_only = 0x8;
constexpr uint32_t software_processing = 0x10;
constexpr uint32_t dynamic = 0x200;
constexpr uint32_t autogen_mipmap = 0x400;
// Queries of check_device_format alone.
constexpr uint32_t query_srgbread = 0x10000;
constexpr uint32_t query_srgbwrite = 0x40000;
} // namespace gpu_usage

namespace gpu_lock {
constexpr uint32_t read_only = 0x10;
constexpr uint32_t no_system_lock = 0x800;
constexpr uint32_t no_overwrite = 0x1000;
constexpr uint32_t discard = 0x2000;
constexpr uint32_t do_not_wait = 0x4000;
constexpr uint32_t no_dirty_update = 0x8000;
} // namespace gpu_lock

namespace gpu_clear {
constexpr uint32_t target = 0x1;
constexpr uint32_t zbuffer = 0x2;
constexpr uint32_t stencil = 0x4;
} // namespace gpu_clear

namespace gpu_pt {
constexpr uint32_t point_list = 1;
constexpr uint32_t line_list = 2;
constexpr uint32_t line_strip = 3;
constexpr uint32_t triangle_list = 4;
constexpr uint32_t triangle_strip = 5;
constexpr uint32_t triangle_fan = 6;
} // namespace gpu_pt

// The vertices a draw of `primitives` primitives of that type reads.
constexpr uint32_t gpu_vertices_for(uint32_t type, uint32_t primitives) {
    switch (type) {
    case gpu_pt::point_list:
        return primitives;
    case gpu_pt::line_list:
        return primitives * 2;
    case gpu_pt::line_strip:
        return primitives + 1;
    case gpu_pt::triangle_list:
        return primitives * 3;
    default: // strips and fans
        return primitives + 2;
    }
}

namespace gpu_texf {
constexpr uint32_t none = 0;
constexpr uint32_t point = 1;
constexpr uint32_t linear = 2;
constexpr uint32_t anisotropic = 3;
} // namespace gpu_texf

namespace gpu_devtype {
constexpr uint32_t hal = 1;
constexpr uint32_t ref = 2;
} // namespace gpu_devtype

namespace gpu_behavior { // device creation flags
constexpr uint32_t multithreaded = 0x4;
constexpr uint32_t software_vertex_processing = 0x20;
constexpr uint32_t hardware_vertex_processing = 0x40;
constexpr uint32_t mixed_vertex_processing = 0x80;
} // namespace gpu_behavior

namespace gpu_swap {
constexpr uint32_t discard = 1;
constexpr uint32_t flip = 2;
constexpr uint32_t copy = 3;
} // namespace gpu_swap

namespace gpu_present_interval {
constexpr uint32_t default_interval = 0;
constexpr uint32_t one = 1;
constexpr uint32_t immediate = 0x80000000;
} // namespace gpu_present_interval

// Render-state numbers.
namespace gpu_rs {
constexpr uint32_t zenable = 7;
constexpr uint32_t fillmode = 8;
constexpr uint32_t shademode = 9;
constexpr uint32_t zwriteenable = 14;
constexpr uint32_t alphatestenable = 15;
constexpr uint32_t lastpixel = 16;
constexpr uint32_t srcblend = 19;
constexpr uint32_t destblend = 20;
constexpr uint32_t cullmode = 22;
constexpr uint32_t zfunc = 23;
constexpr uint32_t alpharef = 24;
constexpr uint32_t alphafunc = 25;
constexpr uint32_t ditherenable = 26;
constexpr uint32_t alphablendenable = 27;
constexpr uint32_t fogenable = 28;
constexpr uint32_t specularenable = 29;
constexpr uint32_t fogcolor = 34;
constexpr uint32_t fogtablemode = 35;
constexpr uint32_t fogstart = 36;
constexpr uint32_t fogend = 37;
constexpr uint32_t fogdensity = 38;
constexpr uint32_t rangefogenable = 48;
constexpr uint32_t stencilenable = 52;
constexpr uint32_t stencilfail = 53;
constexpr uint32_t stencilzfail = 54;
constexpr uint32_t stencilpass = 55;
constexpr uint32_t stencilfunc = 56;
constexpr uint32_t stencilref = 57;
constexpr uint32_t stencilmask = 58;
constexpr uint32_t stencilwritemask = 59;
constexpr uint32_t texturefactor = 60;
constexpr uint32_t wrap0 = 128; // wrap0..wrap7: 128..135
constexpr uint32_t clipping = 136;
constexpr uint32_t lighting = 137;
constexpr uint32_t ambient = 139;
constexpr uint32_t fogvertexmode = 140;
constexpr uint32_t colorvertex = 141;
constexpr uint32_t localviewer = 142;
constexpr uint32_t normalizenormals = 143;
constexpr uint32_t diffusematerialsource = 145;
constexpr uint32_t specularmaterialsource = 146;
constexpr uint32_t ambientmaterialsource = 147;
constexpr uint32_t emissivematerialsource = 148;
constexpr uint32_t vertexblend = 151;
constexpr uint32_t clipplaneenable = 152;
constexpr uint32_t pointsize = 154;
constexpr uint32_t pointsize_min = 155;
constexpr uint32_t pointspriteenable = 156;
constexpr uint32_t pointscaleenable = 157;
constexpr uint32_t pointscale_a = 158;
constexpr uint32_t pointscale_b = 159;
constexpr uint32_t pointscale_c = 160;
constexpr uint32_t multisampleantialias = 161;
constexpr uint32_t multisamplemask = 162;
constexpr uint32_t patchedgestyle = 163;
constexpr uint32_t debugmonitortoken = 165;
constexpr uint32_t pointsize_max = 166;
constexpr uint32_t indexedvertexblendenable = 167;
constexpr uint32_t colorwriteenable = 168;
constexpr uint32_t tweenfactor = 170;
constexpr uint32_t blendop = 171;
constexpr uint32_t positiondegree = 172;
constexpr uint32_t normaldegree = 173;
constexpr uint32_t scissortestenable = 174;
constexpr uint32_t slopescaledepthbias = 175;
constexpr uint32_t antialiasedlineenable = 176;
constexpr uint32_t mintessellationlevel = 178;
constexpr uint32_t maxtessellationlevel = 179;
constexpr uint32_t adaptivetess_x = 180;
constexpr uint32_t adaptivetess_y = 181;
constexpr uint32_t adaptivetess_z = 182;
constexpr uint32_t adaptivetess_w = 183;
constexpr uint32_t enableadaptivetessellation = 184;
constexpr uint32_t twosidedstencilmode = 185;
constexpr uint32_t ccw_stencilfail = 186;
constexpr uint32_t ccw_stencilzfail = 187;
constexpr uint32_t ccw_stencilpass = 188;
constexpr uint32_t ccw_stencilfunc = 189;
constexpr uint32_t colorwriteenable1 = 190;
constexpr uint32_t colorwriteenable2 = 191;
constexpr uint32_t colorwriteenable3 = 192;
constexpr uint32_t blendfactor = 193;
constexpr uint32_t srgbwriteenable = 194;
constexpr uint32_t depthbias = 195;
constexpr uint32_t wrap8 = 198; // wrap8..wrap15: 198..205
constexpr uint32_t separatealphablendenable = 206;
constexpr uint32_t srcblendalpha = 207;
constexpr uint32_t destblendalpha = 208;
constexpr uint32_t blendopalpha = 209;
} // namespace gpu_rs
constexpr uint32_t gpu_render_state_slots = 210; // numbers 0..209; not every number is a state

// Sampler-state numbers (1..13).
namespace gpu_samp {
constexpr uint32_t address_u = 1;
constexpr uint32_t address_v = 2;
constexpr uint32_t address_w = 3;
constexpr uint32_t border_color = 4;
constexpr uint32_t mag_filter = 5;
constexpr uint32_t min_filter = 6;
constexpr uint32_t mip_filter = 7;
constexpr uint32_t mipmap_lod_bias = 8;
constexpr uint32_t max_mip_level = 9;
constexpr uint32_t max_anisotropy = 10;
constexpr uint32_t srgb_texture = 11;
constexpr uint32_t element_index = 12;
constexpr uint32_t dmap_offset = 13;
} // namespace gpu_samp
constexpr uint32_t gpu_sampler_state_slots = 14;

// Sampler stages: 0..15 for pixel shaders, the displacement-map sampler 256 and the vertex-shader
// samplers 257..260.
constexpr uint32_t gpu_dmap_sampler = 256;
constexpr uint32_t gpu_vertex_texture_sampler0 = 257;
constexpr uint32_t gpu_sampler_stage_slots = 21;
// The slot of a stage in the state arrays, or -1 when the stage does not exist.
constexpr int gpu_sampler_slot(uint32_t stage) {
    return stage < 16 ? int(stage) : (stage >= 256 && stage <= 260) ? int(stage - 256 + 16) : -1;
}

constexpr uint32_t gpu_max_streams = 16;
constexpr uint32_t gpu_max_render_targets = 4;
constexpr uint32_t gpu_vertex_shader_float_registers = 256;
constexpr uint32_t gpu_pixel_shader_float_registers = 224;
// Integer (four a register) and boolean registers, sixteen of each in both stages.
constexpr uint32_t gpu_shader_int_registers = 16, gpu_shader_bool_registers = 16;

// Vertex declarations.
namespace gpu_decltype {
constexpr uint8_t float1 = 0, float2 = 1, float3 = 2, float4 = 3, d3dcolor = 4, ubyte4 = 5, short2 = 6, short4 = 7,
                  ubyte4n = 8, short2n = 9, short4n = 10, ushort2n = 11, ushort4n = 12, udec3 = 13, dec3n = 14,
                  float16_2 = 15, float16_4 = 16, unused = 17;
}
namespace gpu_declusage {
constexpr uint8_t position = 0, blendweight = 1, blendindices = 2, normal = 3, psize = 4, texcoord = 5, tangent = 6,
                  binormal = 7, tessfactor = 8, positiont = 9, color = 10, fog = 11, depth = 12, sample = 13;
}
constexpr uint32_t gpu_max_declaration_length = 64;

struct gpu_vertex_element_t {
    uint16_t stream = 0;
    uint16_t offset = 0;
    uint8_t type = 0;
    uint8_t method = 0;
    uint8_t usage = 0;
    uint8_t usage_index = 0;
};
// The element that ends a declaration.
constexpr gpu_vertex_element_t gpu_decl_end{0xFF, 0, gpu_decltype::unused, 0, 0, 0};

struct gpu_viewport_t {
    uint32_t x = 0, y = 0, width = 0, height = 0;
    float min_z = 0.0f, max_z = 1.0f;
};

struct gpu_display_mode_t {
    uint32_t width = 0, height = 0, refresh_rate = 0, format = 0;
};

struct gpu_present_parameters_t {
    uint32_t back_buffer_width = 0;
    uint32_t back_buffer_height = 0;
    uint32_t back_buffer_format = 0;
    uint32_t back_buffer_count = 0;
    uint32_t multisample_type = 0;
    uint32_t multisample_quality = 0;
    uint32_t swap_effect = 0;
    window_t* device_window = nullptr;
    int32_t windowed = 0;
    int32_t enable_auto_depth_stencil = 0;
    uint32_t auto_depth_stencil_format = 0;
    uint32_t flags = 0;
    uint32_t fullscreen_refresh_rate = 0;
    uint32_t presentation_interval = 0;
};

// Capability bits, as the platform numbers them: where a state or value is optional, the caps say
// whether the adapter carries it out.
namespace gpu_cap {
// Raster caps.
constexpr uint32_t dither = 0x1, ztest = 0x10, mipmap_lod_bias = 0x2000, anisotropy = 0x20000, wbuffer = 0x40000,
                   scissor_test = 0x1000000, slope_scale_depth_bias = 0x2000000, depth_bias = 0x4000000,
                   multisample_toggle = 0x8000000;
// Line caps.
constexpr uint32_t line_texture = 0x1, line_ztest = 0x2, line_blend = 0x4, line_alpha_compare = 0x8,
                   line_antialias = 0x20;
// Blend factor caps: bit (factor - 1) for factors 1 (zero) to 17 (inverse second source colour).
constexpr uint32_t blend_src_color2 = 0x4000, blend_inv_src_color2 = 0x8000;
// Texture address caps.
constexpr uint32_t address_wrap = 0x1, address_mirror = 0x2, address_clamp = 0x4, address_border = 0x8,
                   address_independent_uv = 0x10, address_mirror_once = 0x20;
// Texture filter caps.
constexpr uint32_t min_point = 0x100, min_linear = 0x200, min_anisotropic = 0x400, min_pyramidal = 0x800,
                   min_gaussian = 0x1000, mip_point = 0x10000, mip_linear = 0x20000, mag_point = 0x1000000,
                   mag_linear = 0x2000000, mag_anisotropic = 0x4000000, mag_pyramidal = 0x8000000,
                   mag_gaussian = 0x10000000;
// Device caps: the patch kinds, none of which the adapter draws.
constexpr uint32_t quintic_rt_patches = 0x200000, rt_patches = 0x400000, n_patches = 0x1000000,
                   hw_transform_and_light = 0x10000;
} // namespace gpu_cap

// The capabilities the renderer reads, and a few that describe the stand-in's limits.
struct gpu_caps_t {
    uint32_t device_type = gpu_devtype::hal;
    uint32_t adapter_ordinal = 0;
    uint32_t max_texture_width = 8192;
    uint32_t max_texture_height = 8192;
    uint32_t max_volume_extent = 2048;
    uint32_t max_anisotropy = 16;
    uint32_t max_primitive_count = 0x00FFFFFF;
    uint32_t max_vertex_index = 0x00FFFFFF;
    uint32_t max_streams = gpu_max_streams;
    uint32_t num_simultaneous_rts = gpu_max_render_targets;
    uint32_t vertex_shader_version = 0xFFFE0300;
    uint32_t pixel_shader_version = 0xFFFF0300;
    uint32_t max_vertex_shader_const = gpu_vertex_shader_float_registers;
    // Optional features (gpu_cap): no W-buffer, dithering, antialiased lines, second source colour
    // factors, pyramidal or Gaussian filters or patches; everything else the states offer.
    uint32_t raster_caps = gpu_cap::ztest | gpu_cap::mipmap_lod_bias | gpu_cap::anisotropy | gpu_cap::scissor_test |
                           gpu_cap::slope_scale_depth_bias | gpu_cap::depth_bias | gpu_cap::multisample_toggle;
    uint32_t line_caps = gpu_cap::line_texture | gpu_cap::line_ztest | gpu_cap::line_blend | gpu_cap::line_alpha_compare;
    uint32_t src_blend_caps = 0x3FFF, dest_blend_caps = 0x3FFF; // zero .. inverse blend factor
    uint32_t texture_address_caps = gpu_cap::address_wrap | gpu_cap::address_mirror | gpu_cap::address_clamp |
                                    gpu_cap::address_border | gpu_cap::address_independent_uv |
                                    gpu_cap::address_mirror_once;
    uint32_t texture_filter_caps = gpu_cap::min_point | gpu_cap::min_linear | gpu_cap::min_anisotropic |
                                   gpu_cap::mip_point | gpu_cap::mip_linear | gpu_cap::mag_point |
                                   gpu_cap::mag_linear | gpu_cap::mag_anisotropic;
    uint32_t dev_caps = gpu_cap::hw_transform_and_light;
    float max_point_size = 64.0f; // 1 would mean no point sprites
};

struct gpu_surface_desc_t {
    uint32_t format = 0;
    uint32_t type = 0; // resource type: surface
    uint32_t usage = 0;
    uint32_t pool = 0;
    uint32_t multisample_type = 0;
    uint32_t multisample_quality = 0;
    uint32_t width = 0, height = 0;
};

struct gpu_volume_desc_t {
    uint32_t format = 0;
    uint32_t type = 0; // resource type: volume
    uint32_t usage = 0;
    uint32_t pool = 0;
    uint32_t width = 0, height = 0, depth = 0;
};

struct gpu_locked_rect_t {
    int32_t pitch = 0;
    void* bits = nullptr;
};

struct gpu_locked_box_t {
    int32_t row_pitch = 0;
    int32_t slice_pitch = 0;
    void* bits = nullptr;
};

struct gpu_box_t {
    uint32_t left = 0, top = 0, right = 0, bottom = 0, front = 0, back = 0;
};

// The kinds of device object the census counts.
enum class gpu_kind : uint8_t {
    texture,
    cube_texture,
    volume_texture,
    render_target,
    depth_stencil,
    vertex_buffer,
    index_buffer,
    vertex_declaration,
    vertex_shader,
    pixel_shader,
};
constexpr int gpu_kind_count = 10;
const char* gpu_kind_name(gpu_kind kind);

} // namespace platform
