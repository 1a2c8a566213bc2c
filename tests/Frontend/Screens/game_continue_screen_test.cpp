#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Frontend/Screens/game_continue_screen.h"
#include "Frontend/frontend_report.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/gui_text.h"
#include "screens_fixture.h"

namespace {

// One mode's group with its seven nodes and further children; `waits`: inactive until the screen
// activates it.
std::string group(const char* name, const std::string& more = "", bool waits = false) {
    return std::string(R"("gui_elem_t": {"name": ")") + name + (waits ? R"(", "activate_at_startup": false)" : "\"") +
           R"(, "child": {
        "gui_texture_t": {"name": "continue_button", "width": 10, "height": 10},
        "gui_texture_t": {"name": "restart_button", "width": 10, "height": 10},
        "gui_texture_t": {"name": "mainmenu_button", "width": 10, "height": 10},
        "gui_text_t": {"name": "credits_text"}, "gui_elem_t": {"name": "game_over_text"},
        "gui_elem_t": {"name": "your_time_has_passed"},
        "sound_entity_t": {"name": "game_over_sound", "sound_file": "sounds/node"})" +
           (more.empty() ? "" : ", " + more) + "}}";
}

std::string badges(const char* name, int n) {
    std::string s = std::string(R"("gui_elem_t": {"name": ")") + name + R"(", "child": {)";
    for (int i = 0; i < n; ++i)
        s += std::string(i ? ", " : "") + R"("gui_elem_t": {"name": "b"})";
    return s + "}}";
}

class ContinueScreen : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        std::string rows = R"("gui_text_t": {"name": "score"})";
        for (int i = 1; i < 10; ++i)
            rows += R"(, "gui_text_t": {"name": "row"})";
        extra_children = R"("gui_continuescreen_t": {"name": "game_continue_screen", "gameover_waittime": 1.0, "child": {)" +
                         group("elements", "", groups_wait) + ", " + group("elements_score", rows, groups_wait) + ", " +
                         group("elements_versus", R"("gui_text_t": {"name": "won"}, "gui_textformatter_t": {"name": "level_desc"}, )" +
                                                      badges("badges_1", 25) + ", " + badges("badges_2", 25) +
                                                      R"(, "sound_entity_t": {"name": "score_sound", "sound_file": "sounds/node"})",
                               groups_wait) +
                         "}}";
        start();
        profile_system->SetActiveUser(0, 0);
        board->submit = leaderboard_ok; // posts end at once
        stage = std::make_unique<kelodrav_scene_t>();
        set_current_stage(stage.get());
        ContinueFromEvaluation = false;
        VersusWinTally[0] = VersusWinTally[1] = 0;
        for (auto& list : ScoreAttackTopScores)
            list.clear();
        screen_ = static_cast<cUIGameContinueScreen*>(screen("game_continue_screen"));
    }
    void TearDown() override {
        set_current_stage(nullptr);
        stage.reset();
        ContinueFromEvaluation = false;
        ScreensTest::TearDown();
    }
    // Pushed and faded in (15 updates).
    void open() {
        frontend_manager.PushScreen("game_continue_screen", false);
        updates(16);
    }
    void finish() {
        updates(60);
        EXPECT_FALSE(screen_->IsOpen()) << screen_->state;
    }
    gui_text_t* text(const char* name) const {
        return static_cast<gui_text_t*>(screen_->group.get()->find_by_name(name));
    }
    // The texts of the score rows.
    std::vector<std::string> rows() const {
        std::vector<std::string> out;
        for (entity_t* e = screen_->group.get()->find_by_name("score"); e; e = e->next_sibling)
            out.push_back(static_cast<gui_text_t*>(e)->get_text() +
                          (static_cast<gui_text_t*>(e)->get_color().x == 1.0f ? "*" : ""));
        return out;
    }
    std::unique_ptr<kelodrav_scene_t> stage;
    cUIGameContinueScreen* screen_ = nullptr;
    bool groups_wait = false;
};

