/*
 * Runs a two-phase arm: hatches that open and fire a laser alternate with rocket launchers while
 * the arm turns towards the player. raketa_hangar_forgato_t owns the phases and starts or halts
 * its hatches; each hangarkezelo_t then steps through opening, aiming, firing and closing in its
 * own update, using the cannon it hangs under for animation and for the sign that it is destroyed.
 * resolve() must fill the references before the arm can drive anything. start() sets up the first
 * laser phase without opening the hatches; set_running(true) opens them.
 */
#include "Game/World/Machinery/arm_hatch.h"

#include <cmath>

#include "Core/property_types.h"
#include "Game/Actors/Enemies/cannon.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/yaw_pitch_roll.h"

namespace {

constexpr float pi = 3.1415927f;
constexpr stringhash dooropen_anim = name_hash("dooropen-anim");
constexpr stringhash doorclose_anim = name_hash("doorclose-anim");
constexpr stringhash hatch_opens_sound = name_hash("Sub-Boss arm hatch opens");
constexpr stringhash hatch_closes_sound = name_hash("Sub-Boss arm hatch closes");
constexpr stringhash laser_sound = name_hash("Sub-Boss blue laser launch");
constexpr stringhash arm_rotate_sound = name_hash("Sub-Boss arm rotate");
// The closing sound plays when the closing timer passes this.
constexpr float close_sound_time = 1.2f;

// Without a stage the step is 0, so timers stand still.
float stage_dt() { return current_stage ? current_stage->scaled_dt : 0.0f; }

void play_sound(stringhash name, const float3& position) {
    if (current_stage)
        current_stage->play_sound_at(name, position);
}

void stop_sound(stringhash name) {
    if (current_stage)
        current_stage->stop_sound_entity(name);
}

// Switching on clears the inactive flag before the weapons start; switching off runs the two steps
// in reverse.
void set_weapons(kdr_cannon_t& c, bool on) {
    if (on) {
        c.set_flag(kelodrav_enemy_t::inactive, false);
        c.start_weapons();
    } else {
        c.stop_weapons();
        c.set_flag(kelodrav_enemy_t::inactive, true);
    }
}

// A cannon that has not left play.
bool in_play(const kdr_cannon_t* c) { return c && c->cannon_state <= 1; }

// The exact cannon class, as the must-destroy tests ask.
kdr_cannon_t* exact_cannon(entity_t* e) {
    // Compares the class index for equality, so a class derived from kdr_cannon_t gives null here,
    // unlike is_kind_of().
    return e && e->class_index() == kdr_cannon_t::static_class_index() ? static_cast<kdr_cannon_t*>(e) : nullptr;
}

template <class T>
entity_ref_t<T> find_kind(entity_t* root, stringhash name) {
    // A zero hash means no name was set and is not searched for. An entity of the wrong kind gives
    // an empty reference as well, so callers need only test for null.
    entity_t* e = root && name.value != 0 ? root->find_by_name_hash(name) : nullptr;
    return entity_ref_t<T>(e && e->is_kind_of(T::static_class_index()) ? static_cast<T*>(e) : nullptr);
}

} // namespace

// Replaces the upper 3x3 part only; the translation in m is kept, but scale held in that part is
// overwritten by the rotation.
void set_euler_rotation(float4x4& m, float yaw, float pitch, float roll) {
    const float4x4 r = yaw_pitch_roll_matrix(yaw, pitch, roll);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = r.m[i][j];
}

// ---- hangarkezelo_t

KD_ENTITY_FACTORY(hangarkezelo_t, entity_t, nullptr) {
    add_float_property(this, "aim_time", &hangarkezelo_t::aim_time);
    add_float_property(this, "laser_time", &hangarkezelo_t::laser_time);
    add_float_property(this, "delay_before_shoot", &hangarkezelo_t::delay_before_shoot);
    add_bool_property(this, "need_sound", &hangarkezelo_t::need_sound);
}

// The hatch works only when placed directly under a cannon; otherwise the reference stays empty
// and start_cycle(), halt() and update() return at once. The cannon is held inactive until a cycle
// starts.
void hangarkezelo_t::on_activated() {
    const bool under_cannon = parent && parent->is_kind_of(kdr_cannon_t::static_class_index());
    kdr_cannon_t* c = under_cannon ? static_cast<kdr_cannon_t*>(parent) : nullptr;
    cannon = entity_ref_t<kdr_cannon_t>(c);
    run.state = hatch_halted;
    if (c)
        c->set_flag(kelodrav_enemy_t::inactive, true);
    run.timer = 0.0f;
    // The roles come from child order: the first child is the laser, the second the aiming effect.
    // Reordering the children in the scene swaps them.
    laser = entity_ref_t<entity_t>(first_child);
    aim_effect = entity_ref_t<entity_t>(first_child ? first_child->next_sibling : nullptr);
}

