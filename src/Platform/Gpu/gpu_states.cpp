// The documented defaults of render and sampler states (what a new or reset device holds), and the
// enumerations their values come from.
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_system.h"

namespace platform {
namespace {

constexpr uint32_t float_one = 0x3F800000;    // 1.0f
constexpr uint32_t float_sixty4 = 0x42800000; // 64.0f

struct state_default_t {
    uint32_t state;
    uint32_t value;
};

// Every render state with its default; the z-buffer default depends on the presentation.
constexpr state_default_t render_state_defaults[] = {
    {gpu_rs::zenable, 0},
    {gpu_rs::fillmode, 3},  // solid
    {gpu_rs::shademode, 2}, // gouraud
    {gpu_rs::zwriteenable, 1},
    {gpu_rs::alphatestenable, 0},
    {gpu_rs::lastpixel, 1},
    {gpu_rs::srcblend, 2},  // one
    {gpu_rs::destblend, 1}, // zero
    {gpu_rs::cullmode, 3},  // counter-clockwise
    {gpu_rs::zfunc, 4},     // less or equal
    {gpu_rs::alpharef, 0},
    {gpu_rs::alphafunc, 8}, // always
    {gpu_rs::ditherenable, 0},
    {gpu_rs::alphablendenable, 0},
    {gpu_rs::fogenable, 0},
    {gpu_rs::specularenable, 0},
    {gpu_rs::fogcolor, 0},
    {gpu_rs::fogtablemode, 0},
    {gpu_rs::fogstart, 0},
    {gpu_rs::fogend, float_one},
    {gpu_rs::fogdensity, float_one},
    {gpu_rs::rangefogenable, 0},
    {gpu_rs::stencilenable, 0},
    {gpu_rs::stencilfail, 1}, // keep
    {gpu_rs::stencilzfail, 1},
    {gpu_rs::stencilpass, 1},
    {gpu_rs::stencilfunc, 8}, // always
    {gpu_rs::stencilref, 0},
    {gpu_rs::stencilmask, 0xFFFFFFFF},
    {gpu_rs::stencilwritemask, 0xFFFFFFFF},
    {gpu_rs::texturefactor, 0xFFFFFFFF},
    {gpu_rs::wrap0, 0},
    {gpu_rs::wrap0 + 1, 0},
    {gpu_rs::wrap0 + 2, 0},
    {gpu_rs::wrap0 + 3, 0},
    {gpu_rs::wrap0 + 4, 0},
    {gpu_rs::wrap0 + 5, 0},
    {gpu_rs::wrap0 + 6, 0},
    {gpu_rs::wrap0 + 7, 0},
    {gpu_rs::clipping, 1},
    {gpu_rs::lighting, 1},
    {gpu_rs::ambient, 0},
    {gpu_rs::fogvertexmode, 0},
    {gpu_rs::colorvertex, 1},
    {gpu_rs::localviewer, 1},
    {gpu_rs::normalizenormals, 0},
    {gpu_rs::diffusematerialsource, 1},  // colour 1
    {gpu_rs::specularmaterialsource, 2}, // colour 2
    {gpu_rs::ambientmaterialsource, 0},  // material
    {gpu_rs::emissivematerialsource, 0},
    {gpu_rs::vertexblend, 0},
    {gpu_rs::clipplaneenable, 0},
    {gpu_rs::pointsize, float_one},
    {gpu_rs::pointsize_min, float_one},
    {gpu_rs::pointspriteenable, 0},
    {gpu_rs::pointscaleenable, 0},
    {gpu_rs::pointscale_a, float_one},
    {gpu_rs::pointscale_b, 0},
    {gpu_rs::pointscale_c, 0},
    {gpu_rs::multisampleantialias, 1},
    {gpu_rs::multisamplemask, 0xFFFFFFFF},
    {gpu_rs::patchedgestyle, 0},
    {gpu_rs::debugmonitortoken, 0},
    {gpu_rs::pointsize_max, float_sixty4},
    {gpu_rs::indexedvertexblendenable, 0},
    {gpu_rs::colorwriteenable, 0x0F},
    {gpu_rs::tweenfactor, 0},
    {gpu_rs::blendop, 1}, // add
    {gpu_rs::positiondegree, 3},
    {gpu_rs::normaldegree, 1},
    {gpu_rs::scissortestenable, 0},
    {gpu_rs::slopescaledepthbias, 0},
    {gpu_rs::antialiasedlineenable, 0},
    {gpu_rs::mintessellationlevel, float_one},
    {gpu_rs::maxtessellationlevel, float_one},
    {gpu_rs::adaptivetess_x, 0},
    {gpu_rs::adaptivetess_y, 0},
    {gpu_rs::adaptivetess_z, float_one},
    {gpu_rs::adaptivetess_w, 0},
    {gpu_rs::enableadaptivetessellation, 0},
    {gpu_rs::twosidedstencilmode, 0},
    {gpu_rs::ccw_stencilfail, 1},
    {gpu_rs::ccw_stencilzfail, 1},
    {gpu_rs::ccw_stencilpass, 1},
    {gpu_rs::ccw_stencilfunc, 8},
    {gpu_rs::colorwriteenable1, 0x0F},
    {gpu_rs::colorwriteenable2, 0x0F},
    {gpu_rs::colorwriteenable3, 0x0F},
    {gpu_rs::blendfactor, 0xFFFFFFFF},
    {gpu_rs::srgbwriteenable, 0},
    {gpu_rs::depthbias, 0},
    {gpu_rs::wrap8, 0},
    {gpu_rs::wrap8 + 1, 0},
    {gpu_rs::wrap8 + 2, 0},
    {gpu_rs::wrap8 + 3, 0},
    {gpu_rs::wrap8 + 4, 0},
    {gpu_rs::wrap8 + 5, 0},
    {gpu_rs::wrap8 + 6, 0},
    {gpu_rs::wrap8 + 7, 0},
    {gpu_rs::separatealphablendenable, 0},
    {gpu_rs::srcblendalpha, 2},
    {gpu_rs::destblendalpha, 1},
    {gpu_rs::blendopalpha, 1},
};

struct render_state_table_t {
    bool exists[gpu_render_state_slots] = {};
    uint32_t value[gpu_render_state_slots] = {};
    constexpr render_state_table_t() {
        for (const state_default_t& d : render_state_defaults) {
            exists[d.state] = true;
            value[d.state] = d.value;
        }
    }
};
constexpr render_state_table_t render_state_table;

// The values of enumerated states: [first, last], and up to two more beyond it.
struct value_range_t {
    uint32_t state;
    uint32_t first, last;
    uint32_t also[2];
    uint32_t also_count = 0;
};

constexpr uint32_t none = 0;

constexpr value_range_t render_state_ranges[] = {
    {gpu_rs::zenable, 0, 2, {none, none}},            // false, true, w-buffer
    {gpu_rs::fillmode, 1, 3, {none, none}},           // point, wireframe, solid
    {gpu_rs::shademode, 1, 3, {none, none}},          // flat, gouraud, phong
    // Zero .. inverse blend factor: the second source colour's factors (16, 17) belong to the
    // platform's later device kind, whose blending the adapter does not offer (src_blend_caps).
    {gpu_rs::srcblend, 1, 15, {none, none}},
    {gpu_rs::destblend, 1, 15, {none, none}},
    {gpu_rs::srcblendalpha, 1, 15, {none, none}},
    {gpu_rs::destblendalpha, 1, 15, {none, none}},
    {gpu_rs::cullmode, 1, 3, {none, none}},           // none, clockwise, counter-clockwise
    {gpu_rs::zfunc, 1, 8, {none, none}},              // never .. always
    {gpu_rs::alphafunc, 1, 8, {none, none}},
    {gpu_rs::stencilfunc, 1, 8, {none, none}},
    {gpu_rs::ccw_stencilfunc, 1, 8, {none, none}},
    {gpu_rs::stencilfail, 1, 8, {none, none}},        // keep .. decrement
    {gpu_rs::stencilzfail, 1, 8, {none, none}},
    {gpu_rs::stencilpass, 1, 8, {none, none}},
    {gpu_rs::ccw_stencilfail, 1, 8, {none, none}},
    {gpu_rs::ccw_stencilzfail, 1, 8, {none, none}},
    {gpu_rs::ccw_stencilpass, 1, 8, {none, none}},
    {gpu_rs::blendop, 1, 5, {none, none}},            // add .. max
    {gpu_rs::blendopalpha, 1, 5, {none, none}},
    {gpu_rs::fogtablemode, 0, 3, {none, none}},       // none, exp, exp2, linear
    {gpu_rs::fogvertexmode, 0, 3, {none, none}},
    {gpu_rs::diffusematerialsource, 0, 2, {none, none}}, // material, colour 1, colour 2
    {gpu_rs::specularmaterialsource, 0, 2, {none, none}},
    {gpu_rs::ambientmaterialsource, 0, 2, {none, none}},
    {gpu_rs::emissivematerialsource, 0, 2, {none, none}},
    {gpu_rs::vertexblend, 0, 3, {255, 256}, 2},       // disabled, 1-3 weights, tweening, 0 weights
    {gpu_rs::patchedgestyle, 0, 1, {none, none}},
    {gpu_rs::debugmonitortoken, 0, 1, {none, none}},
    {gpu_rs::positiondegree, 1, 3, {5, none}, 1},     // linear, quadratic, cubic, quintic
    {gpu_rs::normaldegree, 1, 3, {5, none}, 1},
    // Cylindrical wrapping of texture coordinates is not carried out: only off is taken.
    {gpu_rs::wrap0, 0, 0, {none, none}},
    {gpu_rs::wrap0 + 1, 0, 0, {none, none}},
    {gpu_rs::wrap0 + 2, 0, 0, {none, none}},
    {gpu_rs::wrap0 + 3, 0, 0, {none, none}},
    {gpu_rs::wrap0 + 4, 0, 0, {none, none}},
    {gpu_rs::wrap0 + 5, 0, 0, {none, none}},
    {gpu_rs::wrap0 + 6, 0, 0, {none, none}},
    {gpu_rs::wrap0 + 7, 0, 0, {none, none}},
    {gpu_rs::wrap8, 0, 0, {none, none}},
    {gpu_rs::wrap8 + 1, 0, 0, {none, none}},
    {gpu_rs::wrap8 + 2, 0, 0, {none, none}},
    {gpu_rs::wrap8 + 3, 0, 0, {none, none}},
    {gpu_rs::wrap8 + 4, 0, 0, {none, none}},
    {gpu_rs::wrap8 + 5, 0, 0, {none, none}},
    {gpu_rs::wrap8 + 6, 0, 0, {none, none}},
    {gpu_rs::wrap8 + 7, 0, 0, {none, none}},
    // Adaptive tessellation is not offered (no patch caps).
    {gpu_rs::enableadaptivetessellation, 0, 0, {none, none}},
};

constexpr value_range_t sampler_state_ranges[] = {
    {gpu_samp::address_u, 1, 5, {none, none}},   // wrap, mirror, clamp, border, mirror once
    {gpu_samp::address_v, 1, 5, {none, none}},
    {gpu_samp::address_w, 1, 5, {none, none}},
    {gpu_samp::mag_filter, 0, 3, {6, 7}, 2},     // none, point, linear, anisotropic, pyramidal, gaussian
    {gpu_samp::min_filter, 0, 3, {6, 7}, 2},
    {gpu_samp::mip_filter, 0, 2, {none, none}},  // none, point, linear
};

// The caps bit that offers a filter (point 1, linear 2, anisotropic 3, pyramidal 6, Gaussian 7) of
// the minification or magnification; none for 0.
uint32_t filter_cap(uint32_t state, uint32_t filter) {
    const bool min = state == gpu_samp::min_filter;
    switch (filter) {
    case gpu_texf::point:
        return min ? gpu_cap::min_point : gpu_cap::mag_point;
    case gpu_texf::linear:
        return min ? gpu_cap::min_linear : gpu_cap::mag_linear;
    case gpu_texf::anisotropic:
        return min ? gpu_cap::min_anisotropic : gpu_cap::mag_anisotropic;
    case 6:
        return min ? gpu_cap::min_pyramidal : gpu_cap::mag_pyramidal;
    case 7:
        return min ? gpu_cap::min_gaussian : gpu_cap::mag_gaussian;
    default:
        return 0;
    }
}

template <size_t N>
bool value_in_range(const value_range_t (&ranges)[N], uint32_t state, uint32_t value) {
    for (const value_range_t& r : ranges)
        if (r.state == state)
            return (value >= r.first && value <= r.last) || (r.also_count > 0 && value == r.also[0]) ||
                   (r.also_count > 1 && value == r.also[1]);
    return true;
}

} // namespace

bool gpu_render_state_value_valid(uint32_t state, uint32_t value) {
    return value_in_range(render_state_ranges, state, value);
}

// Values the enumeration has but the caps do not offer are refused: nothing is drawn with another.
// The caps the drawing backend narrows (mirror once, anisotropy) are asked of it only for the values
// they rule, which keeps the common sets cheap.
bool gpu_sampler_state_value_valid(uint32_t state, uint32_t value) {
    if (!value_in_range(sampler_state_ranges, state, value))
        return false;
    const gpu_caps_t& offered = gpu_adapter_config().caps;
    switch (state) {
    case gpu_samp::max_anisotropy:
        return value <= offered.max_anisotropy && (value <= 1 || value <= gpu_internal::adapter_caps().max_anisotropy);
    case gpu_samp::address_u:
    case gpu_samp::address_v:
    case gpu_samp::address_w:
        return value != 5 || (gpu_internal::adapter_caps().texture_address_caps & gpu_cap::address_mirror_once);
    case gpu_samp::mag_filter:
    case gpu_samp::min_filter:
        if (value == 0)
            return true;
        return ((value == gpu_texf::anisotropic ? gpu_internal::adapter_caps().texture_filter_caps
                                                : offered.texture_filter_caps) &
                filter_cap(state, value)) != 0;
    case gpu_samp::mip_filter:
        return value != gpu_texf::linear || (offered.texture_filter_caps & gpu_cap::mip_linear);
    default:
        return true;
    }
}

bool gpu_render_state_exists(uint32_t state) { return state < gpu_render_state_slots && render_state_table.exists[state]; }

uint32_t gpu_render_state_default(uint32_t state, bool auto_depth_stencil) {
    if (state == gpu_rs::zenable)
        return auto_depth_stencil ? 1 : 0;
    return gpu_render_state_exists(state) ? render_state_table.value[state] : 0;
}

uint32_t gpu_sampler_state_default(uint32_t state) {
    switch (state) {
    case gpu_samp::address_u:
    case gpu_samp::address_v:
    case gpu_samp::address_w:
        return 1; // wrap
    case gpu_samp::mag_filter:
    case gpu_samp::min_filter:
        return gpu_texf::point;
    case gpu_samp::max_anisotropy:
        return 1;
    default:
        return 0; // border colour, mip filter none, biases, levels, sRGB, element index, offset
    }
}

} // namespace platform
