#pragma once
// The trackers that turn events of play into progress: the stage tracker (the stage being played, in
// memory only), its timer trackers, and the campaign run tracker (the run, 12 bytes of the profile
// image). The stage scene, the HUD, the actors, the global data and the frontend call them.
#include <cstdint>

// Whole seconds of an unbroken stretch of a condition into a progress counter, while that counter is
// below its target; the fraction of a stretch is lost when it stops.
struct kdr_timer_tracker_t {
    uint32_t counter_index = 0;
    uint32_t target = 0;
    uint8_t armed = 0;
    float seconds = 0.0f; // into the stretch
    uint32_t credited = 0; // whole seconds of the stretch already added

    kdr_timer_tracker_t() = default;
    kdr_timer_tracker_t(uint32_t counter, uint32_t target_seconds) : counter_index(counter), target(target_seconds) {}

    // Armed when allowed and the counter is below the target; a new stretch.
    void arm(bool allowed);
    // Nothing unless armed. Not running: the stretch ends. Running: dt more, and the whole seconds not
    // yet credited go to the counter (not in the story prologue).
    void update(float dt, bool running);
};

class kdr_stage_tracker_t {
public:
    static constexpr int32_t no_boss = 13;
    static constexpr int32_t boss_count = 13;

    kdr_stage_tracker_t() = default;

    // At every stage start (through the run tracker): flags cleared, the timers armed (the no-hit and
    // top-rank timers off once their flags are held; the rank seconds only in an arcade run or score
    // attack), the arcade stage's chronome recorded, and in boss training its boss set and unlocked.
    void begin_stage();
    // Every HUD frame: the timers while the players steer (active), the play seconds always.
    void update(float dt, bool active);
    // A player was hit: the no-hit timer restarts (an off one stays off).
    void note_hit();
    // A hit cost primary-weapon levels: a 5-second window to win them back opens (a running one stays).
    void start_recollect_window();
    // A primary-weapon pick-up at that weapon level.
    void note_weapon_level(int32_t level);
    // A pilot ability or a sub-weapon was used: in this stage, and in the boss fight when one runs.
    void note_special_weapon_use();
    // Boss i is the stage's boss: its fight starts without a special weapon used, and it is unlocked in
    // the active profile's unlock record.
    void set_boss(int32_t index);
    // The boss fight's end: its counter, its bit of bosses won by the primary weapon, the kill and time
    // flags and, in an arcade run, its reward.
    void on_boss_destroyed();
    // The stage is complete: its flags, stage bits and unlocks (nothing in the story prologue).
    void on_stage_complete();

    uint8_t continue_used = 0;  // a checkpoint restart was needed (latched at completion)
    uint8_t item_picked_up = 0; // anything was picked up this stage
    uint8_t hit_taken = 0;
    uint8_t special_used = 0;   // a pilot ability or sub-weapon was used this stage
    uint8_t capsule_active = 0; // a pilot ability runs now
    uint8_t token_missed = 0;   // a score pick-up left uncollected this stage
    uint8_t extend_used = 0;    // the time extension refilled the clock this stage
    float no_hit_timer = 0.0f;  // seconds; -1 off
    float top_rank_timer = 0.0f;
    float recollect_timer = -1.0f;
    int32_t current_boss = no_boss;
    uint8_t boss_special_used = 0;
    kdr_timer_tracker_t top_rank_seconds{5, 100};
    kdr_timer_tracker_t speed_up_seconds{11, 1200};
    kdr_timer_tracker_t roll_back_seconds{12, 1800};
    float play_time_accumulator = 0.0f; // the fraction of a second not yet added to the play seconds
    uint32_t stage_chronome = 0;        // the arcade stage's chronome (0 in story mode); the leaderboard post reads it
    int32_t prologue_route = 2;         // the route picked in the story prologue
};

// The campaign run, as the profile image stores it: byte 0 continue used, bytes 4-7 the streak of stages
// completed without a missed score token, byte 8 special weapon used; the rest padding.
class kdr_run_tracker_t {
public:
    static constexpr uint32_t byte_count = 12;

    // A new run (also between arcade rounds): nothing used yet.
    void reset() { *this = kdr_run_tracker_t{}; }
    // The profile's defaults.
    void clear() { *this = kdr_run_tracker_t{}; }
    // At every stage start: flag 31 at an arcade run's stage 4 without a continue, then the stage
    // tracker's begin.
    void begin_stage();
    // The stage is complete: in the story prologue only the grant of row 11 on a clean route 1; else
    // the stage tracker's completion, this run's latches and streak, and the stage, pilot and
    // challenge unlocks.
    void on_stage_complete();
    // The run's stage list is exhausted: a story campaign without a continue, and an arcade campaign
    // without a continue or a special weapon, set their progress flags; an arcade campaign also records
    // its pilot.
    void on_campaign_complete();

    // The fields from the 12 bytes of a profile image.
    void read_bytes(const uint8_t* bytes);

    uint8_t continue_used = 0;
    uint32_t clean_stage_streak = 0;
    uint8_t special_used = 0;
};

// The static stage tracker.
kdr_stage_tracker_t& stage_tracker();
// The active profile's run tracker, else the static one (never saved). A sign-out deletes the
// profile's: take it afresh at each use.
kdr_run_tracker_t& run_tracker();
// The HUD's step of the stage tracker.
void update_stage_tracker(float dt, bool active);
