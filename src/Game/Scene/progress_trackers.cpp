/*
 * Records what happens during a stage and a run and turns it into progress flags, counters, stage
 * bits and unlocks. The run tracker's begin_stage resets the stage tracker, updates advance its
 * timers, and the note and set calls mark events in between. At the end of a stage the run tracker
 * lets the stage tracker settle first, then carries its marks into fields of its own that last
 * beyond the stage and decide the campaign's feats. In the stage tracker's own timers, a negative
 * value means switched off and 0 or more means counting.
 */
#include "Game/Scene/progress_trackers.h"

#include <iterator>

#include "Game/Scene/achievement_rules.h"
#include "Game/Scene/chronome.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/GlobalData/content_runs.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/image_bytes.h"
#include "Game/World/GlobalData/profile_records.h"

namespace {

// Seconds that make the stage tracker's feats.
constexpr float no_hit_seconds = 200.0f;
constexpr float top_rank_hold_seconds = 90.0f;
constexpr float recollect_seconds = 5.0f;
constexpr float boss_time_left_seconds = 90.0f;

// What each boss gives when destroyed in an arcade run.
constexpr kdr_achievement_reward_t boss_rewards[kdr_stage_tracker_t::boss_count] = {
    {10, 0}, {10, 0}, {10, 0}, {1, 7}, {10, 0}, {6, 2}, {10, 0}, {1, 2}, {10, 0}, {6, 3}, {10, 0}, {1, 6}, {1, 1}};

// The pilot each story stage unlocks; 7 none.
constexpr int32_t story_stage_pilots[] = {7, 4, 5, 2, 7, 3, 6, 1};
constexpr int32_t no_pilot = 7;

// The order in which challenges unlock one another, by challenge id.
constexpr int32_t challenge_order[] = {0, 6, 7, 13, 2, 5, 3, 9, 11, 1, 4, 14, 10, 8, 12};

// These are bit numbers: set_stage_bits takes them shifted into a mask, story_stages_have takes
// the plain number.
constexpr uint32_t stage_bit_normal_narration = 3;
constexpr uint32_t stage_bit_difficulty_0 = 4;
constexpr uint32_t stage_bit_difficulty_1 = 5;
constexpr uint32_t stage_bit_alternative_narration = 6;
constexpr uint32_t stage_bit_primary_only = 7;
constexpr uint32_t stage_bit_no_restart = 8;
constexpr uint32_t stage_bit_arcade_run = 9;

int32_t rank_level() { return kdr_global_data ? kdr_global_data->get_rank_level() : 1; }

bool arcade_or_score_attack() { return is_arcade_run() || is_score_attack(); }

// The pilot ability in use: the stage's story parameters (of its second scene once swapped) in story
// mode, the chosen one elsewhere; -1 when unknown.
int32_t current_gunner() {
    if (is_story_mode()) {
        if (!current_stage)
            return -1;
        return (stage_swapped ? current_stage->story_mode_params_end : current_stage->story_mode_params_start).gunner_index;
    }
    return kdr_global_data ? kdr_global_data->arcade_mode_gunner_index : -1;
}

} // namespace

// ---- Timer tracker

void kdr_timer_tracker_t::arm(bool allowed) {
    // A counter already at its target leaves the tracker off until the next arm. The target is
    // checked only here, so a counter that reaches it later goes on rising until then.
    armed = allowed && progress_data().counter(counter_index) < target;
    seconds = 0.0f;
    credited = 0;
}

void kdr_timer_tracker_t::update(float dt, bool running) {
    if (!armed)
        return;
    // A pause drops the unfinished second but keeps what the counter already got. credited must
    // fall back with seconds, or the next run would add nothing until it passed the old total.
    if (!running) {
        seconds = 0.0f;
        credited = 0;
        return;
    }
    seconds += dt;
    const uint32_t whole = seconds > 0.0f ? uint32_t(seconds) : 0;
    if (whole <= credited)
        return;
    progress_data().add_counter(counter_index, whole - credited); // guarded in the story prologue
    credited = whole;
}

// ---- Stage tracker

