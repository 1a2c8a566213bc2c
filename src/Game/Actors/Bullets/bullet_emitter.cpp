/*
 * Drives a bullet pattern from a moving mount point. Activation picks the root action, binds it to
 * the emitter's record and sets a start time on the stage clock. Each update places the record at
 * the mount and binds its pool again before anything else, so the actions work from this frame's
 * position. Once the time has come the pattern is started and then stepped until the record has no
 * action left, which switches the emitter off.
 */
#include "Game/Actors/Bullets/bullet_emitter.h"

#include <algorithm>
#include <cmath>

#include "Core/property_types.h"
#include "Game/Actors/Bullets/bullet_action.h"
#include "Game/Actors/Bullets/bullet_action_terms.h"
#include "Game/Actors/Bullets/bullet_actions.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

KD_ENTITY_FACTORY(kdr_bullet_emitter_t, entity_t, "Icons\\bullet_emitter.png") {
    add_float_property(this, "time", &kdr_bullet_emitter_t::time);
    add_int_property(this, "weapon_index", &kdr_bullet_emitter_t::weapon_index);
    add_stringhash_property(this, "bullet_pattern", &kdr_bullet_emitter_t::bullet_pattern);
    add_bool_property(this, "player_emitter", &kdr_bullet_emitter_t::player_emitter);
    add_int_property(this, "player_index", &kdr_bullet_emitter_t::player_index);
}

namespace {

// Without a stage the clock stands at 0, so an emitter with a positive delay keeps waiting.
float stage_clock() { return current_stage ? current_stage->stage_time : 0.0f; }

float2 to_playfield(const float3& p) {
    return current_camera ? current_camera->world_to_playfield(p) : float2{p.x, p.y};
}

// Exactly 0 (the ship set no aim): the nearest of the four quarter turns, a boundary going to -pi/2.
float snap_to_quarter(float a) {
    // An eighth of a turn, half the width of each direction's sector. An angle of 1.0 snaps to
    // pi/2, -1.2 to -pi/2, and both 3.0 and -3.0 to pi.
    const float quarter = bullet_pi / 4.0f;
    if (std::fabs(a) < quarter)
        return 0.0f;
    if (a > quarter && a < 3.0f * quarter)
        return bullet_pi / 2.0f;
    if (std::fabs(a) > 3.0f * quarter)
        return bullet_pi;
    return -bullet_pi / 2.0f;
}

} // namespace

kelodrav_enemy_t* kdr_bullet_emitter_t::owning_enemy() const {
    const uint32_t enemy = kelodrav_enemy_t::static_class_index();
    for (entity_t* e = parent; e; e = e->parent)
        if (e->is_kind_of(enemy))
            return static_cast<kelodrav_enemy_t*>(e);
    return nullptr;
}

// The pool lives inside the stage's controller, so the pointer is looked up again in every update
// and not trusted to outlast the controller.
void kdr_bullet_emitter_t::bind_pool() {
    kdr_bullet_controller_t* controller = current_stage ? current_stage->get_bullet_controller() : nullptr;
    record.pool = controller ? &controller->pools[player_emitter ? kdr_bullet_controller_t::player_pool
                                                                  : kdr_bullet_controller_t::enemy_pool]
                             : nullptr;
}

void kdr_bullet_emitter_t::on_activated() {
    const kdr_bullet_action_t* root = nullptr;
    // Only the first child is considered, and it must be a container; it takes precedence over the
    // name. A pattern found by name may be any kind of action.
    if (first_child && first_child->is_kind_of(kdr_bullet_action_container_t::static_class_index())) {
        root = static_cast<const kdr_bullet_action_t*>(first_child);
    } else if (current_stage) {
        // Any other class under that name is no pattern.
        const entity_t* named = current_stage->find_by_name_hash(bullet_pattern);
        if (named && named->is_kind_of(kdr_bullet_action_t::static_class_index()))
            root = static_cast<const kdr_bullet_action_t*>(named);
    }
    record.bind_action(root);
    record.owner = entity_ref_t<entity_t>(this);
    bind_pool();
    run_state = 0;
    // With the stage clock at 12 and a delay of 1.5, the pattern starts once the clock reaches
    // 13.5. The reset of run_state above makes a repeated activation wait again.
    start_time = stage_clock() + time;
}

void kdr_bullet_emitter_t::place_record() {
    // An enemy's mounts are nodes of the model it draws with, which can be a lent one.
    float4x4 mount = get_world_matrix();
    if (!player_emitter && weapon_index > 0)
        if (kelodrav_enemy_t* enemy = owning_enemy())
            enemy->weapon_point_matrix(weapon_index, mount);
    const float3 point = mount.translation();
    const float2 p = to_playfield(point);
    // The heading comes from projecting a second point, one step along the mount's axis 2, so it
    // is measured in the playfield and not in world space. From (2, 1) to (2, 2) it is atan2(1,
    // 0), or pi/2.
    const float2 ahead = to_playfield(point + mount.axis(2));
    record.pos = p;
    record.prev_pos = p;
    record.direction = std::atan2(ahead.y - p.y, ahead.x - p.x);
    if (player_emitter && aim_angle == 0.0f)
        record.direction = snap_to_quarter(record.direction);
}

void kdr_bullet_emitter_t::update() {
    place_record();
    bind_pool();
    const float dt = player_emitter ? 1.0f : current_stage ? current_stage->time_scale : 1.0f;
    if (run_state == 0) {
        // Written as a negated comparison so that a NaN time also keeps the emitter waiting.
        if (!(stage_clock() >= start_time))
            return;
        // A pattern that starts falls through to the step below, so its first step comes in the
        // same frame.
        run_state = 1;
        // The pattern may have gone (deleted with its own tree) while the emitter waited.
        if (const kdr_bullet_action_t* a = record.live_action())
            a->start(record, dt);
    } else if (run_state != 1) {
        // A stopped emitter still has its record placed and its pool bound above, but the pattern
        // is not stepped.
        return;
    }
    record.step(dt);
    // Checked after the step, so a pattern that finishes in this frame switches the emitter off in
    // the same frame.
    if (!record.action)
        deactivate();
}

void kdr_bullet_emitter_t::start() { activate_now(false); }

void kdr_bullet_emitter_t::stop() { deactivate(); }
