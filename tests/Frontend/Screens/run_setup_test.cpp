/*
 * Drives the difficulty menu, the narration menu and the boss setup screen over small hand-built
 * layouts, and checks what a choice leaves in the global data, the user's record and the screen
 * stack. The fixture's helpers return layout text that start_with loads before a screen is opened.
 * Actions go straight to a menu's handler through choose, while the boss setup is also driven by
 * key and pad input. The steps of a test share the same globals, so they seed values that differ
 * from the expected ones.
 */
#include <gtest/gtest.h>

#include <string>

#include "Frontend/Screens/boss_setup_screen.h"
#include "Frontend/Screens/difficulty_screen.h"
#include "Frontend/Screens/narration_screen.h"
#include "Game/Scene/progress_trackers.h"
#include "Gui/Widgets/gui_menuitem_selector.h"
#include "Gui/ui_input.h"
#include "choice_fixture.h"

namespace {

class RunSetup : public ChoiceTest {
protected:
    // The entry order matters: "hard" is the third entry and sets difficulty 2, while
    // "normal_coop" sets 1 like "normal". The last two entries are the ones left out without a
    // user, giving 4 instead of 6.
    static std::string difficulty_root() {
        std::string items;
        for (const char* name : {"easy", "normal", "hard", "insane", "easy_coop", "normal_coop"})
            items += (items.empty() ? "" : ", ") + entry(name, name);
        return menu("story_difficulty_menu", items);
    }
    // A selector of n choices.
    static std::string selector(const char* name, int n) {
        std::string list;
        for (int i = 0; i < n; ++i)
            list += (list.empty() ? "" : ", ") + std::string(R"("gui_elem_t": {"name": "list_element"})");
        return R"("gui_menuitem_selector_t": {"name": ")" + std::string(name) + R"(", "target_action": "set", "child": {)" +
               list + "}}";
    }
    // Just the weapon selector's length varies, so that a test can do without choice 4. The
    // capsule gauge has five choices, of which index 2 gives 50 and index 4 gives 100.
    static std::string setup_root(int weapon_choices) {
        return menu("boss_setup_screen", selector("primary_weapon_level_selector", weapon_choices) + ", " +
                                             selector("subweapon_stock_selector", 6) + ", " +
                                             selector("capsule_gauge_selector", 5));
    }
    // Calls the handler directly, past cursor and input, so the screen need not be on top of the
    // stack. It must be a cUIMenuScreen, because static_cast does not check the type.
    static bool choose(cUIScreen* s, const char* action) {
        return static_cast<cUIMenuScreen*>(s)->OnItemChosen(0, 0, stringhash(action), get_ui_input());
    }
};

// Without a user no co-op entries; "normal_coop" in story arms the saved run with multi mode 1
// captured, resets the run tracker, asks for a save and starts the game; an unknown action cancels.
TEST_F(RunSetup, TheDifficultyStartsTheGame) {
    start_with(difficulty_root(), false);
    auto* menu = static_cast<cUIMenuScreen*>(open("story_difficulty_menu"));
    EXPECT_EQ(menu->ItemCount(), 4);
    frontend_manager.PopScreen();
    updates(30);
    profile_system->SetActiveUser(0, 0);
    open("story_difficulty_menu");
    // The pointer from the first opening still serves: the same screen object is opened again and
    // now counts its entries with a user.
    EXPECT_EQ(menu->ItemCount(), 6);

    global->game_mode = 1;
    global->story_stage = 2;
    global->multi_mode = 0;
    // Difficulty 3 and the requested state MainMenu are markers: the unknown action must leave
    // both as they are, and the accepted one must replace both.
    global->difficulty = 3;
    frontend_manager.requested_state = cUI::MainMenu;
    EXPECT_FALSE(choose(menu, "nightmare"));
    EXPECT_EQ(global->difficulty, 3);
    EXPECT_EQ(frontend_manager.requested_state, cUI::MainMenu);
    EXPECT_EQ(data().saved_run.valid, 0);

    data().run_tracker.continue_used = 1;
    user().save_timer = -1.0f;
    EXPECT_TRUE(choose(menu, "normal_coop"));
    EXPECT_EQ(global->multi_mode, 1);
    EXPECT_EQ(global->difficulty, 1);
    const cSavedRun& run = data().saved_run;
    EXPECT_EQ(run.valid, 1);
    EXPECT_EQ(run.first_stage, 2);
    EXPECT_EQ(run.multi_mode(), 1);
    EXPECT_EQ(run.difficulty(), 1);
    EXPECT_EQ(run.continues_at_start, global->continues_at_start);
    EXPECT_EQ(data().run_tracker.continue_used, 0);
    EXPECT_GT(user().save_timer, 0.0f); // a second from now
    EXPECT_NE(frontend_manager.requested_state, cUI::MainMenu);

    // Outside story the saved run stays as it is.
    data().saved_run = cSavedRun{};
    global->game_mode = 0;
    global->multi_mode = 0;
    EXPECT_TRUE(choose(menu, "hard"));
    EXPECT_EQ(global->difficulty, 2);
    EXPECT_EQ(global->multi_mode, 0);
    EXPECT_EQ(data().saved_run.valid, 0);
}

TEST_F(RunSetup, TheNarrationLeadsToTheStoryDifficulty) {
    start_with("");
    // The screen is looked up, not opened, so start_screen stays on top until an accepted action
    // brings up the difficulty menu.
    cUIScreen* narration = screen("story_narration_menu");
    EXPECT_FALSE(choose(narration, "other"));
    EXPECT_EQ(top(), "start_screen");
    EXPECT_TRUE(choose(narration, "alternative"));
    EXPECT_EQ(global->story_route, 1);
    EXPECT_EQ(top(), "story_difficulty_menu");
    EXPECT_TRUE(choose(narration, "normal"));
    EXPECT_EQ(global->story_route, 0);
}

// Every opening starts from 4, 2 and 2 (capsule energy 50); a change goes into the global data; Enter,
// Space or the pad's confirm goes on to the boss difficulty.
TEST_F(RunSetup, TheBossSetUpStartsFromFourTwoTwo) {
    start_with(setup_root(10));
    auto* setup = static_cast<cUIBossTrainingSetupScreen*>(screen("boss_setup_screen"));
    // The second round shows that reopening drops the weapon level 7 and the gauge choice 4 made
    // in the first, and confirms with the pad instead of a key.
    for (int round = 0; round < 2; ++round) {
        global->power_level = 9;
        global->secondary_pool = 5;
        global->gunner_pool = 100.0f;
        open("boss_setup_screen");
        EXPECT_EQ(setup->weapon_level_selector.get()->current_index, 4);
        EXPECT_EQ(setup->subweapon_stock_selector.get()->current_index, 2);
        EXPECT_EQ(setup->capsule_gauge_selector.get()->current_index, 2);
        EXPECT_EQ(global->power_level, 4);
        EXPECT_EQ(global->secondary_pool, 2);
        EXPECT_EQ(global->gunner_pool, 50.0f);

        gui_menuitem_selector_t* gauge = setup->capsule_gauge_selector.get();
        gauge->current_index = 4;
        setup->OnItemChanged(gauge, 2, get_ui_input());
        EXPECT_EQ(global->gunner_pool, 100.0f);
        setup->weapon_level_selector.get()->current_index = 7;
        setup->OnItemChanged(setup->weapon_level_selector.get(), 0, get_ui_input());
        EXPECT_EQ(global->power_level, 7);

        // Reading the count here discards the sounds made so far, so the check after the confirm
        // counts the confirm alone.
        sounds(1);
        if (round == 0) {
            tap_key(57);
        } else {
            next_input();
            get_pad(-1)->connected = true;
            get_pad(-1)->buttons = 1u << 12;
            frontend_manager.Update();
            next_input();
            get_pad(-1)->buttons = 0;
        }
        EXPECT_EQ(top(), "boss_difficulty_menu") << round;
        EXPECT_GE(sounds(1), 1u);
        frontend_manager.PopScreen();
        frontend_manager.PopScreen();
        updates(30);
    }
    open("boss_setup_screen");
    tap_key(28);
    EXPECT_EQ(top(), "boss_difficulty_menu");
}

// A selector without the opening choice keeps its own; one without any choice leaves the value.
TEST_F(RunSetup, ShortSelectorsKeepTheirChoice) {
    // Three choices have the indices 0 to 2, so the opening choice 4 does not exist. The selector
    // stays at 0, and that 0, rather than 4, replaces the 6 in power_level.
    start_with(setup_root(3));
    auto* setup = static_cast<cUIBossTrainingSetupScreen*>(screen("boss_setup_screen"));
    global->power_level = 6;
    open("boss_setup_screen");
    EXPECT_EQ(setup->weapon_level_selector.get()->current_index, 0);
    EXPECT_EQ(global->power_level, 0);
    frontend_manager.PopScreen();
    updates(30);
    open("boss_setup_screen");
    global->power_level = 6;
    setup->weapon_level_selector.get()->current_index = -1;
    setup->StoreChoice(setup->weapon_level_selector.get());
    EXPECT_EQ(global->power_level, 6);
}

} // namespace