void kdr_stage_tracker_t::begin_stage() {
    continue_used = item_picked_up = hit_taken = special_used = capsule_active = token_missed = extend_used = 0;
    // A feat already in the profile switches its timer off for the whole stage.
    no_hit_timer = progress_data().test_flag(34) ? -1.0f : 0.0f;
    top_rank_timer = progress_data().test_flag(35) ? -1.0f : 0.0f;
    // Closed until start_recollect_window opens it.
    recollect_timer = -1.0f;
    current_boss = no_boss;
    boss_special_used = 0;
    prologue_route = 2;
    // Only this one depends on the mode; the two trackers below are armed in every mode.
    top_rank_seconds.arm(arcade_or_score_attack());
    speed_up_seconds.arm(true);
    roll_back_seconds.arm(true);
    play_time_accumulator = 0.0f;
    if (is_not_story_mode()) {
        // A loadout with a part not chosen has no chronome: none is recorded.
        const int32_t chronome = current_chronome_index();
        stage_chronome = chronome >= 0 ? uint32_t(chronome) : 0;
        progress_data().set_chronome_bit(chronome);
    } else {
        stage_chronome = 0;
    }
    // Must come after the reset to no_boss above, which would otherwise wipe the training boss.
    if (is_boss_training()) {
        current_boss = kdr_global_data->boss_index;
        boss_special_used = 0;
        GetActiveUnlockState()->UnlockBoss(current_boss);
    }
}

// While inactive the feat timers stand still and keep their values, but play time goes on
// counting.
void kdr_stage_tracker_t::update(float dt, bool active) {
    if (active) {
        // Runs to 200 seconds without a hit, as note_hit sets it back to 0. Switching it off
        // afterwards keeps the flag from being set again each frame.
        if (no_hit_timer >= 0.0f) {
            no_hit_timer += dt;
            if (no_hit_timer >= no_hit_seconds) {
                progress_data().set_flag(34);
                no_hit_timer = -1.0f;
            }
        }
        const bool top_rank = rank_level() == 3;
        // The rank must be held without a break: falling from level 3 after 89 seconds starts the
        // count again from 0.
        if (top_rank_timer >= 0.0f) {
            if (top_rank) {
                top_rank_timer += dt;
                if (top_rank_timer >= top_rank_hold_seconds) {
                    progress_data().set_flag(35);
                    top_rank_timer = -1.0f;
                }
            } else {
                top_rank_timer = 0.0f;
            }
        }
        top_rank_seconds.update(dt, top_rank);
        const int32_t gunner = current_gunner();
        // One capsule flag serves both trackers and the ability decides which counts; the other is
        // told it is not running and resets. An unknown ability, -1, matches neither.
        speed_up_seconds.update(dt, capsule_active && gunner == 0);
        roll_back_seconds.update(dt, capsule_active && gunner == 1);
        if (recollect_timer >= 0.0f) {
            recollect_timer += dt;
            if (recollect_timer >= recollect_seconds)
                recollect_timer = -1.0f;
        }
    }
    // Only the whole part is taken off, so fractions carry over: two steps of 0.6 make 1.2, which
    // adds 1 second and leaves 0.2.
    play_time_accumulator += dt;
    const uint32_t whole = play_time_accumulator > 0.0f ? uint32_t(play_time_accumulator) : 0;
    if (whole != 0) {
        play_time_accumulator -= float(whole);
        progress_data().add_play_seconds(whole);
    }
}

// Only a timer above 0 goes back to 0, so one switched off at -1 is not started again by a hit.
void kdr_stage_tracker_t::note_hit() {
    hit_taken = 1;
    if (no_hit_timer > 0.0f)
        no_hit_timer = 0.0f;
}

// A window already open is not extended: a second call after 3 seconds still leaves 2.
void kdr_stage_tracker_t::start_recollect_window() {
    if (recollect_timer < 0.0f)
        recollect_timer = 0.0f;
}

void kdr_stage_tracker_t::note_weapon_level(int32_t level) {
    if (recollect_timer >= 0.0f && level >= 9)
        progress_data().set_flag(37);
}

// One mark covers the whole stage, the other only the present boss, since set_boss clears it.
void kdr_stage_tracker_t::note_special_weapon_use() {
    special_used = 1;
    if (current_boss != no_boss)
        boss_special_used = 1;
}

// The boss is unlocked as soon as it is met, whether or not it is destroyed later.
void kdr_stage_tracker_t::set_boss(int32_t index) {
    current_boss = index;
    boss_special_used = 0;
    GetActiveUnlockState()->UnlockBoss(index);
}

