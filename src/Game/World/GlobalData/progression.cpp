// The run logic of the global game data: starting a run and each stage, the scene lists of the modes,
// the move to the next stage with its texts, and the two restarts.
#include <algorithm>
#include <string>
#include <vector>

#include "App/application.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/GlobalData/content_runs.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"

namespace {

constexpr int32_t story = 1, arcade = 0;
constexpr int32_t versus = 2;
constexpr int32_t max_secondary_pool = 5;
constexpr float max_gunner_pool = 100.0f;

template <class T>
bool inside(const std::vector<T>& list, int64_t index) {
    return index >= 0 && uint64_t(index) < list.size();
}

// The entry at index, or the empty text outside the list.
const std::string& entry_or_empty(const std::vector<std::string>& list, int64_t index) {
    static const std::string empty;
    return inside(list, index) ? list[size_t(index)] : empty;
}

} // namespace

void kdr_global_data_t::start_new_game(int32_t stage, int32_t checkpoint, int32_t boss) {
    boss_index = boss;
    // A boss the table does not hold keeps the stage and checkpoint given.
    if (boss != -1 && inside(boss_checkpoints, boss)) {
        stage = boss_checkpoints[size_t(boss)].x;
        checkpoint = boss_checkpoints[size_t(boss)].y;
    }
    start_checkpoint = checkpoint;
    if (stage != -1) {
        story_stage = arcade_stage = stage;
        arcade_round = 0;
    }
    bonus_score = 0;
    score = 0;
    begin_stage();
    // Boss training keeps the power level and pools the run had.
    if (boss_index == -1) {
        power_level = 0;
        secondary_pool = int8_t(secondary_pool_game_start);
        gunner_pool = float(gunner_pool_game_start);
    }
    checkpoint_snapshot = checkpoint_snapshot_t{};
    checkpoint_snapshot.secondary_pool = int8_t(secondary_pool_game_start);
    checkpoint_snapshot.gunner_pool = float(gunner_pool_game_start);

    power_level_changed = true;
    secondary_pool_changed.store(true);
    shield = 0;
    extra_time = 0;
    kill_chain = 0;
    score_pickup_index = other_drop_counter = score_drop_counter = primary_drop_counter = 0;
    rank = 0;
}

void kdr_global_data_t::begin_stage() {
    restart_count = enemies_killed = enemies_missed = hits_taken = 0;
    std::fill(std::begin(time_at_rank_level), std::end(time_at_rank_level), 0.0f);
    if (boss_index == -1) {
        // Byte arithmetic, compared signed: the pool is a signed byte.
        const int8_t raised = int8_t(secondary_pool + secondary_pool_increase_next_stage[difficulty]);
        secondary_pool = std::min<int8_t>(raised, max_secondary_pool);
        gunner_pool = std::min(gunner_pool + float(gunner_pool_increase_next_stage[difficulty]), max_gunner_pool);
    }
    stage_start_snapshot = {power_level, secondary_pool, gunner_pool, shield, extra_time, rank, kill_chain, score};
    // The stage starts on the first scene of its list.
    stage_swapped = false;
    reset_control_bindings();
}

bool kdr_global_data_t::build_scene_list(std::vector<std::string>& names, bool& load_all) {
    names.clear();
    load_all = false;
    if (game_mode == story) {
        const int32_t d = story_stage;
        const bool route_1 = story_route == 1;
        const std::vector<std::string>& out = route_1 ? monologues_out_alternative : monologues_out;
        const std::vector<std::string>& heads = route_1 ? monologues_out_alternative_heads : monologues_out_heads;
        const bool listed = inside(stages, d);
        if (listed) {
            story_unlocked_stage_index = std::max(story_unlocked_stage_index, d);
            names.push_back(stages[size_t(d)]);
        }
        int32_t monologue = d; // the entry of the closing monologue
        std::string second;
        if (d == 0) {
            monologue = 0;
        } else if (d == 7 && route_1) {
            second = alternative_story_finish_stage;
            load_all = true; // both scenes at once
        } else if (d % 2 == 0) {
            second = entry_or_empty(stages, int64_t(d) - 1);
            monologue = d - 1;
        } else if (int64_t(d) + 1 < int64_t(stages.size()) - 1) {
            second = stages[size_t(d) + 1];
            monologue = d + 1;
        }
        if (listed && !second.empty())
            names.push_back(second);
        act_monologue_out = entry_or_empty(out, monologue);
        monologue_out_head = entry_or_empty(heads, monologue);
        return true;
    }
    if (game_mode != arcade)
        return false;
    const int32_t a = arcade_stage;
    if (challenge_flag) {
        if (inside(challenge_stages, a))
            names.push_back(challenge_stages[size_t(a)]);
    } else if (multi_mode == versus) {
        if (const char* arena = versus_arena_scene(a))
            names.push_back(arena);
    } else if (inside(stages, a)) {
        arcade_unlocked_stage_index = std::max(arcade_unlocked_stage_index, a);
        names.push_back(stages[size_t(a)]);
    }
    return true;
}

