#include <gtest/gtest.h>

#include <vector>

#include "Gui/Widgets/key_repeat.h"

namespace {

// The updates, from 0, at which holding one direction fires.
std::vector<int> fires_while_held(cKeyRepeat r, int direction, int updates, bool keep_speed = false) {
    std::vector<int> at;
    for (int u = 0; u < updates; ++u)
        if (r.Update(direction, keep_speed))
            at.push_back(u);
    return at;
}

std::vector<int> gaps(const std::vector<int>& at) {
    std::vector<int> g;
    for (size_t i = 1; i < at.size(); ++i)
        g.push_back(at[i] - at[i - 1]);
    return g;
}

TEST(KeyRepeat, AHeldDirectionFiresAtOnceThenAfterTheDelayThenEverFasterDownToTheMinimum) {
    // The menus' repeat: at once, 31 updates later, then the gap (interval + 1) shrinks by one update
    // every 16 updates of the hold, down to 3.
    const std::vector<int> menu = fires_while_held(cKeyRepeat{30, 6, 2, 16}, 3, 400);
    ASSERT_GE(menu.size(), 3u);
    EXPECT_EQ(menu[0], 0);
    EXPECT_EQ(menu[1], 31);
    for (size_t k = 1; k + 1 < menu.size(); ++k) {
        const int shrunk = 6 - menu[k] / 16; // decrements during updates 15, 31, 47 ... before this fire
        EXPECT_EQ(menu[k + 1] - menu[k], (shrunk > 2 ? shrunk : 2) + 1) << "after the fire at " << menu[k];
    }
    EXPECT_EQ(gaps(menu).back(), 3);

    // The carousels' repeat: never closer than every 5 updates.
    const std::vector<int> carousel = fires_while_held(cKeyRepeat{30, 6, 4, 16}, 1, 400);
    EXPECT_EQ(std::vector<int>(carousel.begin(), carousel.begin() + 4), (std::vector<int>{0, 31, 37, 42}));
    const std::vector<int> carousel_gaps = gaps(carousel);
    for (size_t k = 3; k < carousel_gaps.size(); ++k)
        EXPECT_GE(carousel_gaps[k], 5);
    EXPECT_EQ(carousel_gaps.back(), 5);

    EXPECT_TRUE(fires_while_held(cKeyRepeat{30, 6, 2, 16}, 0, 50).empty());
}

TEST(KeyRepeat, ATurnRestartsTheDelayUnlessTheSpeedOrThePaceIsKept) {
    struct row_t {
        const char* what;
        bool keep_pace;
        bool keep_speed;
        std::vector<int> after_turn;
    } rows[] = {
        {"restart", false, false, {0, 31}},
        {"keep_speed", false, true, {0, 5, 10, 15, 20, 25, 30}},
        {"keep_pace", true, false, {0, 5, 10, 15, 20, 25, 30}},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        cKeyRepeat rep{30, 6, 4, 16};
        rep.SetKeepPace(r.keep_pace);
        for (int u = 0; u < 100; ++u)
            rep.Update(1, false);
        EXPECT_EQ(rep.CurrentInterval(), 4);
        EXPECT_EQ(fires_while_held(rep, 2, 33, r.keep_speed), r.after_turn);
    }
    // Reset forgets the direction: the same one fires at once again.
    cKeyRepeat rep{30, 6, 2, 16};
    EXPECT_TRUE(rep.Update(1, false));
    EXPECT_FALSE(rep.Update(1, false));
    rep.Reset();
    EXPECT_EQ(rep.Direction(), 0);
    EXPECT_TRUE(rep.Update(1, false));
}

} // namespace
