#pragma once
// The progress tests' world: the global game data as an arcade run, a stage scene as the current stage,
// the profile records of one user (settings, unlocks, saved run, progress block, run tracker, unlock
// notices, menu selections) published as the active ones, and a stand-in for the frontend's active
// profile behind the game's hooks: its platform-achievement bits, the unlocks and save requests it was
// asked for, and the broadcasts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Game/frontend_link.h"

struct fake_profile_t {
    bool present = true;
    uint32_t achievements = 0; // platform achievement n held: bit n
    std::vector<int32_t> unlocked;
    std::vector<bool> saves; // the `now` of each request
    std::vector<std::string> broadcasts;

    static inline fake_profile_t* current = nullptr;
};

class ProgressTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(kdr_global_data, nullptr) << "a test left its singleton";
        globals = &ensure_global_data();
        globals->game_mode = 0; // an arcade run
        globals->story_stage = 1;
        stage = std::make_unique<kelodrav_scene_t>();
        set_current_stage(stage.get());
        stage_swapped = false;
        stage_tracker() = kdr_stage_tracker_t{};
        publish(true);
        fake_profile_t::current = &profile;
        hooks_before = frontend_hooks;
        frontend_hooks.has_active_profile = [] { return fake_profile_t::current && fake_profile_t::current->present; };
        frontend_hooks.profile_has_achievement = [](int32_t n) {
            return has_profile() && n >= 0 && n < 32 && (fake_profile_t::current->achievements >> n) & 1u;
        };
        frontend_hooks.unlock_achievement = [](int32_t n) {
            if (!has_profile())
                return;
            fake_profile_t::current->achievements |= 1u << n;
            fake_profile_t::current->unlocked.push_back(n);
        };
        frontend_hooks.request_profile_save = [](bool now) {
            if (has_profile())
                fake_profile_t::current->saves.push_back(now);
        };
        frontend_hooks.broadcast_event = [](stringhash id, const char* param, int32_t value) {
            if (fake_profile_t::current)
                fake_profile_t::current->broadcasts.push_back(std::to_string(id.value) + "/" + param + "/" +
                                                              std::to_string(value));
        };
    }

    void TearDown() override {
        frontend_hooks = hooks_before;
        fake_profile_t::current = nullptr;
        active_profile_records = {};
        set_current_stage(nullptr);
        stage_swapped = false;
        stage_tracker() = kdr_stage_tracker_t{};
        *GetActiveUnlockState() = cUnlockState{};
        progress_data() = kdr_progress_data_t{};
        run_tracker() = kdr_run_tracker_t{};
        delete kdr_global_data;
        kdr_global_data = nullptr;
    }

    static bool has_profile() { return fake_profile_t::current && fake_profile_t::current->present; }

    // The user's records as the active ones (or none: the static fallbacks).
    void publish(bool on) {
        active_profile_records = {&settings, &unlocks, &saved_run, &progress, &tracker, &notices, &selections};
        if (!on)
            active_profile_records = {};
    }

    void story_prologue() {
        globals->game_mode = 1;
        globals->story_stage = 0;
    }

    // Rank level 3: rank points past the second limit.
    void top_rank(bool on) { globals->rank = on ? 5000.0f : 0.0f; }

    kdr_global_data_t* globals = nullptr;
    std::unique_ptr<kelodrav_scene_t> stage;
    cProfileSettings settings;
    cUnlockState unlocks;
    cSavedRun saved_run;
    kdr_progress_data_t progress;
    kdr_run_tracker_t tracker;
    cUnlockNoticeList notices;
    cProfileSelections selections;
    fake_profile_t profile;
    frontend_hooks_t hooks_before;
};