void kdr_global_data_t::start_play() {
    begin_stage();
    std::vector<std::string> names;
    bool load_all = false;
    if (build_scene_list(names, load_all) && application)
        application->set_scene_list(names, load_all);
}

bool kdr_global_data_t::advance_stage(bool next) {
    if (game_mode == story) {
        if (next) {
            // Leaving the prologue starts a fresh run at the first stage.
            if (story_stage == 0)
                start_new_game(1, -1, -1);
            else
                story_stage += 1;
        }
        if (story_stage >= int32_t(stages.size())) {
            // A start (a continue, a chapter chosen) on a stage the list lacks plays nothing and
            // completes nothing; the saved run stays for a content that holds its stage.
            if (!next)
                return false;
            run_tracker().on_campaign_complete();
            GetActiveSavedRun()->valid = 0;
            return false;
        }
        const int32_t d = story_stage;
        const bool route_1 = story_route == 1;
        chapter_text = entry_or_empty(chaptertexts, d);
        act_monologue_in = entry_or_empty(route_1 ? monologues_alternative : monologues, d);
        act_monologue_out.clear();
        monologue_in_head = entry_or_empty(route_1 ? monologues_alternative_heads : monologues_heads, d);
        return true;
    }
    if (game_mode != arcade)
        return false;
    if (challenge_flag) {
        chapter_text.clear();
        act_monologue_in.clear();
        act_monologue_out.clear();
        monologue_in_head.clear();
        monologue_out_head.clear();
        return true;
    }
    if (next)
        arcade_stage += 1;
    // A versus arena is one of the three arenas, not a stage of the list: a content with fewer stages
    // than arenas still plays each of them.
    if (multi_mode != versus && arcade_stage >= int32_t(stages.size())) {
        // A run that would start on a stage the list lacks plays nothing and completes nothing.
        if (!next)
            return false;
        run_tracker().on_campaign_complete();
        arcade_round += 1;
        // 0 or fewer rounds end after the first loop.
        if (arcade_round >= arcade_number_of_rounds)
            return false;
        run_tracker().reset();
        arcade_stage = 1; // the next loop skips the prologue
    }
    const int32_t a = arcade_stage;
    chapter_text = boss_index < 0 && multi_mode != versus ? entry_or_empty(arcade_chaptertexts, a) : std::string();
    act_monologue_in.clear();
    act_monologue_out.clear();
    monologue_in_head.clear();
    monologue_out_head.clear();
    return true;
}

void kdr_global_data_t::restart_from_checkpoint() {
    const bool counts_continues = !is_story_prologue() && !is_boss_training() && !is_score_attack() &&
                                  !is_challenge_mode();
    if (counts_continues && continues > 0 && multi_mode != versus)
        continues -= 1;
    restart_count += 1;

    const checkpoint_snapshot_t& s = checkpoint_snapshot;
    score = bonus_score = s.score;
    enemies_killed = s.kills;
    enemies_missed = s.missed;
    power_level = s.power_level;
    gunner_pool = s.gunner_pool;
    secondary_pool = s.secondary_pool;
    extra_time = s.extra_time;
    shield = s.shield;
    std::copy(std::begin(s.time_at_rank_level), std::end(s.time_at_rank_level), std::begin(time_at_rank_level));

    kill_chain = 0;
    score_pickup_index = other_drop_counter = score_drop_counter = primary_drop_counter = 0;
    rank = std::max(rank - float(rank_system_properties.point_loss_player_kill), 0.0f);
}

void kdr_global_data_t::restart_stage() {
    const stage_start_snapshot_t& s = stage_start_snapshot;
    score = s.score;
    power_level = s.power_level;
    gunner_pool = s.gunner_pool;
    secondary_pool = s.secondary_pool;
    extra_time = s.extra_time;
    shield = s.shield;
    rank = s.rank;
    kill_chain = int16_t(s.kill_chain);

    restart_count = enemies_killed = enemies_missed = hits_taken = 0;
    std::fill(std::begin(time_at_rank_level), std::end(time_at_rank_level), 0.0f);
    score_pickup_index = other_drop_counter = score_drop_counter = primary_drop_counter = 0;
    stage_swapped = false;
}

void kdr_global_data_t::restart_game_at_stage(int32_t stage) {
    start_new_game(stage, -1, -1);
    continues = continues_at_start;
}

void kdr_global_data_t::restart_game_from_first_stage() { restart_game_at_stage(1); }
