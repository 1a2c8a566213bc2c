#include "Game/Actors/Bullets/tracer_entity.h"

#include "Core/property_types.h"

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

kdr_tracer_params_t kdr_tracer_entity_t::tracer_params() const { return {}; }
void kdr_tracer_entity_t::on_activated() {}
void kdr_tracer_entity_t::update() {}
void kdr_tracer_entity_t::on_deactivated() {}
void kdr_tracer_entity_t::request_stop() {}
bool kdr_tracer_entity_t::is_finished() { return countdown <= 0; }
