// One frame of the game: the shadow map, the water reflection, the multisampled main pass, depth,
// half-size linear depth and soft particles, the late layers, bloom, the composite into the final
// image, the GUI overlay and the letterboxed copy into the back buffer.
#include "App/frame.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "App/application.h"
#include "App/application_hooks.h"
#include "Core/random.h"
#include "Gui/frontend_state.h"
#include "Gui/input.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_zero_draw.h"
#include "Render/block_setters.h"
#include "Render/camera_state.h"
#include "Render/device.h"
#include "Render/draw_calls.h"
#include "Render/frame_helpers.h"
#include "Render/gamma_values.h"
#include "Render/layers.h"
#include "Render/light_table.h"
#include "Render/material.h"
#include "Render/ocean.h"
#include "Render/render_targets.h"
#include "Render/resources.h"
#include "Render/shader_cache.h"
#include "Render/shader_constants.h"
#include "Render/shadow.h"
#include "Render/state_blocks.h"
#include "Render/state_cache.h"
#include "Render/vertex_streams.h"
#include "Render/view_matrices.h"
#include "Sound/sound.h"

uint32_t fast_forward_frame_counter = 0;
uint8_t skip_next_render = 0;

uint32_t frame_clear_colour(float red, float green, float blue) {
    // A channel outside 0..1 would not convert, or would spill into the next byte.
    const auto byte = [](float c) {
        const float scaled = c * 255.0f;
        return scaled > 0.0f ? uint32_t(std::min(scaled, 255.0f)) : 0u; // NaN gives 0
    };
    return byte(red) << 16 | byte(green) << 8 | byte(blue);
}

float frame_gamma(const float (&values)[2], bool two_views) {
    const float g = values[two_views ? 1 : 0];
    return std::isfinite(g) && g > 0.0f ? g : 1.0f;
}

letterbox_t frame_letterbox(uint32_t width, uint32_t height, float gui_width, float gui_height) {
    const auto whole = [](float v) { return v >= 1.0f && v < 4294967296.0f ? uint64_t(v) : uint64_t(0); };
    const uint64_t gw = whole(gui_width), gh = whole(gui_height);
    if (gw == 0)
        return {0, height};
    const uint64_t h = uint64_t(width) * gh / gw;
    if (h >= height)
        return {0, height};
    return {uint32_t((height - h) / 2), uint32_t(h)};
}

namespace {

namespace role = render_target_role;
namespace rs = platform::gpu_rs;

constexpr float near_plane = 5.0f;
constexpr float far_plane = 50000.0f;
constexpr uint32_t all_channels = 0xF;
constexpr uint32_t colour_channels = 0x7; // red, green, blue
constexpr uint32_t black = 0xFF000000u;

// The light table the point lights fill while LIGHTINDEX is drawn; the lit layers read it.
struct frame_lights_t {
    float4 colours[qor3d::light_table_capacity];
    float4 positions[qor3d::light_table_capacity];
    int32_t layers[qor3d::light_table_capacity];
    uint32_t count = 0;
};
frame_lights_t frame_lights;

// What the frame asks for by name (layers, shader inputs, sampler slots, state blocks, textures,
// materials), each looked up at the frame's first use and kept: a kept look-up asks again only after
// its registry has changed (a load, a scene switch), so a steady frame searches for nothing.
struct frame_names_t {
    // Layers are numbered on first use, in this order as the frame always asked for them.
    qor3d::layer_ref_t lightindex{"LIGHTINDEX"}, shadowmap{"SHADOWMAP"}, opaque{"OPAQUE"}, alphatest{"ALPHATEST"},
        transparent{"TRANSPARENT"}, backtransparent{"BACKTRANSPARENT"}, soft{"SOFT"}, postopaque{"POSTOPAQUE"},
        highlight{"HIGHLIGHT"}, postpostopaque{"POSTPOSTOPAQUE"}, postpostpostopaque{"POSTPOSTPOSTOPAQUE"},
        cheap{"CHEAP"};

