/*
 * Tests the HUD's two alpha animators on one bare element, with an Update() for each frame, 60 to
 * the second. A fader moves current towards target and multiplies a blink into it; a blinker is
 * invisible at rest and flashes a given number of times. The tests count frames and state changes
 * and read the alpha that reaches the element.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Core/scene_loader.h"
#include "Game/Scene/hud_animators.h"

namespace {

class HudAnimators : public ::testing::Test {
protected:
    void SetUp() override {
        // Done only while the next id is still 0, so once ids have been given out, later tests
        // leave the map alone.
        if (entity_id_map_next_id() == 0)
            entity_id_map_reserve_zero();
        root = create_from_text(R"({"gui_elem_t": {"name": "e"}})");
        ASSERT_NE(root, nullptr);
        root->activate(false);
        element = as_gui_elem(root);
    }
    void TearDown() override { destroy_tree(root); }
    entity_t* root = nullptr;
    gui_elem_t* element = nullptr;
};

// Dips of a fader until it rests, or `limit` frames.
int dips_until_steady(hud_fader_t& f, int limit) {
    int dips = 0;
    for (int i = 0; i < limit && f.blink_state != 0; ++i) {
        const int32_t before = f.blink_state;
        f.Update();
        // State 1 is the fall and state 2 the rise, so a dip is counted once, at its turning
        // point.
        dips += before == 1 && f.blink_state == 2;
    }
    return dips;
}

TEST_F(HudAnimators, AFaderMovesTowardsItsTargetByItsRatesWithoutOvershoot) {
    hud_fader_t f;
    f.attach(element);
    f.target = 1.0f;
    f.Update();
    EXPECT_FLOAT_EQ(f.current, 6.0f / 60.0f);
    EXPECT_FLOAT_EQ(element->get_color().w, hud_smooth(0.1f));
    // At 6/60 a frame the whole rise takes 10 frames; the rest show that it stops at 1.
    for (int i = 0; i < 20; ++i)
        f.Update();
    EXPECT_EQ(f.current, 1.0f);
    f.target = 0.95f;
    f.Update();
    EXPECT_EQ(f.current, 0.95f) << "a fall of 4/60 stops at the target";
    f.target = 0.0f;
    f.Update();
    EXPECT_FLOAT_EQ(f.current, 0.95f - 4.0f / 60.0f);
    // Without an element nothing moves.
    hud_fader_t unbound;
    unbound.target = 1.0f;
    unbound.Update();
    EXPECT_EQ(unbound.current, 0.0f);
}

TEST_F(HudAnimators, BlinksCountDipsAndEndGently) {
    hud_fader_t f;
    f.attach(element);
    f.set(1.0f);
    f.start_blink(3);
    EXPECT_EQ(dips_until_steady(f, 10000), 3);
    EXPECT_EQ(f.blink_value, 1.0f);
    EXPECT_EQ(element->get_color().w, 1.0f);

    f.start_blink(0); // endless
    // The first dip turns after about 30 frames and the next ones 60 apart, so the 33rd turns near
    // 60 x 33 - 30 = 1950 and a 34th would need about 2010.
    EXPECT_EQ(dips_until_steady(f, 2000), 33) << "a dip and a rise take 60 frames, without end";
    EXPECT_NE(f.blink_state, 0);
    // A gentle stop lets the running dip finish.
    f.stop_blink();
    dips_until_steady(f, 10000);
    EXPECT_EQ(f.blink_state, 0);
    EXPECT_EQ(f.blink_value, 1.0f);

    // Half way through a dip the alpha is s(blink x current).
    f.set(0.5f);
    f.start_blink(1);
    for (int i = 0; i < 15; ++i)
        f.Update();
    EXPECT_FLOAT_EQ(element->get_color().w, hud_smooth(f.blink_value * 0.5f));
}

TEST_F(HudAnimators, ABlinkerFlashesFromRestAndRestsInvisible) {
    hud_blinker_t b;
    b.attach(element);
    b.Update();
    EXPECT_EQ(element->get_color().w, 0.0f);
    b.start(1);
    int frames = 0, lit = 0;
    while (frames < 1000) {
        b.Update();
        ++frames;
        lit += element->get_color().w > 0.0f;
        if (b.blink_state == 0)
            break;
    }
    EXPECT_EQ(b.blink_state, 0);
    EXPECT_NEAR(frames, 10 + 15, 1) << "a rise at 6 and a fall at 4 per second (steps in float)";
    EXPECT_EQ(element->get_color().w, 0.0f);
    EXPECT_GT(lit, 20);
    b.start(3);
    frames = 0;
    while (b.blink_state != 0 && frames < 1000) {
        b.Update();
        ++frames;
    }
    // Three flashes of 25 frames; the margin allows one float step for each flash.
    EXPECT_NEAR(frames, 3 * 25, 3);
}

} // namespace
