#pragma once
// kdr_rank_system_t: the rank, the game's dynamic difficulty. The value lives in the global game data;
// this entity, one per stage document, grows it every frame, and the adjusters that the rest of the
// game calls (enemy kills, pick-ups, hits, shots, secondary weapons, the pilot ability) work on the
// global data alone, so they are static: callers need no instance. In story mode none of them changes
// anything. Every one but add_rank keeps the value in [0, max_rank_point].
#include <cstdint>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class kdr_rank_system_t : public entity_t {
    KD_ENTITY_CLASS(kdr_rank_system_t)
public:
    // Becomes the current stage's rank system.
    void on_activated() override;
    // point_increase_per_second times the stage's scaled frame time.
    void update() override;

    // points added; only the top is held, so a negative amount may leave the value below 0 until the
    // next clamped adjuster.
    static void add_rank(int32_t points);
    // A player was hit: point_loss_player_damage off.
    static void apply_hit_penalty();
    // A ship fired: point_increase_per_bullet at the power level, whichever ship fired.
    static void on_shot_fired(int32_t player_index);
    // A secondary weapon started: point_increase_per_subweapon.
    static void on_secondary_weapon_used();
    // The pilot ability spent energy this frame: the whole part of point_increase_per_gunner_percentage
    // times the energy.
    static void on_gunner_drain(float energy);
};