// Needs a set_boss before it. The boss is cleared at the end, so a second call for the same boss
// counts nothing.
void kdr_stage_tracker_t::on_boss_destroyed() {
    if (current_boss == no_boss)
        return;
    // Guards the reward table and the bit number below against an index outside 0 to boss_count -
    // 1.
    const bool known_boss = current_boss >= 0 && current_boss < boss_count;
    if (!is_story_prologue())
        progress_data().add_counter(9, 1);
    if (!boss_special_used && arcade_or_score_attack() && known_boss)
        progress_data().set_set_bit(1, uint32_t(current_boss));
    const int32_t kill_bits = current_stage ? current_stage->last_kill_hit_flags : 0;
    if (kill_bits & 2) // the boss died of its own reflected bullets
        progress_data().set_flag(23);
    // The time left when the last segment was completed, as the segment's trigger left it.
    if (current_stage && current_stage->time_at_start > boss_time_left_seconds)
        progress_data().set_flag(22);
    // A type of reward_end marks a boss without a reward.
    if (is_arcade_run() && known_boss && boss_rewards[current_boss].type != reward_end)
        apply_reward(boss_rewards[current_boss]);
    current_boss = no_boss;
}

void kdr_stage_tracker_t::on_stage_complete() {
    if (is_story_prologue() || !kdr_global_data)
        return;
    const kdr_global_data_t& g = *kdr_global_data;
    // Worked out here from the restart count, so it is right only after this call; the run tracker
    // reads it then.
    continue_used = g.restart_count != 0;
    progress_data().set_flag(9);
    if (g.restart_count == 0)
        progress_data().set_flag(10);
    if (arcade_or_score_attack()) {
        progress_data().set_stage_plane_type(g.arcade_stage, g.arcade_mode_player_plane_index);
        if (rank_level() == 3)
            progress_data().set_flag(17);
        if (g.difficulty == 3) {
            progress_data().set_flag(18);
            if (!item_picked_up)
                progress_data().set_flag(19);
        }
    }
    if (!hit_taken)
        progress_data().set_flag(21);
    if (is_story_mode()) {
        const int32_t s = g.story_stage;
        if (g.story_route == 0) {
            if (g.difficulty == 0)
                progress_data().set_stage_bits(s, 1u << stage_bit_difficulty_0);
            if (g.difficulty == 1) {
                // The bit is set before story_stages_have is asked, so that the stage just
                // finished counts towards the full set. The pairs below keep the same order.
                progress_data().set_stage_bits(s, 1u << stage_bit_difficulty_1);
                if (progress_data().story_stages_have(stage_bit_difficulty_1))
                    GetActiveUnlockState()->UnlockAlternativeNarration();
            }
            // Set on this route at any difficulty, beside the bits for difficulty 0 and 1.
            progress_data().set_stage_bits(s, 1u << stage_bit_normal_narration);
            if (progress_data().story_stages_have(stage_bit_normal_narration))
                GetActiveUnlockState()->UnlockEncyclopedia();
        } else {
            progress_data().set_stage_bits(s, 1u << stage_bit_alternative_narration);
            if (progress_data().story_stages_have(stage_bit_alternative_narration))
                progress_data().set_flag(26);
        }
        if (!continue_used) {
            progress_data().set_stage_bits(s, 1u << stage_bit_no_restart);
            if (progress_data().story_stages_have(stage_bit_no_restart))
                progress_data().set_flag(28);
        }
        if (!special_used) {
            progress_data().set_stage_bits(s, 1u << stage_bit_primary_only);
            if (progress_data().story_stages_have(stage_bit_primary_only))
                progress_data().set_flag(27);
        }
    } else if (is_arcade_run()) {
        progress_data().set_stage_bits(g.arcade_stage, 1u << stage_bit_arcade_run);
    }
    const uint32_t k = g.enemies_killed, e = g.enemies_missed;
    // With no enemy counted there is no ratio, and the division by zero is avoided.
    if (k + e != 0) {
        // Integer division rounds down: 151 killed of 200 is 75.5 percent, gives 75 and misses the
        // first flag. 999 of 1000 gives 99, so the last flag needs none missed.
        const uint32_t ratio = k * 100 / (k + e);
        if (ratio > 75)
            progress_data().set_flag(14);
        if (ratio > 85)
            progress_data().set_flag(15);
        if (ratio >= 100)
            progress_data().set_flag(16);
    }
    if (extend_used)
        progress_data().set_flag(11);
}

// ---- Run tracker

void kdr_run_tracker_t::begin_stage() {
    // Reads the run's own continue_used, gathered from the stages completed so far, which the
    // stage reset below does not touch.
    if (is_arcade_run() && !continue_used && kdr_global_data->arcade_stage == 4)
        progress_data().set_flag(31);
    stage_tracker().begin_stage();
}

