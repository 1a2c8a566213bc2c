#pragma once
// kdr_checkpoint_t: where the clock, the player's health, is topped up. When the camera reaches it, the
// stage's time left becomes the difficulty's allowance times the difficulty's checkpoint multiplier and
// the run state is copied so that a continue can resume from it. It is also the anchor of a restart:
// the camera goes back to its path time and its children are triggered again.
#include <cstdint>

#include "Game/World/CameraTriggers/trigger.h"

class kdr_checkpoint_t : public kdr_trigger_t {
    KD_ENTITY_CLASS(kdr_checkpoint_t)
public:
    // Keeps running after a delayed fire: its children are re-triggered at restarts.
    kdr_checkpoint_t() { deactivate_after_delayed_fire = false; }
    kdr_checkpoint_t(const kdr_checkpoint_t&) = default;

    // The trigger's arming; a checkpoint left active registers with the stage, and the stage's first
    // one sets the clock to the allowance (without the multiplier).
    void on_activated() override;
    // The stage's hook; the last checkpoint := this one (a refused one leaves it); the clock := the
    // allowance times the multiplier; the run state into the checkpoint snapshot.
    void fire() override;
    // "trigger", without parameters, to every child whose exact class is not the stage-swap trigger.
    void trigger_children();

    // The allowance of the difficulty: "player_time_easy", "player_time_normal", else "player_time".
    float allowance(int32_t difficulty) const;

    // Reflected, seconds.
    float player_time = 20.0f; // hard and insane
    float player_time_easy = 20.0f;
    float player_time_normal = 20.0f;

    int32_t index = -1; // in the stage's checkpoint list; -1 when not registered
};
