/*
 * Runs a door through four states in one direction: waiting, closed, opening, open. Activation
 * only sets the waiting state; the base model's own activation is put off until the camera's path
 * time reaches spawn_time. From then on update counts down, looks for living enemies in the
 * subtree, and plays the opening animation by posing the model at a time it keeps itself. Times
 * advance by the scaled step, so slow motion slows the door as well.
 */
#include "Game/World/Machinery/door.h"

#include "App/application.h"
#include "Core/property_types.h"
#include "Game/Actors/Enemies/cannon.h"
#include "Game/Actors/Enemies/spline_enemy.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/camera_trigger.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

namespace {

// The stage's time scale times the fixed step.
float scaled_step() {
    const float step = application ? application->step : 1.0f / 60.0f;
    return step * (current_stage ? current_stage->time_scale : 1.0f);
}

} // namespace

KD_ENTITY_FACTORY(kdr_door_t, model_t, nullptr) {
    add_stringhash_property(this, "door_open_anim", &kdr_door_t::door_open_anim);
    add_float_property(this, "egyes_ajto_nyijj_ki", &kdr_door_t::egyes_ajto_nyijj_ki);
    add_float_property(this, "spawn_time", &kdr_door_t::spawn_time);
    add_bool_property(this, "elotte_ne_pedig_utana", &kdr_door_t::elotte_ne_pedig_utana);
}

void kdr_door_t::on_activated() { run.state = door_waiting; }

void kdr_door_t::pose(float time) {
    model.animate(door_open_anim, time, false, stringhash(), 0.0f, 0.0f, false);
    model.update_transforms(false);
}

bool kdr_door_t::holds_enemy() {
    const uint32_t cannon = kdr_cannon_t::static_class_index();
    const uint32_t spline = spline_enemy_t::static_class_index();
    for (entity_t* e = next_in_tree(this); e; e = e->next_in_tree(this)) {
        if (e->class_index() == cannon && static_cast<kdr_cannon_t*>(e)->cannon_state < 2)
            return true;
        if (e->class_index() == spline && static_cast<spline_enemy_t*>(e)->spline_state < 4)
            return true;
    }
    return false;
}

void kdr_door_t::apply_camera_triggers() {
    const uint32_t trigger = camera_trigger_t::static_class_index();
    for (entity_t* c = first_child; c; c = c->next_sibling)
        if (c->class_index() == trigger)
            static_cast<camera_trigger_t*>(c)->fire();
}

void kdr_door_t::update() {
    // A waiting door has not had its model activated yet, so the base update is held back until it
    // has.
    if (run.state != door_waiting)
        model_t::update();

    if (run.state == door_waiting) {
        const kelodrav_camera_t* camera = current_camera;
        // The step excludes its start and includes its end: with spawn_time 10, a step from 9.9 to
        // 10 makes the door appear.
        const bool appears = spawn_time == -1.0f ||
                             (camera && camera->state.previous_path_time < spawn_time &&
                              spawn_time <= camera->state.path_time);
        if (!appears)
            return;
        model_t::on_activated();
        pose(0.0f);
        run.open_countdown = egyes_ajto_nyijj_ki;
        run.state = door_closed; // and closed in this same frame
    }

    switch (run.state) {
    case door_closed:
        run.open_countdown -= scaled_step();
        // Either reason is enough to open: the countdown below zero, or no enemy left. A door that
        // holds none starts opening in the frame it appears.
        if (run.open_countdown >= 0.0f && holds_enemy())
            return;
        run.state = door_opening;
        run.anim_time = 0.0f;
        run.anim_length = model.animation_length(door_open_anim);
        if (elotte_ne_pedig_utana)
            apply_camera_triggers();
        break;
    case door_opening:
        run.anim_time += scaled_step();
        // Clamping makes the last pose land exactly on the end of the animation, even when the
        // step runs past it.
        if (run.anim_time >= run.anim_length) {
            run.anim_time = run.anim_length;
            run.state = door_open;
            if (!elotte_ne_pedig_utana)
                apply_camera_triggers();
        }
        pose(run.anim_time);
        break;
    default:
        break;
    }
}
