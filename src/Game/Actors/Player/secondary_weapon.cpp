#include "Game/Actors/Player/secondary_weapon.h"

#include <cmath>

#include "Core/property_types.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

KD_ENTITY_FACTORY(kdr_secondary_weapon_t, entity_t, nullptr) {
    add_stringhash_property(this, "sound_effect", &kdr_secondary_weapon_t::sound_effect);
    add_bool_property(this, "suspendable", &kdr_secondary_weapon_t::suspendable);
}

namespace {

float3 normalised(const float3& v) { return v / length(v); }

} // namespace

void kdr_secondary_weapon_t::on_activated() {
    owner = {};
    for (entity_t* e = parent; e; e = e->parent)
        if (e->class_index() == kelodrav_player_t::static_class_index()) {
            owner = entity_ref_t<kelodrav_player_t>(static_cast<kelodrav_player_t*>(e));
            break;
        }
    interrupted = false;
}

void kdr_secondary_weapon_t::update() {
    if (!parent || !current_camera)
        return;
    const float4x4 m = parent->get_world_matrix();
    const float3 camera_y = current_camera->get_world_matrix().axis(1);
    float4x4 w = float4x4::identity_matrix();
    w.axis(2) = normalised(m.axis(2));
    w.axis(0) = normalised(cross(camera_y, w.axis(2)));
    w.axis(1) = cross(w.axis(2), w.axis(0));
    w.translation() = m.translation();
    set_world_matrix(w);
}

float kdr_secondary_weapon_t::damage_at(const float2&, float) { return 0.0f; }
