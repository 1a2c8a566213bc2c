// The modes of the default content as a user plays them, on the one profile folder a user has: in the
// README's order (the default run's arcade, then story, score attack, boss training, challenge, co-op,
// versus, the menus, the restarts, the game over, the challenge tried again, the pick-ups, offline, the
// story's unlocks, which plays on a profile of its own beside the user's, and the attract sequence), the
// same again, and once more in reverse order, the leaderboards kept in a file across the runs. Whatever
// the earlier runs left in the profile (unlocks already shown,
// the next challenge open, a stage beyond the content's, a changed setting, scores on the boards),
// every run plays its mode's path as a fresh profile does: its states in order (the unlock screen only
// where something new was unlocked), its own screens, the same stages, score and enemies destroyed,
// the same dialogs, its end in the main menu or through Exit, and nothing refused, misused or left
// alive. The menus' leaderboard shows the rows the score-attack runs posted. Between them the runs take
// every kind of pick-up, start every pilot ability and choose every gunner.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Json/stringhash.h"
#include "mode_checks.h"
#include "mode_run.h"

namespace {

using namespace mode_checks;

struct mode_path_t {
    const char* mode;
    std::vector<int64_t> states; // without the unlock screen's state (11)
    std::vector<std::string> screens;
    std::vector<std::string> dialogs; // the ids, in order
    bool exits;                       // through Exit (no screen left), else in the main menu
};

const std::vector<mode_path_t>& readme_order() {
    static const std::vector<mode_path_t> modes = {
        {"arcade",
         {1, 3, 4, 7, 9, 12, 3},
         {"play_menu", "plane_menu", "character_menu", "gunner_menu", "chronome_screen", "arcade_difficulty_menu",
          "game_screen", "evaluation_screen"},
         {},
         false},
        {"story",
         {1, 3, 4, 5, 6, 7, 8, 4, 5, 6, 7, 12, 3, 4, 5, 6, 7, 8, 9, 12, 3, 14},
         {"story_menu", "story_difficulty_menu", "missiontext_screen", "game_screen", "ingame_menu",
          "evaluation_screen"},
         {"IngameMenu:RestartCampaign", "IngameMenu:ExitToMainMenu", "MainMenu:ExitGame"},
         true},
        {"score-attack",
         {1, 3, 4, 7, 9, 12, 3},
         {"chapters_menu", "scoreattack_difficulty_menu", "game_screen", "evaluation_screen", "game_continue_screen"},
         {},
         false},
        {"boss-training",
         {1, 3, 4, 7, 9, 12, 3},
         {"boss_menu", "boss_setup_screen", "boss_difficulty_menu", "game_screen", "ingame_menu", "evaluation_screen"},
         {"IngameMenu:RestartStage"},
         false},
        {"challenge", {1, 3, 4, 7, 10, 12, 3}, {"challenge_menu", "game_screen", "challenge_complete_screen"}, {}, false},
        {"coop",
         {1, 3, 4, 7, 9, 12, 3, 14},
         {"arcade_difficulty_menu", "game_screen", "ingame_menu", "evaluation_screen"},
         {"MainMenu:ExitGame"},
         true},
        {"versus", {1, 3, 4, 7, 12, 3, 14}, {"versus_menu", "game_screen", "game_continue_screen"}, {"MainMenu:ExitGame"}, true},
        {"menus",
         {1, 3, 14},
         {"leaderboard_screen", "achievements_screen", "achievement_details_screen", "settings_menu", "controller_screen",
          "keyboard_screen", "mouse_screen", "howtoplay_screen", "credits_screen"},
         {"MainMenu:ExitGame"},
         true},
        {"restarts",
         {1, 3, 4, 7, 12, 3, 4, 7, 12, 3},
         {"scoreattack_difficulty_menu", "arcade_difficulty_menu", "game_screen", "ingame_menu", "leaderboard_screen"},
         {"IngameMenu:RestartStage", "IngameMenu:ExitToMainMenu", "IngameMenu:RestartCampaign",
          "IngameMenu:ExitToMainMenu"},
         false},
        {"game-over", {1, 3, 4, 7, 12, 3}, {"arcade_difficulty_menu", "game_screen", "game_continue_screen"}, {}, false},
        {"challenge-retry",
         {1, 3, 4, 7, 10, 12, 3},
         {"challenge_menu", "game_screen", "game_continue_screen", "challenge_complete_screen"},
         {},
         false},
        {"pickups",
         {1, 3, 4, 7, 12, 3},
         {"gunner_menu", "arcade_difficulty_menu", "game_screen", "ingame_menu"},
         {"IngameMenu:ExitToMainMenu"},
         false},
        {"offline",
         {1, 3, 4, 5, 6, 7, 8, 4, 5, 6, 7, 8, 9, 12, 3, 14},
         {"story_menu", "story_difficulty_menu", "missiontext_screen", "game_screen", "evaluation_screen"},
         {"StartMenu:NotOnline", "MainMenu/Leaderboards:NotOnline", "MainMenu:ExitGame"},
         true},
        {"story-unlocks",
         {1, 3, 4, 5, 6, 7, 8, 9, 12, 3, 4, 5, 6, 7, 12, 3, 14},
         {"chapters_menu", "story_narration_menu", "encyclopedia_screen", "encyclopedia_details_screen"},
         {"IngameMenu:ExitToMainMenu", "MainMenu:ExitGame"},
         true},
        {"attract", {1, 2, 4, 7, 12, 1, 3, 14}, {"attracttext_screen", "game_screen"}, {"MainMenu:ExitGame"}, true},
    };
    return modes;
}

// Every check of one run of a mode, on whatever profile the runs before it left.
void expect_mode_path(const mode_path_t& m, const mode_run_t& r) {
    ASSERT_NO_FATAL_FAILURE(expect_clean_end(r));
    ASSERT_TRUE(r.frontend && r.frame);
    const json_object_t& frontend = *r.frontend;

    // The states in order; the unlock screen comes after the evaluation or the challenge's page, and
    // only then is it opened.
    std::vector<int64_t> states = report_column(frontend, "states", 1);
    for (size_t i = 0; i < states.size(); ++i) {
        if (states[i] == 11) {
            EXPECT_TRUE(i > 0 && (states[i - 1] == 9 || states[i - 1] == 10)) << "states " << i;
        }
    }
    const bool unlocked = std::count(states.begin(), states.end(), 11) > 0;
    std::erase(states, 11);
    EXPECT_EQ(states, m.states);
    const std::vector<std::string> opened = report_opened(frontend);
    EXPECT_EQ(contains(opened, "unlock_screen"), unlocked);
    for (const std::string& screen : m.screens)
        EXPECT_TRUE(contains(opened, screen)) << screen;
    EXPECT_EQ(dialog_ids(frontend), m.dialogs);
    const std::vector<std::string> end_stack =
        m.exits ? std::vector<std::string>{} : std::vector<std::string>{"start_screen", "main_menu"};
    EXPECT_EQ(report_strings(frontend, "stack"), end_stack);
    const json_value_t* sounds = frontend.find(stringhash("menu_sounds"));
    ASSERT_TRUE(sounds && sounds->object());
    EXPECT_EQ(report_member(*sounds->object(), "3"), 0) << "a choice was refused";

    ASSERT_NO_FATAL_FAILURE(expect_fresh_figures(m.mode, r));
    EXPECT_EQ(report_member(*r.frame, "allocating_frames"), 0) << report_member(*r.frame, "allocations")
                                                               << " allocations";

    // The menus browse the board the score-attack runs post to, which holds their score by then.
    if (std::string(m.mode) == "menus") {
        const json_value_t* shown = frontend.find(stringhash("leaderboards"));
        ASSERT_TRUE(shown && shown->array() && !shown->array()->elements.empty());
        const json_array_t* first = shown->array()->elements[0].array();
        ASSERT_TRUE(first && first->elements.size() == 4);
        EXPECT_EQ(*first->elements[1].string(), "ScoreAttack_Hard_Stage1");
        EXPECT_GE(first->elements[2].as_int(), 1) << "rows on the board";
    }
}

TEST(KelodravModeSequence, EveryModePlaysItsPathWhateverTheRunsBeforeItLeftInTheProfile) {
    mode_runner_t runner("sequence");
    runner.set_env("KELODRAV_LEADERBOARDS", (runner.root() / "leaderboards.txt").string());
    std::vector<const mode_path_t*> order;
    for (int pass = 0; pass < 2; ++pass)
        for (const mode_path_t& m : readme_order())
            order.push_back(&m);
    for (auto it = readme_order().rbegin(); it != readme_order().rend(); ++it)
        order.push_back(&*it);

    // What the modes take and use between them: every kind of pick-up, every pilot ability started, and
    // every gunner chosen on the gunner screen.
    const char* const pickups[] = {"score", "primary_weapon", "secondary_weapon", "gunner",
                                   "time", "invulnerability", "time_extend", "piano"};
    const char* const abilities[] = {"slow_down", "rewind", "reflection_shield"};
    std::vector<int64_t> taken(std::size(pickups)), started(std::size(abilities)), gunners;

    bool fresh = true;
    for (size_t i = 0; i < order.size(); ++i) {
        const mode_path_t& m = *order[i];
        SCOPED_TRACE("run " + std::to_string(i + 1) + " of " + std::to_string(order.size()) + ": " + m.mode);
        const mode_run_t r = runner.run(m.mode, fresh);
        fresh = false;
        expect_mode_path(m, r);
        if (!r.frontend)
            continue;
        for (size_t k = 0; k < std::size(pickups); ++k)
            taken[k] += std::max<int64_t>(0, report_count(*r.frontend, "pickups", pickups[k]));
        for (size_t k = 0; k < std::size(abilities); ++k)
            started[k] += std::max<int64_t>(0, report_count(*r.frontend, "abilities", abilities[k]));
        const json_value_t* choices = r.frontend->find(stringhash("choices"));
        if (choices && choices->array())
            for (const json_value_t& row : choices->array()->elements)
                if (const json_array_t* c = row.array(); c && c->elements.size() == 3 && c->elements[1].string() &&
                                                         *c->elements[1].string() == "gunner_menu")
                    gunners.push_back(c->elements[2].as_int());
    }
    for (size_t k = 0; k < std::size(pickups); ++k)
        EXPECT_GT(taken[k], 0) << "no run took a pick-up of the kind " << pickups[k];
    for (size_t k = 0; k < std::size(abilities); ++k)
        EXPECT_GT(started[k], 0) << "no run started the ability " << abilities[k];
    for (int64_t gunner = 0; gunner < 3; ++gunner)
        EXPECT_TRUE(std::find(gunners.begin(), gunners.end(), gunner) != gunners.end())
            << "no run chose gunner " << gunner;
}

} // namespace
