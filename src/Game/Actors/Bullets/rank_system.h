#pragma once
// The rank: the game's dynamic difficulty, the global game data's `rank` value. Temporary: only the two
// adjusters the pilot abilities and the sub-weapons call exist yet; the rank entity, its growth with
// time and the other adjusters come with the bullet engine. Outside story mode each adds to the value
// and keeps it within 0 and the tuning's maximum; in story mode the rank does not move.
class kdr_rank_system_t {
public:
    // A sub-weapon started: the tuning's growth per sub-weapon use.
    static void on_secondary_weapon_used();
    // A pilot ability spent this much energy this frame: the growth per unit of energy times the energy,
    // truncated toward zero.
    static void on_gunner_drain(float energy);
};
