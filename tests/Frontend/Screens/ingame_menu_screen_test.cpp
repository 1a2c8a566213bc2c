/*
 * Drives the pause menu through the frontend manager and checks what it offers, what it asks and
 * what it hands on. The fixture builds a layout holding an entry for every known action, so a
 * missing entry means the menu left it out. Tests set the mode and pad state in shared globals
 * first, push the menu, then act on it by choosing actions directly or through keys and pads.
 * Results are read back from the dialog, the screen stack, the audio pause mask and the HUD's
 * phase. Closing takes many updates, so a test that reopens the menu must first let it finish.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Frontend/Screens/ingame_menu_screen.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Gui/Widgets/gui_menuitem.h"
#include "Gui/gui_text.h"
#include "Gui/ui_input.h"
#include "screens_fixture.h"

namespace {

namespace r = ui_dialog_result;

// The layout is generated from this list and entries() translates hashes back through it, so an
// action missing here could neither be offered nor be noticed. The first element is special: its
// entry is named "resume" while its action stays "resume_game"; the others use one string for
// both.
constexpr const char* actions[] = {"resume_game",      "restart_stage",           "restart_boss",
                                   "restart_stage_from_checkpoint", "restart_campaign", "initialize_leaderboards",
                                   "exit_to_mainmenu", "exit_game"};

class IngameMenu : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        std::string items;
        for (const char* a : actions)
            items += std::string(items.empty() ? "" : ", ") + R"("gui_menuitem_t": {"name": ")" +
                     (a == actions[0] ? std::string("resume") : std::string(a)) + R"(", "target_action": ")" + a +
                     R"(", "child": {"gui_texture_t": {"name": "bar"}, "gui_text_t": {"name": "title"}, "gui_text_t": {"name": "desc"}}})";
        // Each entry carries two "gui_text_t" keys in one object, so the layout depends on
        // repeated keys being kept as separate children; the co-op test looks up both "title" and
        // "desc". The string is assigned before start().
        extra_children = R"("gui_menu_t": {"name": "ingame_menu", "child": {"gui_elem_t": {"name": "menuitems", "child": {)" +
                         items + "}}, " + R"("gui_helpline_t": {"name": "helpline", "child": {"gui_elem_t": {"name": "win32", "child": {)" +
                         R"("gui_helpline_language_selector_t": {"language": "DEFAULT", "child": {)" +
                         R"("gui_helpline_element_t": {"name": "choose", "button": "A"}, )" +
                         R"("gui_helpline_element_t": {"name": "resume", "button": "B"}}}}}}}}})";
        start();
        stage = std::make_unique<kelodrav_scene_t>();
        set_current_stage(stage.get());
    }
    void TearDown() override {
        // The current stage is a raw pointer to the scene this fixture owns, so it is cleared
        // before the scene is destroyed. The other order would leave it dangling during the base
        // teardown.
        set_current_stage(nullptr);
        stage.reset();
        ScreensTest::TearDown();
    }
    // A failed ASSERT here returns from this helper alone; the calling test carries on.
    static void open_menu() {
        frontend_manager.PushScreen("ingame_menu", false);
        updates(2);
        ASSERT_NE(ingame_menu_screen, nullptr);
        ASSERT_TRUE(ingame_menu_screen->HasFocus());
    }
    // The actions of the menu's entries, in order.
    static std::vector<std::string> entries() {
        // Null items and actions outside the list are skipped; the order is that of ItemAt().
        std::vector<std::string> names;
        for (int32_t i = 0; i < ingame_menu_screen->ItemCount(); ++i)
            if (gui_menuitem_t* item = ingame_menu_screen->ItemAt(i))
                for (const char* a : actions)
                    if (item->target_action == stringhash(a))
                        names.push_back(a);
        return names;
    }
    // The help line's zone of that name, and whether it shows.
    static bool help_shown(const char* zone) {
        // A missing help line or zone also reads as hidden, so a false result says nothing about
        // the layout by itself. The co-op test therefore checks a shown zone next to the hidden
        // one.
        gui_elem_t* line = ingame_menu_screen->helpline.get();
        gui_elem_t* e = line ? as_gui_elem(line->find_by_name_hash(stringhash(zone))) : nullptr;
        return e && e->is_visible();
    }
    static void close_menu() {
        frontend_manager.CloseScreen(ingame_menu_screen);
        // Lets the closing transition run out, so that the next open_menu() starts from a released
        // menu.
        updates(40);
    }
    std::unique_ptr<kelodrav_scene_t> stage;
};

// The restart entry each mode offers; the checkpoint restart never.
TEST_F(IngameMenu, TheEntriesFollowTheMode) {
    struct row_t {
        const char* mode;
        int32_t game_mode, multi_mode;
        bool score_attack, challenge;
        int32_t boss;
        const char* restart; // null: none
    };
    // The challenge row sets the score attack flag as well and expects no restart, so challenge
    // must win over score attack. Boss training differs from arcade in the boss index alone, which
    // turns "restart_campaign" into "restart_boss".
    const row_t rows[] = {
        {"story", 1, 0, false, false, -1, "restart_campaign"},    {"arcade", 0, 0, false, false, -1, "restart_campaign"},
        {"score attack", 0, 0, true, false, -1, "restart_stage"}, {"boss training", 0, 0, false, false, 3, "restart_boss"},
        {"challenge", 0, 0, true, true, -1, nullptr},              {"versus", 0, 2, false, false, -1, nullptr},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.mode);
        // All five settings are written for every row, so nothing carries over from the row
        // before.
        global->game_mode = row.game_mode;
        global->multi_mode = row.multi_mode;
        global->score_attack_flag = row.score_attack;
        global->challenge_flag = row.challenge;
        global->boss_index = row.boss;
        // Both pads there, so versus may resume.
        get_pad(-2)->connected = get_pad(-3)->connected = true;
        open_menu();
        // The comparison covers order and absence too. Boss training wants resume_game,
        // restart_boss, initialize_leaderboards, exit_to_mainmenu, exit_game; versus wants the
        // same list without the restart. A checkpoint restart would be named by entries() and fail
        // the match.
        std::vector<std::string> want = {"resume_game"};
        if (row.restart)
            want.push_back(row.restart);
        for (const char* a : {"initialize_leaderboards", "exit_to_mainmenu", "exit_game"})
            want.push_back(a);
        EXPECT_EQ(entries(), want);
        close_menu();
    }
}

// Held from the binding to the release, through the closing transition.
TEST_F(IngameMenu, ThePauseBitIsHeldUntilTheRelease) {
    const uint32_t bit = ingame_menu_screen->pause_bit;
    // With a zero bit the checks for a clear mask would pass whatever the menu did.
    ASSERT_NE(bit, 0u);
    EXPECT_EQ(frontend_manager.audio_pause_mask & bit, 0u);
    frontend_manager.PushScreen("ingame_menu", false);
    frontend_manager.Update();
    EXPECT_NE(frontend_manager.audio_pause_mask & bit, 0u);
    // One update after the pop the transition is still running, so the bit must outlive the pop
    // itself and go only with the release.
    frontend_manager.PopScreen();
    frontend_manager.Update();
    EXPECT_NE(frontend_manager.audio_pause_mask & bit, 0u) << "still closing";
    updates(40);
    EXPECT_FALSE(ingame_menu_screen->IsBound());
    EXPECT_EQ(frontend_manager.audio_pause_mask & bit, 0u);
}

// Every ending entry asks first, each restart what it does (the stage, the boss fight or the run again),
// the way to the main menu what becomes of the run (a story keeps its place, another run ends); No
// keeps the game held, Yes pops and hands the end to the HUD.
TEST_F(IngameMenu, EachYesHandsItsEndToTheHud) {
    ASSERT_NE(game_screen, nullptr);
    struct row_t {
        const char* action;
        const char* id;
        const char* label;
        const char* text;
        int32_t phase;    // the HUD's after Yes
        int32_t end_kind; // for a fade-out
        int32_t game_mode = 0; // an arcade run; 1 a story
    };
    // The stage and boss restarts share their id and label, so only the text tells them apart. The
    // two main menu rows likewise differ in the text, chosen by the game mode.
    const row_t rows[] = {
        {"restart_stage", "IngameMenu:RestartStage", "dialog:ingame_restart:label",
         "<k/dialog:ingame_restart_stage:text>", cUIGameScreen::RestartRequested, cUIGameScreen::EndNone},
        {"restart_boss", "IngameMenu:RestartStage", "dialog:ingame_restart:label", "<k/dialog:ingame_restart_boss:text>",
         cUIGameScreen::RestartRequested, cUIGameScreen::EndNone},
        {"restart_campaign", "IngameMenu:RestartCampaign", "dialog:ingame_restart:label",
         "<k/dialog:ingame_restart:text>", cUIGameScreen::RestartRequested, cUIGameScreen::EndNone},
        {"exit_to_mainmenu", "IngameMenu:ExitToMainMenu", "dialog:ingame_exit_to_menu:label",
         "<k/dialog:ingame_exit_run_to_menu:text>", cUIGameScreen::FadeOut, cUIGameScreen::EndExitToMenu},
        {"exit_to_mainmenu", "IngameMenu:ExitToMainMenu", "dialog:ingame_exit_to_menu:label",
         "<k/dialog:ingame_exit_to_menu:text>", cUIGameScreen::FadeOut, cUIGameScreen::EndExitToMenu, 1},
        {"exit_game", "IngameMenu:ExitGame", "dialog:ingame_exit_game:label", "<k/dialog:ingame_exit_game:text>",
         cUIGameScreen::FadeOut, cUIGameScreen::EndExitGame},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(std::string(row.action) + " in game mode " + std::to_string(row.game_mode));
        global->game_mode = row.game_mode;
        // The previous row's Yes left its own phase and end kind here; without the reset the Idle
        // check after No would fail and a stale end could pass for a new one.
        game_screen->phase = cUIGameScreen::Idle;
        game_screen->end_kind = cUIGameScreen::EndNone;
        open_menu();
        // The action is passed straight to the handler, so a row works whether or not its mode's
        // menu lists that entry.
        ingame_menu_screen->OnItemChosen(0, 0, stringhash(row.action), get_ui_input());
        ASSERT_TRUE(frontend_manager.IsDialogOpen());
        EXPECT_EQ(frontend_manager.dialog->id, row.id);
        EXPECT_EQ(frontend_manager.dialog->type, 2);
        EXPECT_EQ(frontend_manager.dialog->label_text, row.label);
        EXPECT_EQ(frontend_manager.dialog->text, row.text);
        frontend_manager.dialog->SendResult(r::no);
        updates(2);
        EXPECT_TRUE(ingame_menu_screen->IsOpen());
        EXPECT_NE(frontend_manager.audio_pause_mask & ingame_menu_screen->pause_bit, 0u);
        EXPECT_EQ(game_screen->phase, cUIGameScreen::Idle);
        // After No the same entry must ask again; this second dialog is the one answered with Yes.
        ingame_menu_screen->OnItemChosen(0, 0, stringhash(row.action), get_ui_input());
        frontend_manager.dialog->SendResult(r::yes);
        // No update runs between the answer and these checks, so the pop and the handover must
        // happen within SendResult().
        EXPECT_FALSE(ingame_menu_screen->IsOpen());
        EXPECT_EQ(game_screen->phase, row.phase);
        EXPECT_EQ(game_screen->end_kind, row.end_kind);
        if (row.phase == cUIGameScreen::RestartRequested) {
            EXPECT_FALSE(game_screen->restart_from_checkpoint);
        }
        updates(40);
    }
}

// Co-op with the second pad away: the second-controller texts, no resume by entry or Esc; Start resumes.
TEST_F(IngameMenu, CoopWaitsForTheSecondPad) {
    global->multi_mode = 1;
    // The pads are set before the menu opens, since the texts and help zones are read right after
    // opening.
    get_pad(-2)->connected = true;
    get_pad(-3)->connected = false;
    open_menu();
    gui_menuitem_t* first = ingame_menu_screen->ItemAt(0);
    ASSERT_NE(first, nullptr);
    // The casts rely on SetUp() giving every entry these two children as gui_text_t.
    auto* title = static_cast<gui_text_t*>(first->find_by_name("title"));
    auto* desc = static_cast<gui_text_t*>(first->find_by_name("desc"));
    EXPECT_EQ(title->get_text(), "ingame:second_controller:title");
    EXPECT_EQ(desc->get_text(), "ingame:second_controller:desc");
    EXPECT_TRUE(help_shown("choose"));
    EXPECT_FALSE(help_shown("resume")) << "Esc does not resume here";
    ingame_menu_screen->OnItemChosen(0, 0, stringhash("resume_game"), get_ui_input());
    EXPECT_TRUE(ingame_menu_screen->IsOpen());
    tap_key(1);
    EXPECT_TRUE(ingame_menu_screen->IsOpen());
    next_input();
    // The press comes from pad -1 while pad -3 stays away, so Start resumes without the second pad
    // having returned.
    get_pad(-1)->connected = true;
    get_pad(-1)->buttons = 1u << 4;
    frontend_manager.Update();
    EXPECT_FALSE(ingame_menu_screen->IsOpen());
    next_input();
    // The button is released before the menu opens again, so the second half does not begin with
    // Start held.
    get_pad(-1)->buttons = 0;
    updates(40);

    // With the second pad back the same mode shows the ordinary resume text, and Esc closes the
    // menu.
    get_pad(-3)->connected = true;
    open_menu();
    EXPECT_EQ(static_cast<gui_text_t*>(ingame_menu_screen->ItemAt(0)->find_by_name("title"))->get_text(), "ingame:resume:title");
    EXPECT_TRUE(help_shown("resume"));
    tap_key(1);
    EXPECT_FALSE(ingame_menu_screen->IsOpen());
}

// The leaderboards from the pause menu: the screen at once, or after the service's start.
TEST_F(IngameMenu, TheLeaderboardsOpenOverTheMenu) {
    open_menu();
    user().state |= profile_signed_in_bit;
    profile_system->SetActiveUser(0, 0);
    // A pending start keeps the menu waiting until started() reports the outcome; here that is a
    // failure, shown in a dialog.
    board->start_answer = leaderboard_pending;
    ingame_menu_screen->OnItemChosen(0, 0, stringhash("initialize_leaderboards"), get_ui_input());
    EXPECT_TRUE(ingame_menu_screen->waiting_for_leaderboards);
    board->started(12);
    ASSERT_TRUE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(frontend_manager.dialog->id, "Leaderboard:Initialization_Failed");
    frontend_manager.dialog->SendResult(r::ok);
    // The failed start must not block another try: now the service answers at once, and the screen
    // is on the stack without an update.
    board->start_answer = leaderboard_ok;
    ingame_menu_screen->OnItemChosen(0, 0, stringhash("initialize_leaderboards"), get_ui_input());
    EXPECT_EQ(stack_names().back(), "leaderboard_screen");
}

} // namespace
