/*
 * Exercises the widgets that choose which button hints are visible and turn a mouse click on a
 * hint into a button number. A platform selector shows the child groups that match the last input
 * device, and a language selector shows itself when its number is the current language. A help
 * line uses both choices: it looks in the visible group, takes the alternative for the language
 * and searches that one's elements for the cursor. Device and language come from the fixture's
 * data, and a mouse press counts as fresh only until the next update.
 */
#include <gtest/gtest.h>

#include <string>

#include "Gui/Widgets/gui_helpline.h"
#include "widgets_fixture.h"

namespace {

TEST(WidgetClasses, TheHelpLineClassesRegisterUnderTheirBases) {
    // The first three classes form one chain, each derived from the one before, which is why the
    // platform test below can run the same checks on all of them.
    expect_widget_class("gui_platform_selector_t", gui_platform_selector_t::get_factory(), gui_elem_t::get_factory());
    expect_widget_class("gui_used_platform_selector_t", gui_used_platform_selector_t::get_factory(),
                        gui_platform_selector_t::get_factory());
    expect_widget_class("gui_helpline_t", gui_helpline_t::get_factory(), gui_used_platform_selector_t::get_factory());
    expect_widget_class("gui_helpline_language_selector_t", gui_helpline_language_selector_t::get_factory(),
                        gui_elem_t::get_factory());
    expect_widget_class("gui_helpline_element_t", gui_helpline_element_t::get_factory(), gui_texture_t::get_factory());
}

class HelpLine : public WidgetsTest {
protected:
    // Four children carry a device group's name, two are called "all" to show that each match
    // becomes visible and not just the first, and the last has no name and must stay hidden. The
    // strings from shown() follow this order.
    gui_platform_selector_t* selector(const char* cls = "gui_platform_selector_t") {
        return tree<gui_platform_selector_t>(std::string(R"({")") + cls + R"(": {"child": {
            "gui_elem_t": {"name": "win32"}, "gui_elem_t": {"name": "xb1"}, "gui_elem_t": {"name": "ps4"},
            "gui_elem_t": {"name": "switch"}, "gui_elem_t": {"name": "all"}, "gui_elem_t": {"name": "all"},
            "gui_elem_t": {}}}})");
    }
    // Which of the seven children are visible, as a string of 0 and 1.
    static std::string shown(entity_t* s) {
        std::string out;
        for (entity_t* c = s->first_child; c; c = c->next_sibling)
            out += as_gui_elem(c)->is_visible() ? '1' : '0';
        return out;
    }

    // A help line at (100, 400) with a pad group and a keyboard group; the keyboard group holds a
    // German alternative and an English one with two zones (buttons 13 and 14, 50 x 20 each, at x 0
    // and 60 of the selector, itself at (20, 4)) and a picture between them that is not a zone.
    gui_helpline_t* help_line() {
        // Positions add up: 100 + 20 and 400 + 4 put button 13 at x 120 to 170 and button 14 at x
        // 180 to 230, both at y 404 to 424. The pad group and the German alternative each hold a
        // 500 x 100 element over the same area, so searching the wrong group or language would
        // return 1 or 5.
        return tree<gui_helpline_t>(R"({"gui_helpline_t": {"pos": [100, 400, 0], "child": {
            "gui_elem_t": {"name": "xb1", "child": {
                "gui_helpline_language_selector_t": {"language": 0, "child": {
                    "gui_helpline_element_t": {"button": 1, "width": 500, "height": 100}}}}},
            "gui_elem_t": {"name": "win32", "child": {
                "gui_helpline_language_selector_t": {"language": 1, "child": {
                    "gui_helpline_element_t": {"button": 5, "width": 500, "height": 100}}},
                "gui_elem_t": {"name": "not a selector"},
                "gui_helpline_language_selector_t": {"name": "english", "language": 0, "pos": [20, 4, 0], "child": {
                    "gui_helpline_element_t": {"button": 13, "width": 50, "height": 20},
                    "gui_texture_t": {"pos": [50, 0, 0], "width": 10, "height": 20},
                    "gui_helpline_element_t": {"button": 14, "pos": [60, 0, 0], "width": 50, "height": 20}}}}}}}})");
    }
    // Clicks at a GUI position of the 544-high space (the 720-high picture puts it 88 lower).
    static void click_at(float x, float y) {
        // The smaller space sits centred in the picture's height: (720 - 544) / 2 = 88, so GUI y
        // 404 is cursor y 492.
        put_cursor(int32_t(x), int32_t(y) + 88);
        hold_mouse(true);
    }
};

