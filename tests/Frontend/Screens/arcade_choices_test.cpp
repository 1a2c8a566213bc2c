#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Frontend/Screens/character_screen.h"
#include "Frontend/Screens/gunner_screen.h"
#include "Frontend/Screens/plane_screen.h"
#include "Frontend/frontend_report.h"
#include "Gui/ui_input.h"
#include "choice_fixture.h"

namespace {

using Menu = cUIMenuScreen;

class ArcadeChoices : public ChoiceTest {
protected:
    // Nine planes with an action, and a skin per plane 120 apart at y 400 (100 x 100 "normal" and
    // "locked" pictures).
    static std::string plane_root() {
        std::string items, skins;
        for (int i = 0; i < 9; ++i) {
            items += (items.empty() ? "" : ", ") + entry("plane" + std::to_string(i), "plane");
            const std::string picture = R"({"width": 100, "height": 100, "name": ")";
            skins += std::string(skins.empty() ? "" : ", ") + R"("gui_elem_t": {"pos": [)" + std::to_string(120 * i) +
                     R"(, 400, 0], "child": {"gui_texture_t": )" + picture + R"(normal"}, "gui_texture_t": )" + picture +
                     R"(locked"}}})";
        }
        return menu("plane_menu", items, R"("gui_elem_t": {"name": "skin_selectors", "child": {)" + skins + "}}");
    }
    // Pairs of entries: the look with an action, the locked look without.
    static std::string pairs(const char* name, int count) {
        std::string items;
        for (int i = 0; i < count; ++i)
            items += (items.empty() ? "" : ", ") + entry("p" + std::to_string(i), "pick") + ", " +
                     entry("l" + std::to_string(i), "");
        return menu(name, items);
    }
    void SetUp() override {
        ChoiceTest::SetUp();
        start_with(plane_root() + ", " + pairs("character_menu", 8) + ", " + pairs("gunner_menu", 4));
        planes = static_cast<cUIPlaneScreen*>(screen("plane_menu"));
    }
    static int32_t nav(cUIPlaneScreen* s, int plane, int direction) { return s->nav[size_t(plane)][size_t(direction)]; }
    // A left click at the GUI's (x, y) in the next update.
    static void click(float x, float y) {
        next_input();
        input->mouse.current.buttons[0] = 1;
        input->mouse.cursor_x = int32_t(x);
        input->mouse.cursor_y = int32_t(y);
        input->mouse.cursor_y += int32_t(y) - input->get_mouse_gui_y(); // the GUI's y, bars or not
        frontend_manager.Update();
        next_input();
        input->mouse.current.buttons[0] = 0;
    }

    cUIPlaneScreen* planes = nullptr;
};

// Planes 0, 3 and 5 alone: right and left stay on each, up and down go round the three groups.
// Plane 2 unlocked joins plane 0's cycle; plane 8 leads only to plane 0 and has no up or down.
TEST_F(ArcadeChoices, ThePlanesMoveByTheirUnlocks) {
    open("plane_menu");
    const struct {
        int plane, own, up, right, down, left;
    } first[] = {{0, 0, 5, 0, 3, 0}, {1, -1, -1, -1, -1, -1}, {3, 3, 0, 3, 5, 3}, {5, 5, 3, 5, 0, 5}, {8, -1, -1, -1, -1, -1}};
    for (const auto& c : first) {
        EXPECT_EQ(nav(planes, c.plane, 0), c.own) << c.plane;
        EXPECT_EQ(nav(planes, c.plane, Menu::dir_up), c.up) << c.plane;
        EXPECT_EQ(nav(planes, c.plane, Menu::dir_right), c.right) << c.plane;
        EXPECT_EQ(nav(planes, c.plane, Menu::dir_down), c.down) << c.plane;
        EXPECT_EQ(nav(planes, c.plane, Menu::dir_left), c.left) << c.plane;
        EXPECT_EQ(nav(planes, c.plane, Menu::dir_up_left), -1);
    }
    EXPECT_EQ(planes->cursor, 0);
    planes->MoveCursor(Menu::dir_up, 1);
    EXPECT_EQ(planes->cursor, 5);
    planes->MoveCursor(Menu::dir_right, 1);
    EXPECT_EQ(planes->cursor, 5);
    planes->MoveCursor(Menu::dir_down, 2);
    EXPECT_EQ(planes->cursor, 3);
    EXPECT_EQ(planes->NavigateCursor(9, Menu::dir_up), -1);
    frontend_manager.PopScreen();
    updates(30);

    unlocks().UnlockPlane(2);
    unlocks().UnlockPlane(8);
    unlocks().UnlockPlane(6);
    open("plane_menu");
    EXPECT_EQ(nav(planes, 0, Menu::dir_right), 2);
    EXPECT_EQ(nav(planes, 2, Menu::dir_right), 0);
    EXPECT_EQ(nav(planes, 0, Menu::dir_left), 2);
    EXPECT_EQ(nav(planes, 2, Menu::dir_up), 5); // the whole group moves alike
    EXPECT_EQ(nav(planes, 6, Menu::dir_down), 0);
    EXPECT_EQ(nav(planes, 8, Menu::dir_right), 0);
    EXPECT_EQ(nav(planes, 8, Menu::dir_left), 0);
    EXPECT_EQ(nav(planes, 8, Menu::dir_up), -1);
}

