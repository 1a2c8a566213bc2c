/*
 * Steps the boss's body through a loop: face one arm, make a half turn, face the other arm, turn
 * back. on_activated has to come first, since it finds the arms and loads the timers that update
 * counts down. Each update checks for the end of the fight and then acts on the current state,
 * changing run.angle and letting pose write it into the parent's matrix. Both arms are parked
 * during a turn, and the side being reached resumes only when the turn ends. The side helpers take
 * a missing arm as done, so the loop also copes with one arm or none.
 */
#include "Game/World/Machinery/body_rotator.h"

#include "Core/property_types.h"
#include "Core/utility.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/camera_trigger.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Machinery/arm_hatch.h"

namespace {

constexpr float pi = 3.1415927f;

} // namespace

KD_ENTITY_FACTORY(egesz_forgato_t, entity_t, nullptr) {
    add_angle_property(this, "turn_speed", &egesz_forgato_t::turn_speed);
    add_float_property(this, "wait_time", &egesz_forgato_t::wait_time);
    add_float_property(this, "spawn_time", &egesz_forgato_t::spawn_time);
    add_stringhash_property(this, "egyikfele", &egesz_forgato_t::egyikfele);
    add_stringhash_property(this, "masikfele", &egesz_forgato_t::masikfele);
    add_float_property(this, "max_time", &egesz_forgato_t::max_time);
    add_angle_property(this, "ennyivel_forog_tul", &egesz_forgato_t::ennyivel_forog_tul);
    add_float_property(this, "ilyen_gyorsan_megy_vissza", &egesz_forgato_t::ilyen_gyorsan_megy_vissza);
    add_float_property(this, "OilrigBodyRotateSoundPlayDelay", &egesz_forgato_t::OilrigBodyRotateSoundPlayDelay);
}

void egesz_forgato_t::on_activated() {
    run.phase_timer = wait_time;
    run.state = body_waiting;
    run.angle = 0.0f;
    const stringhash names[2] = {egyikfele, masikfele};
    for (int i = 0; i < 2; ++i) {
        sides[i] = {};
        entity_t* e = parent && names[i].value != 0 ? parent->find_by_name_hash(names[i]) : nullptr;
        if (!e || !e->is_kind_of(raketa_hangar_forgato_t::static_class_index()))
            continue;
        auto* arm = static_cast<raketa_hangar_forgato_t*>(e);
        // The search starts at the body's parent, so hatches and launchers may sit anywhere
        // beneath it, not just under the arm.
        arm->resolve(parent);
        sides[i] = entity_ref_t<raketa_hangar_forgato_t>(arm);
    }
    run.give_up_timer = max_time;
}

bool egesz_forgato_t::side_hatches_done(int side) const {
    const raketa_hangar_forgato_t* arm = side >= 0 && side < 2 ? sides[side].get() : nullptr;
    if (!arm)
        return true;
    for (const entity_ref_t<hangarkezelo_t>& h : arm->hatches)
        if (const hangarkezelo_t* hatch = h.get(); hatch && !hatch->is_cycle_done())
            return false;
    return true;
}

bool egesz_forgato_t::side_targets_done(int side) const {
    const raketa_hangar_forgato_t* arm = side >= 0 && side < 2 ? sides[side].get() : nullptr;
    return !arm || arm->targets_done();
}

void egesz_forgato_t::set_side_running(int side, bool running) {
    if (raketa_hangar_forgato_t* arm = side >= 0 && side < 2 ? sides[side].get() : nullptr)
        arm->set_running(running);
}

void egesz_forgato_t::pose() {
    if (!parent)
        return;
    float yaw, pitch, roll;
    // Starting from the initial matrix makes run.angle an absolute offset: the same angle gives
    // the same pose whatever came before, and no error builds up over the frames.
    parent->initial_local_matrix.to_rotation(yaw, pitch, roll);
    set_euler_rotation(parent->local_matrix, yaw + run.angle, pitch, roll);
    parent->invalidate_world_matrices();
}

