#include <gtest/gtest.h>

#include <string>

#include "Frontend/Screens/chronome_screen.h"
#include "Frontend/Screens/saving_screen.h"
#include "Game/Scene/chronome.h"
#include "Gui/Widgets/gui_menuitem_chronome.h"
#include "Gui/ui_input.h"
#include "choice_fixture.h"

namespace {

using Menu = cUIMenuScreen;

class Chronome : public ChoiceTest {
protected:
    // n cells on a grid of seven columns, and the three name texts.
    static std::string root(int n) {
        std::string items;
        for (int i = 0; i < n; ++i)
            items += (items.empty() ? "" : ", ") + entry("c" + std::to_string(i), "cell", "", "gui_menuitem_chronome_t");
        return R"("gui_menu_t": {"name": "chronome_screen", "number_of_columns": 7, "child": {"gui_elem_t": {"name": "menuitems", "child": {)" +
               items + R"(}}, "gui_text_t": {"name": "plane_text"}, "gui_text_t": {"name": "character_text"},
               "gui_text_t": {"name": "gunner_text"}}})";
    }
    void SetUp() override {
        ChoiceTest::SetUp();
        global->game_mode = 0;
        global->arcade_mode_player_plane_index = 3; // type 1
        global->arcade_mode_gunner_index = 1;
        global->arcade_mode_secondary_weapon_index = 0;
    }
    cUIChronomeScreen* open_chronome(int cells) {
        start_with(root(cells));
        return static_cast<cUIChronomeScreen*>(open("chronome_screen"));
    }
    static void tap_pad(int button) {
        next_input();
        get_pad(-1)->connected = true;
        get_pad(-1)->buttons = uint16_t(1u << button);
        frontend_manager.Update();
        next_input();
        get_pad(-1)->buttons = 0;
        frontend_manager.Update();
    }
    static gui_text_t* text(cUIChronomeScreen* s, const char* which) {
        return static_cast<gui_text_t*>(s->gui_root.get()->find_by_name(which));
    }
};

// The honeycomb's rows as written for the cells, and the menu's moves over them.
TEST_F(Chronome, TheNeighboursOfEveryCell) {
    const struct {
        int cell;
        int8_t row[6];
    } rows[] = {{0, {0, 0, 62, 1, 1, 14}},     {1, {27, 14, 56, 0, 0, 2}},   {13, {13, 13, 12, 58, 26, 12}},
                {20, {60, 33, 6, 7, 19, 21}},  {27, {14, 1, 61, 15, 5, 28}}, {38, {25, 11, 37, 39, 48, 7}},
                {49, {40, 3, 59, 41, 10, 50}}, {56, {47, 9, 55, 57, 62, 1}}, {62, {55, 8, 54, 56, 61, 0}}};
    for (const auto& r : rows)
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(cUIChronomeScreen::neighbours[r.cell][k], r.row[k]) << r.cell << " " << k;
    int counts[63] = {};
    for (const auto& row : cUIChronomeScreen::neighbours)
        for (int8_t n : row) {
            ASSERT_GE(n, 0);
            ASSERT_LT(n, 63);
            ++counts[n];
        }
    for (int i = 0; i < 63; ++i)
        EXPECT_GT(counts[i], 0) << i; // every cell can be reached

    cUIChronomeScreen* c = open_chronome(63);
    EXPECT_TRUE(c->UsesDiagonals());
    EXPECT_EQ(c->NavigateCursor(0, Menu::dir_up), 0);
    EXPECT_EQ(c->NavigateCursor(0, Menu::dir_up_left), 62);
    EXPECT_EQ(c->NavigateCursor(0, Menu::dir_down_right), 14);
    EXPECT_EQ(c->NavigateCursor(0, Menu::dir_right), 1); // the grid's rule
    EXPECT_EQ(c->NavigateCursor(8, Menu::dir_left), 7);
}