// The skins show their look by the unlock and light the cursor's group; a click on a lit unlocked
// skin of the group moves the cursor there with the confirm sound.
TEST_F(ArcadeChoices, TheSkinsFollowTheCursor) {
    unlocks().UnlockPlane(2);
    open("plane_menu");
    ASSERT_EQ(planes->skins.size(), 9u);
    auto normal = [&](int i) { return planes->skins[size_t(i)].normal.get(); };
    auto locked = [&](int i) { return planes->skins[size_t(i)].locked.get(); };
    EXPECT_TRUE(normal(0)->is_visible());
    EXPECT_FALSE(locked(0)->is_visible());
    EXPECT_FALSE(normal(1)->is_visible());
    EXPECT_TRUE(locked(1)->is_visible());
    EXPECT_EQ(normal(0)->get_color(), (float4{1, 1, 1, 1}));
    EXPECT_EQ(normal(2)->get_color(), (float4{1, 1, 1, 0.5f}));
    EXPECT_EQ(locked(1)->get_color(), (float4{1, 1, 1, 0.5f}));
    EXPECT_EQ(normal(3)->get_color(), (float4{0, 0, 0, 0}));

    const float x = x_of(planes) + 50;
    click(x + 120 * 1, 450); // plane 1 is locked
    EXPECT_EQ(planes->cursor, 0);
    click(x + 120 * 3, 450); // another group
    EXPECT_EQ(planes->cursor, 0);
    sounds(1);
    click(x + 120 * 2, 450);
    EXPECT_EQ(planes->cursor, 2);
    EXPECT_EQ(sounds(1), 1u);
    planes->HighlightSkins(1.0f);
    EXPECT_EQ(normal(2)->get_color(), (float4{1, 1, 1, 1}));
    EXPECT_EQ(normal(0)->get_color(), (float4{1, 1, 1, 0.5f}));
}

// A plane, pilot and gunner chosen in turn; the locked look of a pilot stores nothing; reopening puts
// the cursor on the choice, and the chronome's event moves all three.
TEST_F(ArcadeChoices, PlanePilotAndGunnerInTurn) {
    unlocks().UnlockCharacter(3);
    global->arcade_mode_secondary_weapon_index = 7;
    global->arcade_mode_gunner_index = 3;
    open("plane_menu");
    planes->SetCursor(3);
    planes->ChooseCurrentItem(get_ui_input());
    EXPECT_EQ(global->arcade_mode_player_plane_index, 3);
    EXPECT_EQ(top(), "character_menu");
    updates(30);

    auto* pilots = static_cast<cUICharacterScreen*>(screen("character_menu"));
    ASSERT_EQ(pilots->ItemCount(), 7); // the eighth pair is no pilot
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(pilots->ItemAt(i)->name, stringhash(((i == 0 || i == 3 ? "p" : "l") + std::to_string(i)).c_str())) << i;
    EXPECT_EQ(pilots->cursor, 0);
    pilots->SetCursor(2);
    pilots->ChooseCurrentItem(get_ui_input());
    EXPECT_EQ(global->arcade_mode_secondary_weapon_index, 7);
    EXPECT_EQ(top(), "character_menu");
    pilots->SetCursor(3);
    pilots->ChooseCurrentItem(get_ui_input());
    EXPECT_EQ(global->arcade_mode_secondary_weapon_index, 3);
    EXPECT_EQ(top(), "gunner_menu");
    updates(30);

    auto* gunners = static_cast<cUIGunnerScreen*>(screen("gunner_menu"));
    EXPECT_EQ(gunners->ItemCount(), 4); // every even entry, a fourth gunner too
    gunners->SetCursor(1);
    gunners->ChooseCurrentItem(get_ui_input());
    EXPECT_EQ(global->arcade_mode_gunner_index, 1);
    EXPECT_EQ(top(), "chronome_screen");
    // The frontend report lists each choice stored, by its screen; the locked pilot stored none.
    ASSERT_NE(frontend_report, nullptr);
    ASSERT_EQ(frontend_report->choices.size(), 3u);
    const std::pair<const char*, int32_t> stored[] = {{"plane_menu", 3}, {"character_menu", 3}, {"gunner_menu", 1}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frontend_report->choices[i].screen, stored[i].first) << i;
        EXPECT_EQ(frontend_report->choices[i].index, stored[i].second) << i;
    }
    EXPECT_NE(frontend_report_text(*frontend_report, frontend_manager).find(R"(, "gunner_menu", 1]], "menu_sounds")"),
              std::string::npos);

    // Back to the pilots: the cursor on the pilot chosen.
    frontend_manager.PopScreen();
    frontend_manager.PopScreen();
    updates(30);
    frontend_manager.PopScreen();
    updates(30);
    open("character_menu");
    EXPECT_EQ(pilots->cursor, 3);
    open("gunner_menu");
    EXPECT_EQ(gunners->cursor, 1);

    global->arcade_mode_player_plane_index = 5;
    global->arcade_mode_secondary_weapon_index = 0;
    global->arcade_mode_gunner_index = 2;
    frontend_manager.BroadcastEvent(stringhash("UIMessage/Chronome/Changed"), "", 0);
    EXPECT_EQ(planes->cursor, 5);
    EXPECT_EQ(pilots->cursor, 0);
    EXPECT_EQ(gunners->cursor, 2);
}

} // namespace