void egesz_forgato_t::schedule_rotate_sound() {
    if (current_stage)
        current_stage->add_script_timer(this, "OilrigBodyRotateSoundPlay", OilrigBodyRotateSoundPlayDelay);
}

void egesz_forgato_t::give_up() {
    const uint32_t trigger_class = camera_trigger_t::static_class_index();
    for (entity_t* c = first_child; c; c = c->next_sibling)
        if (c->is_kind_of(trigger_class)) {
            static_cast<camera_trigger_t*>(c)->fire();
            break;
        }
    debug_print("\n\nCAMERA TIGGER 1 triggerelve\n");
    debug_print(format_to_temp("state:%d time:%f\n\n", int(run.state), double(run.give_up_timer)));
    // In this state update skips both the countdown and the end check, so the trigger is not fired
    // again.
    run.state = body_done;
    set_side_running(0, false);
    set_side_running(1, false);
}

void egesz_forgato_t::update() {
    const float dt = current_stage ? current_stage->scaled_dt : 0.0f;
    // The limit runs only during the fight, so a long wait for the camera takes nothing from
    // max_time.
    if (run.state != body_waiting && run.state != body_done)
        run.give_up_timer -= dt;
    if (run.state != body_done && ((side_targets_done(0) && side_targets_done(1)) || run.give_up_timer <= 0.0f))
        give_up();

    const float k = ilyen_gyorsan_megy_vissza;
    switch (run.state) {
    case body_waiting: {
        const kelodrav_camera_t* camera = current_camera;
        // Holds when the frame's path step contains spawn_time, start included and end excluded:
        // with 26, a step from 25.9 to 26 does not count, but the next one from 26 to 26.1 does.
        if (!camera || !(camera->state.previous_path_time <= spawn_time && spawn_time < camera->state.path_time))
            break;
        run.state = body_facing_side1;
        // Both arms are started so that side 2 has a laser phase to remember when it is parked
        // just below; its first resume picks that phase up.
        for (const entity_ref_t<raketa_hangar_forgato_t>& s : sides)
            if (raketa_hangar_forgato_t* arm = s.get())
                arm->start();
        set_side_running(0, true);
        set_side_running(1, false);
        break;
    }
    case body_facing_side1:
        // Settles what is left of the overshoot. At k = 0.015 the gap shrinks by 1.5 percent per
        // frame, whatever dt is, so about 40 percent of it is left after 60 frames.
        run.angle += (0.0f - run.angle) * k;
        pose();
        run.phase_timer -= dt;
        // When its time is up and its hatches are done, the side is left only if the other one
        // still has targets. With its own targets gone it is left at once.
        if ((run.phase_timer <= 0.0f && !side_targets_done(1) && side_hatches_done(0)) || side_targets_done(0)) {
            schedule_rotate_sound();
            run.state = body_turning_to_side2;
            run.angle = 0.0f;
            set_side_running(0, false);
        }
        break;
    case body_turning_to_side2:
        run.angle += dt * turn_speed;
        // With the defaults the turn ends at 3.1416 + 0.0873 = 3.2289 radians, after about 2.06
        // seconds.
        if (run.angle >= pi + ennyivel_forog_tul) {
            run.state = body_facing_side2;
            run.phase_timer = wait_time;
            set_side_running(1, true);
        }
        pose();
        break;
    case body_facing_side2:
        run.angle += (pi - run.angle) * k;
        pose();
        run.phase_timer -= dt;
        if ((run.phase_timer <= 0.0f && !side_targets_done(0) && side_hatches_done(1)) || side_targets_done(1)) {
            run.state = body_turning_back;
            schedule_rotate_sound();
            set_side_running(1, false);
        }
        break;
    case body_turning_back:
        run.angle -= dt * turn_speed;
        // The way back overshoots too, ending at or just below -0.0873, which the side 1 state
        // then eases up to 0.
        if (run.angle <= -ennyivel_forog_tul) {
            run.state = body_facing_side1;
            run.phase_timer = wait_time;
            set_side_running(0, true);
        }
        pose();
        break;
    default: // done
        break;
    }
}
