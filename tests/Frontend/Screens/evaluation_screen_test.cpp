#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Frontend/Screens/evaluation_screen.h"
#include "Frontend/Screens/game_continue_screen.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/gui_text.h"
#include "Sound/sound.h"
#include "screens_fixture.h"

namespace {

class Evaluation : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        load_sound("sounds/tick");
        // The nine texts come before the rank rows, whose texts share a name with one of them.
        std::string children = R"("gui_elem_t": {"name": "label"}, "gui_elem_t": {"name": "story_panel"},
            "sound_entity_t": {"name": "sound_count_up", "sound_file": "sounds/tick"},
            "sound_entity_t": {"name": "music", "sound_file": "sounds/music", "loop": true})";
        for (const char* t : {"score_text", "hit_ratio_text", "hit_ratio_bonus_text", "penalties_text",
                              "penalties_bonus_text", "continues_text", "continues_bonus_text", "total_text", "grade_text"})
            children += std::string(R"(, "gui_text_t": {"name": ")") + t + R"("})";
        children += R"(, "gui_elem_t": {"name": "arcade_panel", "child": {)";
        for (int i = 0; i < 3; ++i)
            children += std::string(i ? ", " : "") +
                        R"("gui_elem_t": {"name": "row", "child": {"gui_text_t": {"name": "time_text"}, "gui_text_t": {"name": "score_text"}}})";
        children += "}}";
        root_children["evaluation_screen"] = children;
        extra_children = R"("gui_elem_t": {"name": "challenge_complete_screen", "child": {"sound_entity_t": {"name": "music", "sound_file": "sounds/music"}}},
            "gui_continuescreen_t": {"name": "game_continue_screen", "child": {"gui_elem_t": {"name": "elements_score"}}})";
        start();
        profile_system->SetActiveUser(0, 0);
        board->submit = leaderboard_ok;
        ContinueFromEvaluation = false;
        eval = static_cast<cUIEvaluationScreen*>(screen("evaluation_screen"));
        global->game_mode = 0;
        global->arcade_stage = 2;
        global->difficulty = 1;
    }
    void TearDown() override {
        ContinueFromEvaluation = false;
        ScreensTest::TearDown();
    }
    void open() {
        frontend_manager.PushScreen("evaluation_screen", false);
        for (int i = 0; i < 200 && eval->state == cUIEvaluationScreen::Opening; ++i)
            frontend_manager.Update();
        ASSERT_NE(eval->state, cUIEvaluationScreen::Opening);
    }
    // Channels of the count-up tick playing.
    static int ticks() {
        int n = 0;
        platform::audio_system_t& audio = *sound_audio_system();
        for (platform::audio_channel_t ch : audio.live_channels()) {
            platform::audio_channel_info_t info;
            n += audio.channel_info(ch, info) && info.sound == sound_find("sounds/tick");
        }
        return n;
    }
    // Updates until the screen has let its GUI go: the state it asked for is not entered yet.
    static void until_closed(cUIScreen* s) {
        for (int i = 0; i < 300 && s->IsBound(); ++i)
            frontend_manager.Update();
        EXPECT_FALSE(s->IsBound());
    }
    std::string shown(const char* name) const {
        return static_cast<gui_text_t*>(eval->gui_root.get()->find_by_name(name))->get_text();
    }
    cUIEvaluationScreen* eval = nullptr;
};

// The lines from the counters: the hit ratio and its bonus, the penalty and continue bonuses that never
// go below 0, and a score that shows and adds only its thousands.
TEST_F(Evaluation, TheLinesAndTheTotal) {
    struct row_t {
        const char* what;
        int32_t score;
        uint16_t killed, missed, hits, restarts;
        int32_t ratio, ratio_bonus, penalty_bonus, continue_bonus;
    };
    const row_t rows[] = {
        {"no enemies", 0, 0, 0, 0, 0, 0, 0, 5 * 1600000, 3 * 1600000},
        {"the maximum penalties", 1000, 3, 1, 5, 4, 75, 75 * 17350, 0, 0},
        {"a score with a tail", 1234789, 1, 0, 4, 2, 100, 100 * 17350, 1600000, 1600000},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.what);
        global->score = row.score;
        global->enemies_killed = row.killed;
        global->enemies_missed = row.missed;
        global->hits_taken = row.hits;
        global->restart_count = row.restarts;
        global->time_at_rank_level[0] = 61.5f;
        global->time_at_rank_level[1] = global->time_at_rank_level[2] = 0;
        open();
        ASSERT_EQ(eval->lines.size(), 15u);
        EXPECT_EQ(eval->lines[1].value, row.ratio);
        EXPECT_EQ(eval->lines[2].value, row.ratio_bonus);
        EXPECT_EQ(eval->lines[4].value, row.penalty_bonus);
        EXPECT_EQ(eval->lines[6].value, row.continue_bonus);
        EXPECT_EQ(eval->lines[7].value, 61);
        EXPECT_EQ(eval->lines[8].value, 61 * 10000);
        const int32_t total = row.score / 1000 * 1000 + row.ratio_bonus / 1000 * 1000 + row.penalty_bonus +
                              row.continue_bonus + 610000;
        EXPECT_EQ(eval->total, total);
        EXPECT_EQ(global->score, total);
        updates(31); // the label
        tap_key(28); // everything at once
        EXPECT_EQ(eval->state, cUIEvaluationScreen::Waiting);
        if (row.score == 1234789) {
            EXPECT_EQ(shown("score_text"), "0 001 234 000");
        }
        EXPECT_EQ(shown("time_text"), "01m 01s");
        frontend_manager.CloseScreen(eval);
        updates(125);
    }
}