void kdr_run_tracker_t::on_stage_complete() {
    if (!kdr_global_data)
        return;
    const kdr_global_data_t& g = *kdr_global_data;
    kdr_stage_tracker_t& stage = stage_tracker();
    if (is_story_prologue()) {
        // The stage tracker's completion does not run here, so the restart is read from the stage's count.
        if (!stage.hit_taken && g.restart_count == 0 && !stage.continue_used && g.enemies_missed == 0 &&
            stage.prologue_route == 1)
            progress_data().grant_achievement(11);
        return;
    }
    // Must come before the tests below, because it sets stage.continue_used from the restart
    // count.
    stage.on_stage_complete();
    // These marks are only raised here, so a single stage with a continue or a special weapon
    // marks the run.
    if (stage.continue_used)
        continue_used = 1;
    if (stage.special_used)
        special_used = 1;
    // Counts completed stages in a row without a missed token. The flag is set when the streak
    // reaches 3, and a missed token starts it from 0.
    if (stage.token_missed) {
        clean_stage_streak = 0;
    } else if (++clean_stage_streak == 3) {
        progress_data().set_flag(38);
    }
    cUnlockState* unlocks = GetActiveUnlockState();
    // The profile keeps a stage or challenge the content does not hold (content that holds it offers
    // it), but nothing announces it: the chapters and challenge menus show it locked.
    if (is_story_mode()) {
        // Stage indexes end at 7, so finishing the last one unlocks no further stage.
        if (g.story_stage + 1 < 8)
            unlocks->UnlockStage(g.story_stage + 1, content_holds_stage(g.story_stage + 1));
        // The bounds test guards the table: stage 1 unlocks pilot 4, while stages 0 and 4 hold
        // no_pilot and unlock none.
        if (g.story_stage >= 0 && g.story_stage < int32_t(std::size(story_stage_pilots)) &&
            story_stage_pilots[g.story_stage] != no_pilot)
            unlocks->UnlockCharacter(story_stage_pilots[g.story_stage]);
    } else if (is_arcade_run()) {
        if (g.arcade_stage + 1 < 8)
            unlocks->UnlockStage(g.arcade_stage + 1, content_holds_stage(g.arcade_stage + 1));
    } else if (is_challenge_mode()) {
        // In a challenge the arcade stage number is the challenge id.
        int32_t i = 0;
        // Finds the finished challenge's place in the order. Challenge 7 is at place 2, so j is 3
        // and the next id is 13: the unlock and the last challenge take the place 3, the content
        // check the id 13. The last id, 12, or an unlisted id leaves j at or past the end, and
        // nothing is unlocked.
        while (i < int32_t(std::size(challenge_order)) && challenge_order[i] != g.arcade_stage)
            ++i;
        const int32_t j = i + 1;
        if (j < int32_t(std::size(challenge_order))) {
            SetActiveLastChallenge(j);
            unlocks->UnlockChallenge(j, content_holds_challenge(challenge_order[j]));
        }
    }
}

// Judges the run by its gathered marks, so the last stage's on_stage_complete must have run first,
// or a continue used there would not count.
void kdr_run_tracker_t::on_campaign_complete() {
    if (is_story_mode() && !continue_used)
        progress_data().set_flag(28);
    if (is_arcade_run()) {
        if (!special_used)
            progress_data().set_flag(30);
        if (!continue_used)
            progress_data().set_flag(29);
        progress_data().set_pilot_bit(kdr_global_data->arcade_mode_secondary_weapon_index);
    }
}

// The caller must supply at least 9 bytes: a mark at 0, the streak as 32 bits from 4, and a mark
// at 8. Bytes 1 to 3 are not read.
void kdr_run_tracker_t::read_bytes(const uint8_t* bytes) {
    continue_used = bytes[0];
    clean_stage_streak = image_load_u32(bytes + 4);
    special_used = bytes[8];
}

kdr_stage_tracker_t& stage_tracker() {
    // Made on the first call and shared by the whole program; unlike the run tracker it does not
    // change with the active profile.
    static kdr_stage_tracker_t tracker;
    return tracker;
}

kdr_run_tracker_t& run_tracker() {
    static kdr_run_tracker_t fallback;
    return active_profile_records.run_tracker ? *active_profile_records.run_tracker : fallback;
}

void update_stage_tracker(float dt, bool active) { stage_tracker().update(dt, active); }
