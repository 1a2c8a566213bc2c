#pragma once
// kdr_bullet_controller_t: the stage's bullet engine, one per stage document. It owns the two bullet pools,
// the 1024 tracer slots their bullets' ribbons take, and the bullet kinds, which are its descriptor
// children. The stage updates it once per frame after the entity tree; the tree itself never walks into
// it, since it is paused from construction.
#include <cstdint>
#include <string>

#include "Core/Math/vector.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Game/Actors/Bullets/bullet_system.h"
#include "Game/Actors/Bullets/tracer.h"

class kdr_bullet_controller_t : public entity_t {
    KD_ENTITY_CLASS(kdr_bullet_controller_t)
public:
    kdr_bullet_controller_t();
    // Copies the properties and the pools' set-up; the copy's pools belong to the copy and its tracer
    // slots start free.
    kdr_bullet_controller_t(const kdr_bullet_controller_t& other);
    kdr_bullet_controller_t& operator=(const kdr_bullet_controller_t&) = delete;

    // Both pools start (enemy and player), 3D mode off, the descriptor children of exactly the
    // descriptor class listed in child order, and the controller becomes the stage's.
    void on_activated() override;
    // Pools and every used tracer leave the render world; the slots are all freed.
    void on_deactivated() override;
    // "change_bullet_type" with the bool parameter "3d" switches both pools' material and the 3D mode;
    // then the entity's own handling.
    int handle_message(const stringhash& message, message_params_t* params) override;
    // Once per stage frame, called by the stage: the enemy pool at the world's time scale, the player
    // pool, then every used tracer slot ages by 1/60 s whatever the time scale; a slot whose tracer was
    // let go and holds fewer than 2 nodes leaves the render world and is freed.
    void update() override;
    // Nothing: the stage steps it once a frame, and a "resume" that clears its paused flag must not have
    // the tree walk step it a second time.
    void update_tree() override {}
    // Every live bullet of both pools starts a 29-frame fade; every bullet's ribbon starts fading.
    void cancel_all_bullets();

    // Claims a tracer slot set up from the block and listed in the render world; null (and nothing
    // claimed) while 1023 slots are in use, so one slot always stays free.
    kdr_tracer_t* allocate_tracer(const kdr_tracer_params_t& block);
    // Gives the slot back (and takes its tracer out of the render world); nothing for a tracer that is not
    // a used slot of this controller.
    void free_tracer(kdr_tracer_t* tracer);

    static constexpr int enemy_pool = 0;  // enemy bullets, slowed with the world
    static constexpr int player_pool = 1; // player bullets, never slowed
    kdr_bullet_system_t pools[2];

    static constexpr uint32_t tracer_slot_count = 1024;
    static constexpr uint32_t max_tracers_in_use = tracer_slot_count - 1;
    kdr_tracer_t tracers[tracer_slot_count];
    uint32_t tracer_used_bits[tracer_slot_count / 32] = {};
    uint32_t tracer_cursor = 0; // the next slot to claim; always a free one
    uint32_t tracers_in_use = 0;
    // Pools draw with "kdrbullet_3d.mtl" and new ribbons take the 3D tracer material.
    bool bullets_3d = false;

    // Reflected; kept and copied, not read by the bullet engine.
    std::string bullet_texture = "textures/line_bullet";
    float2 texture_size{256.0f, 256.0f};

    bool slot_used(uint32_t slot) const { return (tracer_used_bits[slot / 32] >> (slot % 32)) & 1u; }

private:
    void bind_pools();
    void release_slot(uint32_t slot);
};
