/*
 * Answers which mode is being played by testing the global game data afresh on each call, with
 * nothing cached.
 */
#include "Game/Scene/game_modes.h"

#include "Game/World/GlobalData/global_data.h"

bool is_story_mode() { return kdr_global_data && kdr_global_data->game_mode == 1; }

bool is_not_story_mode() { return kdr_global_data && kdr_global_data->game_mode == 0; }

bool is_arcade_run() {
    // is_not_story_mode comes first because it proves the data exists before challenge_flag is
    // read.
    return is_not_story_mode() && !is_score_attack() && !is_boss_training() && !kdr_global_data->challenge_flag &&
           !is_versus_mode();
}

bool is_story_prologue() { return is_story_mode() && kdr_global_data->story_stage == 0; }

// As a plain negation this is true without the data as well.
bool is_not_story_prologue() { return !is_story_prologue(); }

bool is_challenge_mode() { return is_not_story_mode() && kdr_global_data->challenge_flag; }

bool is_coop_mode() { return kdr_global_data && kdr_global_data->multi_mode == 1; }

bool is_versus_mode() { return kdr_global_data && kdr_global_data->multi_mode == 2; }
