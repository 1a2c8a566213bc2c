// One record's step: its action, the fade, the interpolations, the move and its ribbon's point; the
// reset of a fresh record and the run the rewind copies.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Game/Actors/Bullets/bullet.h"
#include "Game/Actors/Bullets/tracer.h"
#include "bullet_fixture.h"

namespace {

// Two interpolations of different length run on one record: 3 steps for the speed, 7 for the
// direction (1, then 2, then 4 more). Each has its own switch, so one can end while the other runs
// on.
TEST(BulletStep, InterpolationsEndExactlyOnTheirTargetsAndSwitchOff) {
    kdr_bullet_t b;
    b.speed_lerp_on = 1;
    b.speed_from = 0.1f;
    b.speed_to = 0.7f;
    b.speed_duration = 3.0f;
    b.direction_lerp_on = 1;
    b.direction_from = 0.3f;
    b.direction_to = 2.9f;
    b.direction_duration = 7.0f;
    b.step(1.0f);
    // The first step already counts its own dt: with 1 of 3 elapsed, the speed is 0.1 + 0.6 / 3 =
    // 0.3.
    EXPECT_FLOAT_EQ(b.speed, 0.1f + 0.6f / 3.0f);
    EXPECT_FLOAT_EQ(b.direction, 0.3f + 2.6f / 7.0f);
    b.step(1.0f);
    b.step(1.0f);
    // The third step of three reaches the end: the target itself, not a sum that rounds near it.
    EXPECT_EQ(b.speed, 0.7f);
    EXPECT_EQ(b.speed_lerp_on, 0);
    EXPECT_EQ(b.direction_lerp_on, 1);
    b.speed = 5.0f; // off: it no longer writes the speed
    for (int i = 0; i < 4; ++i)
        b.step(1.0f);
    EXPECT_EQ(b.speed, 5.0f);
    EXPECT_EQ(b.direction, 2.9f);
    EXPECT_EQ(b.direction_lerp_on, 0);

    // Elapsed time counts in dt; a duration of 0 (or one that is not a number) ends at once.
    for (float duration : {0.0f, -1.0f, std::nanf("")}) {
        // NaN compares false with everything, so the end has to be what happens when elapsed is
        // not below the duration; waiting for elapsed to reach NaN would never finish. Elapsed
        // still gains its dt in that last step.
        kdr_bullet_t c;
        c.speed_lerp_on = 1;
        c.speed_to = 0.25f;
        c.speed_duration = duration;
        c.step(0.5f);
        EXPECT_EQ(c.speed, 0.25f) << duration;
        EXPECT_EQ(c.speed_lerp_on, 0) << duration;
        EXPECT_EQ(c.speed_elapsed, 0.5f);
    }
}

// 0 means that no count runs and 1 that it has run out, so neither is lowered; 0 less 1 would wrap
// to 255 in a uint8_t.
TEST(BulletStep, VanishCountsDownToOneAndStaysThere) {
    const uint8_t from[] = {0, 1, 2, 3, 30};
    const uint8_t after[] = {0, 1, 1, 2, 29};
    for (size_t i = 0; i < std::size(from); ++i) {
        kdr_bullet_t b;
        b.vanish = from[i];
        b.step(1.0f);
        EXPECT_EQ(b.vanish, after[i]) << int(from[i]);
    }
}

TEST(BulletStep, MovesBySineAndCosineInDoubleAndKeepsThePreviousPosition) {
    const float directions[] = {0.0f, 1.2345f, 3.14159274f, -2.5f, 1.57079637f};
    for (float d : directions) {
        kdr_bullet_t b;
        b.pos = {3.25f, -1.5f};
        b.direction = d;
        b.speed = 0.37f;
        b.step(0.5f);
        EXPECT_EQ(b.prev_pos, float2(3.25f, -1.5f));
        // Exact equality needs the step to work the same way: sine and cosine in double, the float
        // speed and dt widened, and one rounding to float at the end. The same sum done in float
        // can differ in its last bits.
        EXPECT_EQ(b.pos.x, float(3.25 + std::cos(double(d)) * 0.37f * 0.5f)) << d;
        EXPECT_EQ(b.pos.y, float(-1.5 + std::sin(double(d)) * 0.37f * 0.5f)) << d;
    }
}

TEST(BulletStep, TheActionStepsWithDtAndIsDroppedOnceItStopsBlocking) {
    test_hold_action_t hold;
    kdr_bullet_action_t plain; // never blocks
    kdr_bullet_t b;
    b.action = &hold;
    b.step(0.25f);
    EXPECT_EQ(b.action, &hold);
    EXPECT_EQ(hold.steps, 1);
    EXPECT_EQ(hold.last_dt, 0.25f);
    b.action = &plain;
    b.step(1.0f);
    // The pointer is cleared in the very step in which the action stops blocking, not in the next
    // one.
    EXPECT_EQ(b.action, nullptr);
    b.step(1.0f); // nothing to run
}

TEST(BulletStep, TheTracerGetsTheNewPositionAtZeroHeight) {
    kdr_tracer_t tracer;
    // Two moves of 0.2 are far shorter than the section of 100, yet the newest node has to sit on
    // the bullet after each.
    kdr_tracer_params_t p;
    p.section_length = 100.0f;
    tracer.init(p);
    kdr_bullet_t b;
    b.set_tracer(&tracer);
    b.pos = {1.0f, 2.0f};
    b.direction = 0.5f;
    b.speed = 0.2f;
    b.step(1.0f);
    ASSERT_EQ(tracer.node_count(), 1u);
    EXPECT_EQ(tracer.newest().position, float3(b.pos.x, b.pos.y, 0.0f));
    b.step(1.0f);
    ASSERT_EQ(tracer.node_count(), 2u);
    EXPECT_EQ(tracer.newest().position, float3(b.pos.x, b.pos.y, 0.0f));
}

TEST(BulletRecord, InitResetsTheRunStateAndKeepsTheRest) {
    test_hold_action_t hold;
    kdr_tracer_t tracer;
    kdr_bullet_t b;
    b.set_tracer(&tracer);
    b.owner = entity_ref_t<entity_t>(&hold);
    b.action = &hold;
    b.anim_time = 2.5f;
    b.depth = 3;
    b.vanish = 7;
    b.speed_lerp_on = b.direction_lerp_on = 1;
    b.reflected = 1;
    b.last_direction = 1.0f;
    b.last_speed = 2.0f;
    b.pos = {4, 5};
    b.speed = 0.3f;
    b.damage = 9.0f;
    b.hits_left = 2;
    // What init leaves alone, a caller that reuses a record has to set itself, or the last
    // bullet's position, speed, damage and remaining hits carry over.
    b.init();
    EXPECT_EQ(b.tracer, nullptr);
    EXPECT_EQ(b.traced, 0);
    EXPECT_EQ(b.owner.id(), 0u);
    EXPECT_EQ(b.action, nullptr);
    EXPECT_EQ(b.descriptor, nullptr);
    EXPECT_EQ(b.anim_time, 0.0f);
    EXPECT_EQ(b.depth, 0);
    EXPECT_EQ(b.vanish, 0);
    EXPECT_EQ(b.speed_lerp_on, 0);
    EXPECT_EQ(b.direction_lerp_on, 0);
    EXPECT_EQ(b.reflected, 0);
    EXPECT_EQ(b.last_direction, 0.0f);
    // The one field checked here that does not go back to zero or null.
    EXPECT_EQ(b.last_speed, 0.1f);
    // Left as they were.
    EXPECT_EQ(b.pos, float2(4, 5));
    EXPECT_EQ(b.speed, 0.3f);
    EXPECT_EQ(b.damage, 9.0f);
    EXPECT_EQ(b.hits_left, 2);
}

// The saved run is one unbroken stretch of bytes, so the order of the members in kdr_bullet_t
// decides what is saved: a member moved across either end joins or leaves it.
TEST(BulletRecord, TheSavedRunRunsFromThePreviousPositionThroughTheActionsIdOnTheFirstLine) {
    test_hold_action_t hold;
    kdr_tracer_t tracer;
    kdr_bullet_t from;
    from.prev_pos = {1, 2};
    from.pos = {3, 4};
    from.direction = 0.5f;
    from.owner = entity_ref_t<entity_t>(&hold);
    from.vanish = 9;
    from.direction_lerp_on = 1;
    from.set_tracer(&tracer);
    from.action = &hold;
    from.frames[4].wait = 12;
    from.last_speed = 0.7f;
    from.anchor = {7, 8, 9};
    from.speed_to = 3.0f;
    // Serves only as a value that is not null; the test compares the pointer and never follows it.
    from.pool = reinterpret_cast<kdr_bullet_system_t*>(&from);
    // With an id of 0, which an empty owner also has, the comparisons of ids below would prove
    // nothing.
    ASSERT_NE(hold.id, 0u);
    kdr_bullet_t to;
    std::memcpy(reinterpret_cast<char*>(&to) + kdr_bullet_saved_run_begin,
                reinterpret_cast<const char*>(&from) + kdr_bullet_saved_run_begin, kdr_bullet_saved_run_size);
    EXPECT_EQ(to.prev_pos, from.prev_pos);
    EXPECT_EQ(to.pos, from.pos);
    EXPECT_EQ(to.direction, 0.5f);
    EXPECT_EQ(to.owner.id(), hold.id);
    EXPECT_EQ(to.vanish, 9);
    EXPECT_EQ(to.direction_lerp_on, 1);
    EXPECT_EQ(to.traced, 1) << "the flag that says a ribbon follows";
    EXPECT_EQ(to.action.id, hold.id);
    EXPECT_EQ(to.action.checked, from.action.checked);
    // Saved apart, by their own conditions (a pool's records come back pointing at it, an action is
    // found again by its id).
    EXPECT_EQ(to.action.ptr, nullptr);
    EXPECT_EQ(to.tracer, nullptr);
    EXPECT_EQ(to.pool, nullptr);
    // These lie outside the run, so each keeps the default of a fresh record and not the value set
    // in from.
    EXPECT_EQ(to.last_speed, 0.1f);
    EXPECT_EQ(to.frames[4].wait, 0);
    EXPECT_EQ(to.anchor, float3());
    EXPECT_EQ(to.speed_to, 0.0f);
}

} // namespace
