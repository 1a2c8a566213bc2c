#include <climits>
#include <initializer_list>

#include "App/application.h"
#include "Core/Math/math_helpers.h"
#include "Core/startup_values.h"
#include "Core/utility.h"
#include "Platform/Gpu/gpu_device.h"
#include "Render/device.h"
#include "Render/render_targets.h"

namespace {

namespace fmt = platform::gpu_fmt;
namespace role = render_target_role;
constexpr uint32_t colour = platform::gpu_usage::render_target;
constexpr uint32_t depth = platform::gpu_usage::depth_stencil;
constexpr uint32_t ocean_size = 64;

int32_t largest_texture_width() {
    const uint32_t w = qorrender::device_caps().max_texture_width;
    return w > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(w);
}

// The smallest power of two >= 3 width / 2, taken in 64 bits: a width near the top of the range
// (or a negative one) must not reach the power search with a value it cannot double past.
int32_t shadow_size_for(int32_t width, int32_t largest) {
    const int64_t wanted = int64_t(width) * 3 / 2;
    if (wanted <= 1)
        return 1;
    if (wanted >= int64_t(largest) || wanted > int64_t(1) << 30)
        return largest;
    return int32_t(next_power_of_two(uint32_t(wanted)));
}

// The first format the device makes the target in; when none works the target stays empty (and
// keeps no settings, so a device reset does not try again).
void create_first(qorrender::render_target_t& target, int32_t width, int32_t height,
                  std::initializer_list<uint32_t> formats, uint32_t usage, uint32_t multisample) {
    for (uint32_t format : formats) {
        if (target.create(width, height, format, usage, multisample, 0))
            return;
    }
    target.release();
}

void release_texture(platform::gpu_texture_t*& texture) {
    if (texture)
        texture->release();
    texture = nullptr;
}

} // namespace

void application_t::release_render_targets() {
    for (uint32_t r : {role::final_image, role::depth_dummy, role::depth_texture, role::shadow_map, role::shadow_dummy})
        render_targets[r].release();
    if (platform::gpu_device_t* d = qorrender::device()) {
        for (uint32_t i = 1; i < 4; ++i)
            d->set_render_target(i, nullptr);
    }
    for (uint32_t i = 0; i < 3; ++i) {
        render_targets[role::main_depth + i].release();
        render_targets[role::main_colour + i].release();
        release_texture(ocean_height_textures[i]);
        release_texture(ocean_normal_textures[i]);
    }
    for (uint32_t i = 0; i < 2; ++i) {
        render_targets[role::half_depth + i].release();
        render_targets[role::reflection + i].release();
        render_targets[role::soft + i].release();
        render_targets[role::half_linear_depth + i].release();
    }
}

void application_t::set_resolution(int32_t width, bool cinematic_shape) {
    startup_values_t& v = startup_values;
    const int32_t largest = largest_texture_width();
    // A forced width replaces any width but 0: releasing the set at shut-down must still release it.
    if (v.force_width != 0 && width != 0)
        width = clamp_int(v.force_width, 1, largest);

    // A forced multisample type: the nearest supported one at or below n when the mask has nothing
    // above n, else at or above it. Applied once.
    if (v.force_aa != 0) {
        const uint32_t mask = qorrender::multisample_support_mask();
        int32_t n = clamp_int(v.force_aa, 2, 16);
        const int32_t step = mask < (1u << n) ? -1 : 1;
        for (; n >= 0 && n <= 16; n += step) {
            if (mask >> n & 1) {
                multisample_type = n;
                break;
            }
        }
        v.force_aa = 0;
    }

    // -1 is resolved before the shadow size: the size follows the width the targets get.
    if (width == -1)
        width = render_width;
    shadow_map_size = clamp_int(v.force_shadow != 0 ? v.force_shadow : shadow_size_for(width, largest), 1, largest);

    if (width == render_width && cinematic_shape == cinematic)
        return;
    release_render_targets();
    cinematic = cinematic_shape;
    render_width = width;
    if (width == 0)
        return;

    const int32_t shape_height = cinematic ? 544 : 720;
    render_height = int32_t(int64_t(width) * shape_height / 1280);
    const int32_t half_width = width / 2;
    const int32_t half_height = int32_t(int64_t(half_width) * shape_height / 1280);
    render_size = {float(width), float(render_height)};
    half_size = {float(half_width), float(half_height)};
    gui_width = 1280.0f;
    gui_height = float(shape_height);
    gui_aspect = 1280.0f / gui_height;

    if (platform::gpu_device_t* d = qorrender::device()) {
        for (uint32_t i = 0; i < 3; ++i) {
            d->create_texture(ocean_size, ocean_size, 1, 0, fmt::r32f, platform::gpu_pool::managed,
                              &ocean_height_textures[i]);
            d->create_texture(ocean_size, ocean_size, 1, 0, fmt::a8r8g8b8, platform::gpu_pool::managed,
                              &ocean_normal_textures[i]);
        }
    }

    const int32_t w = width, h = render_height, hw = half_width, hh = half_height, s = shadow_map_size;
    // The main targets take the multisample type where the device offers it; a device that offers
    // none (a software rasteriser) gets them single-sampled, not empty.
    const bool offered = multisample_type >= 2 && multisample_type <= 16 &&
                         (qorrender::multisample_support_mask() >> multisample_type & 1) != 0;
    const uint32_t samples = offered ? uint32_t(multisample_type) : 0;
    qorrender::render_target_t* t = render_targets;
    create_first(t[role::main_colour], w, h, {fmt::a8r8g8b8}, colour, samples);
    create_first(t[role::main_depth], w, h, {fmt::d24x8}, depth, samples);
    create_first(t[role::shadow_dummy], s, s, {fmt::null_target, fmt::a8b8g8r8}, colour, 0);
    create_first(t[role::half_linear_depth], hw, hh, {fmt::g16r16f, fmt::a16b16g16r16f}, colour, 0);
    create_first(t[role::shadow_map], s, s, {fmt::d16}, depth, 0);
    create_first(t[role::half_depth], hw, hh, {fmt::intz, fmt::df24, fmt::rawz}, depth, 0);
    create_first(t[role::reflection], hw, hh, {fmt::a8r8g8b8}, colour, 0);
    create_first(t[role::soft], hw, hh, {fmt::a8r8g8b8}, colour, 0);
    create_first(t[role::final_image], w, h, {fmt::a8r8g8b8}, colour, 0);
    create_first(t[role::depth_dummy], w, h, {fmt::null_target, fmt::a8r8g8b8}, colour, 0);
    create_first(t[role::depth_texture], w, h, {fmt::intz, fmt::df24, fmt::rawz}, depth, 0);
}