// The three groups inactive in the GUI data: only the group of the run's mode comes on.
class ContinueScreenGroups : public ContinueScreen {
protected:
    void SetUp() override {
        groups_wait = true;
        ContinueScreen::SetUp();
    }
};

// A loss by player 1 is a win of player 2; the 25th win is shown, and the next result counts afresh.
TEST_F(ContinueScreen, VersusCountsWinsUpToTwentyFive) {
    global->multi_mode = 2;
    global->continues = 1;
    stage->killed_player = 0;
    open();
    EXPECT_EQ(screen_->versus_title.get()->get_text(), "versus:player2won");
    EXPECT_EQ(VersusWinTally[1], 1);
    ASSERT_NE(screen_->new_badge.get(), nullptr);
    EXPECT_EQ(screen_->new_badge.get(), screen_->group.get()->find_by_name("badges_2")->first_child);
    tap_key(1); // leave to the menu
    finish();

    VersusWinTally[1] = 24;
    open();
    int coloured = 0;
    for (entity_t* b = screen_->group.get()->find_by_name("badges_2")->first_child; b; b = b->next_sibling)
        coloured += static_cast<gui_elem_t*>(b)->get_color().x > 0.5f;
    EXPECT_EQ(coloured, 25);
    EXPECT_EQ(VersusWinTally[0], 0);
    EXPECT_EQ(VersusWinTally[1], 0);
    tap_key(1);
    finish();

    stage->killed_player = 1;
    open();
    EXPECT_EQ(VersusWinTally[0], 1);
    EXPECT_EQ(VersusWinTally[1], 0);
    EXPECT_EQ(screen_->versus_title.get()->get_text(), "versus:player1won");
    tap_key(1);
    finish();

    // Nobody lost (the arena's first updates, a clock run out): "get ready", and the tallies start afresh.
    stage->killed_player = -1;
    open();
    EXPECT_EQ(screen_->versus_title.get()->get_text(), "versus:getready");
    EXPECT_EQ(VersusWinTally[0], 0);

    // The frontend report holds each result as shown: the winner and both tallies (the 25th shown).
    ASSERT_EQ(frontend_report->versus.size(), 4u);
    const int32_t shown[4][3] = {{1, 0, 1}, {1, 0, 25}, {0, 1, 0}, {-1, 0, 0}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(frontend_report->versus[i].winner, shown[i][0]) << i;
        EXPECT_EQ(frontend_report->versus[i].tally[0], shown[i][1]) << i;
        EXPECT_EQ(frontend_report->versus[i].tally[1], shown[i][2]) << i;
    }
    EXPECT_NE(frontend_report_text(*frontend_report, frontend_manager).find("\"versus\": [["), std::string::npos);
}

// Ties go below the older score; 0 and an eleventh are not stored; the new row is highlighted.
TEST_F(ContinueScreen, TheTopTenKeepsItsOrder) {
    global->game_mode = 0;
    global->score_attack_flag = true;
    global->difficulty = 2;
    global->arcade_stage = 3;
    global->continues = 1;
    std::vector<int32_t>& list = ScoreAttackTopScores[2 + 4 * 3];
    list = {5000, 3000};
    global->score = 3456;
    open();
    EXPECT_EQ(list, (std::vector<int32_t>{5000, 3000, 3000}));
    const std::vector<std::string> shown = rows();
    ASSERT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown[0], "0.000.005.000");
    EXPECT_EQ(shown[2], "0.000.003.000*");
    EXPECT_EQ(shown[3], "---");
    tap_key(1);
    finish();

    list = {10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    for (int32_t& v : list)
        v *= 1000000;
    for (int32_t score : {0, 500}) {
        global->score = score;
        open();
        EXPECT_EQ(list.size(), 10u);
        for (const std::string& row : rows())
            EXPECT_EQ(row.back(), '0') << "nothing highlighted";
        tap_key(1);
        finish();
    }
}

