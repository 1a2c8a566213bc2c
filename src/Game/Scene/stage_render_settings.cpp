// The stage's look: it resets the application's render values when it begins and writes them from its
// properties every frame; the slow motion tints the picture; the caustics animate in stage time.
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "App/application.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Render/shader_constants.h"

namespace {

// The slow motion's share: 1 at normal speed and above.
float slow_share(float time_scale) { return std::min(time_scale, 1.0f); }

// The stage's shader inputs, registered at its first frame and kept.
const qorrender::constant_ref_t& paint_constant() {
    static const qorrender::constant_ref_t paint{"qor_constant_paint"};
    return paint;
}

const qorrender::constant_ref_t& vegetation_constant() {
    static const qorrender::constant_ref_t vegetation{"qor_vegetation"};
    return vegetation;
}

// A frame index from the phase; a phase that is negative or not a number gives the first frame.
size_t frame_of(float phase, size_t frames) {
    if (!(phase >= 0.0f))
        return 0;
    return size_t(std::fmod(double(phase), 4294967296.0)) % frames;
}

} // namespace

void kelodrav_scene_t::reset_render_state() {
    if (application) {
        application_t& app = *application;
        app.fog_color = {0.5f, 0.5f, 0.5f, 0.0f};
        app.fog_planes[0] = 0.0f;
        app.fog_planes[1] = 100000.0f;
        app.shadow_type = 2;
        app.shadow_planes[0] = 0.0f;
        app.shadow_planes[1] = 650.0f;
        app.shadow_planes[2] = 800.0f;
        app.reflection_cube.bind(reflection_cube);
    }
    bullet_atlas_texture.bind(stage_bullet_atlas);
}

void kelodrav_scene_t::find_caustics_textures() {
    caustics_textures.clear();
    char suffix[16];
    for (int32_t n = 0;; ++n) {
        std::snprintf(suffix, sizeof suffix, "%02d", int(n));
        const stringhash name(hash_string(caustics_filename + suffix));
        if (!qor3d::find_texture(name))
            break;
        caustics_textures.emplace_back(name);
    }
}

void kelodrav_scene_t::apply_render_settings() {
    if (application) {
        application_t& app = *application;
        app.mirror_level = FLT_MAX;
        ocean_parameters_t& o = app.ocean_parameters;
        o.speed = ocean_speed;
        o.shading[0] = ocean_tiling;
        o.shading[1] = ocean_detail_tiling;
        o.shading[2] = ocean_reflectivity;
        o.shading[3] = ocean_distortion;
        o.normal_scale = ocean_normalstrength;
        o.depth_scale = ocean_depth_fade;
        o.color = ocean_color;
        // Waits for the ocean's step and regenerates the spectrum only when the gain changes.
        app.ocean.set_gain(ocean_amplitude);
        // Held, the texture is looked up again only after textures came or went.
        if (!app.reflection_cube.bound() || app.reflection_cube.name() != reflection_cube)
            app.reflection_cube.bind(reflection_cube);
        app.shadow_planes[0] = shadow_planes.x;
        app.shadow_planes[1] = shadow_planes.y;
        app.shadow_planes[2] = shadow_planes.z;
        app.shadow_min_size = shadow_drop;
        app.mirror_min_size = mirror_drop;
    }
    qorrender::set_constant_float4(paint_constant(), {paint_steps, paint_steepness, paint_intensity, 0.0f});
}

void kelodrav_scene_t::apply_slow_motion_look() {
    if (!application)
        return;
    application_t& app = *application;
    const float s = slow_share(time_scale);
    app.game_time = stage_time;
    app.grayscale_mode = s;
    app.blur_strength = 0.8f * s + 0.2f;
    app.image_brightness = 1.0f;
    app.image_saturation = 0.5f * (1.0f - s) + 1.0f;
    app.blur_brightness = 1.0f;
    app.blur_saturation = s;
    app.post_color = {1.0f, 1.0f, 1.0f, 1.0f};
}

void kelodrav_scene_t::apply_caustics() {
    if (!application)
        return;
    application_t& app = *application;
    if (caustics_textures.empty()) {
        app.caustics_phase = 0.0f;
        app.caustics_texture.clear();
        return;
    }
    app.caustics_phase = caustics_speed * stage_time;
    app.caustics_texture = caustics_textures[frame_of(app.caustics_phase, caustics_textures.size())];
}

void kelodrav_scene_t::apply_vegetation() { qorrender::set_constant_float4(vegetation_constant(), qor_vegetation); }

void kelodrav_scene_t::apply_bloom_drift() {
    if (!application)
        return;
    const float s = slow_share(time_scale);
    application->bloom_exposure = application->bloom_exposure * s + (1.0f - s);
    application->bloom_intensity *= s;
}
