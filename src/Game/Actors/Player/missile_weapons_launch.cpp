// The missile weapons' launch: the fan of clones, the launch effect, and the homing weapon's cut-off.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Core/property_types.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Actors/Player/missile_weapons.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/logic_entities.h"

KD_ENTITY_FACTORY(kdr_many_missiles_weapon_t, kdr_secondary_weapon_t, nullptr) {
    add_int_property(this, "missile_count", &kdr_many_missiles_weapon_t::missile_count);
    add_stringhash_property(this, "object_proto", &kdr_many_missiles_weapon_t::object_proto);
    add_float_property(this, "minspeed", &kdr_many_missiles_weapon_t::minspeed);
    add_float_property(this, "maxspeed", &kdr_many_missiles_weapon_t::maxspeed);
    add_float_property(this, "damage", &kdr_many_missiles_weapon_t::damage);
    add_angle_property(this, "angle", &kdr_many_missiles_weapon_t::angle);
}

KD_ENTITY_FACTORY(kdr_homing_missiles_weapon_t, kdr_secondary_weapon_t, nullptr) {
    add_int_property(this, "missile_count", &kdr_homing_missiles_weapon_t::missile_count);
    add_stringhash_property(this, "object_proto", &kdr_homing_missiles_weapon_t::object_proto);
    add_float_property(this, "speed", &kdr_homing_missiles_weapon_t::speed);
    add_float_property(this, "damage", &kdr_homing_missiles_weapon_t::damage);
    add_angle_property(this, "angle", &kdr_homing_missiles_weapon_t::angle);
    add_float_property(this, "homing_speed", &kdr_homing_missiles_weapon_t::homing_speed);
}

namespace {

constexpr float half_pi = 1.57079633f;

// The playfield direction the ship points in: from its position's projection to that of a point one
// unit along its Z axis. 0 without a ship or a camera.
float launch_heading(kelodrav_player_t* ship) {
    const kelodrav_camera_t* camera = current_camera;
    if (!ship || !camera)
        return 0.0f;
    const float4x4& m = ship->get_world_matrix();
    const float2 p = camera->world_to_playfield(m.translation());
    const float2 f = camera->world_to_playfield(m.translation() + m.axis(2));
    return std::atan2(f.y - p.y, f.x - p.x);
}

// The missiles one launch makes: the document's count, none below 0, at most the ceiling (the fan is
// laid out over the missiles that fly).
int32_t launch_count(int32_t missile_count) {
    return std::clamp(missile_count, 0, kdr_secondary_weapon_t::max_clones_per_start);
}

// The stage entity to clone as a missile; null for none.
entity_t* missile_prototype(kelodrav_scene_t* stage, const stringhash& name) {
    return stage && name != stringhash() ? stage->find_by_name_hash(name) : nullptr;
}

// The launch flash: the second child under water, else the first, restarted when it is a cloner.
void restart_launch_effect(entity_t* weapon, const kelodrav_scene_t* stage) {
    entity_t* c = weapon->first_child;
    if (c && stage && stage->underwater_effects)
        c = c->next_sibling;
    if (c && c->is_kind_of(cloner_t::static_class_index())) {
        c->deactivate();
        c->activate_now(false);
    }
}

} // namespace

void kdr_many_missiles_weapon_t::on_start() {
    kelodrav_scene_t* stage = current_stage;
    const float a = launch_heading(owner.get());
    const int32_t count = launch_count(missile_count);
    const int32_t half = count / 2;
    if (entity_t* proto = missile_prototype(stage, object_proto)) {
        const float4x4 m = get_world_matrix();
        for (int32_t i = 0; i < count; ++i) {
            entity_t* clone = stage->spawn_clone(proto, m);
            if (!clone || !clone->is_kind_of(kdr_normal_missile_t::static_class_index()))
                continue;
            auto* missile = static_cast<kdr_normal_missile_t*>(clone);
            missile->launcher = entity_ref_t<kdr_many_missiles_weapon_t>(this);
            missile->missile_direction = a - angle / 2.0f + float(i) * angle / float(count);
            // A fan of one has no edges: it flies at the full speed (the profile would divide by 0).
            float speed = maxspeed;
            if (half > 0) {
                const float e = std::clamp(float(std::abs(half - i)) * half_pi / float(half), 0.0f, half_pi);
                speed = maxspeed - (1.0f - std::cos(e)) * (maxspeed - minspeed);
            }
            missile->missile_speed = speed;
        }
    }
    restart_launch_effect(this, stage);
}

void kdr_homing_missiles_weapon_t::on_start() {
    kelodrav_scene_t* stage = current_stage;
    const float a = launch_heading(owner.get());
    const int32_t count = launch_count(missile_count);
    if (entity_t* proto = missile_prototype(stage, object_proto)) {
        const float4x4 m = get_world_matrix();
        for (int32_t i = 0; i < count; ++i) {
            entity_t* clone = stage->spawn_clone(proto, m);
            if (!clone || !clone->is_kind_of(kdr_homing_missile_t::static_class_index()))
                continue;
            auto* missile = static_cast<kdr_homing_missile_t*>(clone);
            missile->missile_index = i;
            missile->launcher = entity_ref_t<kdr_homing_missiles_weapon_t>(this);
            missile->missile_direction = a - angle / 2.0f + float(i) * angle / float(count);
        }
    }
    restart_launch_effect(this, stage);
}

void kdr_homing_missiles_weapon_t::on_abort() {
    kelodrav_scene_t* stage = current_stage;
    if (!stage)
        return;
    const uint32_t homing = kdr_homing_missile_t::static_class_index();
    for (spawned_list_t* list : {&stage->spawned, &stage->pending_spawns})
        for (const spawned_entity_t& s : list->entries)
            if (s.entity && s.entity->class_index() == homing)
                static_cast<kdr_homing_missile_t*>(s.entity)->homing_frames = 0;
}