    qorrender::matrix_constant_ref_t inverse_projection{"invProjMtx"};
    qorrender::constant_ref_t depth_to_linear{"depth_to_linear"}, time{"qor_time"}, random{"qor_random"},
        bloom{"qor_constant_bloom"}, post{"qor_constant_post"}, post_colour{"qor_constant_postcolor"},
        caustics{"qor_caustics"}, vpos_to_uv{"qor_vpos_to_uv"}, vpos_to_uv_half{"qor_vpos_to_uv_half"},
        fog_colour{"qor_fog_color"}, fog_planes{"qor_fog_planes"}, light_colour{"light_color"},
        ambient_colour{"ambient_color"}, uv_transform{"fsquad_uv_transform"}, transform{"fsquad_transform"},
        fxaa0{"fxaa0"}, fxaa1{"fxaa1"}, fxaa2{"fxaa2"}, fxaa3{"fxaa3"}, gamma{"qor_constant_gamma"};

    qorrender::sampler_ref_t refcube{"QOR_TEXTURE_REFCUBE"}, wire{"QOR_TEXTURE_WIRETEXTURE2"}, foam{"QOR_TEXTURE_FOAM"},
        c64_0{"QOR_TEXTURE_C64_0"}, c64_1{"QOR_TEXTURE_C64_1"}, dither{"QOR_TEXTURE_DITHER4X4"},
        caustics_sampler{"QOR_TEXTURE_CAUSTICS"}, reflection{"QOR_TEXTURE_REFLECTION"},
        msaa_depth{"QOR_TEXTURE_MSAADEPTH"}, half_depth{"QOR_TEXTURE_HALFDEPTH"}, half_soft{"QOR_TEXTURE_HALFSOFT"},
        framebuffer{"QOR_TEXTURE_FRAMEBUFFER"}, bloom_sampler{"QOR_TEXTURE_BLOOM"};

    qor3d::samplerstate_ref_t clamp_bilinear{"clamp_bilinear.ssb"}, quality{"quality.ssb"},
        wrap_trilinear{"wrap_trilinear.ssb"}, clamp_point{"clamp_point.ssb"}, wrap_point{"wrap_point.ssb"};

    qor3d::texture_ref_t wire_texture{"textures/texturewire"}, wire_texture2{"textures/texturewire2"},
        foam_texture{"foam"}, c64_0_texture{"textures/c64_0"}, c64_1_texture{"textures/c64_1"},
        dither_texture{"textures/dither4x4"}, black{"black"};

