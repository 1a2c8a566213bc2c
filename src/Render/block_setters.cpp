/*
 * Sends render-state and sampler blocks to the graphics device, leaving out what the cache says is
 * already there. The cache holds the last render-state block, the cull flip, and a texture and
 * sampler block for each pixel and vertex stage. Blocks are compared by address, not by content,
 * so one edited in place is not sent again until the cache is told to forget. The two forget
 * functions must therefore follow anything that changes the device or the blocks behind this
 * code's back.
 */
#include "Render/block_setters.h"

#include "Platform/Gpu/gpu_device.h"
#include "Render/device.h"
#include "Render/device_calls.h"
#include "Render/shader_constants.h"
#include "Render/shader_variant.h"
#include "Render/state_blocks.h"

namespace qorrender {
namespace {

namespace rs = platform::gpu_rs;
namespace samp = platform::gpu_samp;

struct stage_binding_t {
    platform::gpu_base_texture_t* texture = nullptr;
    const samplerstate_block_t* block = nullptr; // null: unknown
};

// Must mirror the device: an entry that wrongly claims a binding suppresses the call that would
// set it.
struct block_cache_t {
    const renderstate_block_t* renderstate = nullptr;
    bool cull_flip = false;
    stage_binding_t pixel_stages[pixel_sampler_stages];
    stage_binding_t vertex_stages[vertex_sampler_stages];
};
block_cache_t cache;

// The block setter sends its states through here, so that the trace sees each one before the
// device does.
void render_state(platform::gpu_device_t& d, uint32_t state, uint32_t value) {
    trace_device_call(device_call::render_state, state, value);
    d.set_render_state(state, value);
}

void sampler_state(platform::gpu_device_t& d, uint32_t stage, uint32_t state, uint32_t value) {
    trace_device_call(device_call::sampler_state, stage, state, value);
    d.set_sampler_state(stage, state, value);
}

} // namespace

void set_renderstate_block(const renderstate_block_t* block) {
    if (block == cache.renderstate)
        return;
    cache.renderstate = block;
    platform::gpu_device_t* device = qorrender::device();
    // A null block sends nothing and leaves the device's states standing, but it is remembered, so
    // the next real block is sent in full.
    if (!block || !device)
        return;
    platform::gpu_device_t& d = *device;
    const renderstate_block_t& b = *block;

    render_state(d, rs::fillmode, b.fill_mode);

    // The flip swaps modes 2 and 3 and leaves 1 as it is: a block with 3 sends 2, one with 2 sends
    // 3.
    if (cache.cull_flip && b.cull_mode != 1)
        render_state(d, rs::cullmode, b.cull_mode == 3 ? 2 : 3);
    else
        render_state(d, rs::cullmode, b.cull_mode);

    if (b.z_enable != 0) {
        render_state(d, rs::zenable, b.z_enable);
        render_state(d, rs::zwriteenable, b.z_write_enable);
        render_state(d, rs::zfunc, b.z_func);
    } else {
        // With depth off, the write flag and the compare function keep their old values on the
        // device. That does no harm, as a block that turns depth on sends all three. Stencil and
        // blending below follow the same pattern, so a new dependent state belongs in the enabled
        // branch.
        render_state(d, rs::zenable, 0);
    }

    // The switch through the adaptive tessellation state needs the alpha test beside it.
    const alpha_to_coverage_switch_t& a2c = alpha_to_coverage_switch();
    const bool through_alpha_test = a2c.state == rs::adaptivetess_y;
    if (b.alpha_to_coverage != 0) {
        if (through_alpha_test) {
            // Greater or equal to 0 holds for every alpha, so the test is on without rejecting a
            // pixel.
            render_state(d, rs::alphatestenable, 1);
            render_state(d, rs::alphafunc, 7); // greater or equal
            render_state(d, rs::alpharef, 0);
        }
        render_state(d, a2c.state, a2c.enable);
    } else {
        // Undoes the alpha test that an earlier block may have turned on by this route; on the
        // other route this function does not touch it.
        if (through_alpha_test)
            render_state(d, rs::alphatestenable, 0);
        render_state(d, a2c.state, a2c.disable);
    }

    if (b.stencil_enable != 0) {
        render_state(d, rs::stencilenable, 1);
        render_state(d, rs::stencilfail, b.stencil_fail);
        render_state(d, rs::stencilzfail, b.stencil_zfail);
        render_state(d, rs::stencilpass, b.stencil_pass);
        render_state(d, rs::stencilfunc, b.stencil_func);
        render_state(d, rs::stencilref, b.stencil_ref);
        render_state(d, rs::stencilmask, b.stencil_mask);
        render_state(d, rs::stencilwritemask, b.stencil_write_mask);
        // The counter-clockwise operations matter only in two-sided mode; the reference and the
        // masks sent above have no second set here.
        if (b.two_sided_stencil_mode != 0) {
            render_state(d, rs::twosidedstencilmode, 1);
            render_state(d, rs::ccw_stencilfail, b.ccw_stencil_fail);
            render_state(d, rs::ccw_stencilzfail, b.ccw_stencil_zfail);
            render_state(d, rs::ccw_stencilpass, b.ccw_stencil_pass);
            render_state(d, rs::ccw_stencilfunc, b.ccw_stencil_func);
        } else {
            render_state(d, rs::twosidedstencilmode, 0);
        }
    } else {
        render_state(d, rs::stencilenable, 0);
    }

    if (b.alpha_blend_enable != 0) {
        render_state(d, rs::alphablendenable, 1);
        render_state(d, rs::blendfactor, b.blend_factor);
        render_state(d, rs::srcblend, b.src_blend);
        render_state(d, rs::blendop, b.blend_op);
        render_state(d, rs::destblend, b.dest_blend);
        if (b.separate_alpha_blend_enable != 0) {
            render_state(d, rs::separatealphablendenable, 1);
            render_state(d, rs::srcblendalpha, b.src_blend_alpha);
            render_state(d, rs::blendopalpha, b.blend_op_alpha);
            render_state(d, rs::destblendalpha, b.dest_blend_alpha);
        } else {
            render_state(d, rs::separatealphablendenable, 0);
        }
    } else {
        render_state(d, rs::alphablendenable, 0);
    }
}

// Sends nothing itself. Dropping the remembered block makes the next set_renderstate_block send
// its states again, even for the same block, with the new flip applied.
void set_cull_flip(bool on) {
    cache.cull_flip = on;
    cache.renderstate = nullptr;
}

bool cull_flip() { return cache.cull_flip; }

void apply_sampler_bindings(const shader_variant_t& variant, uint32_t stage_base) {
    platform::gpu_device_t* d = device();
    if (!d)
        return;
    // Base 0 means the pixel stages; any other base is taken as the start of the vertex stages.
    // The cache index is the bare register, while the device gets base plus register.
    stage_binding_t* stages = stage_base == 0 ? cache.pixel_stages : cache.vertex_stages;
    const uint32_t stage_count = stage_base == 0 ? pixel_sampler_stages : vertex_sampler_stages;
    for (const sampler_binding_t& binding : variant.sampler_bindings) {
        // Keeps the index within the cache array; a binding beyond it is passed over.
        if (binding.sampler_register >= stage_count)
            continue;
        stage_binding_t& bound = stages[binding.sampler_register];
        const uint32_t stage = stage_base + binding.sampler_register;

        platform::gpu_base_texture_t* texture = slot_texture(binding.slot);
        // A slot without a texture gives null, which is sent as well, so the stage does not keep
        // the texture of an earlier draw.
        if (texture != bound.texture) {
            trace_device_call(device_call::texture, stage, texture != nullptr);
            d->set_texture(stage, texture);
            bound.texture = texture;
        }

        const samplerstate_block_t* block = slot_sampler_block(binding.slot);
        // Because the default stands in here, block is not null below, and a cached null always
        // differs from it and forces all seven states out.
        if (!block)
            block = &default_samplerstate_block();
        if (block != bound.block) {
            sampler_state(*d, stage, samp::address_u, block->address_u);
            sampler_state(*d, stage, samp::address_v, block->address_v);
            sampler_state(*d, stage, samp::address_w, block->address_w);
            sampler_state(*d, stage, samp::min_filter, block->min_filter);
            sampler_state(*d, stage, samp::mag_filter, block->mag_filter);
            sampler_state(*d, stage, samp::mip_filter, block->mip_filter);
            sampler_state(*d, stage, samp::max_anisotropy, block->max_anisotropy);
            bound.block = block;
        }
    }
}

// For use after a device reset: null is then the true texture of each stage, while null blocks
// mean unknown. The cull flip survives, since it is a setting and not a device binding.
void forget_block_bindings() {
    cache.renderstate = nullptr;
    // The reset unbinds the textures of every stage.
    for (stage_binding_t& stage : cache.pixel_stages)
        stage = {};
    for (stage_binding_t& stage : cache.vertex_stages)
        stage = {};
}

// Textures stay remembered because they are still bound; only the states are sent again, at the
// next set or apply call.
void forget_applied_blocks() {
    cache.renderstate = nullptr;
    for (stage_binding_t& stage : cache.pixel_stages)
        stage.block = nullptr;
    for (stage_binding_t& stage : cache.vertex_stages)
        stage.block = nullptr;
}

} // namespace qorrender
