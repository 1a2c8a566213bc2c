/*
 * Checks that the checkbox, selector, slider and chronome items have the menu item as their base
 * class, then how a checkbox flips and how checkbox and chronome show their children. The widgets
 * are built from scene text. The input test sets a device's state, lets handle_input read it once
 * and calls next_update, so one pass in that order stands for one update. The visual tests use no
 * input: they write the state fields directly, call update_visuals and read back the children's
 * visibility and colour.
 */
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "Gui/Widgets/gui_menuitem_checkbox.h"
#include "Gui/Widgets/gui_menuitem_chronome.h"
#include "widgets_fixture.h"

#include "Gui/Widgets/gui_menuitem_selector.h"
#include "Gui/Widgets/gui_menuitem_slider.h"

namespace {

TEST(WidgetClasses, TheFourMenuItemKindsRegisterUnderTheMenuItem) {
    for (auto [name, factory] : {std::pair{"gui_menuitem_checkbox_t", gui_menuitem_checkbox_t::get_factory()},
                                 std::pair{"gui_menuitem_selector_t", gui_menuitem_selector_t::get_factory()},
                                 std::pair{"gui_menuitem_slider_t", gui_menuitem_slider_t::get_factory()},
                                 std::pair{"gui_menuitem_chronome_t", gui_menuitem_chronome_t::get_factory()}})
        expect_widget_class(name, factory, gui_menuitem_t::get_factory());
}

class CheckBox : public WidgetsTest {
protected:
    gui_menuitem_checkbox_t* box() {
        return tree<gui_menuitem_checkbox_t>(R"({"gui_menuitem_checkbox_t": {"child": {
            "gui_elem_t": {"name": "checked", "color": [0.2, 0.4, 0.6, 0.8]},
            "gui_elem_t": {"name": "unchecked", "color": [0.9, 0.8, 0.7, 0.6]}}}})");
    }
};

// Each row holds one control for 40 updates and then feeds in the release update too, so a flip
// caused by a repeat or by the release would raise the counts above 1. Two presses per row take
// the box to checked and back.
TEST_F(CheckBox, FlipsOncePerPressOfEnterSpaceOrThePadConfirmHoweverLongItIsHeld) {
    struct row_t {
        const char* what;
        bool swapped;
        std::function<void(bool)> hold;
        bool flips;
    } rows[] = {
        {"Enter", false, [](bool d) { hold_key(28, d); }, true},
        {"Space", false, [](bool d) { hold_key(57, d); }, true},
        {"pad A", false, [](bool d) { hold_pad(12, d); }, true},
        {"pad B swapped", true, [](bool d) { hold_pad(13, d); }, true},
        {"pad A swapped", true, [](bool d) { hold_pad(12, d); }, false},
        {"pad B", false, [](bool d) { hold_pad(13, d); }, false},
        {"right arrow", false, [](bool d) { hold_key(205, d); }, false},
    };
    for (const row_t& r : rows) {
        // The input is created anew for each row because the swap of the pad's confirm button is
        // given at creation. With the swap, button 13 flips the box and button 12 no longer does.
        create_input(window, r.swapped);
        menu_sound_calls = 0;
        gui_menuitem_checkbox_t* b = box();
        ASSERT_NE(b, nullptr);
        for (int press = 0; press < 2; ++press) {
            int consumed = 0, changes = 0;
            r.hold(true);
            for (int u = 0; u < 40; ++u) {
                bool changed = false;
                consumed += b->handle_input(ui(), false, changed);
                changes += changed;
                next_update();
            }
            r.hold(false);
            bool changed = false;
            consumed += b->handle_input(ui(), false, changed);
            next_update();
            EXPECT_EQ(consumed, r.flips ? 1 : 0) << r.what;
            EXPECT_EQ(changes, r.flips ? 1 : 0) << r.what;
            EXPECT_EQ(b->checked, r.flips && press == 0) << r.what << " press " << press;
        }
        // One sound per flip: two presses make 2, and a control that does not flip stays silent.
        EXPECT_EQ(menu_sound_calls, r.flips ? 2 : 0) << r.what;
        if (r.flips) {
            EXPECT_EQ(last_menu_sound, 1) << r.what;
        }
    }
}