TEST_F(HelpLine, ThePlatformSelectorShowsTheGroupOfTheLastInputDeviceAndAll) {
    for (const char* cls : {"gui_platform_selector_t", "gui_used_platform_selector_t", "gui_helpline_t"}) {
        data.last_input_device = 3;
        gui_platform_selector_t* s = selector(cls);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(shown(s), "1000110") << cls;
        EXPECT_EQ(s->shown_set, 3);
        data.last_input_device = 0;
        EXPECT_EQ(shown(s), "1000110") << "until the next update";
        s->update_tree();
        EXPECT_EQ(shown(s), "0100110") << cls;
        // Going by the children's order, device 3 stands for "win32", 0 for "xb1", 1 for "ps4" and
        // 2 for "switch". The numbers 4, 5 and -1 match no group and leave only the two "all"
        // children. The last row goes back to 3 to show that a group can return after none
        // matched.
        struct row_t {
            int32_t device;
            const char* shown;
        } rows[] = {{1, "0010110"}, {2, "0001110"}, {4, "0000110"}, {5, "0000110"}, {-1, "0000110"},
                    {3, "1000110"}};
        for (const row_t& r : rows) {
            data.last_input_device = r.device;
            s->update_tree();
            EXPECT_EQ(shown(s), r.shown) << cls << " device " << r.device;
        }
    }
}

TEST_F(HelpLine, AnUnchangedDeviceLeavesTheChildrenAloneButReactivationRefreshes) {
    gui_platform_selector_t* s = selector();
    ASSERT_NE(s, nullptr);
    // Sets by hand the picture that device 0 would give. The device itself has not changed, so the
    // update must leave it alone, and only the reactivation below brings the first group back.
    as_gui_elem(s->first_child)->set_visible(false);
    as_gui_elem(s->first_child->next_sibling)->set_visible(true);
    s->update_tree();
    EXPECT_EQ(shown(s), "0100110");
    s->deactivate();
    s->activate(true);
    EXPECT_EQ(shown(s), "1000110");

    current_locale = nullptr; // without the game data: its starting values
    s->deactivate();
    s->activate(true);
    EXPECT_EQ(shown(s), "1000110");
}

TEST_F(HelpLine, ALanguageSelectorIsShownWhenTheLanguageIndexEqualsItsNumber) {
    struct row_t {
        int32_t index, language;
        bool visible;
    } rows[] = {{0, 0, true}, {1, 1, true}, {1, 2, false}, {8, 7, false}, {7, 7, true}};
    for (const row_t& r : rows) {
        data.language_index = r.index;
        // The document asks for visible in each row, so a hidden result must come from the
        // selector itself. The rows 8 against 7 and 7 against 7 show a plain comparison of the two
        // numbers.
        auto* s = tree<gui_helpline_language_selector_t>(
            R"({"gui_helpline_language_selector_t": {"visible": true, "language": )" + std::to_string(r.language) +
            R"(, "child": {"gui_elem_t": {}}}})");
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->is_visible(), r.visible) << r.index << " " << r.language;
        EXPECT_TRUE(as_gui_elem(s->first_child)->is_visible());
    }
}