float3 hangarkezelo_t::position() { return get_world_matrix().translation(); }

void hangarkezelo_t::pose_parent(stringhash animation) {
    // The timer is passed as the animation time, so the door's pose follows the state timer and
    // restarts when that is zeroed.
    if (kdr_cannon_t* c = cannon.get())
        c->model.animate(animation, run.timer, false, stringhash(), 0.0f, 0.0f, false);
}

void hangarkezelo_t::start_cycle() {
    kdr_cannon_t* c = cannon.get();
    // Only a finished hatch refuses; from any other state, even mid-cycle, the cycle begins again
    // at opening.
    if (!c || run.state == hatch_finished)
        return;
    if (need_sound)
        play_sound(hatch_opens_sound, position());
    run.state = hatch_opening;
    run.timer = 0.0f;
    set_weapons(*c, true);
}

void hangarkezelo_t::halt() {
    kdr_cannon_t* c = cannon.get();
    // Already halted or finished hatches are left alone, so the arm can call this on every hatch
    // without checking its state.
    if (!c || run.state == hatch_halted || run.state == hatch_finished)
        return;
    run.state = hatch_halted;
    set_weapons(*c, false);
}

void hangarkezelo_t::update() {
    kdr_cannon_t* c = cannon.get();
    if (!c)
        return;
    const float dt = stage_dt();
    // A cannon state above 1 means it has left play. The laser and aiming effect are shut down
    // once, and the finished state is final: start_cycle() and halt() both refuse to leave it.
    if (run.state != hatch_finished && c->cannon_state > 1) {
        if (entity_t* l = laser.get()) {
            if (need_sound)
                stop_sound(laser_sound);
            l->deactivate_now();
        }
        if (entity_t* a = aim_effect.get())
            a->deactivate_now();
        run.state = hatch_finished;
    }

    // At most one transition happens per update, and time past a limit is dropped. Even with
    // aim_time at 0 the aiming state therefore lasts one update.
    switch (run.state) {
    case hatch_opening:
        run.timer += dt;
        pose_parent(dooropen_anim);
        // The comparison is strict, so the door plays past its full length before the aiming
        // effect appears.
        if (run.timer > c->model.animation_length(dooropen_anim)) {
            run.state = hatch_aiming;
            run.timer = 0.0f;
            if (entity_t* a = aim_effect.get())
                a->activate_now(false);
        }
        break;
    case hatch_aiming:
        run.timer += dt;
        if (run.timer >= aim_time) {
            run.state = hatch_pre_shot;
            run.timer = 0.0f;
        }
        break;
    case hatch_pre_shot:
        run.timer += dt;
        if (run.timer >= delay_before_shoot) {
            run.timer = 0.0f;
            // The aiming effect ends in the same update in which the laser starts, so the two do
            // not overlap.
            if (entity_t* a = aim_effect.get())
                a->deactivate_now();
            if (entity_t* l = laser.get()) {
                l->activate_now(false);
                if (need_sound)
                    play_sound(laser_sound, position());
            }
            run.state = hatch_firing;
        }
        break;
    case hatch_firing:
        run.timer += dt;
        if (run.timer >= laser_time) {
            run.state = hatch_closing;
            // Without sounds the closing starts from the time the firing reached.
            if (need_sound)
                run.timer = 0.0f;
            if (entity_t* l = laser.get()) {
                if (need_sound)
                    stop_sound(laser_sound);
                l->deactivate_now();
            }
        }
        break;
    case hatch_closing: {
        const float old = run.timer;
        run.timer += dt;
        // True only in the update that crosses 1.2 s: a step from 1.19 to 1.21 plays the sound,
        // the next one does not. Without need_sound and with laser_time at 3, closing begins at 3
        // s or later, so the mark is never crossed.
        if (old <= close_sound_time && close_sound_time < run.timer)
            play_sound(hatch_closes_sound, position());
        pose_parent(doorclose_anim);
        if (run.timer > c->model.animation_length(doorclose_anim)) {
            // The cannon's weapons remain on here; halt() is what switches them off when the arm
            // changes phase.
            run.state = hatch_closed;
            run.timer = 0.0f;
        }
        break;
    }
    default: // halted, closed, finished
        break;
    }
}

// ---- raketa_hangar_forgato_t

