#include <gtest/gtest.h>

#include <vector>

#include "Gui/Widgets/input_repeat.h"

namespace {

// The updates, from 0, at which holding one code steps.
std::vector<int> steps_while_held(input_repeat_t r, int code, int updates) {
    std::vector<int> at;
    for (int u = 0; u < updates; ++u)
        if (r.step(code, false))
            at.push_back(u);
    return at;
}

const input_repeat_t selector_repeat{30, 6, 6, 0};
const input_repeat_t slider_repeat{20, 6, 2, 10};

TEST(InputRepeat, HeldDirectionsStepAtOnceThenAfterTheFirstDelayThenAtTheRepeatRate) {
    EXPECT_EQ(steps_while_held(selector_repeat, 2, 60), (std::vector<int>{0, 31, 38, 45, 52, 59}));
    // The slider accelerates down to its minimum delay.
    EXPECT_EQ(steps_while_held(slider_repeat, 1, 68),
              (std::vector<int>{0, 21, 26, 31, 35, 39, 43, 46, 49, 52, 55, 58, 61, 64, 67}));
    EXPECT_TRUE(steps_while_held(selector_repeat, 0, 40).empty());
}

TEST(InputRepeat, AReleaseOrATurnRestartsTheDelaysUnlessTheRateIsKept) {
    struct row_t {
        bool keep_rate;
        int turn_code;
        std::vector<int> steps_after_turn; // counted from the turn
    } rows[] = {
        {false, 1, {0, 31, 38}},
        {true, 1, {0, 7, 14, 21, 28, 35}}, // the current delay runs on in the other direction
        {false, 0, {}},          // released
        {true, 0, {}},
    };
    for (const row_t& r : rows) {
        input_repeat_t rep = selector_repeat;
        rep.keep_rate = r.keep_rate;
        for (int u = 0; u < 40; ++u)
            rep.step(2, false);
        std::vector<int> after;
        for (int u = 0; u < 40; ++u)
            if (rep.step(r.turn_code, false))
                after.push_back(u);
        EXPECT_EQ(after, r.steps_after_turn) << "keep " << r.keep_rate << " turn " << r.turn_code;
        // Turning back, or pressing again after the release, steps at once.
        EXPECT_TRUE(rep.step(2, false));
    }
}

TEST(InputRepeat, TheForceFlagTurnsWithoutRestartingTheDelays) {
    input_repeat_t rep = slider_repeat;
    for (int u = 0; u < 60; ++u)
        rep.step(2, false);
    const int delay = rep.current_delay;
    ASSERT_EQ(delay, 2);
    EXPECT_TRUE(rep.step(1, true));
    EXPECT_EQ(rep.direction, 1);
    int next = 0;
    for (int u = 1; u < 10 && !next; ++u)
        if (rep.step(1, false))
            next = u;
    EXPECT_EQ(next, delay + 1) << "the accelerated rate, not the first delay";
}

} // namespace
