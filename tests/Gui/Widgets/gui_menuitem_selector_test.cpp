/*
 * Exercises a selector, a menu item that steps through a list of choices: which choice a step
 * lands on, how the list is filled and emptied, which input it uses, and how its choices, arrows
 * and empty text are drawn. The fixture builds the tree and calls reset, which collects the
 * "list_element" children into elements and picks the first as current. Input tests then change a
 * device's state and run input_once, which is one update. Drawing tests set the fields and call
 * update_visuals or update_focus. The order matters, since a press is only seen as new after an
 * update in which the control was up.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Gui/Widgets/gui_menuitem_selector.h"
#include "widgets_fixture.h"

namespace {

class Selector : public WidgetsTest {
protected:
    // A selector of `count` choices, two arrows and a text shown when it is empty; reset as the
    // menu screen does when it builds the menu.
    gui_menuitem_selector_t* selector(int count, bool single_select = false) {
        // The choices come after the arrows and the empty text, so an index into elements is not
        // an index into the children.
        std::string children = R"("gui_elem_t": {"name": "arrow"}, "gui_elem_t": {"name": "arrow"},
                                   "gui_elem_t": {"name": "show_when_empty", "visible": false})";
        for (int i = 0; i < count; ++i)
            children += R"(, "gui_elem_t": {"name": "list_element", "color": [0.5, 0.6, 0.7, 0.8]})";
        auto* s = tree<gui_menuitem_selector_t>(std::string(R"({"gui_menuitem_selector_t": {"SingleSelect": )") +
                                                (single_select ? "true" : "false") + R"(, "child": {)" + children +
                                                "}}}");
        // A tree that could not be built is passed on as null for the caller's ASSERT_NE to
        // report, so reset runs only on a real selector.
        if (s)
            s->reset();
        return s;
    }
    // One update of the selected item's input; whether it was used, and the change flag.
    static bool input_once(gui_menuitem_selector_t* s, bool& changed, bool cursor_on_item = false) {
        // Cleared before the call, so a flag left true by an earlier update cannot pass for a
        // change in this one.
        changed = false;
        const bool used = s->handle_input(ui(), cursor_on_item, changed);
        next_update();
        return used;
    }
    // Presses and releases a key; the indices after each press.
    static std::vector<int32_t> press_key(gui_menuitem_selector_t* s, int key, int times) {
        std::vector<int32_t> seen;
        bool changed = false;
        // Each press takes two updates, one held and one released. Without the released one the
        // next turn would continue the same hold and wait for the repeat delay instead of
        // stepping.
        for (int i = 0; i < times; ++i) {
            hold_key(key, true);
            input_once(s, changed);
            seen.push_back(s->current_index);
            hold_key(key, false);
            input_once(s, changed);
        }
        return seen;
    }
    // The alpha of 0.9 differs from the 0.8 of the choices' own colour, so a test can tell which
    // of the two was used. The fade of 0.5 halves the distance to a target at each call.
    static menuitem_visual_t visual(bool selected) {
        menuitem_visual_t v;
        v.title_name = name_hash("title");
        v.lock_name = name_hash("lock");
        v.selected = selected;
        v.selectable = true;
        v.color = {1, 1, 1, 0.9f};
        v.fade = 0.5f;
        return v;
    }
};

TEST_F(Selector, StepsThroughTheEnabledChoicesWrappingBothWays) {
    gui_menuitem_selector_t* s = selector(3);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->elements.size(), 3u);
    EXPECT_EQ(s->current_index, 0);
    s->set_element_enabled(1, false);
    // Choice 1 is disabled, so right goes from 0 over it to 2, and the second press wraps from 2
    // to 0.
    EXPECT_EQ(press_key(s, 205, 2), (std::vector<int32_t>{2, 0})) << "A -> C -> A";
    EXPECT_EQ(press_key(s, 203, 1), (std::vector<int32_t>{2})) << "A -> C";
    // The pad's d-pad and the left stick step the same way.
    bool changed = false;
    // With only 0 and 2 enabled, a step either way lands on the other one. These two checks
    // therefore show that the pad steps, not in which direction.
    hold_pad(2, true);
    EXPECT_TRUE(input_once(s, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(s->current_index, 0);
    hold_pad(2, false);
    input_once(s, changed);
    pad().axes[0] = 127;
    EXPECT_TRUE(input_once(s, changed));
    EXPECT_EQ(s->current_index, 2);
    pad().axes[0] = 0;

    // A step that lands on the same choice is used but changes nothing.
    input_once(s, changed);
    // The update above has seen the stick centred, so the key below counts as a new press.
    // Disabling 0 leaves 2 as the only enabled choice, and a step from it goes all the way round
    // back to 2.
    s->set_element_enabled(0, false);
    ASSERT_EQ(s->current_index, 2);
    hold_key(205, true);
    EXPECT_TRUE(input_once(s, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(s->current_index, 2);
}

// Each wrap-around and walk lands on the nearest enabled choice that way, never on the one before the
// current (index - 1) unless it is enabled, and on the current one when it is the only one enabled.
TEST_F(Selector, WrapsToTheNearestEnabledChoiceEachWay) {
    // As an example, {4, {0, 3}, 1, 203, 2} has four choices with 0 and 3 disabled. Left from 1
    // passes 0, wraps to 3, passes that too and stops at 2.
    struct row_t {
        int count;
        std::vector<int> disabled;
        int from, key; // 205 right, 203 left
        int to;
    } rows[] = {
        {3, {}, 0, 203, 2},     {3, {}, 2, 205, 0},     {3, {}, 1, 203, 0},     {3, {}, 1, 205, 2},
        {3, {2}, 0, 203, 1},    {3, {0}, 2, 205, 1},    {4, {1, 2}, 3, 205, 0}, {4, {1, 2}, 0, 203, 3},
        {4, {3}, 0, 203, 2},    {4, {0, 3}, 1, 203, 2}, {4, {0, 3}, 2, 205, 1}, {3, {0, 1}, 2, 203, 2},
        {3, {0, 1}, 2, 205, 2}, {3, {1, 2}, 0, 203, 0}, {1, {}, 0, 203, 0},     {1, {}, 0, 205, 0},
        {2, {}, 0, 203, 1},     {2, {}, 1, 205, 0},
    };
    for (const row_t& r : rows) {
        gui_menuitem_selector_t* s = selector(r.count);
        ASSERT_NE(s, nullptr);
        // The index and the enabled flags are written directly, because set_element_enabled may
        // move the current index itself and the step would then not start from the row's choice.
        s->current_index = r.from;
        for (int d : r.disabled)
            s->elements[size_t(d)].enabled = false;
        EXPECT_EQ(press_key(s, r.key, 1), std::vector<int32_t>{r.to})
            << r.count << " choices from " << r.from << (r.key == 205 ? " right" : " left");
    }
}

// A clone holds none of the original's elements (they are the original's children): it starts with an
// empty list and no choice, and its own reset lists its own children.
TEST_F(Selector, ACloneStartsWithAnEmptyListThatItsResetFills) {
    gui_menuitem_selector_t* s = selector(3);
    ASSERT_NE(s, nullptr);
    // Values other than those of a fresh selector, so a clone that copied the index would show 2
    // instead of -1.
    s->current_index = 2;
    s->arrow_fade = 0.5f;
    // The copy operation copies no children: the copy is given copies of the original's, as a builder
    // of run-time clones does.
    entity_t* copied = s->get_metaobject()->clone(*s);
    for (entity_t* e = s->first_child; e; e = e->next_sibling)
        copied->add_child(e->clone_tree());
    // Both ways of copying must give the same result: the copy operation with children added by
    // hand, and clone_tree, which brings the children along.
    for (entity_t* copy : {copied, s->clone_tree()}) {
        auto* c = static_cast<gui_menuitem_selector_t*>(copy);
        EXPECT_TRUE(c->elements.empty());
        EXPECT_EQ(c->current_index, -1);
        EXPECT_FALSE(c->is_selectable());
        EXPECT_FALSE(c->is_active());
        bool changed = false;
        // A held direction must go unused while the list is empty, even though the copy already
        // has its choices as children.
        hold_key(205, true);
        EXPECT_FALSE(c->handle_input(ui(), false, changed));
        hold_key(205, false);
        next_update();

        c->reset();
        // The expected list is gathered from the copy's own children in sibling order. Comparing
        // pointers shows that no entry refers to a child of the original.
        std::vector<entity_t*> own;
        for (entity_t* e = c->first_child; e; e = e->next_sibling)
            if (e->name == name_hash("list_element"))
                own.push_back(e);
        ASSERT_EQ(own.size(), 3u);
        ASSERT_EQ(c->elements.size(), 3u);
        for (size_t i = 0; i < own.size(); ++i)
            EXPECT_EQ(c->elements[i].element, own[i]);
        EXPECT_EQ(c->current_index, 0);
        // The copies have no other owner in this test, so each is destroyed at the end of its
        // turn. The original must then still have its three entries and its index.
        destroy_tree(copy);
    }
    EXPECT_EQ(s->elements.size(), 3u);
    EXPECT_EQ(s->current_index, 2);
}

TEST_F(Selector, EnablingAndDisablingKeepTheCurrentIndexOnAnEnabledChoice) {
    gui_menuitem_selector_t* s = selector(3);
    ASSERT_NE(s, nullptr);
    // With the index at 2, disabling 1 moves nothing. Disabling 2 then makes the search wrap round
    // to 0, the only choice left.
    s->current_index = 2;
    s->set_element_enabled(1, false);
    s->set_element_enabled(2, false);
    EXPECT_EQ(s->current_index, 0) << "C disabled, A enabled";
    s->set_element_enabled(0, false);
    EXPECT_EQ(s->current_index, -1) << "the only enabled choice disabled";
    EXPECT_FALSE(s->is_selectable());
    s->set_element_enabled(1, true);
    EXPECT_EQ(s->current_index, 1) << "enabling at -1";
    s->set_element_enabled(2, true);
    EXPECT_EQ(s->current_index, 1) << "enabling another keeps the current";
    s->set_element_enabled(1, false);
    EXPECT_EQ(s->current_index, 2) << "the next enabled after it";

    // Outside the list: nothing.
    for (int32_t index : {-1, 3, 1000}) {
        // Indices just below, just past and far past the list must be ignored in both directions,
        // so neither the current index nor the flag of choice 1 changes.
        s->set_element_enabled(index, false);
        s->set_element_enabled(index, true);
    }
    EXPECT_EQ(s->current_index, 2);
    EXPECT_FALSE(s->elements[1].enabled);
}

TEST_F(Selector, WithoutChoicesItIsNotSelectableIgnoresInputAndShowsItsEmptyText) {
    gui_menuitem_selector_t* s = selector(0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->current_index, -1);
    EXPECT_FALSE(s->is_selectable());
    bool changed = false;
    hold_key(205, true);
    EXPECT_FALSE(input_once(s, changed));
    gui_elem_t* empty = child(s, "show_when_empty");
    // Starting from alpha 0, one call at fade 0.5 gives 0.5. The text fades in although the item
    // is not selected.
    empty->set_color({1, 1, 1, 0});
    s->update_visuals(visual(false));
    EXPECT_TRUE(empty->is_visible());
    EXPECT_FLOAT_EQ(empty->get_color().w, 0.5f);

    // With choices the text fades out and hides once below 0.01; a disabled selector shows it.
    gui_menuitem_selector_t* full = selector(2);
    ASSERT_NE(full, nullptr);
    gui_elem_t* text = child(full, "show_when_empty");
    text->set_visible(true);
    text->set_color({1, 1, 1, 1});
    int updates = 0;
    // Alpha halves at each call: after six it is 1/64, about 0.016, and after seven 1/128, about
    // 0.008, which is below the limit. The bound of 20 ends the loop if the text never hides.
    while (text->is_visible() && updates < 20) {
        full->update_visuals(visual(true));
        ++updates;
    }
    EXPECT_EQ(updates, 7) << "1/2^7 is the first alpha below 0.01";
    full->set_enabled(false);
    full->update_visuals(visual(true));
    EXPECT_TRUE(text->is_visible());
    EXPECT_FALSE(full->is_selectable());
    EXPECT_FALSE(input_once(full, changed));
}

TEST_F(Selector, EachBuildBetweenTwoReleasesYieldsOneCopyOfTheList) {
    gui_menuitem_selector_t* s = selector(3);
    ASSERT_NE(s, nullptr);
    // The fixture has already built the list once. reset_state is the release: it drops the
    // entries and puts the index back to -1, so the next reset lists three again.
    s->reset_state();
    EXPECT_TRUE(s->elements.empty());
    EXPECT_EQ(s->current_index, -1);
    s->reset();
    EXPECT_EQ(s->elements.size(), 3u);
    EXPECT_EQ(s->current_index, 0);
    // A second build without a release appends again: the list is emptied by the release alone.
    s->reset();
    EXPECT_EQ(s->elements.size(), 6u);
}

TEST_F(Selector, OnlyTheCurrentChoiceIsShownInItsOwnColourWhenSelected) {
    gui_menuitem_selector_t* s = selector(3);
    ASSERT_NE(s, nullptr);
    // The middle choice is made current, so a rule that shows just the first or the last one would
    // fail.
    s->current_index = 1;
    const std::vector<entity_t*> items = s->find_all_by_name("list_element");
    ASSERT_EQ(items.size(), 3u);
    for (bool selected : {true, false}) {
        s->update_visuals(visual(selected));
        for (size_t i = 0; i < 3; ++i) {
            auto* e = as_gui_elem(items[i]);
            EXPECT_EQ(e->is_visible(), i == 1) << i;
        }
        // Selected, the choice has its own colour with its own alpha. Otherwise it is black with
        // the visual's alpha of 0.9.
        const float4 own{0.5f, 0.6f, 0.7f, 0.8f}, black{0, 0, 0, 0.9f};
        EXPECT_EQ(as_gui_elem(items[1])->get_color(), selected ? own : black);
    }
    s->set_enabled(false);
    s->update_visuals(visual(true));
    EXPECT_FALSE(as_gui_elem(items[1])->is_visible()) << "a disabled selector shows no choice";
}

TEST_F(Selector, TheArrowsFadeInWhileSelectedAndOutOtherwiseOnASmoothStep) {
    gui_menuitem_selector_t* s = selector(2);
    ASSERT_NE(s, nullptr);
    const std::vector<entity_t*> arrows = s->find_all_by_name("arrow");
    ASSERT_EQ(arrows.size(), 2u);
    // The smooth step from fade to alpha: a fade of 0.05 gives 2.9 x 0.0025 = 0.00725, and 0 and 1
    // map to themselves.
    auto alpha = [](float a) { return (3.0f - 2.0f * a) * a * a; };

    s->update_focus(true);
    EXPECT_FLOAT_EQ(s->arrow_fade, 0.05f);
    for (entity_t* a : arrows)
        EXPECT_FLOAT_EQ(as_gui_elem(a)->get_color().w, alpha(0.05f));
    // At 0.05 per update the fade is full after 20. The further updates show that it stops at
    // exactly 1.
    for (int i = 0; i < 30; ++i)
        s->update_focus(true);
    EXPECT_EQ(s->arrow_fade, 1.0f);
    EXPECT_EQ(as_gui_elem(arrows[0])->get_color().w, 1.0f);

    // Fading out is faster than fading in: 1/12 per update, so 12 updates from full to nothing.
    // With this one and the 12 below there is one to spare, which checks the stop at 0.
    s->update_focus(false);
    EXPECT_FLOAT_EQ(s->arrow_fade, 11.0f / 12.0f);
    EXPECT_FLOAT_EQ(as_gui_elem(arrows[1])->get_color().w, alpha(11.0f / 12.0f));
    for (int i = 0; i < 12; ++i)
        s->update_focus(false);
    EXPECT_EQ(s->arrow_fade, 0.0f);
    EXPECT_EQ(as_gui_elem(arrows[1])->get_color().w, 0.0f);

    // The visuals pass gives the arrows the same alpha.
    s->arrow_fade = 0.5f;
    s->update_visuals(visual(true));
    EXPECT_FLOAT_EQ(as_gui_elem(arrows[0])->get_color().w, 0.5f);
}

TEST_F(Selector, ASingleSelectSelectorWaitsForTheConfirmHeldFromThePreviousScreenToBeReleased) {
    gui_menuitem_selector_t* s = selector(3, true);
    ASSERT_NE(s, nullptr);
    bool changed = false;
    // The update passes without the selector looking at its input, so the first time it does, the
    // button is already down. The 40 held updates must not step, neither at once nor by a repeat.
    hold_pad(12, true);
    next_update(); // held since the previous screen
    for (int u = 0; u < 40; ++u)
        EXPECT_FALSE(input_once(s, changed)) << u;
    EXPECT_EQ(s->current_index, 0);
    // The update that sees the button up is not itself used, but it frees the latch, so the next
    // press steps from 0 to 1.
    hold_pad(12, false);
    EXPECT_FALSE(input_once(s, changed));
    hold_pad(12, true);
    EXPECT_TRUE(input_once(s, changed));
    EXPECT_EQ(s->current_index, 1);
    hold_pad(12, false);
    input_once(s, changed);

    // Enter, Space and a click on the item step too; closing the screen arms the latch again.
    for (int key : {28, 57}) {
        hold_key(key, true);
        EXPECT_TRUE(input_once(s, changed));
        hold_key(key, false);
        input_once(s, changed);
    }
    // Enter went from 1 to 2 and Space wrapped from 2 to 0.
    EXPECT_EQ(s->current_index, 0);
    hold_mouse(true);
    EXPECT_TRUE(input_once(s, changed, true));
    hold_mouse(false);
    input_once(s, changed);
    EXPECT_EQ(s->current_index, 1);
    // Enter was up before this press, yet it is not used: after closing, the selector first needs
    // an update in which confirm is up.
    s->on_screen_closing();
    hold_key(28, true);
    EXPECT_FALSE(input_once(s, changed));
    EXPECT_EQ(s->current_index, 1);
}

TEST_F(Selector, AClickOrATapOnTheItemStepsRight) {
    gui_menuitem_selector_t* s = selector(3);
    ASSERT_NE(s, nullptr);
    bool changed = false;
    // The caller says whether the cursor is on the item. The same click is ignored with false and
    // steps from 0 to 1 with true.
    hold_mouse(true);
    EXPECT_FALSE(input_once(s, changed, false)) << "a click elsewhere";
    hold_mouse(false);
    input_once(s, changed);
    hold_mouse(true);
    EXPECT_TRUE(input_once(s, changed, true));
    EXPECT_EQ(s->current_index, 1);
    hold_mouse(false);
    input_once(s, changed);

    // The touch list is given one entry before it is marked active. The tap steps from 1 to 2, as
    // a click would.
    input->front_touch.touches.resize(1);
    input->front_touch.touches[0].active = true;
    EXPECT_TRUE(input_once(s, changed, true));
    EXPECT_EQ(s->current_index, 2);
    input->front_touch.touches[0].active = false;
    input_once(s, changed);
    hold_key(28, true);
    EXPECT_FALSE(input_once(s, changed)) << "confirm chooses, it does not step, without SingleSelect";
}

TEST_F(Selector, WhileTheWindowIsInactiveHeldDirectionsDoNothingAndTheFirstUpdateAfterStepsAtOnce) {
    gui_menuitem_selector_t* s = selector(3);
    ASSERT_NE(s, nullptr);
    bool changed = false;
    // The key stays down throughout. The 40 updates without focus neither step nor use up the
    // press, so the first update with focus treats it as new and steps without a delay.
    frontend.focus_lost = true;
    hold_key(205, true);
    for (int u = 0; u < 40; ++u)
        EXPECT_FALSE(input_once(s, changed));
    EXPECT_EQ(s->current_index, 0);
    frontend.focus_lost = false;
    EXPECT_TRUE(input_once(s, changed));
    EXPECT_EQ(s->current_index, 1);
}

} // namespace
