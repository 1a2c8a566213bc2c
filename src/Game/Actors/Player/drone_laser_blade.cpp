// The drone, laser and blade sub-weapons.
#include "Game/Actors/Player/drone_laser_blade.h"

#include <algorithm>
#include <cmath>

#include "App/ortho_transform.h"
#include "Core/property_types.h"
#include "Game/Actors/Bullets/beam_laser.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/tracer_entity.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/logic_entities.h"

KD_ENTITY_FACTORY(kdr_drone_weapon_t, kdr_secondary_weapon_t, nullptr) {
    add_float_property(this, "lifespan", &kdr_drone_weapon_t::lifespan);
    add_float3_property(this, "relpos", &kdr_drone_weapon_t::relpos);
    add_float_property(this, "smooth_rate", &kdr_drone_weapon_t::smooth_rate);
}

KD_ENTITY_FACTORY(kdr_laser_weapon_t, kdr_secondary_weapon_t, nullptr) {
    add_float_property(this, "duration", &kdr_laser_weapon_t::duration);
}

KD_ENTITY_FACTORY(kdr_sword_weapon_t, kdr_secondary_weapon_t, nullptr) {
    add_float_property(this, "sword_lifespan", &kdr_sword_weapon_t::sword_lifespan);
}

namespace {

constexpr float step_time = 1.0f / 60.0f;
// World units; the same radius serves for stage geometry and for colliders.
constexpr float drone_crash_radius = 4.0f;

bool play_active() { return current_stage && current_stage->play_active; }

// Without a camera both conversions return their input, so a position stored through one and read
// through the other still comes back unchanged.
float3 to_world(const float3& v) { return current_camera ? current_camera->virtual3d_to_world(v) : v; }
float3 to_virtual3d(const float3& p) { return current_camera ? current_camera->world_to_virtual3d(p) : p; }

// Every entity of exactly these classes in the subtree (the root included) takes the material.
void set_tracer_materials(entity_t* root, stringhash material, bool ribbons_too) {
    // A null root is accepted, so callers can pass on the result of a lookup untested.
    if (!root)
        return;
    const uint32_t laser = kdr_laser_entity_t::static_class_index();
    const uint32_t ribbon = kdr_tracer_entity_t::static_class_index();
    for (entity_t* e = root; e; e = e->next_in_tree(root)) {
        if (e->class_index() == laser)
            static_cast<kdr_laser_entity_t*>(e)->tracer.set_material(material);
        else if (ribbons_too && e->class_index() == ribbon)
            static_cast<kdr_tracer_entity_t*>(e)->tracer.set_material(material);
    }
}

} // namespace

stringhash weapon_tracer_material() {
    // Without a stage or a bullet controller the 2D material is chosen.
    const kdr_bullet_controller_t* controller = current_stage ? current_stage->get_bullet_controller() : nullptr;
    return controller && controller->bullets_3d ? stringhash("tracer.mtl") : stringhash("tracer2d.mtl");
}

// ---- drones

entity_t* kdr_drone_weapon_t::drone(int slot) const { return drones[slot].get(); }

void kdr_drone_weapon_t::on_activated() {
    kdr_secondary_weapon_t::on_activated();
    const int32_t p = current_plane();
    // The children are laid out in pairs, one pair per plane: plane 1 uses children 2 and 3. The
    // upper bound keeps 2 * p within 32 bits, and a negative plane gives no drones.
    entity_t* first = p >= 0 && p < 0x40000000 ? nth_child(this, 2 * p) : nullptr;
    entity_t* second = first ? first->next_sibling : nullptr;
    drone_pair[0] = entity_ref_t<entity_t>(first);
    drone_pair[1] = entity_ref_t<entity_t>(second);
    // Both drones get the first one's scale, taken from the length of its initial x axis; steer
    // multiplies it into the matrix it gives them.
    drone_scale = first ? length(first->initial_local_matrix.axis(0)) : 1.0f;
    drone_state = 0;
    drone_time = 0.0f;
}