KD_ENTITY_FACTORY(raketa_hangar_forgato_t, entity_t, nullptr) {
    // aim() uses the turn speed as radians per second and both corrections as radians.
    add_angle_property(this, "turn_speed", &raketa_hangar_forgato_t::turn_speed);
    add_float_property(this, "wait_time", &raketa_hangar_forgato_t::wait_time);
    add_float_property(this, "laser_phase_aiming_time", &raketa_hangar_forgato_t::laser_phase_aiming_time);
    add_stringhash_property(this, "hangar1", &raketa_hangar_forgato_t::hangar1);
    add_stringhash_property(this, "hangar2", &raketa_hangar_forgato_t::hangar2);
    add_stringhash_property(this, "raketazo1", &raketa_hangar_forgato_t::raketazo1);
    add_stringhash_property(this, "raketazo2", &raketa_hangar_forgato_t::raketazo2);
    add_stringlist_property(this, "muszaj_kiloni", &raketa_hangar_forgato_t::muszaj_kiloni);
    add_angle_property(this, "laser_aiming_correction", &raketa_hangar_forgato_t::laser_aiming_correction);
    add_angle_property(this, "rocket_aiming_correction", &raketa_hangar_forgato_t::rocket_aiming_correction);
}

void raketa_hangar_forgato_t::on_activated() { run.state = arm_paused; }

// Looks the names up below root and replaces the earlier references. A must-destroy name that is
// not found is left out and so cannot hold up targets_done().
void raketa_hangar_forgato_t::resolve(entity_t* root) {
    hatches[0] = find_kind<hangarkezelo_t>(root, hangar1);
    hatches[1] = find_kind<hangarkezelo_t>(root, hangar2);
    launchers[0] = find_kind<kdr_cannon_t>(root, raketazo1);
    launchers[1] = find_kind<kdr_cannon_t>(root, raketazo2);
    must_destroy.clear();
    if (!root)
        return;
    for (const std::string& name : muszaj_kiloni)
        if (entity_t* e = root->find_by_name(name.c_str()))
            must_destroy.push_back(entity_ref_t<entity_t>(e));
}

void raketa_hangar_forgato_t::play_rotate_sound() { play_sound(arm_rotate_sound, get_world_matrix().translation()); }

void raketa_hangar_forgato_t::start() {
    run.state = arm_laser_phase;
    // Saved as well, so that a following set_running(true) resumes in the laser phase and opens
    // the hatches.
    run.saved_state = arm_laser_phase;
    run.timer = wait_time;
    play_rotate_sound();
    // Launchers stay inactive until the rocket phase switches them on.
    for (const entity_ref_t<kdr_cannon_t>& l : launchers)
        if (kdr_cannon_t* c = l.get())
            c->set_flag(kelodrav_enemy_t::inactive, true);
}

void raketa_hangar_forgato_t::set_running(bool running) {
    if (!running) {
        // The phase must be saved before it is overwritten, since resuming reads it back.
        run.saved_state = run.state;
        run.state = arm_paused;
        for (const entity_ref_t<hangarkezelo_t>& h : hatches)
            if (hangarkezelo_t* hatch = h.get())
                hatch->halt();
        for (const entity_ref_t<kdr_cannon_t>& l : launchers)
            if (kdr_cannon_t* c = l.get(); in_play(c))
                set_weapons(*c, false);
        for (const entity_ref_t<entity_t>& t : must_destroy)
            if (kdr_cannon_t* c = exact_cannon(t.get()); in_play(c))
                set_weapons(*c, false);
        return;
    }
    run.state = run.saved_state;
    if (run.state == arm_laser_phase) {
        for (const entity_ref_t<hangarkezelo_t>& h : hatches)
            if (hangarkezelo_t* hatch = h.get())
                hatch->start_cycle();
        // A resumed laser phase starts over with new hatch cycles and a full timer, whereas a
        // resumed rocket phase goes on with the time it had left.
        run.timer = wait_time;
    } else if (run.state == arm_rocket_phase) {
        for (const entity_ref_t<kdr_cannon_t>& l : launchers)
            if (kdr_cannon_t* c = l.get(); in_play(c))
                set_weapons(*c, true);
    } else {
        // The arm had no phase to resume, so the must-destroy cannons stay off too.
        return;
    }
    for (const entity_ref_t<entity_t>& t : must_destroy) {
        kdr_cannon_t* c = exact_cannon(t.get());
        // A launcher may also be listed as a must-destroy target. It is skipped because its
        // weapons belong to the phase: switching it on here would make it fire during the laser
        // phase.
        if (in_play(c) && c != launchers[0].get() && c != launchers[1].get())
            set_weapons(*c, true);
    }
}

// An empty list is done at once. A cannon on it counts only when its state has reached 2.
bool raketa_hangar_forgato_t::targets_done() const {
    for (const entity_ref_t<entity_t>& t : must_destroy) {
        entity_t* e = t.get();
        // One deleted since cannot be told apart from one never activated: neither counts as done.
        if (!e || !e->is_active())
            return false;
        if (kdr_cannon_t* c = exact_cannon(e); c && c->cannon_state < 2)
            return false;
    }
    return true;
}

