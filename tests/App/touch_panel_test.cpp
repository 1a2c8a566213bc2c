/*
 * Fills a two-point panel from each row of a table and asks whether a touch has just begun. That
 * takes an index within the points, a point that is active now but was not before, and no gesture
 * flag set.
 */
#include <gtest/gtest.h>

#include "Gui/input.h"

namespace {

TEST(TouchPanel, ATouchBeginsWhenItsPointIsDownNowAndWasUpWithoutAGesture) {
    struct row_t {
        const char* what;
        int gesture; // -1 none, else the flag set
        int index;
        bool active, previous_active;
        bool began;
    } rows[] = {
        {"a fresh touch", -1, 1, true, false, true},
        {"a held touch", -1, 1, true, true, false},
        {"a released touch", -1, 1, false, true, false},
        {"an index past the points", -1, 2, true, false, false},
        {"a negative index", -1, -1, true, false, false},
        {"gesture flag 0", 0, 1, true, false, false},
        {"gesture flag 1", 1, 1, true, false, false},
        {"gesture flag 2", 2, 1, true, false, false},
    };
    for (const row_t& r : rows) {
        touch_panel_t panel;
        panel.touches.resize(2);
        panel.touches[1].active = r.active;
        panel.touches[1].previous_active = r.previous_active;
        // Any one of the flags suppresses a touch that is otherwise fresh.
        if (r.gesture >= 0)
            panel.gestures[r.gesture] = 1;
        EXPECT_EQ(panel.touch_began(r.index), r.began) << r.what;
    }
    // Index 0 is already out of range here.
    EXPECT_FALSE(touch_panel_t{}.touch_began(0)) << "no points";
}

} // namespace
