/*
 * Steers the stage by changing state that others share: its bullets, its swap flag and entry time,
 * the camera's path times and the sound's loop flag.
 */
#include "Game/World/CameraTriggers/stage_flow_triggers.h"

#include <algorithm>

#include "Core/property_types.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Sound/sound_entity.h"

KD_ENTITY_FACTORY(kdr_bullet_vanish_trigger_t, kdr_trigger_t, "Icons\\trigger.png") {}

KD_ENTITY_FACTORY(kdr_stage_swap_trigger_t, kdr_trigger_t, "Icons\\trigger.png") {}

KD_ENTITY_FACTORY(kdr_loop_section_t, kdr_trigger_t, "Icons\\trigger.png") {
    add_float_property(this, "section_begin_time", &kdr_loop_section_t::section_begin_time);
    add_bool_property(this, "csak_ha_el", &kdr_loop_section_t::csak_ha_el);
}

void kdr_bullet_vanish_trigger_t::fire() {
    if (kdr_bullet_controller_t* c = current_stage ? current_stage->get_bullet_controller() : nullptr)
        c->cancel_all_bullets();
}

void kdr_stage_swap_trigger_t::on_activated() {
    kdr_trigger_t::on_activated();
    // Also when filtered out: the second scene's entry point holds for every mode.
    if (current_stage)
        current_stage->swap_path_time = std::max(path_time, 0.0f);
}

void kdr_stage_swap_trigger_t::fire() {
    if (current_stage)
        current_stage->stage_swap_pending = true;
}

void kdr_loop_section_t::on_activated() {
    kdr_trigger_t::on_activated();
    // A section its filter switched off has already lowered the flag and stays silent.
    if (is_active())
        sound_loop_section_active = true;
}

void kdr_loop_section_t::on_deactivated() { sound_loop_section_active = false; }

void kdr_loop_section_t::fire() {
    // Returning here leaves run.fired set by the base, so the section stops repeating.
    if (csak_ha_el && current_stage && current_stage->game_over != 0)
        return;
    if (!current_camera)
        return;
    // With path_time 50 and a section start of 30, d is 20: a camera that went from 49.8 to 50.4
    // now reads 29.8 to 30.4. Moving both times keeps the overshoot and the step length; otherwise
    // the step would seem to span the whole section and set off the triggers inside it.
    const float d = path_time - section_begin_time;
    current_camera->state.path_time -= d;
    current_camera->state.previous_path_time -= d;
    sound_loop_section_active = true;
    run.fired = 0;
}