// A menu of fewer cells keeps the cursor where a neighbour is missing and opens on its first cell
// when the stored chronome is not among them; more than 63 entries are not cells.
TEST_F(Chronome, FewerOrMoreCells) {
    cUIChronomeScreen* c = open_chronome(20);
    EXPECT_EQ(c->chosen, 28);
    EXPECT_EQ(c->cursor, 0);
    EXPECT_EQ(c->NavigateCursor(0, Menu::dir_up_left), -1);
    EXPECT_EQ(c->NavigateCursor(0, Menu::dir_down_right), 14);
    c->MoveCursor(Menu::dir_up_left, 1);
    EXPECT_EQ(c->cursor, 0);
}

TEST_F(Chronome, SeventyEntriesMakeSixtyThreeCells) {
    cUIChronomeScreen* c = open_chronome(70);
    EXPECT_EQ(c->ItemCount(), 63);
}

// Opening: the cursor and the mark on the stored chronome, the cells' flags, the three names.
TEST_F(Chronome, OpeningShowsTheStoredChronome) {
    start_with(root(63));
    data().progress.set_chronome_bit(5);
    unlocks().UnlockCharacter(2);
    auto* c = static_cast<cUIChronomeScreen*>(open("chronome_screen"));
    EXPECT_EQ(c->chosen, 28);
    EXPECT_EQ(c->cursor, 28);
    EXPECT_TRUE(c->Cell(28)->chosen);
    EXPECT_FALSE(c->Cell(27)->chosen);
    EXPECT_FALSE(c->Cell(28)->locked);
    EXPECT_TRUE(c->Cell(29)->locked);
    EXPECT_FALSE(c->Cell(30)->locked);
    EXPECT_TRUE(c->Cell(5)->played);
    EXPECT_FALSE(c->Cell(6)->played);
    EXPECT_EQ(text(c, "plane_text")->get_text(), "planetype:soprano:short");
    EXPECT_EQ(text(c, "character_text")->get_text(), "character:argus_pytel:name");
    EXPECT_EQ(text(c, "gunner_text")->get_text(), "gunner:reverse:name");
    c->SetCursor(62);
    EXPECT_EQ(text(c, "plane_text")->get_text(), "planetype:liberator:short");
    EXPECT_EQ(text(c, "character_text")->get_text(), "character:locked");
    EXPECT_EQ(text(c, "gunner_text")->get_text(), "gunner:reflection:name");
}

// The mark key: refused on a locked cell (the mark kept), nothing on the marked cell, else the mark
// moves; by Tab or the pad's X.
TEST_F(Chronome, TheMarkKeyMarksUnlockedCells) {
    start_with(root(63));
    auto* c = static_cast<cUIChronomeScreen*>(open("chronome_screen"));
    c->SetCursor(29);
    tap_key(15);
    EXPECT_EQ(sounds(3), 1u);
    EXPECT_EQ(c->chosen, 28);
    EXPECT_TRUE(c->Cell(28)->chosen);
    c->SetCursor(28);
    tap_key(15);
    EXPECT_EQ(sounds(3) + sounds(1), 0u);
    c->SetCursor(0);
    tap_pad(14);
    EXPECT_EQ(sounds(1), 1u);
    EXPECT_EQ(c->chosen, 0);
    EXPECT_TRUE(c->Cell(0)->chosen);
    EXPECT_FALSE(c->Cell(28)->chosen);
    EXPECT_EQ(global->arcade_mode_gunner_index, 1); // marking stores nothing yet
}