// A continue restarts from the checkpoint in story, from the stage start in score attack; both count.
TEST_F(ContinueScreen, ContinueRestartsByMode) {
    struct row_t {
        bool score_attack;
        bool from_checkpoint;
    };
    for (const row_t& row : {row_t{false, true}, row_t{true, false}}) {
        global->game_mode = row.score_attack ? 0 : 1;
        global->story_stage = 2;
        global->score_attack_flag = row.score_attack;
        global->arcade_stage = 2;
        global->continues = 3;
        const uint32_t continues_before = progress_data().counter(7);
        game_screen->phase = cUIGameScreen::Idle;
        open();
        EXPECT_EQ(screen_->state, cUIGameContinueScreen::Offer);
        tap_key(28);
        EXPECT_EQ(game_screen->phase, cUIGameScreen::RestartRequested);
        EXPECT_FALSE(game_screen->restart_campaign);
        EXPECT_EQ(game_screen->restart_from_checkpoint, row.from_checkpoint);
        EXPECT_EQ(progress_data().counter(7), continues_before + 1);
        finish();
        EXPECT_EQ(frontend_manager.audio_pause_mask & screen_->pause_bit, 0u);
    }
}

// Every choice made at the screen is reported with what the screen offered and the run's continues,
// and a choice that restarts with the restart the HUD took.
TEST_F(ContinueScreen, EveryChoiceIsReported) {
    struct row_t {
        int16_t continues;
        bool after_evaluation;
        int key; // Enter, Esc or Space
        const char* offer;
        const char* choice;
        const char* restart; // null: none
    };
    const row_t rows[] = {
        {3, false, 28, "credits", "continue", "checkpoint"}, {2, false, 1, "credits", "main_menu", nullptr},
        {0, false, 57, "game_over", "restart", "run"},       {0, false, 28, "game_over", "leave", nullptr},
        {0, true, 28, "evaluation", "continue", nullptr},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(std::string(row.offer) + " " + row.choice);
        // An arcade run past its first stage, or a score attack after its evaluation.
        global->game_mode = 0;
        global->score_attack_flag = row.after_evaluation;
        global->arcade_stage = 2;
        global->continues = row.continues;
        ContinueFromEvaluation = row.after_evaluation;
        game_screen->phase = cUIGameScreen::Idle;
        frontend_report->continue_choices.clear();
        frontend_report->restarts.clear();
        open();
        if (row.continues == 0 && !row.after_evaluation)
            updates(60); // the game-over text and its wait
        tap_key(row.key);
        ASSERT_EQ(frontend_report->continue_choices.size(), 1u);
        EXPECT_EQ(frontend_report->continue_choices[0].offer, row.offer);
        EXPECT_EQ(frontend_report->continue_choices[0].continues, row.continues);
        EXPECT_EQ(frontend_report->continue_choices[0].choice, row.choice);
        ASSERT_EQ(frontend_report->restarts.size(), row.restart ? 1u : 0u);
        if (row.restart) {
            EXPECT_EQ(frontend_report->restarts[0].second, row.restart);
        }
        finish();
    }
    EXPECT_NE(frontend_report_text(*frontend_report, frontend_manager).find("\"continue_screen\": [["),
              std::string::npos);
}

// In the prologue the credits stay hidden and the achievement group is granted once per opening.
TEST_F(ContinueScreen, ThePrologueGrantsItsAchievement) {
    global->game_mode = 1;
    global->story_stage = 0;
    global->continues = 2;
    open();
    EXPECT_FALSE(screen_->credits_text.get()->is_visible());
    EXPECT_TRUE(progress_data().test_flag(kdr_progress_data_t::first_grant_flag + 10));
    EXPECT_FALSE(screen_->grant_prologue_achievement);

    global->story_stage = 3;
    tap_key(1);
    finish();
    open();
    EXPECT_TRUE(screen_->credits_text.get()->is_visible());
}

