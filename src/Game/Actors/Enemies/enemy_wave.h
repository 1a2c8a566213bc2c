#pragma once
// enemy_wave_t groups the enemies below it in the scene tree. Only a wave's members raise the rank and
// count in the kill statistics and the hit ratio, and each kill of a member gives back play time: the
// wave's time bonus shared out over its members, so that destroying the whole wave returns about all
// of it.
#include <cstdint>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class enemy_wave_t : public entity_t {
    KD_ENTITY_CLASS(enemy_wave_t)
public:
    // The count starts over; the members count themselves as they activate (after their wave).
    void on_activated() override;

    // The time one member's kill gives back, in whole tenths of a second (cut toward zero): the bonus
    // of the difficulty being played over the members counted, with the power level's multiplier or
    // addend when the wave asks for it. 0 for a wave without members.
    float kill_time_bonus() const;

    // Reflected.
    float maxtimebonus = 10.0f; // seconds for the whole wave on hard and insane
    float maxtimebonus_easy = 10.0f;
    float maxtimebonus_normal = 10.0f;
    int32_t minkillrate = 0; // kept and copied; nothing reads it
    uint8_t primary_strengthtol_fuggo_idonyeremeny = 0; // the bonus depends on the primary weapon level

    int32_t enemy_count = 0; // members activated since the wave's own activation
};