TEST_F(CheckBox, TheCheckedAndUncheckedChildrenFollowTheStateInTheirOwnColourWhenSelected) {
    gui_menuitem_checkbox_t* b = box();
    ASSERT_NE(b, nullptr);
    gui_elem_t* on = child(b, "checked");
    gui_elem_t* off = child(b, "unchecked");
    menuitem_visual_t v;
    v.title_name = name_hash("title");
    v.lock_name = name_hash("lock");
    v.color = {1, 1, 1, 0.7f};
    // With a fade of 0.5 an eased colour would be only halfway after one call, so the exact
    // matches below show that the checkbox sets its colours outright.
    v.fade = 0.5f;
    for (bool checked : {false, true})
        for (bool selected : {false, true}) {
            b->checked = checked;
            v.selected = selected;
            b->update_visuals(v);
            EXPECT_EQ(on->is_visible(), checked);
            EXPECT_EQ(off->is_visible(), !checked);
            // An unselected child turns black and takes its alpha from the visual's colour (0.7),
            // not from its own.
            const float4 unselected{0, 0, 0, 0.7f};
            EXPECT_EQ(on->get_color(), selected ? on->color : unselected) << selected;
            EXPECT_EQ(off->get_color(), selected ? off->color : unselected) << selected;
        }
}

TEST_F(CheckBox, ChronomeMarksFollowTheirFlagsAndTheNumberDimsWhenLockedOrNotSelected) {
    auto* c = tree<gui_menuitem_chronome_t>(R"({"gui_menuitem_chronome_t": {"child": {
        "gui_elem_t": {"name": "title", "color": [0, 0, 0, 0]},
        "gui_elem_t": {"name": "number"},
        "gui_elem_t": {"name": "choosen"}, "gui_elem_t": {"name": "locked"}, "gui_elem_t": {"name": "played"},
        "gui_elem_t": {"name": "lock", "color": [0, 0, 0, 1]}}}})");
    ASSERT_NE(c, nullptr);
    menuitem_visual_t v;
    v.title_name = name_hash("title");
    v.lock_name = name_hash("lock");
    v.selectable = true;
    v.color = {0.5f, 0.5f, 0.5f, 1};
    v.fade = 1.0f;
    // The number's alpha is 0.2 when locked, whatever the selection; otherwise it is 1.0 when
    // selected and 0.6 when not. In the last row the item is both locked and unselected, and
    // locked wins. The fade of 1 reaches the target in one call, so no row depends on the colours
    // left by the one before.
    struct row_t {
        bool locked, chosen, played, selected;
        float number_alpha;
    } rows[] = {{true, false, false, true, 0.2f},
                {false, true, false, true, 1.0f},
                {false, false, true, false, 0.6f},
                {true, true, true, false, 0.2f}};
    for (const row_t& r : rows) {
        c->locked = r.locked;
        c->chosen = r.chosen;
        c->played = r.played;
        v.selected = r.selected;
        c->update_visuals(v);
        EXPECT_FLOAT_EQ(child(c, "number")->get_color().w, r.number_alpha);
        EXPECT_EQ(child(c, "choosen")->is_visible(), r.chosen);
        EXPECT_EQ(child(c, "locked")->is_visible(), r.locked);
        EXPECT_EQ(child(c, "played")->is_visible(), r.played);
        EXPECT_EQ(child(c, "title")->get_color(), (float4{0.5f, 0.5f, 0.5f, 1}));
        EXPECT_EQ(child(c, "lock")->get_color().w, 0.0f) << "other names keep the base rules";
    }
    // The number approaches its target at the fade.
    child(c, "number")->set_color({1, 1, 1, 1});
    // Half of the way from 1 to the locked target: 1 + (0.2 - 1) x 0.5 = 0.6.
    c->locked = true;
    v.fade = 0.5f;
    c->update_visuals(v);
    EXPECT_FLOAT_EQ(child(c, "number")->get_color().w, 0.6f);
}

} // namespace