// After the evaluation Esc does nothing and confirm only clears the flag (still a counted continue).
TEST_F(ContinueScreen, AfterTheEvaluationOnlyConfirmCounts) {
    global->game_mode = 0;
    global->score_attack_flag = true;
    global->arcade_stage = 1;
    global->continues = 0;
    ContinueFromEvaluation = true;
    open();
    EXPECT_EQ(screen_->state, cUIGameContinueScreen::Offer);
    tap_key(1);
    EXPECT_EQ(screen_->state, cUIGameContinueScreen::Offer);
    EXPECT_EQ(game_screen->end_kind, cUIGameScreen::EndNone);
    const uint32_t before = progress_data().counter(7);
    tap_key(28);
    EXPECT_FALSE(ContinueFromEvaluation);
    EXPECT_EQ(game_screen->phase, cUIGameScreen::Idle) << "no restart";
    EXPECT_EQ(progress_data().counter(7), before + 1);
    finish();
}

// Game over: a 15-update fade, the text over 0.6 s, the wait, then leaving sets continues to -1 and
// quits through the HUD once closed.
TEST_F(ContinueScreen, GameOverWaitsThenLeaves) {
    global->game_mode = 1;
    global->story_stage = 2;
    global->continues = 0;
    GetActiveSavedRun()->valid = 1;
    frontend_manager.PushScreen("game_continue_screen", false);
    updates(14);
    EXPECT_EQ(screen_->state, cUIGameContinueScreen::Opening);
    frontend_manager.Update();
    EXPECT_EQ(screen_->state, cUIGameContinueScreen::GameOverFade);
    EXPECT_EQ(GetActiveSavedRun()->valid, 0);
    tap_key(28); // nothing to choose yet
    EXPECT_EQ(screen_->state, cUIGameContinueScreen::GameOverFade);
    updates(35);
    EXPECT_EQ(screen_->state, cUIGameContinueScreen::GameOverPause);
    EXPECT_FLOAT_EQ(screen_->game_over_text.get()->get_color().w, 1.0f);
    updates(25); // one second from the fade's start
    EXPECT_EQ(screen_->state, cUIGameContinueScreen::GameOverChoice);
    tap_key(28);
    EXPECT_EQ(screen_->state, cUIGameContinueScreen::LeavingAfterGameOver);
    updates(60);
    EXPECT_EQ(global->continues, -1);
    EXPECT_EQ(game_screen->end_kind, cUIGameScreen::EndGameOver);
    EXPECT_EQ(screen_->state, cUIGameContinueScreen::Idle);
}

// A group without any of its nodes still waits for input and leaves.
TEST_F(ContinueScreen, MissingNodesAreSkipped) {
    global->multi_mode = 0;
    global->game_mode = 0;
    global->boss_index = 2;
    global->continues = 0;
    screen_->group.get(); // exists, but the game over sound is the only node needed
    open();
    updates(120);
    EXPECT_EQ(screen_->state, cUIGameContinueScreen::GameOverChoice);
    tap_key(57);
    EXPECT_EQ(game_screen->phase, cUIGameScreen::RestartRequested);
    EXPECT_TRUE(game_screen->restart_campaign);
    finish();
}

// A group that waits in the GUI data is switched on when the screen opens in its mode; the others
// stay off, so one mode's buttons never show over another's.
TEST_F(ContinueScreenGroups, OnlyTheGroupOfTheModeComesOn) {
    struct {
        const char* group;
        int32_t multi_mode;
        bool score_attack;
    } const cases[] = {{"elements", 0, false}, {"elements_score", 0, true}, {"elements_versus", 2, false}};
    for (const auto& c : cases) {
        global->multi_mode = c.multi_mode;
        global->score_attack_flag = c.score_attack;
        global->continues = 1;
        open();
        ASSERT_NE(screen_->group.get(), nullptr) << c.group;
        for (const char* name : {"elements", "elements_score", "elements_versus"}) {
            entity_t* g = screen_->gui_root.get()->find_by_name(name);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->is_active(), std::string(name) == c.group) << c.group << ": " << name;
        }
        tap_key(1);
        finish();
    }
}

} // namespace

