/*
 * Logs each start and step of the probe action in one process-wide list. The count of blocking
 * steps left lives in the bullet record, because the action is const and may serve several
 * records.
 */
#include "pattern_probes.h"

#include <algorithm>

#include "Core/property_types.h"
#include "Game/Actors/Bullets/bullet.h"

KD_ENTITY_FACTORY(probe_action_t, kdr_bullet_action_t, nullptr) {
    add_int_property(this, "block", &probe_action_t::block);
}

KD_ENTITY_FACTORY(probe_enemy_t, kelodrav_enemy_t, nullptr) {}

std::vector<probe_action_t::event_t>& probe_action_t::log() {
    static std::vector<event_t> events;
    return events;
}

void probe_action_t::start(kdr_bullet_t& r, float arg) const {
    log().push_back({name.value, 's', arg});
    r.frames[std::clamp<int>(r.depth, 0, 4)].wait = int16_t(block);
}

bool probe_action_t::step(kdr_bullet_t& r, float dt) const {
    log().push_back({name.value, 't', dt});
    int16_t& left = r.frames[std::clamp<int>(r.depth, 0, 4)].wait;
    // With block 2, two steps return true and the third false.
    return left-- > 0;
}
