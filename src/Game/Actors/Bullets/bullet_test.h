#pragma once
// kdr_bullet_test_t: an editor aid that fires a named pattern in a loop, for previewing. It merges the
// document "scenes/bullet_desc" (the patterns and bullet kinds) below itself, shows a model as the
// shooter, swaying it when `lissaspeed` is set, and restarts the pattern `wait` frames after each run.
#include <cstdint>
#include <string>

#include "Game/Actors/Bullets/bullet.h"
#include "Gui/merge_entity.h"
#include "Render/model_data.h"

class kdr_bullet_test_t : public merge_entity_t {
    KD_ENTITY_CLASS(kdr_bullet_test_t)
public:
    kdr_bullet_test_t() { scene_file = "scenes/bullet_desc"; }
    kdr_bullet_test_t(const kdr_bullet_test_t& other) = default;
    // Leaves the render list when still in it.
    ~kdr_bullet_test_t() override;

    // The record at `bullet_pos` in the stage's enemy pool, the countdown armed, the model listed.
    void on_activated() override;
    // The model swayed and placed, the record with it; the pattern started when the countdown runs out
    // and stepped with dt 1 while it runs.
    void update() override;
    // The model leaves the render list.
    void on_deactivated() override;

    kdr_bullet_t record;
    int32_t countdown = 0; // frames until the pattern starts again

    // Reflected.
    std::string action_name;          // the pattern, an action container below the entity
    float length_multiplier = 5.0f;   // kept and copied; nothing reads it
    float2 bullet_pos;                // the shooter's playfield position
    float interval = 3.0f;            // the sway's height, playfield units
    float angle_interval = 30.0f;     // the sway's tilt, radians as held
    float lissaspeed = 0.0f;          // the sway's rate per second of stage time; 0 keeps it still
    int32_t wait = 60;                // frames between two runs
    model_data_t object;              // the shooter; its node "weapon 01", when there, is the muzzle

private:
    void bind_pool();
};
