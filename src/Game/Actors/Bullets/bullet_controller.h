#pragma once
// kdr_bullet_controller_t: the stage's bullet engine, one per stage document; the stage updates it after
// the entity tree. Temporary: only its registration with the stage, the cancel of every bullet (counted)
// and the two pools' records exist yet; moving the pools, tracers and descriptors come with the bullet
// engine.
#include <cstdint>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Game/Actors/Bullets/bullet_system.h"

class kdr_bullet_controller_t : public entity_t {
    KD_ENTITY_CLASS(kdr_bullet_controller_t)
public:
    // Paused from the start: the tree update never walks into the descriptors below it.
    kdr_bullet_controller_t() { flags |= entity_flag_paused; }
    kdr_bullet_controller_t(const kdr_bullet_controller_t&) = default;

    // Becomes the current stage's bullet controller.
    void on_activated() override;
    // Every live bullet of both pools starts its fade-out.
    void cancel_all_bullets() { ++cancel_count; }

    int32_t cancel_count = 0;

    // ---- The two pools (least: their records; the bullet engine moves and draws them)

    static constexpr int enemy_pool = 0;  // enemy bullets, slowed with the world
    static constexpr int player_pool = 1; // player bullets, never slowed
    // Emptied, with their room reserved, when the controller activates.
    kdr_bullet_system_t pools[2];
};