// Every level passed is "s++"; failing the easiest level is "e"; good grades mark the progress.
TEST_F(Evaluation, TheGradeAndItsProgress) {
    global->score_attack_flag = true;
    global->arcade_stage = 3;
    global->enemies_killed = 10;
    open();
    EXPECT_EQ(eval->grade, 7);
    EXPECT_EQ(std::string(evaluation_grade_key(eval->grade)), "evaluation:grade:s++");
    EXPECT_TRUE(progress_data().test_flag(12));
    EXPECT_TRUE(progress_data().test_flag(13));
    EXPECT_EQ(progress_data().set_word(0), 1u << 2);
    frontend_manager.CloseScreen(eval);
    updates(125);

    global->enemies_missed = 30; // 25 %
    open();
    EXPECT_EQ(eval->grade, 0);
    EXPECT_EQ(std::string(evaluation_grade_key(eval->grade)), "evaluation:grade:e");
}

// Enter while counting shows every line at once without a tick; a tick every sixth change otherwise.
TEST_F(Evaluation, CountingUpAndSkipping) {
    global->score = 5000000;
    open();
    updates(40); // the label, then the score fades in
    EXPECT_EQ(eval->state, cUIEvaluationScreen::Counting);
    sound_stop_all();
    tap_key(28);
    EXPECT_EQ(eval->state, cUIEvaluationScreen::Waiting);
    EXPECT_EQ(ticks(), 0);
    for (const cEvaluationLine& line : eval->lines)
        EXPECT_FLOAT_EQ(line.text.get()->get_color().w, 1.0f);
    EXPECT_EQ(shown("score_text"), "0 005 000 000");

    eval->lines[0].last_shown = -1;
    eval->lines[0].sound_countdown = 0;
    sound_stop_all();
    for (int i = 1; i <= 12; ++i)
        eval->ShowLine(0, float(i) / 100.0f, false);
    EXPECT_EQ(ticks(), 2);
}

// The score is posted by mode: the last story stage, the last round's last arcade stage, score attack.
TEST_F(Evaluation, ThePostByMode) {
    struct row_t {
        const char* what;
        int32_t game_mode, story_stage, arcade_stage, round;
        bool score_attack;
        bool posts;
    };
    const row_t rows[] = {
        {"story stage 7", 1, 7, 0, 0, false, true},      {"story stage 3", 1, 3, 0, 0, false, false},
        {"arcade last round", 0, 0, 7, 2, false, true},  {"arcade first round", 0, 0, 7, 1, false, false},
        {"score attack", 0, 0, 4, 0, true, true},
    };
    global->score = 10000;
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.what);
        global->game_mode = row.game_mode;
        global->story_stage = row.story_stage;
        global->arcade_stage = row.arcade_stage;
        global->arcade_round = row.round;
        global->score_attack_flag = row.score_attack;
        const int before = board->posts_sent;
        open();
        EXPECT_EQ(board->posts_sent - before, row.posts ? 1 : 0);
        frontend_manager.CloseScreen(eval);
        updates(125);
    }
}

