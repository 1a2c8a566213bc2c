/*
 * Installs a callback in the scene activation hooks; it tests render_state at each call, so
 * linking may come before the application exists.
 */
#include "Render/render_links.h"

#include "Core/scene.h"
#include "Render/render_state.h"
#include "Render/shader_constants.h"

namespace {

void reset_render_settings() {
    if (render_state) {
        render_state->fog_color = {1, 1, 1, 0};
        render_state->bloom_exposure = 1.0f;
        render_state->bloom_intensity = 1.0f;
        qorrender::set_constant_float4(name_hash("qor_constant_paint"), {4, 4, 0, 0});
    } else {
        // Without a record there are no bloom fields to reset, so the constants are written
        // directly.
        qorrender::set_constant_float4(name_hash("qor_constant_bloom"), {1, 0, 0, 1});
        qorrender::set_constant_float4(name_hash("qor_constant_paint"), {4, 4, 0, 0});
        qorrender::set_constant_float4(name_hash("qor_constant_postcolor"), {1, 1, 1, 1});
    }
}

} // namespace

void link_render() { scene_activation_hooks.reset_render_settings = reset_render_settings; }
