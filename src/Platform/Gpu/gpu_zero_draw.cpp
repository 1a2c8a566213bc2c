#include "Platform/Gpu/gpu_zero_draw.h"

#include "Platform/Gpu/gpu_objects.h"

namespace platform {

namespace {

// Factors and operations by their numbers on the platform.
constexpr uint32_t blend_zero = 1, blend_one = 2, blend_inv_src_colour = 4, blend_inv_src_alpha = 6,
                   blend_both_src_alpha = 12, blend_both_inv_src_alpha = 13, blend_inv_blend_factor = 15;
constexpr uint32_t op_add = 1, op_rev_subtract = 3;
constexpr uint32_t address_border = 4;

// A zero source keeps the target when its weight is finite (every factor but the second colour's)
// and the target's is one: one, or one less the zero source's colour or alpha.
bool keeps_target(uint32_t source, uint32_t destination, uint32_t operation) {
    if (source < blend_zero || source > blend_inv_blend_factor || source == blend_both_inv_src_alpha)
        return false;
    const bool target_one = source == blend_both_src_alpha || destination == blend_one ||
                            destination == blend_inv_src_colour || destination == blend_inv_src_alpha;
    return target_one && (operation == op_add || operation == op_rev_subtract);
}

// A texture's texels read (0, 0, 0, 0) after a clear to zero only where the format stores all four
// channels: a channel it lacks reads as 1 (the alpha of X8R8G8B8, the green, blue and alpha of R32F).
bool stores_every_channel(uint32_t format) {
    for (uint32_t f : {gpu_fmt::a8r8g8b8, gpu_fmt::a8b8g8r8, gpu_fmt::a2r10g10b10, gpu_fmt::a2b10g10r10,
                       gpu_fmt::a16b16g16r16, gpu_fmt::a16b16g16r16f, gpu_fmt::a32b32g32r32f})
        if (format == f)
            return true;
    return false;
}

} // namespace

bool draw_changes_nothing_over(const gpu_device_state_t& state, const gpu_base_texture_t* zero) {
    if (!zero || !state.pixel_shader || !stores_every_channel(zero->format()))
        return false;
    const int32_t sampler = state.pixel_shader->texel_copy_sampler();
    if (sampler < 0 || sampler >= int32_t(std::size(state.textures)) || state.textures[sampler] != zero)
        return false;
    const uint32_t* samp = state.sampler_states[sampler];
    for (uint32_t address : {gpu_samp::address_u, gpu_samp::address_v, gpu_samp::address_w})
        if (samp[address] == address_border)
            return false;
    const uint32_t* rs = state.render_states;
    if (!rs[gpu_rs::alphablendenable] || rs[gpu_rs::srgbwriteenable])
        return false;
    if (!keeps_target(rs[gpu_rs::srcblend], rs[gpu_rs::destblend], rs[gpu_rs::blendop]))
        return false;
    if (rs[gpu_rs::separatealphablendenable] &&
        !keeps_target(rs[gpu_rs::srcblendalpha], rs[gpu_rs::destblendalpha], rs[gpu_rs::blendopalpha]))
        return false;
    if (state.depth_stencil && ((rs[gpu_rs::zenable] && rs[gpu_rs::zwriteenable]) || rs[gpu_rs::stencilenable]))
        return false;
    // Only oC0 is written: another target would get what the platform leaves undefined.
    for (size_t t = 1; t < std::size(state.render_targets); ++t)
        if (state.render_targets[t])
            return false;
    return state.render_targets[0] != nullptr;
}

} // namespace platform