    qor3d::material_ref_t depth_to_linear_material{"depthtolinear.mtl"}, upscale{"upscale.mtl"},
        bloom_cut{"bloomcut.mtl"}, gaussian{"gaussian.mtl"}, composite{"fsquad.mtl"};
};

const frame_names_t& frame_names() {
    static const frame_names_t names;
    return names;
}

struct frame_layers_t {
    uint32_t lightindex, shadowmap, opaque, alphatest, transparent, backtransparent, soft, postopaque, highlight,
        postpostopaque, postpostpostopaque, cheap;
};

frame_layers_t frame_layers(const frame_names_t& n) {
    const auto id = [](const qor3d::layer_ref_t& layer) { return uint32_t(layer.get()); };
    return {id(n.lightindex),  id(n.shadowmap),       id(n.opaque),         id(n.alphatest),
            id(n.transparent), id(n.backtransparent), id(n.soft),           id(n.postopaque),
            id(n.highlight),   id(n.postpostopaque),  id(n.postpostpostopaque), id(n.cheap)};
}

uint32_t bit(uint32_t layer) { return layer < 32 ? 1u << layer : 0u; }

void colour_writes(platform::gpu_device_t& d, uint32_t mask) { d.set_render_state(rs::colorwriteenable, mask); }

// A target that could not be made has no surface: render target 0 then stays as it is, as the
// platform keeps it when asked to unbind it.
void set_targets(platform::gpu_device_t& d, const qorrender::render_target_t& colour,
                 const qorrender::render_target_t* depth) {
    if (colour.surface)
        d.set_render_target(0, colour.surface);
    d.set_depth_stencil_surface(depth ? depth->surface : nullptr);
}

// Clears what is bound; depth only when a depth-stencil surface is.
void clear(platform::gpu_device_t& d, uint32_t flags, uint32_t colour) {
    if (!d.state().depth_stencil)
        flags &= ~platform::gpu_clear::zbuffer;
    if (flags)
        d.clear(0, nullptr, flags, colour, 1.0f, 0);
}

platform::gpu_base_texture_t* texture_of(const qor3d::texture_record_t* record) {
    return record ? record->texture.get() : nullptr;
}

platform::gpu_base_texture_t* named_texture(const qor3d::texture_ref_t& texture) { return texture_of(texture.get()); }

void bind(const qorrender::sampler_ref_t& sampler, platform::gpu_base_texture_t* texture,
          const qor3d::samplerstate_ref_t& block) {
    qorrender::set_named_texture(sampler, texture, block.get());
}

void constant(const qorrender::constant_ref_t& name, const float4& value) {
    qorrender::set_constant_float4(name, value);
}

// The full-screen triangle as the only stream and the material's pass; false (and nothing applied)
// when the material or its pass is missing.
bool apply_fullscreen_pass(const application_t& app, const qor3d::material_ref_t& material_name, uint32_t pass) {
    const qor3d::material_t* material = material_name.get();
    if (!material || pass >= qor3d::material_pass_count || !material->passes[pass].complete() ||
        !app.fullscreen_triangle)
        return false;
    qorrender::reset_vertex_streams();
    qorrender::set_vertex_stream(*app.fullscreen_triangle);
    qor3d::apply_material_pass(material->passes[pass]);
    return true;
}

void draw_fullscreen_triangle() { qorrender::draw(platform::gpu_pt::triangle_list, 0, 1); }

// Draws made into the target so far.
uint64_t drawn_into(const qorrender::render_target_t& target) { return target.surface ? target.surface->draws : 0; }

// Whether the draw the applied state would make only adds the texels of `zero`, a texture known to
// hold zero, and so changes nothing.
bool draw_adds_only(platform::gpu_device_t& d, platform::gpu_texture_t* zero) {
    qorrender::commit_state();
    return platform::draw_changes_nothing_over(d.state(), zero);
}

void draw_fullscreen(const application_t& app, const qor3d::material_ref_t& material_name, uint32_t pass) {
    if (apply_fullscreen_pass(app, material_name, pass))
        draw_fullscreen_triangle();
}

// The half-pixel correction of a target of that size.
void fullscreen_transform(float width, float height) {
    constant(frame_names().transform, {-1.0f / width, 1.0f / height, 0.0f, 0.0f});
}

// Which of the frame's depth textures a loaded shader samples: the half-size linear depth, and the
// full-size depth texture besides the linear depth pass's own reading of it when that pass is left out.
struct depth_readers_t {
    bool depth_texture = true, linear_depth = true;
};

depth_readers_t depth_readers(const frame_names_t& n, uint32_t opaque_pass) {
    depth_readers_t r;
    r.linear_depth = qor3d::shaders_sampling(n.half_depth.get()) > 0;
    const qor3d::material_t* to_linear = n.depth_to_linear_material.get();
    const qor3d::material_pass_t* pass =
        !r.linear_depth && to_linear && opaque_pass < qor3d::material_pass_count ? &to_linear->passes[opaque_pass]
                                                                                 : nullptr;
    r.depth_texture = qor3d::shaders_sampling(n.msaa_depth.get(), pass ? pass->vertex_shader : nullptr,
                                              pass ? pass->pixel_shader : nullptr) > 0;
    return r;
}

// The two eyes' view-projections for a camera (camera to world) and projection P: each eye moves
// along the camera's x axis and gets P with its window shifted so both views meet at the focus distance.
struct eye_pair_t {
    float4x4 view_projection[2];
};

eye_pair_t make_eye_pair(const float4x4& camera, const float4x4& p, float separation, float focus) {
    eye_pair_t pair;
    const float n = -p.m[3][2] / p.m[2][2];
    const float w = focus / p.m[0][0];
    for (int eye = 0; eye < 2; ++eye) {
        const float o = eye == 0 ? -separation : separation;
        float4x4 eye_camera = camera;
        eye_camera.translation() = camera.translation() + camera.axis(0) * o;
        const float left = (-w - o) * n / focus, right = (w - o) * n / focus;
        float4x4 projection = p;
        projection.m[0][0] = 2.0f * n / (right - left);
        projection.m[2][0] = (right + left) / (left - right);
        float4x4 eye_view;
        eye_view.invert_affine(eye_camera);
        pair.view_projection[eye] = eye_view * projection;
    }
    return pair;
}

void two_view_on(float width, float height, const eye_pair_t& eyes) {
    qorrender::set_two_view_params(uint32_t(width), uint32_t(height), &eyes.view_projection[0],
                                   &eyes.view_projection[1]);
}

void two_view_off() { qorrender::set_two_view_params(0, 0, nullptr, nullptr); }

} // namespace

