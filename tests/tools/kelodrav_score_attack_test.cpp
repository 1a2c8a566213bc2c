// Score attack played as a whole program: the default content's script (play/score-attack.pad) chooses
// "Score attack", the reef from the stage carousel, the ship, pilot, gunner, chronome and "Easy", flies
// the stage, reads the evaluation and the stage's top ten, closes the notice of the boss it beat and is
// back in the main menu. The score is on the stand-in's board (kept in a file for the test to read) and
// in the top ten; the saved profile holds the stage's score-attack bit and the boss now offered for
// training; a second run plays and saves the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "mode_checks.h"
#include "mode_run.h"
#include "tool_runner.h"

namespace {

using namespace mode_checks;

// The board of score attack on stage 1 at easy or hard (the stand-in's name for it).
constexpr const char* stage_1_board = "ScoreAttack_Hard_Stage1";
// The top ten of stage 1 on easy: difficulty + 4 x stage.
constexpr int64_t stage_1_easy_list = 4;

// The scores of a board in the stand-in's boards file ("BOARD USER SCORE DETAILS NAME" lines).
std::vector<int64_t> board_scores(const std::string& file, const std::string& board) {
    std::vector<int64_t> scores;
    std::istringstream lines(file);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string name, user;
        int64_t score = 0;
        if (words >> name >> user >> score && name == board)
            scores.push_back(score);
    }
    return scores;
}

// [index, [scores...]] rows of the report's top tens.
std::vector<std::pair<int64_t, std::vector<int64_t>>> top_tens(const json_object_t& frontend) {
    std::vector<std::pair<int64_t, std::vector<int64_t>>> out;
    const json_value_t* v = frontend.find(stringhash("score_attack_top_ten"));
    if (!v || !v->array())
        return out;
    for (const json_value_t& row : v->array()->elements) {
        const json_array_t* r = row.array();
        if (!r || r->elements.size() != 2 || !r->elements[1].array())
            continue;
        std::vector<int64_t> scores;
        for (const json_value_t& s : r->elements[1].array()->elements)
            scores.push_back(s.as_int());
        out.emplace_back(r->elements[0].as_int(), scores);
    }
    return out;
}

TEST(KelodravScoreAttack, TheReefIsPlayedForItsScoreWhichReachesTheBoardAndTheTopTen) {
    mode_runner_t runner("score_attack");
    const std::filesystem::path boards = runner.root() / "boards.txt";
    runner.set_env("KELODRAV_LEADERBOARDS", boards.string());

    const mode_run_t r = runner.run("score-attack");
    keep_screens_opened("score-attack", r);
    ASSERT_NO_FATAL_FAILURE(expect_clean_run(r));

    // Start screen, main menu, the stage loading and played, its evaluation, the boss's unlock notice,
    // and back to the main menu, which holds nothing more.
    const json_object_t& frontend = *r.frontend;
    EXPECT_EQ(report_column(frontend, "states", 1), (std::vector<int64_t>{1, 3, 4, 7, 9, 11, 12, 3}));
    const std::vector<std::string> opened = report_opened(frontend);
    for (const char* screen : {"play_menu", "chapters_menu", "plane_menu", "character_menu", "gunner_menu",
                               "chronome_screen", "scoreattack_difficulty_menu", "game_screen", "evaluation_screen",
                               "game_continue_screen", "unlock_screen"})
        EXPECT_TRUE(contains(opened, screen)) << screen;
    EXPECT_EQ(report_strings(frontend, "stack"), (std::vector<std::string>{"start_screen", "main_menu"}));
    // The stage's presence: score attack on stage 1, easy.
    EXPECT_EQ(presence_pairs(frontend, 5), (std::vector<std::pair<int64_t, int64_t>>{{1, 1}, {3, 0}}));

    ASSERT_NO_FATAL_FAILURE(expect_fresh_figures("score-attack", r));
    const game_figures_t& g = r.figures;
    EXPECT_EQ(g.started, 1u) << g.text;
    EXPECT_EQ(g.finished, 1u) << g.text;
    EXPECT_GT(g.score, 0) << g.text;
    EXPECT_GT(g.destroyed, 0u) << g.text;
    EXPECT_GT(report_member(*r.frame, "frames_without_clones"), 1000);

    // The evaluation's total went to the board and into the stage's top ten, the one score in each.
    const auto lists = top_tens(frontend);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].first, stage_1_easy_list);
    ASSERT_EQ(lists[0].second.size(), 1u);
    const int64_t total = lists[0].second[0];
    EXPECT_GE(total, g.score / 1000 * 1000) << "the evaluation adds its bonuses to the stage's score";
    EXPECT_EQ(board_scores(read_file_bytes(boards.string()), stage_1_board), (std::vector<int64_t>{total}));

    // The profile, read back as the game reads it: stage 1 completed in score attack with plane type 0,
    // the stage counted as completed, and the reef's boss offered for boss training.
    cPlayerProfileData profile;
    ASSERT_NO_FATAL_FAILURE(read_profile(r, profile));
    EXPECT_EQ(profile.progress.stage_word(1) & 7u, 1u) << "stage 1 completed with plane type 0";
    EXPECT_EQ(profile.progress.stage_word(1) & (1u << 9), 0u) << "not an arcade run";
    EXPECT_TRUE(profile.progress.test_flag(9)) << "a stage completed";
    EXPECT_TRUE(profile.unlock_state.IsBossAvailable(reef_boss));
    EXPECT_FALSE(profile.unlock_state.IsStageAvailable(2)) << "score attack opens no stage";

    // The same script, the same run and the same profile (its save time aside).
    std::filesystem::remove(boards);
    const mode_run_t again = runner.run("score-attack");
    ASSERT_EQ(again.result.status, 0) << again.result.err;
    expect_identical_runs(r, again);
    EXPECT_EQ(without_save_time(again.local_profile), without_save_time(r.local_profile));
    EXPECT_EQ(board_scores(read_file_bytes(boards.string()), stage_1_board), (std::vector<int64_t>{total}));
}

} // namespace
