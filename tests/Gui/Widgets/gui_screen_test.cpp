/*
 * Creates screen and menu widgets from document text and checks their place in the class
 * hierarchy, their default values, the values read from a document and the copies made by cloning.
 * Each tree is held by an owned pointer and viewed through as(), which only borrows it. The tests
 * read stored fields and run no screen logic.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/scene_loader.h"
#include "Gui/Widgets/gui_menuitem.h"
#include "Gui/Widgets/gui_screen.h"
#include "widgets_fixture.h"

namespace {

// Frees the root through destroy_tree rather than a plain delete. As part of the pointer type it
// also runs when an ASSERT leaves a test early, and unique_ptr skips it for null.
struct tree_deleter {
    void operator()(entity_t* e) const { destroy_tree(e); }
};
using owned = std::unique_ptr<entity_t, tree_deleter>;

// The cast is unchecked, so T must be the class named in the document or one of its bases. The
// result is valid only while the owned pointer holds the tree.
template <class T>
T* as(const owned& e) {
    return static_cast<T*>(e.get());
}

TEST(WidgetClasses, TheContainersAndTheMenuItemRegisterUnderTheirBases) {
    expect_widget_class("gui_screen_t", gui_screen_t::get_factory(), gui_elem_t::get_factory());
    expect_widget_class("gui_menu_t", gui_menu_t::get_factory(), gui_screen_t::get_factory());
    // The leaderboard screen sits under the menu, not directly under the screen, which is why it
    // accepts the menu's properties in the test further down.
    expect_widget_class("gui_leaderboardscreen_t", gui_leaderboardscreen_t::get_factory(), gui_menu_t::get_factory());
    expect_widget_class("gui_continuescreen_t", gui_continuescreen_t::get_factory(), gui_screen_t::get_factory());
    expect_widget_class("gui_creditsscreen_t", gui_creditsscreen_t::get_factory(), gui_screen_t::get_factory());
    expect_widget_class("gui_menuitem_t", gui_menuitem_t::get_factory(), gui_elem_t::get_factory());
}

TEST(GuiMenu, WithoutDocumentValuesOneColumnShowsEveryRowWithoutPagingAndKeepsTheItemsPlaces) {
    // The empty object sets nothing, so every value below comes from the class itself.
    owned e(create_from_text(R"({"gui_menu_t": {}})"));
    ASSERT_NE(e, nullptr);
    const gui_menu_t& m = *as<gui_menu_t>(e);
    EXPECT_FALSE(m.color_override_normal);
    EXPECT_EQ(m.color_normal, (float4{1, 1, 1, 1}));
    EXPECT_FALSE(m.color_override_selection);
    EXPECT_EQ(m.color_selection, (float4{1, 1, 1, 1}));
    EXPECT_EQ(m.selection_fade_speed, 1.0f);
    EXPECT_TRUE(m.mouse_move_selection);
    EXPECT_FALSE(m.force_x_centered);
    EXPECT_EQ(m.number_of_columns, 1);
    EXPECT_EQ(m.number_of_visible_rows, 0);
    EXPECT_FALSE(m.use_paging);
    EXPECT_EQ(m.elements_x_first, -1.0f);
    EXPECT_EQ(m.elements_x_grid, -1.0f);
    EXPECT_EQ(m.elements_y_first, -1.0f);
    EXPECT_EQ(m.elements_y_grid, -1.0f);
    EXPECT_FALSE(m.ear_automatic);
}

TEST(GuiMenu, TheLeaderboardScreenTakesBothPropertySets) {
    owned plain(create_from_text(R"({"gui_leaderboardscreen_t": {}})"));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(as<gui_leaderboardscreen_t>(plain)->pos_y_delta, 30.0f);

    // One object fills fields from several levels of the hierarchy. Each menu value differs from
    // the default checked in the previous test, and 24 differs from the 30 above, so a property
    // that was skipped cannot pass.
    owned e(create_from_text(R"({"gui_leaderboardscreen_t": {
        "pos": [10, 20, 0], "color_override_normal": true, "color_normal": [0.5, 0.25, 1, 1],
        "color_override_selection": true, "color_selection": [0, 1, 0, 0.5], "selection_fade_speed": 0.2,
        "mouse_move_selection": false, "force_x_centered": true, "number_of_columns": 3,
        "number_of_visible_rows": 8, "use_paging": true, "elements_x_first": 100, "elements_x_grid": 300,
        "elements_y_first": 120, "elements_y_grid": 40, "ear_automatic": true, "pos_y_delta": 24}})"));
    ASSERT_NE(e, nullptr);
    const gui_leaderboardscreen_t& m = *as<gui_leaderboardscreen_t>(e);
    EXPECT_EQ(m.pos, (float3{10, 20, 0}));
    EXPECT_TRUE(m.color_override_normal);
    EXPECT_EQ(m.color_normal, (float4{0.5f, 0.25f, 1, 1}));
    EXPECT_TRUE(m.color_override_selection);
    EXPECT_EQ(m.color_selection, (float4{0, 1, 0, 0.5f}));
    // 0.2 has no exact binary form, hence the tolerant comparison; the other numbers are exactly
    // representable and are compared for equality.
    EXPECT_FLOAT_EQ(m.selection_fade_speed, 0.2f);
    EXPECT_FALSE(m.mouse_move_selection);
    EXPECT_TRUE(m.force_x_centered);
    EXPECT_EQ(m.number_of_columns, 3);
    EXPECT_EQ(m.number_of_visible_rows, 8);
    EXPECT_TRUE(m.use_paging);
    EXPECT_EQ(m.elements_x_first, 100.0f);
    EXPECT_EQ(m.elements_x_grid, 300.0f);
    EXPECT_EQ(m.elements_y_first, 120.0f);
    EXPECT_EQ(m.elements_y_grid, 40.0f);
    EXPECT_TRUE(m.ear_automatic);
    EXPECT_EQ(m.pos_y_delta, 24.0f);
}

TEST(GuiScreens, TheContinueAndCreditsScreensCarryTheirTimingAndAnyCloneCopiesIt) {
    owned cont(create_from_text(R"({"gui_continuescreen_t": {}})"));
    ASSERT_NE(cont, nullptr);
    EXPECT_EQ(as<gui_continuescreen_t>(cont)->gameover_waittime, 3.0f);

    owned defaults(create_from_text(R"({"gui_creditsscreen_t": {}})"));
    ASSERT_NE(defaults, nullptr);
    const gui_creditsscreen_t& d = *as<gui_creditsscreen_t>(defaults);
    EXPECT_EQ(d.start_offset, 538.0f);
    EXPECT_EQ(d.wait_time, 0.0f);
    EXPECT_EQ(d.end_offset, -200.0f);
    EXPECT_EQ(d.speed, 20.0f);
    EXPECT_EQ(d.wait_acceleration, 60.0f);

    // All five values differ from the defaults above, for example 600 against 538, so a copy that
    // was merely constructed anew would fail.
    owned credits(create_from_text(R"({"gui_creditsscreen_t": {"start_offset": 600, "wait_time": 4,
        "end_offset": -900, "speed": 35, "wait_acceleration": 12.5}})"));
    ASSERT_NE(credits, nullptr);
    // The factory's copy and the entity clone of the reflected fields.
    owned copies[] = {owned(gui_creditsscreen_t::get_factory()->clone(*credits)), owned(credits->clone())};
    // Taken by reference because a unique_ptr cannot be copied.
    for (const owned& c : copies) {
        ASSERT_NE(c, nullptr);
        const gui_creditsscreen_t& s = *as<gui_creditsscreen_t>(c);
        EXPECT_EQ(s.start_offset, 600.0f);
        EXPECT_EQ(s.wait_time, 4.0f);
        EXPECT_EQ(s.end_offset, -900.0f);
        EXPECT_EQ(s.speed, 35.0f);
        EXPECT_EQ(s.wait_acceleration, 12.5f);
    }
}

} // namespace