void application_t::bind_main_target(uint32_t, uint32_t) {
    platform::gpu_device_t* d = qorrender::device();
    if (!d)
        return;
    set_targets(*d, render_targets[role::final_image], nullptr);
}

bool application_t::render_frame(uint32_t, qorrender::window_t* window, const float4x4* given_camera,
                                 const float4x4* given_projection, uint32_t) {
    if (skip_next_render) {
        skip_next_render = 0;
        return false;
    }
    const float4x4 camera = given_camera ? *given_camera : view;
    sound_set_listener(camera);
    sound_system_update();

    if (!loading_tick_active && !window && is_fast_forward_held()) {
        const uint32_t c = fast_forward_frame_counter & 7u;
        fast_forward_frame_counter = c + 1;
        if (c != 0)
            return true;
    }

    if (!qorrender::begin_frame(window))
        return false;
    platform::gpu_device_t& d = *qorrender::device();
    platform::gpu_surface_t* remembered_target = nullptr;
    platform::gpu_surface_t* remembered_depth = nullptr;
    d.get_render_target(0, &remembered_target);
    d.get_depth_stencil_surface(&remembered_depth);

    const float threshold = 1.0f / 256.0f;
    if (post_color.x <= threshold && post_color.y <= threshold && post_color.z <= threshold) {
        bind_main_target();
    } else {
        const frame_names_t& n = frame_names();
        const frame_layers_t layer = frame_layers(n);
        const float W = render_size.x, H = render_size.y, hw = half_size.x, hh = half_size.y;
        qorrender::render_target_t* targets = render_targets;

        // Projection, and the one that two views share.
        float4x4 P;
        if (given_projection)
            P = *given_projection;
        else
            make_perspective_matrix(P, std::tan(qorrender::render_vertical_fov(fov, cinematic) * 0.5f),
                                    qorrender::render_aspect(cinematic), near_plane, far_plane);
        float4x4 P2 = P;
        const bool two_views_requested = qorrender::two_view().enabled;
        if (two_views_requested)
            P2.m[0][0] *= (stereo_focus_distance - stereo_eye_separation) / stereo_focus_distance;
        float4x4 inverse_projection;
        inverse_projection.invert(P);
        qorrender::set_constant_matrix(n.inverse_projection, inverse_projection);
        constant(n.depth_to_linear,
                 {inverse_projection.m[3][2], inverse_projection.m[2][3], inverse_projection.m[3][3], 0.0f});

        qor3d::set_camera(&camera, nullptr, &P2, nullptr);
        if (!window)
            qor3d::store_camera_snapshot();

        // Point lights fill the table while their layer is drawn.
        frame_lights.count = 0;
        render_world.build_queue(render_queues[0], bit(layer.lightindex), 0, 0, 0, nullptr, qor3d::view_frustum);
        qor3d::begin_light_gather(frame_lights.colours, frame_lights.positions, frame_lights.layers,
                                  &frame_lights.count);
        render_queues[0].draw_layer(layer.lightindex, 0.0f, nullptr, nullptr, nullptr);
        const uint32_t light_count = frame_lights.count;
        const float4* positions = frame_lights.positions;
        const float4* colours = frame_lights.colours;
        const int32_t* light_layers = frame_lights.layers;

        render_queue_t& main = render_queues[1];
        render_world.build_queue(
            main,
            bit(layer.opaque) | bit(layer.alphatest) | bit(layer.transparent) | bit(layer.backtransparent) |
                bit(layer.soft) | bit(layer.postopaque) | bit(layer.highlight) | bit(layer.postpostopaque) |
                bit(layer.postpostpostopaque) | bit(layer.shadowmap),
            bit(layer.transparent) | bit(layer.backtransparent) | bit(layer.soft),
            bit(layer.opaque) | bit(layer.alphatest) | bit(layer.transparent) | bit(layer.postpostpostopaque),
            light_count, positions, qor3d::view_frustum);

        ocean_frame_step(*this);

        // The water reflection: only with the camera above the water plane.
        const bool mirror = !window && mirror_level != FLT_MAX && camera.m[3][1] > mirror_level;
        float4x4 camera_view, reflection, mirrored_camera;
        const float4 clip_plane(0.0f, -1.0f, 0.0f, mirror_level);
        render_queue_t& reflected = render_queues[3];
        if (mirror) {
            camera_view.invert_affine(camera);
            make_reflection_matrix(reflection, {0.0f, 1.0f, 0.0f, -mirror_level});
            float4x4 oblique;
            make_oblique_clip_projection(oblique, camera_view, P2, clip_plane);
            mirrored_camera = camera * reflection;
            qor3d::set_camera(&mirrored_camera, nullptr, &oblique, nullptr);
            render_world.build_queue(reflected, bit(layer.postopaque) | bit(layer.cheap), 0, 0, 0, nullptr,
                                     qor3d::view_frustum);
        }

        // Scene constants.
        constant(n.time, {game_time, std::fmod(game_time, 1.0f), game_time, game_time});
        const float r0 = random_float(-1.0f, 1.0f);
        const float r1 = random_float(0.0f, 1.0f);
        const float r2 = random_float(-1.0f, 1.0f);
        constant(n.random, {r0, r1, r2, 0.0f});
        constant(n.bloom, {bloom_exposure, bloom_intensity, grayscale_mode, 0.0f});
        constant(n.post, {image_brightness, image_saturation, blur_brightness, blur_saturation});
        constant(n.post_colour, post_color);
        const int32_t light_variant = shadow_light_position.w > 0.5f ? 1 : 0;
        qorrender::vertex_shader_variant_index = light_variant;
        qorrender::pixel_shader_variant_index = light_variant;
        constant(n.caustics, {caustics_scale, std::fmod(caustics_phase, 1.0f), caustics_strength, 0.0f});
        constant(n.vpos_to_uv, {1.0f / W, 1.0f / H, 0.5f / W, 0.5f / H});
        constant(n.vpos_to_uv_half, {1.0f / hw, 1.0f / hh, 0.5f / hw, 0.5f / hh});
        constant(n.fog_colour, fog_color);
        const float fog_range = fog_planes[1] - fog_planes[0];
        constant(n.fog_planes, {1.0f / fog_range, -fog_planes[0] / fog_range, volumetric_b,
                                    volumetric_c * std::exp(-camera.m[3][1] * volumetric_b)});
        constant(n.light_colour, light_color);
        constant(n.ambient_colour, ambient_color);
        bind(n.refcube, texture_of(reflection_cube.get()), n.clamp_bilinear);
        const uint32_t options = application_hooks.settings_options ? application_hooks.settings_options() : 0;
        const bool wire = (options >> 19) & 1u;
        bind(n.wire, named_texture(wire ? n.wire_texture : n.wire_texture2), n.quality);
        bind(n.foam, named_texture(n.foam_texture), n.wrap_trilinear);
        bind(n.c64_0, named_texture(n.c64_0_texture), n.clamp_point);
        bind(n.c64_1, named_texture(n.c64_1_texture), n.clamp_point);
        bind(n.dither, named_texture(n.dither_texture), n.wrap_point);
        if (platform::gpu_base_texture_t* caustics = texture_of(caustics_texture.get()))
            bind(n.caustics_sampler, caustics, n.wrap_trilinear);
        else
            bind(n.caustics_sampler, named_texture(n.black), n.clamp_point);

        qor3d::render_shadows(*this, camera, P2);

        const eye_pair_t eyes = make_eye_pair(camera, P, stereo_eye_separation, stereo_focus_distance);

        if (mirror) {
            set_targets(d, targets[role::reflection], &targets[role::half_depth]);
            clear(d, platform::gpu_clear::zbuffer, 0);
            float4x4 oblique;
            make_oblique_clip_projection(oblique, camera_view, P, clip_plane);
            qorrender::set_cull_flip(true);
            qor3d::set_camera(&mirrored_camera, nullptr, &oblique, nullptr);
            if (two_views_requested)
                two_view_on(hw, hh, make_eye_pair(mirrored_camera, oblique, stereo_eye_separation,
                                                  stereo_focus_distance));
            reflected.draw_layer(layer.cheap, mirror_min_size, nullptr, nullptr, nullptr);
            reflected.draw_layer(layer.postopaque, mirror_min_size, nullptr, nullptr, nullptr);
            qorrender::set_cull_flip(false);
            targets[role::reflection].resolve();
            bind(n.reflection, targets[role::reflection].texture, n.clamp_bilinear);
        }

        // Main pass.
        set_targets(d, targets[role::main_colour], &targets[role::main_depth]);
        clear(d, platform::gpu_clear::target | platform::gpu_clear::zbuffer,
              frame_clear_colour(fog_color.x, fog_color.y, fog_color.z));
        qor3d::set_camera(&camera, nullptr, &P, nullptr);
        two_view_on(W, H, eyes);
        colour_writes(d, all_channels);
        main.draw_layer(layer.opaque, 0.0f, positions, colours, light_layers);
        colour_writes(d, colour_channels);
        main.draw_layer(layer.alphatest, 0.0f, positions, colours, light_layers);
        colour_writes(d, all_channels);
        main.draw_layer(layer.postopaque, 0.0f, nullptr, nullptr, nullptr);
        colour_writes(d, colour_channels);
        main.draw_layer(layer.highlight, 0.0f, nullptr, nullptr, nullptr);
        colour_writes(d, all_channels);
        two_view_off();

        // The depth texture and the linear depth made from it are drawn only where a loaded shader
        // reads them: a texture no draw samples changes no pixel, and a software rasteriser pays for
        // every pass.
        const depth_readers_t depth_read = depth_readers(n, layer.opaque);

        // Depth of the opaque scene into a readable depth texture.
        if (depth_read.depth_texture) {
            colour_writes(d, 0);
            set_targets(d, targets[role::depth_dummy], &targets[role::depth_texture]);
            clear(d, platform::gpu_clear::zbuffer, 0);
            two_view_on(W, H, eyes);
            const int32_t saved_vertex_variant = qorrender::vertex_shader_variant_index;
            qorrender::vertex_shader_variant_index = 0;
            main.draw_layer(layer.shadowmap, 0.0f, nullptr, nullptr, nullptr);
            qorrender::vertex_shader_variant_index = saved_vertex_variant;
            two_view_off();
            targets[role::depth_texture].resolve();
            colour_writes(d, all_channels);
        }
        bind(n.msaa_depth, targets[role::depth_texture].texture, n.clamp_point);

        // Half-size linear depth.
        if (depth_read.linear_depth) {
            set_targets(d, targets[role::half_linear_depth], &targets[role::half_depth]);
            constant(n.uv_transform, {1.0f, 1.0f, 0.25f / W, 0.25f / H});
            fullscreen_transform(hw, hh);
            draw_fullscreen(*this, n.depth_to_linear_material, layer.opaque);
            targets[role::half_linear_depth].resolve();
        }
        bind(n.half_depth, targets[role::half_linear_depth].texture, n.clamp_point);

        // Half-size soft particles.
        set_targets(d, targets[role::soft], &targets[role::half_depth]);
        clear(d, platform::gpu_clear::target, 0);
        const uint64_t soft_draws = drawn_into(targets[role::soft]);
        two_view_on(hw, hh, eyes);
        main.draw_layer(layer.soft, 0.0f, nullptr, nullptr, nullptr);
        const bool soft_drawn = drawn_into(targets[role::soft]) != soft_draws;
        targets[role::soft].resolve();
        bind(n.half_soft, targets[role::soft].texture, n.clamp_bilinear);

        // Late layers.
        set_targets(d, targets[role::main_colour], &targets[role::main_depth]);
        two_view_on(W, H, eyes);
        colour_writes(d, 0);
        main.draw_layer(layer.postpostopaque, 0.0f, nullptr, nullptr, nullptr);
        colour_writes(d, all_channels);
        main.draw_layer(layer.postpostpostopaque, 0.0f, positions, colours, light_layers);
        colour_writes(d, colour_channels);
        main.draw_layer(layer.backtransparent, 0.0f, positions, colours, light_layers);
        two_view_off();

        // The soft particles brought up to full size (red, green and blue only). With none drawn the
        // soft target holds its clear's zero, and a pass that only adds its texels changes no pixel: it
        // is left out, a full-screen pass fewer for the rasteriser.
        constant(n.uv_transform, {1.0f, 1.0f, 0.5f / W, 0.5f / H});
        fullscreen_transform(W, H);
        constant(n.fxaa0, {-0.5f / hw, -0.5f / hh, 0.5f / hw, 0.5f / hh});
        constant(n.fxaa1, {-2.0f / hw, -2.0f / hh, 2.0f / hw, 2.0f / hh});
        constant(n.fxaa2, {8.0f / hw, 8.0f / hh, -4.0f / hw, -4.0f / hh});
        constant(n.fxaa3, {1.0f, -1.0f, 0.25f, -0.25f});
        if (apply_fullscreen_pass(*this, n.upscale, layer.opaque) &&
            (soft_drawn || !draw_adds_only(d, targets[role::soft].texture)))
            draw_fullscreen_triangle();

        two_view_on(W, H, eyes);
        colour_writes(d, all_channels);
        main.draw_layer(layer.transparent, 0.0f, positions, colours, light_layers);
        two_view_off();
        targets[role::main_colour].resolve();
        bind(n.framebuffer, targets[role::main_colour].texture, n.clamp_bilinear);

        // Bloom: the bright parts into A, then blurred back and forth between B and A.
        qorrender::render_target_t& bloom_a = targets[role::reflection];
        qorrender::render_target_t& bloom_b = targets[role::soft];
        set_targets(d, bloom_a, nullptr);
        constant(n.uv_transform, {1.0f, 1.0f, 0.5f / W, 0.5f / H});
        fullscreen_transform(W, H);
        draw_fullscreen(*this, n.bloom_cut, layer.opaque);
        bloom_a.resolve();
        const bool blur = apply_fullscreen_pass(*this, n.gaussian, layer.opaque);
        const int32_t rounds = std::max(2, (int32_t(std::floor(hw)) + 320) / 640 + 1);
        float spread = 1.0f;
        for (int32_t i = 0; i < rounds; ++i) {
            const float step = (1.0f - blur_strength) + blur_strength * spread;
            set_targets(d, bloom_b, nullptr);
            bind(n.bloom_sampler, bloom_a.texture, n.clamp_bilinear);
            constant(n.uv_transform, {step, 0.0f, 0.5f / hw, 0.5f / hh});
            fullscreen_transform(hw, hh);
            if (blur)
                draw_fullscreen_triangle();
            bloom_b.resolve();
            set_targets(d, bloom_a, nullptr);
            bind(n.bloom_sampler, bloom_b.texture, n.clamp_bilinear);
            constant(n.uv_transform, {0.0f, step, 0.5f / hw, 0.5f / hh});
            if (blur)
                draw_fullscreen_triangle();
            bloom_a.resolve();
            spread *= 2.0f;
        }

        // The composite into the final image, in the colour filter's variant, at the player's gamma.
        set_targets(d, targets[role::final_image], nullptr);
        const int32_t saved_pixel_variant = qorrender::pixel_shader_variant_index;
        qorrender::pixel_shader_variant_index = final_filter_mode;
        bind(n.bloom_sampler, bloom_a.texture, n.clamp_bilinear);
        constant(n.uv_transform, {1.0f, 1.0f, 0.0f, 0.0f});
        const float gamma = frame_gamma(gamma_values, two_views_requested);
        constant(n.gamma, {gamma, gamma, gamma, 1.0f});
        fullscreen_transform(float(render_width), float(render_height));
        draw_fullscreen(*this, n.composite, layer.opaque);
        qorrender::pixel_shader_variant_index = saved_pixel_variant;
    }

    draw_overlay();

    // The final image into the back buffer, letterboxed to the GUI's shape.
    colour_writes(d, all_channels);
    if (remembered_target)
        d.set_render_target(0, remembered_target);
    d.set_depth_stencil_surface(remembered_depth);
    platform::gpu_surface_t* final_image = render_targets[role::final_image].surface;
    if (remembered_target && final_image) {
        platform::gpu_surface_desc_t back;
        remembered_target->get_desc(&back);
        const letterbox_t box = frame_letterbox(back.width, back.height, gui_width, gui_height);
        if (box.bar == 0 && box.image_height == back.height) {
            d.stretch_rect(final_image, nullptr, remembered_target, nullptr, platform::gpu_texf::linear);
        } else {
            const int32_t bw = int32_t(back.width), bar = int32_t(box.bar), bottom = int32_t(box.bar + box.image_height);
            const platform::rect_t image{0, bar, bw, bottom};
            const platform::rect_t top_bar{0, 0, bw, bar};
            const platform::rect_t bottom_bar{0, bottom, bw, int32_t(back.height)};
            d.stretch_rect(final_image, nullptr, remembered_target, &image, platform::gpu_texf::linear);
            if (top_bar.bottom > top_bar.top)
                d.color_fill(remembered_target, &top_bar, black);
            if (bottom_bar.bottom > bottom_bar.top)
                d.color_fill(remembered_target, &bottom_bar, black);
        }
    }
    if (remembered_target)
        remembered_target->release();
    if (remembered_depth)
        remembered_depth->release();
    qorrender::end_frame(true);
    qorrender::vertex_shader_variant_index = 0;
    qorrender::pixel_shader_variant_index = 0;
    return true;
}