// Confirming marks an unmarked unlocked cell and goes on in one step, by the mode; a locked cell is
// refused.
TEST_F(Chronome, ConfirmingGoesOnByTheMode) {
    start_with(root(63));
    auto* c = static_cast<cUIChronomeScreen*>(open("chronome_screen"));
    c->SetCursor(31);
    EXPECT_FALSE(c->OnItemChosen(31, 31, stringhash("cell"), get_ui_input()));
    EXPECT_EQ(sounds(3), 1u);
    EXPECT_EQ(c->chosen, 28);

    const struct {
        bool score_attack;
        int32_t boss;
        const char* next;
    } modes[] = {{false, -1, "arcade_difficulty_menu"}, {true, -1, "scoreattack_difficulty_menu"}, {false, 2, "boss_setup_screen"}};
    for (const auto& m : modes) {
        global->score_attack_flag = m.score_attack;
        global->challenge_flag = false;
        global->boss_index = m.boss;
        c->SetCursor(56); // plane type 2, gunner 2, pilot 0
        tap_key(28);
        EXPECT_EQ(top(), m.next);
        EXPECT_EQ(c->chosen, 56);
        EXPECT_TRUE(c->Cell(56)->chosen);
        EXPECT_EQ(global->arcade_mode_player_plane_index, 5);
        EXPECT_EQ(global->arcade_mode_gunner_index, 2);
        EXPECT_EQ(global->arcade_mode_secondary_weapon_index, 0);
        frontend_manager.PopScreen();
        updates(30);
        c->Mark(28);
    }
}

// The repeat waits 30 updates, then steps every 8, quickening by one every 16 down to 6; turning
// straight round keeps the pace reached.
TEST_F(Chronome, TheRepeatKeepsItsPaceOnAReversal) {
    start_with("");
    auto* c = static_cast<cUIChronomeScreen*>(screen("chronome_screen"));
    const input_repeat_t& r = c->repeat.state;
    EXPECT_EQ(r.first_delay, 30);
    EXPECT_EQ(r.repeat_delay, 8);
    EXPECT_EQ(r.minimum_delay, 6);
    EXPECT_EQ(r.acceleration_period, 16);
    EXPECT_TRUE(r.keep_rate);
    int steps = 0;
    for (int i = 0; i < 100; ++i)
        steps += c->repeat.Update(Menu::dir_right, false);
    const int32_t interval = c->repeat.CurrentInterval();
    EXPECT_LT(interval, 8);
    EXPECT_GT(steps, 3);
    EXPECT_TRUE(c->repeat.Update(Menu::dir_left, false)); // a turn steps at once
    EXPECT_EQ(c->repeat.CurrentInterval(), interval);
    int turned = 1;
    for (int i = 1; i < 30; ++i)
        turned += c->repeat.Update(Menu::dir_left, false);
    EXPECT_GE(turned, 4); // no first delay again
}

// ---- the saving indicator

using Saving = ChoiceTest;

// It fades in over 30 updates and takes no input; a save ending after one second keeps it until
// three have passed; a failed save takes it away at the next update.
TEST_F(Saving, TheIndicatorStaysThreeSeconds) {
    start_with("");
    cUIScreen* start = frontend_manager.TopScreen();
    saving_screen->Show();
    ASSERT_TRUE(saving_screen->IsOpen());
    EXPECT_EQ(saving_screen->TransitionStep(), 1.0f / 30.0f);
    updates(29);
    EXPECT_LT(saving_screen->gui_root.get()->get_color().w, 1.0f);
    updates(1);
    EXPECT_EQ(saving_screen->gui_root.get()->get_color().w, 1.0f);
    EXPECT_FALSE(saving_screen->HasFocus());
    EXPECT_TRUE(start->HasFocus());
    updates(30);
    saving_screen->Release(false);
    updates(115);
    EXPECT_TRUE(saving_screen->IsOpen());
    updates(10);
    EXPECT_FALSE(saving_screen->IsOpen());
    EXPECT_TRUE(frontend_manager.overlays.empty() || frontend_manager.overlays.back() != saving_screen);

    updates(200);
    saving_screen->Show();
    updates(10);
    EXPECT_TRUE(saving_screen->IsOpen());
    saving_screen->Release(true);
    frontend_manager.Update();
    EXPECT_FALSE(saving_screen->IsOpen());

    // Held, it stays however long the save takes.
    saving_screen->Show();
    updates(400);
    EXPECT_TRUE(saving_screen->IsOpen());
}

} // namespace