void kdr_drone_weapon_t::on_start() {
    // The first of the pair goes above the ship while it faces the way the camera runs.
    kelodrav_player_t* ship = current_stage ? current_stage->players[0] : nullptr;
    // Without a ship or a camera the pair keeps its scene order.
    bool forward = true;
    if (ship && current_camera)
        forward = dot(ship->get_world_matrix().axis(2), current_camera->virtual3d_to_world_matrix.axis(0)) > 0.0f;
    drones[0] = forward ? drone_pair[0] : drone_pair[1];
    drones[1] = forward ? drone_pair[1] : drone_pair[0];
    for (int i = 0; i < 2; ++i) {
        entity_t* d = drones[i].get();
        drone_effects[i] = entity_ref_t<entity_t>(d ? d->first_child : nullptr);
        if (!d)
            continue;
        d->activate_now(false);
        // Kept in the camera's space, so that the drones travel with the camera between updates
        // instead of falling behind in the world.
        drone_pos[i] = to_virtual3d(d->get_world_matrix().translation());
    }
    drone_state = 1;
    // An interrupted weapon goes on with the time on_finish saved instead of a full lifespan.
    drone_time = interrupted ? drone_saved_time : lifespan;
}

// Moves both drones the given share of the way towards their targets, which are offsets from the
// ship along the world axes; without an owner the weapon's own matrix stands in. A drone 10 units
// from its target with a share of 0.2 ends up 8 away.
void kdr_drone_weapon_t::steer(const float3 targets[2], float share) {
    kelodrav_player_t* ship = owner.get();
    float4x4 m = ship ? ship->get_world_matrix() : get_world_matrix();
    for (int r = 0; r < 3; ++r)
        m.axis(r) = m.axis(r) * drone_scale;
    const float4x4 facing = make_ortho_transform(m);
    const float3 base = facing.translation();
    for (int i = 0; i < 2; ++i) {
        float3 p = to_world(drone_pos[i]);
        const float3 target = base + targets[i];
        p = p + (target - p) * share;
        if (entity_t* d = drones[i].get(); d && d->is_active()) {
            // The matrix goes first because it carries the ship's translation; the position then
            // replaces that part.
            d->set_world_matrix(facing);
            d->set_world_position(p);
        }
        // Stored for a missing or inactive drone as well, so both slots keep following the ship.
        drone_pos[i] = to_virtual3d(p);
    }
}

// Turning on starts an effect only while its drone is active, so a crashed drone's effect is not
// restarted; turning off applies whatever the drone's state.
void kdr_drone_weapon_t::set_effects_active(bool on) {
    for (int i = 0; i < 2; ++i) {
        entity_t* effect = drone_effects[i].get();
        if (!effect)
            continue;
        const entity_t* d = drones[i].get();
        if (on && d && d->is_active())
            effect->activate_now(false);
        else if (!on)
            effect->deactivate();
    }
}

// State 1 holds the drones at relpos on either side of the ship, state 2 draws them back into it,
// and state 0 leaves them alone. on_start sets 1, on_finish sets 2, and the return ends here with
// 0.
void kdr_drone_weapon_t::update() {
    kdr_secondary_weapon_t::update();
    if (drone_state == 1) {
        const float3 targets[2] = {relpos, -relpos};
        steer(targets, smooth_rate);
    } else if (drone_state == 2) {
        const float3 targets[2] = {};
        // drone_time now counts the return down from 1, so the share grows until the drones sit on
        // the ship: with 0.25 left they cover 0.75 of the gap per update. smooth_rate is the least
        // share, which keeps them moving at the start.
        steer(targets, std::max(1.0f - drone_time, smooth_rate));
        drone_time -= step_time;
        if (drone_time < 0.0f || (current_stage && current_stage->game_over == 1)) {
            set_effects_active(false);
            for (entity_ref_t<entity_t>& d : drones)
                if (entity_t* e = d.get())
                    e->deactivate();
            drone_state = 0;
        }
    }
}