TEST_F(HelpLine, AnElementTakesTheConfirmButtonUnlessItsDocumentNamesOneAndDrawsOnlyItsChildren) {
    auto* plain = tree<gui_helpline_element_t>(R"({"gui_helpline_element_t": {}})");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->button, 12);
    // Recreating the input with true changes the default button for the elements loaded next from
    // 12 to 13. A number given in the document, here 8, takes precedence over the default.
    create_input(window, true);
    auto* swapped = tree<gui_helpline_element_t>(R"({"gui_helpline_element_t": {}})");
    auto* named = tree<gui_helpline_element_t>(R"({"gui_helpline_element_t": {"button": 8}})");
    ASSERT_TRUE(swapped && named);
    EXPECT_EQ(swapped->button, 13);
    EXPECT_EQ(named->button, 8);

    // The element has a texture and an extent of its own, so if it drew itself, a second entry
    // would appear in the recorded list.
    auto* drawn_element = tree<gui_helpline_element_t>(R"({"gui_helpline_element_t": {
        "texture_name": "textures/gui/panel", "width": 64, "height": 32, "child": {
            "gui_texture_t": {"texture_name": "white", "pos": [4, 4, 0], "width": 8, "height": 8}}}})");
    ASSERT_NE(drawn_element, nullptr);
    gpu().start_recording();
    drawn_element->draw(opaque, 0, 0, 0, {1, 1, 1, 1});
    const std::vector<drawn_quads_t> d = drawn();
    ASSERT_EQ(d.size(), 1u) << "the child alone";
    EXPECT_EQ(d[0].texture, texture_id("white"));
    float w = 0, h = 0;
    drawn_element->size(w, h, false);
    EXPECT_EQ(w, 64.0f) << "its extent still counts";
}

TEST_F(HelpLine, AFreshClickOnAZoneOfTheVisibleGroupsLanguageReturnsItsButton) {
    gui_helpline_t* line = help_line();
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->auto_align_right);
    EXPECT_EQ(shown(line).substr(0, 2), "01");

    // These points lie on the zones' borders: (120, 404) and (170, 424) are opposite corners of
    // button 13, x 180 is the left edge of button 14 and (230, 424) its far corner. Borders
    // therefore count as inside on both sides.
    struct row_t {
        float x, y;
        int32_t button;
    } rows[] = {{120, 404, 13}, {170, 424, 13}, {180, 410, 14}, {230, 424, 14}};
    for (const row_t& r : rows) {
        click_at(r.x, r.y);
        int32_t button = -7;
        bool clicked = false;
        EXPECT_TRUE(line->get_button_under_mouse(ui(), button, clicked)) << r.x << ", " << r.y;
        EXPECT_EQ(button, r.button) << r.x << ", " << r.y;
        EXPECT_TRUE(clicked);
        // The release and the update let the next row's press count as a new click.
        hold_mouse(false);
        next_update();
    }
}

TEST_F(HelpLine, WithoutAMatchingSelectorAFreshClickOrAZoneItReportsNothingAndLeavesTheOutputs) {
    gui_helpline_t* line = help_line();
    ASSERT_NE(line, nullptr);
    auto expect_nothing = [&](const char* what) {
        // No zone has button -7, so a write to the output would show even when the call returns
        // false.
        int32_t button = -7;
        bool clicked = false;
        EXPECT_FALSE(line->get_button_under_mouse(ui(), button, clicked)) << what;
        EXPECT_EQ(button, -7) << what;
        EXPECT_FALSE(clicked) << what;
    };

    click_at(125, 410);
    next_update();
    expect_nothing("held from the previous update");
    hold_mouse(false);
    next_update();

    // No update passes from here to the end, so this press stays fresh and each refusal below
    // comes from position, language or visibility. The picture covers x 170 to 180, which 172
    // falls into.
    click_at(172, 410);
    expect_nothing("between the zones, on a picture that is not a zone");
    click_at(125, 430);
    expect_nothing("below the zones");
    click_at(95, 410);
    expect_nothing("left of the line");

    click_at(125, 410);
    data.language_index = 2;
    expect_nothing("no alternative for the language");
    // The German element starts at the line's own origin and spans 500 x 100, so (125, 410) hits
    // it. No update has run since the index changed, so the call itself has to consult the
    // language.
    data.language_index = 1;
    int32_t button = -7;
    bool clicked = false;
    EXPECT_TRUE(line->get_button_under_mouse(ui(), button, clicked)) << "the German zone covers the line";
    EXPECT_EQ(button, 5);
    data.language_index = 0;

    // The language is back at 0 and the cursor still lies on button 13, so hiding the groups is
    // the only reason left for finding nothing.
    for (entity_t* c = line->first_child; c; c = c->next_sibling)
        as_gui_elem(c)->set_visible(false);
    expect_nothing("no visible group");
}

} // namespace
