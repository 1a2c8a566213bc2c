// The actions that change the record's motion over time or set its last fired values: change speed,
// change direction and init last bullet.
#include <cmath>

#include "Core/property_types.h"
#include "Game/Actors/Bullets/bullet.h"
#include "Game/Actors/Bullets/bullet_action_terms.h"
#include "Game/Actors/Bullets/bullet_actions.h"

// ---- change speed

KD_ENTITY_FACTORY(kdr_bullet_change_speed_t, kdr_bullet_action_t, nullptr) {
    add_float_property(this, "speed_min", &kdr_bullet_change_speed_t::speed_min);
    add_float_property(this, "speed_max", &kdr_bullet_change_speed_t::speed_max);
    add_float_property(this, "rank_speed_multiplier", &kdr_bullet_change_speed_t::rank_speed_multiplier);
    add_float_property(this, "timespan_min", &kdr_bullet_change_speed_t::timespan_min);
    add_float_property(this, "timespan_max", &kdr_bullet_change_speed_t::timespan_max);
}

// Nothing moves here. The call stores an interpolation from the record's present speed to a drawn
// target and switches it on; r.speed itself keeps its value until the record is stepped.
void kdr_bullet_change_speed_t::start(kdr_bullet_t& r, float) const {
    r.speed_from = r.speed;
    // The rank adds to the drawn speed rather than scaling it: a draw of 3 at rank level 5 with a
    // multiplier of 0.1 gives a target of 3.5.
    r.speed_to = bullet_range(speed_min, speed_max) + float(bullet_rank_level()) * rank_speed_multiplier;
    r.speed_elapsed = 0.0f;
    r.speed_duration = bullet_range(timespan_min, timespan_max);
    r.speed_lerp_on = 1;
}

// ---- change direction

KD_ENTITY_FACTORY(kdr_bullet_change_dir_t, kdr_bullet_action_t, nullptr) {
    add_enum_property(this, "direction_type", &kdr_bullet_change_dir_t::direction_type, bullet_direction_type_labels);
    add_angle_property(this, "dir_min", &kdr_bullet_change_dir_t::dir_min);
    add_angle_property(this, "dir_max", &kdr_bullet_change_dir_t::dir_max);
    add_float_property(this, "timespan_min", &kdr_bullet_change_dir_t::timespan_min);
    add_float_property(this, "timespan_max", &kdr_bullet_change_dir_t::timespan_max);
}

// Same scheme as the speed change, but angles need care: start and target are first wrapped, then
// the target is moved by a full turn where that makes the turn shorter. r.direction is only read.
void kdr_bullet_change_dir_t::start(kdr_bullet_t& r, float) const {
    const float from = bullet_wrap(bullet_fmod_two_pi(r.direction));
    r.direction_from = from;
    float target = r.direction_to; // an unknown type keeps the last target
    switch (direction_type) {
    case bullet_direction_absolute:
    // Sequence counts as absolute here; it does not build on the previous shot as it does in
    // kdr_init_last_bullet_t.
    case bullet_direction_sequence: target = bullet_range(dir_min, dir_max); break;
    case bullet_direction_relative: target = bullet_range(dir_min, dir_max) + r.direction; break;
    case bullet_direction_aim: target = bullet_aim(r.pos) + bullet_range(dir_min, dir_max); break;
    default: break;
    }
    // Wrapping covers the kept target too, since an earlier run may have left direction_to outside
    // the wrapped range. The single full-turn correction below relies on both angles lying within
    // the same turn.
    target = bullet_wrap(bullet_fmod_two_pi(target));
    // The short way round.
    if (target - from > bullet_pi)
        target -= bullet_two_pi;
    else if (target - from < -bullet_pi)
        target += bullet_two_pi;
    // The target may lie outside the wrapped range on purpose. From 3.0 to -3.0 the difference is
    // -6.0, so the target becomes about 3.28 and the turn is 0.28 instead of nearly a full circle.
    // Wrapping it again here would bring back the long way round.
    r.direction_to = target;
    r.direction_elapsed = 0.0f;
    r.direction_duration = bullet_range(timespan_min, timespan_max);
    r.direction_lerp_on = 1;
}

// ---- init last bullet

KD_ENTITY_FACTORY(kdr_init_last_bullet_t, kdr_bullet_action_t, nullptr) {
    add_enum_property(this, "direction_type", &kdr_init_last_bullet_t::direction_type, bullet_direction_type_labels);
    add_angle_property(this, "dir_min", &kdr_init_last_bullet_t::dir_min);
    add_angle_property(this, "dir_max", &kdr_init_last_bullet_t::dir_max);
    add_float_property(this, "speed", &kdr_init_last_bullet_t::speed);
}

// Writes only the remembered values of the last shot; the record's own direction and speed stay as
// they are. The angle is stored unwrapped.
void kdr_init_last_bullet_t::start(kdr_bullet_t& r, float) const {
    switch (direction_type) {
    case bullet_direction_absolute: r.last_direction = bullet_range(dir_min, dir_max); break;
    case bullet_direction_relative: r.last_direction = bullet_range(dir_min, dir_max) + r.direction; break;
    case bullet_direction_aim: r.last_direction = bullet_aim(r.pos) + bullet_range(dir_min, dir_max); break;
    // Sequence adds to the remembered angle, so repeated runs accumulate: 0.5 with a draw of 0.2
    // gives 0.7, then 0.9 with the same draw.
    case bullet_direction_sequence: r.last_direction = bullet_range(dir_min, dir_max) + r.last_direction; break;
    default: break; // no draw
    }
    // Set for every direction type, even an unknown one that leaves last_direction alone.
    r.last_speed = speed;
}