void application_t::draw_overlay() {
    // By depth, scenes of one depth in the order they joined; a NaN depth still sorts somewhere
    // instead of breaking the order. An insertion sort in place: the list is a handful of scenes, and
    // std::stable_sort would take a buffer from the heap every frame.
    const auto before = [](const gui_overlay_t& a, const gui_overlay_t& b) {
        return qor3d::sortable_key(a.depth) < qor3d::sortable_key(b.depth);
    };
    for (auto it = gui_overlays.begin(); it != gui_overlays.end(); ++it)
        std::rotate(std::upper_bound(gui_overlays.begin(), it, *it, before), it, it + 1);
    static const qor3d::layer_ref_t opaque_layer{"OPAQUE"};
    const uint32_t opaque = uint32_t(opaque_layer.get());
    for (size_t i = 0; i < gui_overlays.size(); ++i)
        gui_overlays[i].renderer->draw(opaque);

    draw_touch_pointers(opaque);

    constexpr float fade_step = 1.0f / 15.0f;
    if (application_hooks.user_active && application_hooks.user_active()) {
        if (cursor_alpha <= 0.0f && input) {
            input->mouse.cursor_x = int32_t(gui_width / 2.0f);
            input->mouse.cursor_y = int32_t(gui_height / 2.0f);
        }
        cursor_alpha = std::min(cursor_alpha + fade_step, 1.0f);
    } else {
        cursor_alpha = std::max(cursor_alpha - fade_step, 0.0f);
    }
    draw_cursor(opaque);
}
