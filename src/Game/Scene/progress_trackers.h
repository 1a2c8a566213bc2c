#pragma once
// The two trackers that turn events of play into progress: the stage tracker (the stage being played)
// and the campaign run tracker (the run, kept in the profile). Temporary: only what the run logic and the
// stage scripts call, and what the pilot abilities and sub-weapons note, exist yet.
#include <cstdint>

class kdr_stage_tracker_t {
public:
    static constexpr int32_t no_boss = 13;

    // Boss i is the stage's boss: its fight starts without a special weapon used, and it is unlocked in
    // the active profile's unlock record.
    void set_boss(int32_t index);
    // A pilot ability or a sub-weapon was used: in this stage, and in the boss fight when one runs.
    void note_special_weapon_use();
    // The clock ran out and the stored time extension refilled it.
    void extend_used() { time_extension_used = 1; }
    // The stage's boss was destroyed. Temporary: counted until the progress rules exist.
    void on_boss_destroyed() { ++bosses_destroyed; }

    uint8_t special_used = 0;
    uint8_t capsule_active = 0; // a pilot ability runs now
    int32_t current_boss = no_boss;
    uint8_t boss_special_used = 0;
    uint8_t token_missed = 0; // a score pick-up left the screen uncollected this stage
    uint8_t time_extension_used = 0;
    int32_t bosses_destroyed = 0;
};

class kdr_run_tracker_t {
public:
    // A new run: nothing used yet.
    void reset();
    // The run's stage list is exhausted: a story campaign without a continue, and an arcade campaign
    // without a continue or a special weapon, set their progress flags; an arcade campaign also records
    // its pilot.
    void on_campaign_complete();

    uint8_t continue_used = 0;
    uint32_t clean_stage_streak = 0;
    uint8_t special_used = 0;
};

kdr_stage_tracker_t& stage_tracker();
// The active profile's run tracker, else the static one.
kdr_run_tracker_t& run_tracker();
