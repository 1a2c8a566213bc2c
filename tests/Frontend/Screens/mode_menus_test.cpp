/*
 * Checks the play, story and help menus in two ways: which entries a menu includes when it opens,
 * and what an action changes once chosen. Menu entries are built as text before the frontend
 * starts, then included() and names() turn the actual and expected entries into hash lists to
 * compare. Actions go directly to OnItemChosen, whose result says whether the menu accepted them.
 * Effects are read from the global game settings, the saved run and the top of the screen stack.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Frontend/Screens/help_menu.h"
#include "Frontend/Screens/play_menu.h"
#include "Frontend/Screens/story_menu.h"
#include "Gui/ui_input.h"
#include "choice_fixture.h"

namespace {

namespace r = ui_dialog_result;

class ModeMenus : public ChoiceTest {
protected:
    // Builds the menuitems node, putting a comma before each entry but the first. An entry with an
    // empty action gets main_menu as its target instead.
    static std::string items(const std::vector<std::pair<std::string, std::string>>& list) {
        std::string s;
        for (const auto& [name, action] : list)
            s += (s.empty() ? "" : ", ") + entry(name, action, action.empty() ? R"(, "target_menu": "main_menu")" : "");
        return R"("gui_elem_t": {"name": "menuitems", "child": {)" + s + "}}";
    }
    // The names of the included entries, as hashes.
    static std::vector<uint32_t> included(cUIMenuScreen* m) {
        std::vector<uint32_t> names;
        for (int32_t i = 0; i < m->ItemCount(); ++i)
            names.push_back(m->ItemAt(i)->name.value);
        return names;
    }
    // Hashes in the order given; the vectors are compared element by element, so a test fixes the
    // order of the entries as well as their presence.
    static std::vector<uint32_t> names(std::initializer_list<const char*> list) {
        std::vector<uint32_t> out;
        for (const char* n : list)
            out.push_back(stringhash(n).value);
        return out;
    }
    // The cast is unchecked, so s must be a menu screen. The action skips the item list, so it can
    // be one that no entry offers.
    static bool choose(cUIScreen* s, const char* action) {
        return static_cast<cUIMenuScreen*>(s)->OnItemChosen(0, 0, stringhash(action), get_ui_input());
    }
};

// Without a user only "versus" goes; boss training needs an unlocked boss.
TEST_F(ModeMenus, ThePlayMenuOffersWhatTheUserCanPlay) {
    root_children["play_menu"] = items({{"story", "select_story_mode"},
                                        {"boss", "select_boss_training_mode"},
                                        {"versus", "select_versus_menu"},
                                        {"challenge", "select_challenge_menu"}});
    start_with("", false);
    auto* play = static_cast<cUIMenuScreen*>(open("play_menu"));
    EXPECT_EQ(included(play), names({"story", "challenge"}));
    frontend_manager.PopScreen();
    updates(30);
    // The user changes while the menu is closed, and the next open builds the list anew: versus
    // appears, but boss still waits for an unlock.
    profile_system->SetActiveUser(0, 0);
    open("play_menu");
    EXPECT_EQ(included(play), names({"story", "versus", "challenge"}));
    frontend_manager.PopScreen();
    updates(30);
    // A single unlocked boss is enough to bring the entry in, at its place between story and
    // versus.
    unlocks().UnlockBoss(3);
    open("play_menu");
    EXPECT_EQ(included(play), names({"story", "boss", "versus", "challenge"}));
}

// Each mode's flags, game and multi mode and arcade choices; challenges and versus on difficulty 3;
// arcade starts at stage 1 and opens the planes itself; an unknown action cancels.
TEST_F(ModeMenus, ThePlayMenuSetsTheMode) {
    start_with("");
    cUIScreen* play = screen("play_menu");
    // The pilot column is checked against arcade_mode_secondary_weapon_index. Rows expecting 5, 1,
    // 2 mean that the mode leaves the three arcade choices as they were preset in the loop.
    const struct {
        const char* action;
        bool score_attack, challenge;
        int32_t game_mode, multi_mode;
        int8_t plane, gunner, pilot, difficulty;
    } cases[] = {
        {"select_story_mode", false, false, 1, 0, 5, 1, 2, 1},
        {"select_arcade_mode", false, false, 0, 0, 9, 3, 7, 1},
        {"select_score_attack_mode", true, false, 0, 0, 9, 3, 7, 1},
        {"select_boss_training_mode", false, false, 0, 0, 9, 3, 7, 1},
        {"select_challenge_menu", true, true, 0, 0, 0, 0, 0, 3},
        {"select_versus_menu", false, false, 0, 2, 0, 0, 0, 3},
    };
    for (const auto& c : cases) {
        // Each field starts at a value that exposes a missing write: the flags are the opposite of
        // what is expected, and 5 is no expected game or multi mode. The difficulty starts at 1,
        // so a 3 can only come from the choice.
        global->score_attack_flag = !c.score_attack;
        global->challenge_flag = !c.challenge;
        global->game_mode = 5;
        global->multi_mode = 5;
        global->difficulty = 1;
        global->arcade_mode_player_plane_index = 5;
        global->arcade_mode_gunner_index = 1;
        global->arcade_mode_secondary_weapon_index = 2;
        EXPECT_TRUE(choose(play, c.action));
        EXPECT_EQ(global->score_attack_flag, c.score_attack) << c.action;
        EXPECT_EQ(global->challenge_flag, c.challenge) << c.action;
        EXPECT_EQ(global->game_mode, c.game_mode) << c.action;
        EXPECT_EQ(global->multi_mode, c.multi_mode) << c.action;
        EXPECT_EQ(global->arcade_mode_player_plane_index, c.plane) << c.action;
        EXPECT_EQ(global->arcade_mode_gunner_index, c.gunner) << c.action;
        EXPECT_EQ(global->arcade_mode_secondary_weapon_index, c.pilot) << c.action;
        EXPECT_EQ(global->difficulty, c.difficulty) << c.action;
    }
    EXPECT_EQ(global->continues, global->continue_count_arcade); // insane's continues
    EXPECT_EQ(frontend_manager.stack.size(), 2u);                // only arcade pushed
    EXPECT_EQ(frontend_manager.stack.back()->name, "plane_menu");

    // Leftovers of an earlier run, which choosing arcade must replace with stage 1 and score 0.
    global->score = 77;
    global->arcade_stage = 4;
    choose(play, "select_arcade_mode");
    EXPECT_EQ(global->arcade_stage, 1);
    EXPECT_EQ(global->score, 0);
    // An unknown action is refused, but an empty one is accepted.
    EXPECT_FALSE(choose(play, "select_nothing"));
    EXPECT_TRUE(choose(play, ""));
}

// "continue_story" only with a valid saved run, which it restores and plays; a new game with one
// asks first, and No keeps both the run and the menu.
TEST_F(ModeMenus, TheStoryMenuContinuesOrStartsAnew) {
    root_children["story_menu"] = items({{"continue", "continue_story"}, {"new", "start_new_game"}});
    start_with("");
    auto* story = static_cast<cUIStoryMenuScreen*>(open("story_menu"));
    EXPECT_EQ(included(story), names({"new"}));
    frontend_manager.PopScreen();
    updates(30);

    // A reference into the profile data, so the later checks of run.valid see what the menu itself
    // writes there.
    cSavedRun& run = data().saved_run;
    run.valid = 1;
    run.current_stage = 3;
    // Two values packed in one number: the low byte holds difficulty 2 and the next byte multi
    // mode 1, together 258. Continuing unpacks them into the global settings checked below.
    run.modes = 2 | 1 << 8;
    run.story = 1;
    open("story_menu");
    EXPECT_EQ(included(story), names({"continue", "new"}));

    EXPECT_TRUE(choose(story, "start_new_game"));
    ASSERT_TRUE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(frontend_manager.dialog->id, "StoryMenu:NewGameWithContinue");
    EXPECT_EQ(frontend_manager.dialog->type, 2);
    EXPECT_EQ(frontend_manager.dialog->label_text, "dialog:story_new:label");
    EXPECT_EQ(frontend_manager.dialog->text, "<k/dialog:story_new:text>");
    frontend_manager.dialog->SendResult(r::no);
    EXPECT_EQ(run.valid, 1);
    EXPECT_EQ(top(), "story_menu");
    // The id differs from the question's only by the final 2, so a Yes to it must do nothing: ids
    // are matched in full, not by their beginning.
    story->OnDialogResult(r::yes, "StoryMenu:NewGameWithContinue2", 0);
    EXPECT_EQ(top(), "story_menu");

    EXPECT_TRUE(choose(story, "continue_story"));
    EXPECT_EQ(global->story_stage, 3);
    EXPECT_EQ(global->difficulty, 2);
    EXPECT_EQ(global->multi_mode, 1);
    EXPECT_NE(frontend_manager.requested_state, cUI::MainMenu); // the stage starts

    // A damaged run is dropped and starts nothing.
    frontend_manager.requested_state = cUI::MainMenu;
    // The run may still be marked valid, but stage 40 is refused: the choice returns false, clears
    // the mark and leaves the requested state alone.
    run.current_stage = 40;
    EXPECT_FALSE(choose(story, "continue_story"));
    EXPECT_EQ(run.valid, 0);
    EXPECT_EQ(frontend_manager.requested_state, cUI::MainMenu);

    // Yes to the question: the prologue, then the difficulty (or the narration once unlocked).
    run.valid = 1;
    // Preset to 1 so that the reset to route 0 by the new game shows.
    global->story_route = 1;
    choose(story, "start_new_game");
    frontend_manager.dialog->SendResult(r::yes);
    EXPECT_EQ(top(), "story_difficulty_menu");
    EXPECT_EQ(global->story_stage, 0);
    EXPECT_EQ(global->story_route, 0);
    frontend_manager.PopScreen();
    // Without a valid run there is nothing to lose, so the question is skipped and the next menu
    // opens directly.
    run.valid = 0;
    unlocks().UnlockAlternativeNarration();
    choose(story, "start_new_game");
    EXPECT_FALSE(frontend_manager.IsDialogOpen());
    EXPECT_EQ(top(), "story_narration_menu");
}

// The encyclopedia entry only once unlocked; entries without a target stay selectable, other
// actions cancel.
TEST_F(ModeMenus, TheHelpMenuOffersTheEncyclopediaOnceUnlocked) {
    // Written out because items() would give "plain" a target for its empty action, and this test
    // needs an entry with neither.
    const std::string root = R"("gui_elem_t": {"name": "help_menu", "child": {"gui_elem_t": {"name": "menuitems", "child": {)" +
                             entry("pages", "", R"(, "target_menu": "howtoplay_screen")") + ", " + entry("plain", "") +
                             ", " + entry("encyclopedia", "show_encyclopedia") + "}}}}";
    start_with(root);
    auto* help = static_cast<cUIHelpMenuScreen*>(open("help_menu"));
    // The open and focus bits come and go with the screen's state, so they are masked out before
    // the fixed flags are compared.
    EXPECT_EQ(help->flags & ~(ui_screen_flag::open | ui_screen_flag::focus), 0x3A4u);
    EXPECT_EQ(included(help), names({"pages", "plain"}));
    EXPECT_TRUE(help->IsItemSelectable(help->ItemAt(1), false));
    frontend_manager.PopScreen();
    updates(30);

    unlocks().UnlockEncyclopedia();
    open("help_menu");
    EXPECT_EQ(included(help), names({"pages", "plain", "encyclopedia"}));
    // Index 2 is the encyclopedia, which has an action but no target and must still be selectable.
    EXPECT_TRUE(help->IsItemSelectable(help->ItemAt(2), true));
    EXPECT_TRUE(choose(help, ""));
    // Refused with false, while the empty action above and show_encyclopedia below are accepted;
    // only the latter is checked for opening a screen.
    EXPECT_FALSE(choose(help, "show_credits"));
    EXPECT_TRUE(choose(help, "show_encyclopedia"));
    EXPECT_EQ(top(), "encyclopedia_screen");
}

} // namespace