// Score attack waits under the continue screen, then the menu; boss training goes to the menu at once.
TEST_F(Evaluation, WhereItLeadsAfterwards) {
    global->score_attack_flag = true;
    open();
    updates(31);
    tap_key(28);
    EXPECT_EQ(eval->state, cUIEvaluationScreen::Waiting);
    tap_key(57);
    EXPECT_TRUE(ContinueFromEvaluation);
    EXPECT_EQ(stack_names().back(), "game_continue_screen");
    EXPECT_EQ(eval->state, cUIEvaluationScreen::WaitingForContinue);
    updates(30);
    EXPECT_TRUE(eval->IsOpen());
    tap_key(28); // confirmed on the continue screen
    EXPECT_FALSE(ContinueFromEvaluation);
    until_closed(eval);
    EXPECT_FALSE(eval->IsOpen());
    EXPECT_EQ(frontend_manager.requested_state, cUI::MainMenu);

    global->score_attack_flag = false;
    global->boss_index = 2;
    frontend_manager.requested_state = cUI::StartScreen;
    open();
    updates(31);
    tap_key(28);
    tap_key(1);
    until_closed(eval);
    EXPECT_EQ(frontend_manager.requested_state, cUI::MainMenu);
}

// After the top ten, confirmed, the evaluation under it leaves with it: its card never shows alone, and
// the unlock notices come as the two have faded.
TEST_F(Evaluation, AfterTheTopTenItLeavesWithIt) {
    global->score_attack_flag = true;
    GetActiveProfileData()->unlock_notices.Add({cUnlockNotice::challenge, 1});
    open();
    updates(31);
    tap_key(28);
    ASSERT_EQ(eval->state, cUIEvaluationScreen::Waiting);
    tap_key(28);
    cUIScreen* top_ten = screen("game_continue_screen");
    ASSERT_TRUE(top_ten->IsOpen());
    updates(30);
    tap_key(28); // continue
    int alone = 0, n = 0;
    for (; n < 300 && frontend_manager.requested_state != cUI::Unlock; ++n) {
        frontend_manager.Update();
        alone += !top_ten->IsBound() && eval->IsBound() && eval->gui_root.get()->get_color().w > 0.02f;
    }
    EXPECT_EQ(frontend_manager.requested_state, cUI::Unlock);
    EXPECT_EQ(alone, 0) << "updates the evaluation showed without the top ten over it";
    EXPECT_LE(n, 31 + 15 + 2) << "the top ten's own wait and fade, and the request";
}

// Challenge complete: back to the challenge menu, or the unlock notices first.
TEST_F(Evaluation, ChallengeCompleteReturnsToTheChallenges) {
    auto* page = screen("challenge_complete_screen");
    for (bool notices : {false, true}) {
        SCOPED_TRACE(notices);
        if (notices)
            GetActiveProfileData()->unlock_notices.Add({cUnlockNotice::challenge, 1});
        frontend_manager.requested_state = cUI::StartScreen;
        frontend_manager.main_menu_redirect = cUI::no_redirect;
        frontend_manager.PushScreen("challenge_complete_screen", false);
        updates(125);
        tap_key(57);
        until_closed(page);
        EXPECT_EQ(frontend_manager.requested_state, notices ? cUI::Unlock : cUI::MainMenu);
        EXPECT_EQ(frontend_manager.main_menu_redirect, notices ? cUI::no_redirect : 0);
    }
}

// Times of 0 and below end each step at once.
TEST_F(Evaluation, ZeroTimesEndEachStepAtOnce) {
    global->evalscreen_label_fadetime = 0;
    global->evalscreen_element_fadetime = -1;
    global->evalscreen_element_time = 0;
    global->score = 3000;
    open();
    updates(2 * 15 + 2);
    EXPECT_EQ(eval->state, cUIEvaluationScreen::Waiting);
    EXPECT_EQ(shown("total_text"), eval->lines[13].text.get()->get_text());
    EXPECT_FLOAT_EQ(eval->label.get()->get_color().w, 1.0f);
}

// A page without any of its nodes counts its lines and leads on all the same.
class EvaluationWithoutNodes : public ScreensTest {};

TEST_F(EvaluationWithoutNodes, CountsAndLeadsOn) {
    start();
    global->game_mode = 0;
    global->boss_index = 1;
    auto* eval = static_cast<cUIEvaluationScreen*>(screen("evaluation_screen"));
    frontend_manager.PushScreen("evaluation_screen", false);
    updates(800);
    EXPECT_EQ(eval->state, cUIEvaluationScreen::Waiting);
    EXPECT_EQ(eval->lines.size(), 9u) << "no rank rows without the arcade panel";
    tap_key(28);
    updates(200);
    EXPECT_FALSE(eval->IsOpen());
    EXPECT_EQ(frontend_manager.requested_state, cUI::MainMenu);
}

} // namespace
