/*
 * Reflected properties are copied into the ribbon's set-up block on activation, and each update
 * then feeds the ribbon one position and ages it. The sign of countdown steers this: below 0
 * points are added, from 0 up the trail only ages. A property changed later does not reach the
 * ribbon until the next activation, except screen_relative, which update reads each time.
 */
#include "Game/Actors/Bullets/tracer_entity.h"

#include "Core/property_types.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

namespace {
const file_hint_t texture_hint = {"*.dds", "textures"};
}

KD_ENTITY_FACTORY(kdr_tracer_entity_t, entity_t, nullptr) {
    add_float_property(this, "width", &kdr_tracer_entity_t::width);
    add_float_property(this, "node_lifespan", &kdr_tracer_entity_t::node_lifespan);
    add_float_property(this, "section_length", &kdr_tracer_entity_t::section_length);
    add_stringhash_property(this, "texture", &kdr_tracer_entity_t::texture, &texture_hint);
    add_bool_property(this, "screen_relative", &kdr_tracer_entity_t::screen_relative);
    add_float_property(this, "tile_per_section", &kdr_tracer_entity_t::tile_per_section);
    add_int_property(this, "animframe_count", &kdr_tracer_entity_t::animframe_count);
    add_float_property(this, "anim_speed", &kdr_tracer_entity_t::anim_speed);
    add_int_property(this, "anim_start_frame", &kdr_tracer_entity_t::anim_start_frame);
    add_float_property(this, "fade_in_percentage", &kdr_tracer_entity_t::fade_in_percentage);
}

kdr_tracer_params_t kdr_tracer_entity_t::tracer_params() const {
    kdr_tracer_params_t p;
    // A percentage becomes a share: 25 gives 0.25, and drawing clamps it to 0 to 1.
    p.fade_in = fade_in_percentage / 100.0f;
    p.section_length = section_length;
    p.width = width;
    p.node_lifespan = node_lifespan;
    p.tiles_per_section = tile_per_section;
    p.texture = texture;
    p.screen_relative = screen_relative;
    p.mode = 3;
    p.frame_count = animframe_count;
    p.anim_speed = anim_speed;
    p.no_taper = 0;
    p.loop_start_frame = anim_start_frame;
    p.material_3d = 1;
    p.initial_fade = 0.0f;
    p.unscaled_time = 0;
    return p;
}

void kdr_tracer_entity_t::on_activated() {
    tracer.add_to_render_world();
    tracer.init(tracer_params());
    countdown = -1;
}

void kdr_tracer_entity_t::update() {
    // Stops at 0, since falling back to -1 would start emitting again.
    if (countdown > 0)
        --countdown;
    if (countdown < 0) {
        float3 p = get_world_matrix().translation();
        // Must match the space draw assumes, which maps screen-relative nodes back through the
        // camera's matrix.
        if (screen_relative && current_camera)
            p = current_camera->world_to_virtual3d(p);
        tracer.add_point(p);
    }
    // Nodes age by a fixed step, so the 30 wind-down frames take 0.5 s off each life.
    tracer.update(1.0f / 60.0f);
}

void kdr_tracer_entity_t::on_deactivated() { tracer.remove_from_render_world(); }

// A repeated request starts the 30 frames over.
void kdr_tracer_entity_t::request_stop() { countdown = wind_down_frames; }

bool kdr_tracer_entity_t::is_finished() { return countdown <= 0; }
