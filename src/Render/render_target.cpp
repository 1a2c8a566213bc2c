/*
 * Creates, resolves and frees GPU surfaces and textures from stored settings. create() stores the
 * settings, then builds through on_reset(), the same path a device reset takes. Losing the device
 * frees the objects but keeps the settings, so the next reset can rebuild them.
 */
#include "Render/render_target.h"

#include "Platform/Gpu/gpu_device.h"
#include "Render/device.h"

namespace qorrender {

render_target_t::~render_target_t() { release_objects(); }

bool render_target_t::create(int32_t w, int32_t h, uint32_t f, uint32_t u, uint32_t multisample, uint32_t t) {
    format = usage = multisample_type = 0;
    width = height = 0;
    // Settings are already zero here, but the pointers still hold references that must be dropped.
    release_objects();
    width = w < 0 ? 0 : w;
    height = h < 0 ? 0 : h;
    format = f;
    usage = u;
    multisample_type = multisample;
    tag = t;
    on_reset();
    return surface != nullptr;
}

void render_target_t::release() {
    format = usage = multisample_type = 0;
    width = height = 0;
    release_objects();
    tag = 0;
}

void render_target_t::resolve() {
    // A multisampled depth target has no texture, so it stops here.
    if (multisample_type == 0 || !texture || !surface)
        return;
    platform::gpu_device_t* d = device();
    platform::gpu_surface_t* level0 = nullptr;
    if (!d || platform::gpu_failed(texture->get_surface_level(0, &level0)))
        return;
    d->stretch_rect(surface, nullptr, level0, nullptr, platform::gpu_texf::linear);
    // get_surface_level() added a reference; keeping it would hold the texture's memory.
    level0->release();
}

void render_target_t::on_lost() { release_objects(); }

void render_target_t::on_reset() {
    release_objects(); // a reset that came without a loss before it must not leak
    platform::gpu_device_t* d = device();
    // Format 0 marks a released target, so later resets create nothing for it.
    if (format == 0 || !d)
        return;
    const uint32_t w = uint32_t(width), h = uint32_t(height);
    if (multisample_type != 0) {
        if (usage & platform::gpu_usage::depth_stencil) {
            d->create_depth_stencil_surface(w, h, format, multisample_type, 0, 0, &surface);
        } else if (platform::gpu_succeeded(d->create_render_target(w, h, format, multisample_type, 0, 0, &surface))) {
            d->create_texture(w, h, 1, usage, format, platform::gpu_pool::default_pool, &texture);
        }
        return;
    }
    if (platform::gpu_succeeded(d->create_texture(w, h, 1, usage, format, platform::gpu_pool::default_pool, &texture)))
        texture->get_surface_level(0, &surface);
}

void render_target_t::release_objects() {
    if (surface)
        surface->release();
    if (texture)
        texture->release();
    surface = nullptr;
    texture = nullptr;
}

} // namespace qorrender
