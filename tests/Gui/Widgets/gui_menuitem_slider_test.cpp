/*
 * Exercises a slider, a menu item that holds a whole number from 0 to value_max: how reset brings
 * the value into range, how keys, pad, clicks and drags change it, and where the slide is drawn.
 * The fixture sets the value, then calls reset, and each input_once after that is one update. The
 * item lies at x 240 on screen, its parent's 200 plus its own 40, and slide_posx_min and
 * slide_posx_max are measured from there. Cursor tests turn a screen x into a value along that
 * track, and update_visuals turns the value back into a position.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "Gui/Widgets/gui_menuitem_slider.h"
#include "widgets_fixture.h"

namespace {

class Slider : public WidgetsTest {
protected:
    // A slider with a track and a slide, under a parent moved to x 200; the item itself at x 40.
    gui_menuitem_slider_t* slider(const std::string& properties, int32_t value = 30) {
        // The properties are pasted into the item's own object, so they must be complete name and
        // value pairs without a comma at the end.
        auto* root = tree<gui_elem_t>(R"({"gui_elem_t": {"pos": [200, 100, 0], "child": {
            "gui_menuitem_slider_t": {"name": "slider", "pos": [40, 20, 0], )" + properties + R"(, "child": {
                "gui_elem_t": {"name": "arrow"},
                "gui_elem_t": {"name": "slide_area", "color": [0.1, 0.2, 0.3, 0.4]},
                "gui_elem_t": {"name": "slide", "pos": [0, 5, 0], "color": [0.4, 0.3, 0.2, 0.1]}}}}}})");
        if (!root)
            return nullptr;
        auto* s = static_cast<gui_menuitem_slider_t*>(root->find_by_name("slider"));
        // The value must be set before reset, which is what limits it and rounds it down to a
        // step.
        s->value = value;
        s->reset();
        return s;
    }
    static bool input_once(gui_menuitem_slider_t* s, bool& changed, bool cursor_on_item = false) {
        changed = false;
        const bool used = s->handle_input(ui(), cursor_on_item, changed);
        next_update();
        return used;
    }
    // A fade of 1 takes an eased colour to its target in one call, so the tests can compare
    // colours exactly.
    static menuitem_visual_t visual() {
        menuitem_visual_t v;
        v.title_name = name_hash("title");
        v.lock_name = name_hash("lock");
        v.selected = v.selectable = true;
        v.fade = 1.0f;
        return v;
    }
};

TEST_F(Slider, ResetBringsTheValueIntoRangeDownToAWholeStep) {
    // The value is limited first and then rounded down: 200 with a maximum of 95 becomes 95, then
    // 90. The largest integer with a step of 1000000000 holds two whole steps, and a step of -10
    // gives the same 30 as 10 does.
    struct row_t {
        const char* properties;
        int32_t value, after;
    } rows[] = {
        {R"("value_max": 100, "value_step": 10)", 37, 30},
        {R"("value_max": 100, "value_step": 10)", -5, 0},
        {R"("value_max": 95, "value_step": 10)", 200, 90},
        {R"("value_max": 100, "value_step": 0)", 37, 37},   // a step of 0 acts as 1
        {R"("value_max": -10, "value_step": 3)", 37, 0},    // a negative maximum leaves 0
        {R"("value_max": 2147483647, "value_step": 1000000000)", 2147483647, 2000000000},
        {R"("value_max": 100, "value_step": -10)", 37, 30},
    };
    for (const row_t& r : rows) {
        gui_menuitem_slider_t* s = slider(r.properties, r.value);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->value, r.after) << r.properties << " from " << r.value;
    }
}

TEST_F(Slider, StepsStopAtTheEndsButAreStillUsed) {
    gui_menuitem_slider_t* s = slider(R"("value_max": 100, "value_step": 10)", 90);
    ASSERT_NE(s, nullptr);
    // Written after reset, so it stays between steps. One step right would give 105 and is cut to
    // 100, the maximum.
    s->value = 95;
    bool changed = false;
    hold_key(205, true);
    EXPECT_TRUE(input_once(s, changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(s->value, 100);
    hold_key(205, false);
    input_once(s, changed);
    // At the end a press still counts as used, but the change flag stays false.
    hold_key(205, true);
    EXPECT_TRUE(input_once(s, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(s->value, 100);
    hold_key(205, false);
    input_once(s, changed);

    // The same at the lower end: 5 - 10 is cut to 0, and a second press is used without a change.
    s->value = 5;
    hold_pad(2, true);
    EXPECT_TRUE(input_once(s, changed));
    EXPECT_EQ(s->value, 0);
    hold_pad(2, false);
    input_once(s, changed);
    hold_pad(2, true);
    EXPECT_TRUE(input_once(s, changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(s->value, 0);
}

TEST_F(Slider, HoldingADirectionRepeatsAtTheAcceleratingRate) {
    gui_menuitem_slider_t* s = slider(R"("value_max": 1000, "value_step": 1)", 0);
    ASSERT_NE(s, nullptr);
    bool changed = false;
    std::vector<int> steps;
    hold_key(205, true);
    // The first step comes at once and the next after 21 updates. Then the gaps shrink: 5, 5, then
    // 4 three times, then 3. Only updates in which the value moved are recorded.
    for (int u = 0; u < 56; ++u) {
        const int32_t before = s->value;
        input_once(s, changed);
        if (s->value != before)
            steps.push_back(u);
    }
    EXPECT_EQ(steps, (std::vector<int>{0, 21, 26, 31, 35, 39, 43, 46, 49, 52, 55}));
}

TEST_F(Slider, AClickOnTheTrackSetsTheValueUnderTheCursorAndOneBesideItStepsTowardIt) {
    // The track runs from 200 + 40 + 10 = 250 to 450.
    gui_menuitem_slider_t* s = slider(R"("value_max": 100, "value_step": 1, "slide_posx_min": 10, "slide_posx_max": 210)");
    ASSERT_NE(s, nullptr);
    bool changed = false;
    // 350 is 100 pixels into the 200 of the track, so the value becomes 100 x 100 / 200 = 50, and
    // the press starts a drag.
    put_cursor(350, 300);
    hold_mouse(true);
    EXPECT_TRUE(input_once(s, changed, true));
    EXPECT_TRUE(changed);
    EXPECT_EQ(s->value, 50);
    EXPECT_TRUE(s->dragging);
    hold_mouse(false);
    input_once(s, changed, false);
    EXPECT_FALSE(s->dragging);

    // The rows build on each other, starting from 50. One pixel left of the track steps down to
    // 49, and one pixel right of it steps back up to 50. The end pixels 250 and 450 belong to the
    // track and set 0 and 100, and the click at 0 then steps down to 99.
    struct row_t {
        int32_t x, value;
    } rows[] = {{249, 49}, {451, 50}, {250, 0}, {450, 100}, {0, 99}};
    for (const row_t& r : rows) {
        put_cursor(r.x, 300);
        hold_mouse(true);
        EXPECT_TRUE(input_once(s, changed, true)) << r.x;
        EXPECT_EQ(s->value, r.value) << r.x;
        hold_mouse(false);
        input_once(s, changed, false);
    }

    // Not on the item: no effect.
    put_cursor(300, 300);
    hold_mouse(true);
    EXPECT_FALSE(input_once(s, changed, false));
    EXPECT_EQ(s->value, 99);
}

TEST_F(Slider, ADragFollowsTheCursorUntilTheRelease) {
    gui_menuitem_slider_t* s = slider(R"("value_max": 100, "value_step": 5, "slide_posx_min": 10, "slide_posx_max": 210)");
    ASSERT_NE(s, nullptr);
    bool changed = false;
    put_cursor(260, 300);
    hold_mouse(true);
    input_once(s, changed, true);
    EXPECT_EQ(s->value, 5);
    // The value is rounded down to the step of 5: at 347 the cursor is 97 pixels in, which gives
    // 48 and then 45.
    for (int32_t x : {300, 347, 420}) {
        put_cursor(x, 300);
        EXPECT_TRUE(input_once(s, changed, true));
        EXPECT_EQ(s->value, (x - 250) / 2 / 5 * 5) << x;
    }
    // The release update still places the value, then the drag ends.
    put_cursor(400, 300);
    hold_mouse(false);
    EXPECT_TRUE(input_once(s, changed, true));
    EXPECT_EQ(s->value, 75);
    EXPECT_FALSE(s->dragging);
    // With the button up the cursor no longer moves the value, even on the item.
    put_cursor(300, 300);
    EXPECT_FALSE(input_once(s, changed, true));
    EXPECT_EQ(s->value, 75);
}

TEST_F(Slider, ATrackWithoutLengthOrAHugeRangeNeverDividesByZeroOrOverflows) {
    gui_menuitem_slider_t* flat = slider(R"("value_max": 100, "slide_posx_min": 10, "slide_posx_max": 10)", 40);
    ASSERT_NE(flat, nullptr);
    bool changed = false;
    // The track is the single pixel 250. The click there is used, but with no length to divide by
    // the value stays at 40.
    put_cursor(250, 300);
    hold_mouse(true);
    EXPECT_TRUE(input_once(flat, changed, true));
    EXPECT_FALSE(changed);
    EXPECT_EQ(flat->value, 40);
    hold_mouse(false);
    input_once(flat, changed);

    gui_menuitem_slider_t* wide = slider(R"("value_max": 2147483647, "value_step": 1,
        "slide_posx_min": -2147483648, "slide_posx_max": 2147483647)", 0);
    ASSERT_NE(wide, nullptr);
    // The track is 2^32 - 1 pixels long, so 2^31 x (2^31 - 1) / (2^32 - 1) is just under 2^30 and
    // rounds down to 1073741823.
    put_cursor(240, 300); // rel 2^31, half the range
    hold_mouse(true);
    EXPECT_TRUE(input_once(wide, changed, true));
    EXPECT_EQ(wide->value, 1073741823);
    wide->update_visuals(visual());
    // The expected place is worked out in 64 bits, since length times value is about 4.6 x 10^18.
    // That fits there but not in 32 bits.
    EXPECT_EQ(child(wide, "slide")->get_position().x, float(int64_t(INT_MIN) + (int64_t(UINT_MAX) * 1073741823) / INT_MAX));
}

// An item placed at a position that is not a number counts as at x 0; an infinite one as at the far
// end of the integers, so a click beside it steps toward it.
TEST_F(Slider, AClickOnAnItemAtANonFinitePositionIsTakenAtAWholePixel) {
    // At x 0 the track runs from 10 to 210, so the cursor at 110 gives 50. The row with -200
    // reaches the same place by a finite sum, 200 - 200. At plus infinity the track is far to the
    // right and the click steps down to 29; at minus infinity it steps up to 31.
    struct row_t {
        float x;
        int32_t value;
    } rows[] = {{std::nanf(""), 50}, {-std::nanf(""), 50}, {INFINITY, 29}, {-INFINITY, 31}, {-200, 50}};
    for (const row_t& r : rows) {
        gui_menuitem_slider_t* s =
            slider(R"("value_max": 100, "value_step": 1, "slide_posx_min": 10, "slide_posx_max": 210)", 30);
        ASSERT_NE(s, nullptr);
        float3 p = s->get_position();
        p.x = r.x; // the parent at 200 adds to it
        s->set_position(p);
        bool changed = false;
        put_cursor(110, 300);
        hold_mouse(true);
        EXPECT_TRUE(input_once(s, changed, true)) << r.x;
        EXPECT_EQ(s->value, r.value) << r.x;
        hold_mouse(false);
        input_once(s, changed);
    }
}

TEST_F(Slider, TheSlideSitsAtTheValuesPlaceAndIsHiddenWhenDisabled) {
    gui_menuitem_slider_t* s = slider(R"("value_max": 100, "slide_posx_min": 10, "slide_posx_max": 210)", 50);
    ASSERT_NE(s, nullptr);
    gui_elem_t* slide = child(s, "slide");
    gui_elem_t* area = child(s, "slide_area");
    // White is neither child's own colour, so the matches below show that update_visuals set them.
    slide->set_color({1, 1, 1, 1});
    area->set_color({1, 1, 1, 1});
    s->update_visuals(visual());
    EXPECT_TRUE(slide->is_visible());
    // 10 + 200 x 50 / 100 = 110, relative to the item. Only x is moved: the 5 in y comes from the
    // scene.
    EXPECT_EQ(slide->get_position(), (float3{110, 5, 0}));
    EXPECT_EQ(slide->get_color(), (float4{0.4f, 0.3f, 0.2f, 0.1f}));
    EXPECT_EQ(area->get_color(), (float4{0.1f, 0.2f, 0.3f, 0.4f}));
    s->value = 33;
    s->update_visuals(visual());
    EXPECT_EQ(slide->get_position().x, 76.0f) << "10 + 200 x 33 / 100";

    EXPECT_TRUE(s->is_selectable());
    s->set_enabled(false);
    EXPECT_FALSE(s->is_selectable());
    s->update_visuals(visual());
    EXPECT_FALSE(slide->is_visible());
    bool changed = false;
    hold_key(205, true);
    EXPECT_FALSE(input_once(s, changed));

    // A maximum of 0 leaves nothing to choose, so the slider acts as if disabled: not selectable,
    // deaf to the key still held, and without a slide.
    gui_menuitem_slider_t* empty = slider(R"("value_max": 0)");
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->is_selectable());
    EXPECT_FALSE(input_once(empty, changed));
    empty->update_visuals(visual());
    EXPECT_FALSE(child(empty, "slide")->is_visible());
}

TEST_F(Slider, WhileTheWindowIsInactiveHeldDirectionsDoNothingAndTheFirstUpdateAfterStepsAtOnce) {
    gui_menuitem_slider_t* s = slider(R"("value_max": 100)", 30);
    ASSERT_NE(s, nullptr);
    bool changed = false;
    // The held key is not used up while focus is lost. When focus returns it acts as a new press
    // and steps from 30 to 31 without waiting for the repeat delay.
    frontend.focus_lost = true;
    hold_key(205, true);
    for (int u = 0; u < 40; ++u)
        EXPECT_FALSE(input_once(s, changed));
    EXPECT_EQ(s->value, 30);
    frontend.focus_lost = false;
    EXPECT_TRUE(input_once(s, changed));
    EXPECT_EQ(s->value, 31);
}

} // namespace