// Turns the parent, not this entity, about its roll axis towards the first player, by at most
// turn_speed * dt per call.
void raketa_hangar_forgato_t::aim(float offset, float dt) {
    kelodrav_player_t* player = current_stage ? current_stage->players[0] : nullptr;
    if (!parent || !player)
        return;
    float4x4 inverse;
    inverse.invert_affine(parent->get_world_matrix());
    // The position is taken in the parent's own space, so the heading is the turn still missing:
    // it is 0, before the offset, when the player lies along the parent's negative x axis.
    const float3 p = transform_point(player->world_pos, inverse);
    float heading = float(std::atan2(double(-p.y), double(-p.x))) + offset;
    // Wrapping picks the shorter way round: 3.5 becomes about -2.78. One correction is enough
    // while the offset stays within a full turn.
    if (heading < -pi)
        heading += 2.0f * pi;
    else if (heading > pi)
        heading -= 2.0f * pi;
    const float k = turn_speed * dt;
    // Limiting the step avoids overshoot. With k at 0.02, a heading of 0.5 turns by 0.02 and one
    // of 0.01 by just 0.01.
    const float step = heading < -k ? -k : heading > k ? k : heading;
    float yaw, pitch, roll;
    parent->local_matrix.to_rotation(yaw, pitch, roll);
    set_euler_rotation(parent->local_matrix, yaw, pitch, roll + step);
    // The local matrix was written directly, so the cached world matrices must be dropped or the
    // old pose would remain in use.
    parent->invalidate_world_matrices();
}

void raketa_hangar_forgato_t::laser_phase(float dt) {
    run.timer -= dt;
    hangarkezelo_t* h0 = hatches[0].get();
    hangarkezelo_t* h1 = hatches[1].get();
    // An absent hatch counts as finished.
    const bool done = (!h0 || h0->is_cycle_done()) && (!h1 || h1->is_cycle_done());
    const bool finished = (!h0 || h0->has_finished()) && (!h1 || h1->has_finished());
    // The phase ends when the time is up and both cycles are done, or at once when both hatches
    // are finished for good. A slow hatch can thus stretch the phase beyond wait_time.
    if (!((run.timer <= 0.0f && done) || finished)) {
        // Aiming covers only the first part of the phase: with wait_time 10 and
        // laser_phase_aiming_time 3, the arm turns while the timer is above 7 and then holds
        // still.
        if (run.timer > wait_time - laser_phase_aiming_time)
            aim(laser_aiming_correction, dt);
        return;
    }
    for (hangarkezelo_t* h : {h0, h1})
        if (h)
            h->halt();
    bool started = false;
    for (const entity_ref_t<kdr_cannon_t>& l : launchers)
        if (kdr_cannon_t* c = l.get(); in_play(c)) {
            set_weapons(*c, true);
            started = true;
        }
    // The phase changes even if no launcher is in play; only the rotating sound is left out then.
    run.state = arm_rocket_phase;
    run.timer = wait_time;
    if (started)
        play_rotate_sound();
}

void raketa_hangar_forgato_t::rocket_phase(float dt) {
    run.timer -= dt;
    bool hatch_left = false; // an existing hatch that has not finished
    for (const entity_ref_t<hangarkezelo_t>& h : hatches)
        if (hangarkezelo_t* hatch = h.get(); hatch && !hatch->has_finished())
            hatch_left = true;
    kdr_cannon_t* l0 = launchers[0].get();
    kdr_cannon_t* l1 = launchers[1].get();
    // Both launchers must exist and be out of play to cut the phase short; if one is absent, only
    // the timer can end it.
    const bool launchers_gone = l0 && l1 && l0->cannon_state > 1 && l1->cannon_state > 1;
    if (!((run.timer <= 0.0f && hatch_left) || launchers_gone)) {
        // The arm follows the player throughout this phase, held 60 degrees plus the correction
        // away from the laser's zero heading.
        aim(pi / 3.0f + rocket_aiming_correction, dt);
        return;
    }
    for (kdr_cannon_t* c : {l0, l1})
        if (in_play(c))
            set_weapons(*c, false);
    // Without a remaining hatch the test above passes only when both launchers are gone.
    if (!hatch_left)
        return; // nothing left to open: the arm stays in the rocket phase
    run.state = arm_laser_phase;
    run.timer = wait_time;
    play_rotate_sound();
    // start_cycle() ignores a finished hatch, so only the remaining ones open again.
    for (const entity_ref_t<hangarkezelo_t>& h : hatches)
        if (hangarkezelo_t* hatch = h.get())
            hatch->start_cycle();
}

// While paused neither phase runs, so the timer keeps its value and the arm does not turn.
void raketa_hangar_forgato_t::update() {
    const float dt = stage_dt();
    if (run.state == arm_laser_phase)
        laser_phase(dt);
    else if (run.state == arm_rocket_phase)
        rocket_phase(dt);
}
