// The actions that end a record or show something where it is: vanish, sound and particle.
#include "Core/property_types.h"
#include "Game/Actors/Bullets/bullet.h"
#include "Game/Actors/Bullets/bullet_action_terms.h"
#include "Game/Actors/Bullets/bullet_actions.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Render/particles.h"

KD_ENTITY_FACTORY(kdr_bullet_vanish_t, kdr_bullet_action_t, nullptr) {}

// Only marks the record through the countdown that cancel_all_bullets sets to 30; nothing is
// removed here.
void kdr_bullet_vanish_t::start(kdr_bullet_t& r, float) const { r.vanish = 1; }

KD_ENTITY_FACTORY(kdr_bullet_sound_t, kdr_bullet_action_t, nullptr) {
    add_stringhash_property(this, "sound_file", &kdr_bullet_sound_t::sound_file);
}

void kdr_bullet_sound_t::start(kdr_bullet_t& r, float) const {
    // A zero hash means no sound is set. The record's position is in playfield units and must be
    // converted to world space for the stage.
    if (sound_file.value != 0 && current_stage)
        current_stage->play_sound_at(sound_file, bullet_playfield_to_world(r.pos));
}

KD_ENTITY_FACTORY(kdr_bullet_particle_t, kdr_bullet_action_t, nullptr) {
    add_stringhash_property(this, "particle_name", &kdr_bullet_particle_t::particle_name);
}

void kdr_bullet_particle_t::start(kdr_bullet_t& r, float) const {
    if (particle_name.value == 0 || !current_stage)
        return;
    const entity_t* prototype = current_stage->find_by_name_hash(particle_name);
    // The name can belong to any entity, so anything that is not a particle system, or derived
    // from one, is ignored.
    if (!prototype || !prototype->is_kind_of(particle_system_t::static_class_index()))
        return;
    // Only the translation is filled in, so the effect does not turn with the record's direction.
    float4x4 at = float4x4::identity_matrix();
    at.translation() = bullet_playfield_to_world(r.pos);
    // The spawn can yield null. The flag goes on the clone, leaving the prototype's own flags
    // alone for later spawns.
    if (entity_t* clone = current_stage->spawn_clone(prototype, at))
        clone->flags |= entity_flag_stop_requested;
}