bool kdr_drone_weapon_t::on_hold() {
    // Set on each call, so the effects go off while play is not active and come back with it.
    set_effects_active(play_active());
    drone_time -= step_time;
    // Written as a negation so that a time that is not a number also ends the hold.
    if (!(drone_time > 0.0f))
        return false;
    // A missing drone counts as gone.
    const auto active = [](const entity_ref_t<entity_t>& ref) {
        const entity_t* d = ref.get();
        return d && d->is_active();
    };
    if (!active(drones[0]) && !active(drones[1]))
        return false;
    for (int i = 0; i < 2; ++i) {
        entity_t* d = drones[i].get();
        if (!d || !d->is_active())
            continue;
        const float3 p = to_world(drone_pos[i]);
        d->set_world_position(p);
        kelodrav_scene_t* stage = current_stage;
        if (!stage)
            continue;
        float3 normal, pushed;
        // Touching either the stage geometry or a collider destroys the drone. The explosion is
        // optional: when its prototype is not found, the drone still goes.
        if (stage->sphere_hits_geometry(normal, pushed, p, drone_crash_radius) ||
            stage->point_in_colliders(p, drone_crash_radius)) {
            if (const entity_t* prototype = stage->find_by_name("explosion_missile_01"))
                if (entity_t* clone = stage->spawn_clone(prototype, d->get_world_matrix()))
                    clone->flags |= entity_flag_stop_requested;
            d->deactivate();
        }
    }
    // Still true when the last drone crashed in this very call; the test for active drones ends
    // the hold on the next one.
    return true;
}

void kdr_drone_weapon_t::on_finish() {
    // The remaining time must be saved before the next line reuses drone_time as the one-second
    // return countdown. The return itself is played by update, after the hold is over.
    drone_saved_time = drone_time;
    drone_time = 1.0f;
    drone_state = 2;
}

// ---- laser

void kdr_laser_weapon_t::on_start() {
    if (entity_t* beam = first_child) {
        beam->activate_now(false);
        const uint32_t exact = kdr_laser_entity_t::static_class_index();
        // The search includes the beam itself and stops at the first laser entity, the only one
        // given the material.
        for (entity_t* e = beam; e; e = e->next_in_tree(beam))
            if (e->class_index() == exact) {
                static_cast<kdr_laser_entity_t*>(e)->tracer.set_material(weapon_tracer_material());
                break;
            }
    }
    // After an interruption laser_time is left alone, so the beam goes on with what remained.
    if (!interrupted)
        laser_time = duration;
}

bool kdr_laser_weapon_t::on_hold() {
    entity_t* beam = first_child;
    // While play is not active the beam is off but the weapon stays held, and returning before the
    // countdown means no laser time is lost.
    if (!play_active()) {
        if (beam)
            beam->deactivate();
        return true;
    }
    // Repeated on each call, since the branch above may have switched the beam off.
    if (beam)
        beam->activate_now(false);
    laser_time -= step_time;
    return laser_time > 0.0f;
}

void kdr_laser_weapon_t::on_finish() {
    if (first_child)
        first_child->deactivate();
}

// ---- blade

void kdr_sword_weapon_t::update() {
    kdr_secondary_weapon_t::update();
    // Runs after the base's update so that this position is the one that stays: the blade sits on
    // player 0, whoever the owner is.
    if (kelodrav_player_t* ship = current_stage ? current_stage->players[0] : nullptr)
        set_world_position(ship->get_world_matrix().translation());
}

void kdr_sword_weapon_t::on_start() {
    for (entity_t* c = first_child; c; c = c->next_sibling)
        c->activate_now(false);
    // Refilled on every start; unlike the drones and the laser, the blade does not resume after an
    // interruption.
    sword_time = sword_lifespan;
}

bool kdr_sword_weapon_t::on_hold() {
    // Only a first child that is a cloner has tracers to set: the material goes to the clone's
    // subtree, found by its id, ribbons included. It is applied on each call, so it follows a
    // change of the bullets' 2D or 3D mode.
    if (const auto* cloner = first_child && first_child->is_kind_of(cloner_t::static_class_index())
                                 ? static_cast<const cloner_t*>(first_child)
                                 : nullptr)
        set_tracer_materials(entity_id_map_lookup(cloner->clone_id), weapon_tracer_material(), true);
    sword_time -= step_time;
    return sword_time > 0.0f;
}

void kdr_sword_weapon_t::on_finish() {
    for (entity_t* c = first_child; c; c = c->next_sibling)
        c->deactivate();
}
