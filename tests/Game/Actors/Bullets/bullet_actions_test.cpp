/*
 * Drives the bullet actions one record at a time and checks what they leave behind. A test writes
 * its patterns as JSON text, pattern_stage_t builds them, s.start begins a named action on a
 * record and step_action advances it by one frame, returning false once it has finished. Probe
 * actions write their starts ('s') and steps ('t') with dt into one shared log, from which order
 * and timing are read. Random draws come from the global random_seed, so expected values depend on
 * how many draws came before, and some tests set the seed back to 1 to count afresh.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Core/random.h"
#include "Core/utility.h"
#include "Game/Actors/Bullets/bullet_actions.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Render/particles.h"
#include "pattern_fixture.h"

namespace {

// Radians per degree: the pattern text gives angles in degrees while the record's direction fields
// hold radians.
constexpr float deg = 3.14159265f / 180.0f;

using event_t = probe_action_t::event_t;
// Logged events carry the hash of the probe's name, not its text, so names are hashed before they
// are compared.
uint32_t h(const char* name) { return stringhash(name).value; }

// Counts over the whole log, which nothing here clears; a probe name reused within a test would
// add its earlier starts to the count.
int starts_of(const char* name) {
    int n = 0;
    for (const event_t& e : probe_action_t::log())
        n += e.name == h(name) && e.kind == 's';
    return n;
}

// The frame (from 1) in which the probe was first started, 0 for never.
int first_start_frame(const std::vector<int>& frames_of_events, const char* name) {
    // Both sequences share one index: entry i of frames_of_events is the frame of log entry i. The
    // list must therefore come from a run over this same log.
    const auto& log = probe_action_t::log();
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].name == h(name) && log[i].kind == 's')
            return frames_of_events[i];
    return 0;
}

// Runs a root as an emitter does, for `frames` frames at dt: started in the first with dt, then stepped
// every frame. Returns the frame of every logged event.
std::vector<int> run(const pattern_stage_t& s, kdr_bullet_t& r, const char* root, int frames, float dt) {
    std::vector<int> frame_of;
    // resize gives f only to the entries added since the last call and leaves older ones alone.
    // Two events in frame 1 and a third in frame 4 give {1, 1, 4}. Events logged by the start are
    // first marked after the first step, so they count as frame 1.
    auto mark = [&](int f) { frame_of.resize(probe_action_t::log().size(), f); };
    s.start(r, root, dt);
    for (int f = 1; f <= frames; ++f) {
        pattern_stage_t::step_action(r, dt);
        mark(f);
    }
    return frame_of;
}

// ---- containers

TEST(BulletContainer, RunsItsRoundsScaledByTheRankLevelModulo65536) {
    struct row_t {
        int repeat;
        float multiplier;
        int level;
        int rounds;
    };
    // The expected rounds are repeat + multiplier x level, cut to a whole number and taken modulo
    // 65536, with 0 standing for the full 65536. So 3 + 0.5 x 3 = 4.5 gives 4, -1 gives 65535,
    // 65537 gives 1, and 2 - 1 x 2 = 0 gives 65536.
    const row_t rows[] = {{3, 0.5f, 3, 4}, {3, 0.5f, 1, 3}, {1, 0.0f, 5, 1},       {0, 0.0f, 1, 65536},
                          {-1, 0.0f, 1, 65535}, {65537, 0.0f, 1, 1}, {2, -1.0f, 2, 65536}};
    std::string patterns;
    for (size_t i = 0; i < std::size(rows); ++i)
        patterns += std::string(i ? ", " : "") + R"("kdr_bullet_action_container_t": {"name": "c)" + std::to_string(i) +
                    R"(", "repeat_count": )" + std::to_string(rows[i].repeat) + R"(, "rank_repeat_multiplier": )" +
                    std::to_string(rows[i].multiplier) + R"(, "child": {"probe_action_t": {"name": "p)" +
                    std::to_string(i) + R"("}}})";
    pattern_stage_t s(patterns);
    for (size_t i = 0; i < std::size(rows); ++i) {
        s.set_rank_level(rows[i].level);
        kdr_bullet_t r = s.record();
        const std::string c = format_to_temp("c%zu", i), p = format_to_temp("p%zu", i);
        s.start(r, c.c_str());
        // Nothing blocks: as many rounds a step as its share of steps allows, the last step finishing.
        int steps = 1;
        // The bound ends the loop even if a container never finishes; the step count below then
        // fails instead of the test hanging.
        while (pattern_stage_t::step_action(r) && steps <= 65536)
            ++steps;
        const int share = int(kdr_bullet_action_container_t::steps_per_record);
        // This is the rounds divided by the share, rounded up. If the share were 1000, 4 rounds
        // would take 1 step and 65536 rounds would take 66.
        EXPECT_EQ(steps, (rows[i].rounds + share - 1) / share) << c;
        EXPECT_EQ(starts_of(p.c_str()), rows[i].rounds) << c;
        EXPECT_EQ(r.depth, 0);
    }
}

TEST(BulletContainer, APatternThatNeverBlocksTakesAtMostItsShareOfStepsAFrameAndRingsStayWhole) {
    pattern_stage_t s(R"("kdr_bullet_action_container_t": {"name": "300 x 300", "repeat_count": 300, "child": {
            "kdr_bullet_action_container_t": {"repeat_count": 300, "child": {"kdr_bullet_fire_t": {}}}}},
        "kdr_bullet_action_container_t": {"name": "endless", "repeat_count": 0, "child": {
            "kdr_bullet_action_container_t": {"repeat_count": 0, "child": {
                "kdr_bullet_action_container_t": {"repeat_count": 0, "child": {
                    "kdr_bullet_action_container_t": {"repeat_count": 0, "child": {"kdr_bullet_fire_t": {}}}}}}}}})");
    const size_t share = kdr_bullet_action_container_t::steps_per_record;
    for (const char* name : {"300 x 300", "endless"}) {
        SCOPED_TRACE(name);
        // Both patterns fire into the same pool, so it is emptied to let the count of the second
        // begin at zero.
        s.pool().bullets.clear();
        kdr_bullet_t r = s.record();
        s.start(r, name);
        ASSERT_EQ(s.pool().bullets.size(), 1u); // the start fires
        size_t count = 1;
        for (int f = 1; f <= 5; ++f) {
            // Five frames must not be enough to finish either pattern, the 90000 shots of the 300
            // x 300 included; a false here would mean the share no longer splits the work.
            ASSERT_TRUE(pattern_stage_t::step_action(r)) << f;
            const size_t now = s.pool().bullets.size();
            ASSERT_GT(now, count + 300) << "whole rounds of 300 at once";
            // Nested containers draw on one share together. If every level had its own, four
            // levels of endless repeats would multiply and a single frame might never end.
            ASSERT_LE(now, count + share) << "and no more than the share";
            count = now;
        }
    }
}

TEST(BulletContainer, ThePoolsPassSharesOneAllowanceOfStepsAmongItsRecords) {
    pattern_stage_t s(R"("kdr_bullet_action_container_t": {"name": "endless", "repeat_count": 0, "child": {
        "probe_action_t": {"name": "p"}}})");
    constexpr size_t records = 400;
    for (size_t i = 0; i < records; ++i) {
        kdr_bullet_t r = s.record();
        s.start(r, "endless");
        s.pool().bullets.push_back(r);
    }
    const size_t pass = kdr_bullet_action_container_t::steps_per_pass;
    // Guards the test itself: the 400 records must want more steps than a pass allows, or the
    // allowance would never run out and the bounds below would prove nothing.
    ASSERT_GT(records * kdr_bullet_action_container_t::steps_per_record, pass);
    // The second pass shows that the allowance is renewed for every update and not used up for
    // good by the first.
    for (int f = 0; f < 2; ++f) {
        // Drops the starts logged while the pool was filled and the events of the previous pass,
        // leaving just this update's steps to count.
        probe_action_t::log().clear();
        s.pool().update(false);
        size_t steps = 0;
        for (const event_t& e : probe_action_t::log())
            steps += e.kind == 't';
        // Beyond the allowance a record steps only the child it resumes.
        EXPECT_GE(steps, pass);
        // Each of the 400 records may add one step after the allowance is spent, because the child
        // it resumes is still stepped; hence the slack of exactly one per record.
        EXPECT_LE(steps, pass + records);
    }
    // Outside a pass a record has its own share again.
    kdr_bullet_t r = s.record();
    s.start(r, "endless");
    probe_action_t::log().clear();
    EXPECT_TRUE(pattern_stage_t::step_action(r));
    // The start was cleared from the log, so a step and a start alternate and the frame ends on a
    // step. A share of 3 would log t s t s t, which is 2 x 3 - 1 = 5 events. The child after the
    // last step is left for the next frame.
    EXPECT_EQ(probe_action_t::log().size(), 2 * kdr_bullet_action_container_t::steps_per_record - 1);
    s.pool().bullets.clear();
}

TEST(BulletContainer, AFinishedChildHandsOverInTheSameFrameAndTheNextStartsWithDt) {
    pattern_stage_t s(R"("kdr_bullet_action_container_t": {"name": "c", "child": {
        "probe_action_t": {"name": "a"}, "folder_t": {"name": "skipped"}, "probe_action_t": {"name": "b", "block": 1}}})");
    kdr_bullet_t r = s.record();
    s.start(r, "c", 1.0f);
    EXPECT_TRUE(pattern_stage_t::step_action(r, 0.5f)); // b blocks once
    // The first start takes the dt given to s.start, 1.0, whereas b is started inside the step and
    // so gets that step's 0.5. The folder between them leaves no event, as it is no action.
    const std::vector<event_t> expected = {
        {h("a"), 's', 1.0f}, {h("a"), 't', 0.5f}, {h("b"), 's', 0.5f}, {h("b"), 't', 0.5f}};
    EXPECT_EQ(probe_action_t::log(), expected);
    EXPECT_FALSE(pattern_stage_t::step_action(r, 0.5f));
    // The fifth event is b's second step: its one blocking frame is over, it finishes, and with no
    // child left the container finishes in the same call.
    EXPECT_EQ(probe_action_t::log().size(), 5u);
}

TEST(BulletContainer, WithoutActionChildrenOrDeeperThanFourItFinishesAtOnce) {
    pattern_stage_t s(R"("kdr_bullet_action_container_t": {"name": "empty"},
        "kdr_bullet_action_container_t": {"name": "only folders", "child": {"folder_t": {}}},
        "kdr_bullet_action_container_t": {"name": "four", "child": {"kdr_bullet_action_container_t": {"child": {
            "kdr_bullet_action_container_t": {"child": {"kdr_bullet_action_container_t": {"child": {
                "probe_action_t": {"name": "fourth in"}}}}}}}}},
        "kdr_bullet_action_container_t": {"name": "five", "child": {"kdr_bullet_action_container_t": {"child": {
            "kdr_bullet_action_container_t": {"child": {"kdr_bullet_action_container_t": {"child": {
                "kdr_bullet_action_container_t": {"child": {"probe_action_t": {"name": "fifth in"}}}}}}}}}}})");
    for (const char* name : {"empty", "only folders"}) {
        kdr_bullet_t r = s.record();
        s.start(r, name);
        EXPECT_FALSE(pattern_stage_t::step_action(r)) << name;
    }
    kdr_bullet_t r = s.record();
    s.start(r, "four");
    // Checked before any step: the start alone goes down through all four containers and starts
    // the probe. Four containers and the probe fill five frames.
    EXPECT_EQ(starts_of("fourth in"), 1);
    EXPECT_FALSE(pattern_stage_t::step_action(r));

    // The fifth would need a sixth frame: nothing past the record's five frames is touched.
    kdr_bullet_t deep = s.record();
    // A recognisable value in a field that starting this pattern has no reason to change, like the
    // pool pointer kept below; a write past the frames could show up in either.
    deep.last_direction = 1.25f;
    kdr_bullet_system_t* pool = deep.pool;
    s.start(deep, "five");
    EXPECT_FALSE(pattern_stage_t::step_action(deep));
    EXPECT_EQ(starts_of("fifth in"), 0);
    EXPECT_EQ(deep.pool, pool);
    EXPECT_EQ(deep.last_direction, 1.25f);
    // A refused descent must also unwind the levels it had entered, leaving the record ready for
    // another root.
    EXPECT_EQ(deep.depth, 0);
}

TEST(BulletContainer, RepeatZeroFiresEveryTenFramesUnderFireAndWaitTen) {
    pattern_stage_t s(R"("kdr_bullet_action_container_t": {"name": "c", "repeat_count": 0, "child": {
        "kdr_bullet_fire_t": {"speed_min": 0.1, "speed_max": 0.1}, "kdr_bullet_wait_t": {"wait_tick_min": 10, "wait_tick_max": 10}}})");
    kdr_bullet_t r = s.record();
    s.start(r, "c");
    std::vector<size_t> fired_at;
    size_t count = s.pool().bullets.size();
    EXPECT_EQ(count, 1u); // the start fires
    for (int f = 1; f <= 45; ++f) {
        ASSERT_TRUE(pattern_stage_t::step_action(r));
        if (s.pool().bullets.size() != count)
            fired_at.push_back(size_t(f));
        count = s.pool().bullets.size();
    }
    // The wait starts and takes its first step in the frame of the shot, so it blocks frames 1 to
    // 10 and the next shot falls in frame 11. That shot's own frame is again the first of the ten,
    // which makes the period 10 and not 11.
    EXPECT_EQ(fired_at, (std::vector<size_t>{11, 21, 31, 41}));
}

// ---- waits and accelerations

TEST(BulletWait, NTicksBlockNFramesAtDtOneAndThreeNAtAThird) {
    struct row_t {
        int ticks;
        float dt;
        int next_starts_in;
    };
    // A wait is held in thirds of a tick and loses int(3.1 x dt) thirds a frame, 3 at most. Four
    // ticks are 12 thirds: 4 frames at dt 1, 12 frames at a third, and the next action starts in
    // the frame after. At dt 2 the result stays 5, so a faster world does not shorten a wait.
    for (const row_t row : {row_t{0, 1.0f, 1}, row_t{4, 1.0f, 5}, row_t{4, 2.0f, 5}, row_t{4, 1.0f / 3.0f, 13},
                            row_t{1, 1.0f / 3.0f, 4}}) {
        pattern_stage_t s(R"("kdr_bullet_action_container_t": {"name": "c", "child": {"kdr_bullet_wait_t": {"wait_tick_min": )" +
                          std::to_string(row.ticks) + R"(, "wait_tick_max": )" + std::to_string(row.ticks) +
                          R"(}, "probe_action_t": {"name": "next"}}})");
        kdr_bullet_t r = s.record();
        const std::vector<int> frames = run(s, r, "c", 20, row.dt);
        EXPECT_EQ(first_start_frame(frames, "next"), row.next_starts_in) << row.ticks << " at " << row.dt;
    }
}

TEST(BulletWait, BelowATimeScaleOf1Over31TheWaitStandsAndGoesOnWhenItRises) {
    pattern_stage_t s(R"("kdr_bullet_action_container_t": {"name": "c", "child": {
        "kdr_bullet_wait_t": {"wait_tick_min": 2, "wait_tick_max": 2}, "probe_action_t": {"name": "next"}}})");
    kdr_bullet_t r = s.record();
    s.start(r, "c", 0.3f);
    for (int f = 0; f < 200; ++f)
        ASSERT_TRUE(pattern_stage_t::step_action(r, 0.3f)); // int(0.3 x -3.1) is 0
    // Converting NaN to an integer has no defined result in C++, so the wait has to treat it as no
    // progress. The countdown below still finds all 6 thirds.
    EXPECT_TRUE(pattern_stage_t::step_action(r, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(starts_of("next"), 0);
    // 6 thirds left, 3 a frame: 3, then 0 (still waiting), then the next runs.
    EXPECT_TRUE(pattern_stage_t::step_action(r, 1.0f));
    EXPECT_TRUE(pattern_stage_t::step_action(r, 1.0f));
    EXPECT_FALSE(pattern_stage_t::step_action(r, 1.0f));
    EXPECT_EQ(starts_of("next"), 1);
}

TEST(BulletWait, OneDrawOverTheOrderedRangeWithTheRankAdded) {
    pattern_stage_t s(R"("kdr_bullet_wait_t": {"name": "reversed", "wait_tick_min": 12, "wait_tick_max": 5},
        "kdr_bullet_wait_t": {"name": "whole range", "wait_tick_min": -2147483648, "wait_tick_max": 2147483647},
        "kdr_bullet_wait_t": {"name": "rank", "wait_tick_min": 2, "wait_tick_max": 2, "rank_wait_multiplier": 6},
        "kdr_bullet_wait_t": {"name": "reciprocal", "wait_tick_min": 2, "wait_tick_max": 2, "rank_wait_multiplier": 6,
                              "reciprocal_rank": true})");
    kdr_bullet_t r = s.record();
    s.start(r, "reversed");
    // The reversed bounds are put in order first: 5 to 12 holds 8 values, hence the modulo 8. The
    // result is stored in thirds of a tick, hence the 3.
    EXPECT_EQ(r.frames[0].wait, (5 + int(draw_state(1) % 8)) * 3); // a leaf on a bare record uses frame 0
    EXPECT_EQ(draws_made(), 1);

    // Back to the first state, so that draw_state(1) and draws_made() again describe the very next
    // draw.
    random_seed = 1;
    s.start(r, "whole range");
    // The range holds 2^32 values, a count that wraps to 0 in 32 bits and cannot serve as a
    // modulus. The raw draw is added to the lower bound instead.
    const int64_t n = int64_t(INT32_MIN) + int64_t(draw_state(1));
    // The frame keeps just the low 16 bits of the tripled wait, read as signed. For example n =
    // 21846 gives 65538, which is stored as 2.
    EXPECT_EQ(r.frames[0].wait, int16_t(uint16_t(uint64_t(n * 3))));
    EXPECT_EQ(draws_made(), 1);

    // At level 3 the multiplier 6 adds 6 x 3 = 18 ticks, or 6 / 3 = 2 ticks when reciprocal. Both
    // are added before the conversion to thirds, giving 60 and 12.
    s.set_rank_level(3);
    s.start(r, "rank");
    EXPECT_EQ(r.frames[0].wait, (2 + 18) * 3);
    s.start(r, "reciprocal");
    EXPECT_EQ(r.frames[0].wait, (2 + 2) * 3);
}

TEST(BulletAccel, RunsSpanOverArgumentPlusOneStepsEachAccelerating) {
    pattern_stage_t s(R"("kdr_bullet_accel_t": {"name": "a", "timespan_min": 4, "timespan_max": 4,
        "accel_horizontal": 0.5, "accel_vertical": 0.25})");
    struct row_t {
        float arg;
        int steps;
    };
    // The argument of the start divides the span and one step is added: 4 / 1 + 1 = 5 and 4 / 0.25
    // + 1 = 17. An argument of 0 must not be divided by and leaves the single step.
    for (const row_t row : {row_t{1.0f, 5}, row_t{0.25f, 17}, row_t{0.0f, 1}}) {
        kdr_bullet_t r = s.record();
        // From rest, the final velocity is the sum of the accelerations alone, so direction and
        // speed can be turned back into its two components below.
        r.speed = 0.0f;
        random_seed = 1;
        s.start(r, "a", row.arg);
        // The draw is made even though both ends of the span are 4, so equal bounds do not shift
        // the random sequence for whatever draws next.
        EXPECT_EQ(draws_made(), 1); // the span
        const float dt = row.arg > 0.0f ? row.arg : 1.0f;
        int steps = 1;
        while (pattern_stage_t::step_action(r, dt) && steps < 100)
            ++steps;
        EXPECT_EQ(steps, row.steps) << row.arg;
        // Every step adds the acceleration times dt, the last included.
        EXPECT_NEAR(std::cos(r.direction) * r.speed, 0.5f * dt * float(row.steps), 1e-4f) << row.arg;
        // For the row with dt 0.25, 17 steps give 0.5 x 0.25 x 17 = 2.125 across and 1.0625 down
        // the vertical axis.
        EXPECT_NEAR(std::sin(r.direction) * r.speed, 0.25f * dt * float(row.steps), 1e-4f) << row.arg;
    }
}

// ---- changes of speed and direction, last bullet

TEST(BulletChanges, DrawTargetThenDurationWithTheRankAdded) {
    pattern_stage_t s(R"("kdr_bullet_change_speed_t": {"name": "speed", "speed_min": 0, "speed_max": 65535,
            "rank_speed_multiplier": 0.5, "timespan_min": 0, "timespan_max": 65535},
        "kdr_bullet_change_dir_t": {"name": "dir", "dir_min": 0, "dir_max": 90, "timespan_min": 0, "timespan_max": 65535})");
    s.set_rank_level(2);
    kdr_bullet_t r = s.record({0, 0}, 0.25f);
    r.speed = 3.0f;
    s.start(r, "speed");
    EXPECT_EQ(r.speed_from, 3.0f);
    // The rank bonus, 0.5 x level 2 = 1, is added after the draw and does not widen the drawn
    // range.
    EXPECT_EQ(r.speed_to, draw_range(1, 0, 65535) + 1.0f);
    EXPECT_EQ(r.speed_duration, draw_range(2, 0, 65535));
    EXPECT_EQ(r.speed_elapsed, 0.0f);
    EXPECT_EQ(r.speed_lerp_on, 1);

    s.start(r, "dir");
    EXPECT_EQ(r.direction_from, 0.25f);
    EXPECT_NEAR(r.direction_to, draw_range(3, 0, 90 * deg), 1e-6f);
    // The seed is not reset between the two actions, so the direction takes draws 3 and 4.
    // Swapping target and duration in either action would break these numbers.
    EXPECT_EQ(r.direction_duration, draw_range(4, 0, 65535));
    EXPECT_EQ(r.direction_lerp_on, 1);
    EXPECT_EQ(draws_made(), 4);
}

TEST(BulletChanges, ChangeDirectionTurnsTheShortWayAndReadsItsTypes) {
    pattern_stage_t s(R"("kdr_bullet_change_dir_t": {"name": "to -170", "dir_min": -170, "dir_max": -170, "timespan_min": 60, "timespan_max": 60},
        "kdr_bullet_change_dir_t": {"name": "sequence -170", "direction_type": 3, "dir_min": -170, "dir_max": -170},
        "kdr_bullet_change_dir_t": {"name": "relative 20", "direction_type": 1, "dir_min": 20, "dir_max": 20},
        "kdr_bullet_change_dir_t": {"name": "aim", "direction_type": 2},
        "kdr_bullet_change_dir_t": {"name": "unknown", "direction_type": 9, "dir_min": 45, "dir_max": 45})");
    kdr_bullet_t r = s.record({0, 0}, 170.0f * deg + 6.2831855f); // a whole turn more is the same
    s.start(r, "to -170");
    EXPECT_NEAR(r.direction_from, 170.0f * deg, 1e-5f);
    // The target is stored as 170 + 20 and not as -170, because a plain interpolation from 170 to
    // -170 would sweep 340 degrees the other way.
    EXPECT_NEAR(r.direction_to, 190.0f * deg, 1e-5f); // through 180
    for (int f = 0; f < 30; ++f)
        r.step(1.0f);
    // After 30 of the 60 frames the turn is halfway between 170 and 190.
    EXPECT_NEAR(r.direction, 180.0f * deg, 1e-4f);

    kdr_bullet_t q = s.record({0, 0}, 170.0f * deg);
    s.start(q, "sequence -170"); // acts as absolute
    EXPECT_NEAR(q.direction_to, 190.0f * deg, 1e-5f);

    q = s.record({0, 0}, 170.0f * deg);
    s.start(q, "relative 20");
    EXPECT_NEAR(q.direction_to, 190.0f * deg, 1e-5f); // 190 wraps to -170, then the short way
    q = s.record({10, 5}, 0.0f); // player 0 stands at (10, 0): straight down
    s.start(q, "aim");
    EXPECT_NEAR(q.direction_to, -90.0f * deg, 1e-5f);

    q = s.record({0, 0}, 0.0f);
    // A value no type would compute from these settings; finding it again shows that the target
    // was left alone.
    q.direction_to = 0.5f;
    random_seed = 1;
    s.start(q, "unknown"); // keeps the last target and draws only the duration
    EXPECT_NEAR(q.direction_to, 0.5f, 1e-6f);
    EXPECT_EQ(draws_made(), 1);
}

TEST(BulletChanges, ASpeedChangeLastingSixtyTakesSixtyFrames) {
    pattern_stage_t s(R"("kdr_bullet_change_speed_t": {"name": "speed", "speed_min": 2, "speed_max": 2, "timespan_min": 60, "timespan_max": 60})");
    kdr_bullet_t r = s.record();
    r.speed = 1.0f;
    s.start(r, "speed");
    // The start has already written the interpolation into the record. Without an action, step
    // shows that the change goes on by itself.
    r.action = nullptr;
    for (int f = 1; f < 60; ++f)
        r.step(1.0f);
    EXPECT_EQ(r.speed_lerp_on, 1);
    EXPECT_LT(r.speed, 2.0f);
    r.step(1.0f);
    EXPECT_EQ(r.speed_lerp_on, 0);
    // An exact comparison: the last frame must land on the target itself, not on a sum that comes
    // close to it.
    EXPECT_EQ(r.speed, 2.0f);
}

TEST(BulletChanges, InitLastBulletByTypeDrawingOnlyForTheFourTypes) {
    pattern_stage_t s(R"("kdr_init_last_bullet_t": {"name": "absolute", "dir_min": 10, "dir_max": 10, "speed": 0.3},
        "kdr_init_last_bullet_t": {"name": "relative", "direction_type": 1, "dir_min": 10, "dir_max": 10, "speed": 0.4},
        "kdr_init_last_bullet_t": {"name": "aim", "direction_type": 2, "dir_min": 10, "dir_max": 10},
        "kdr_init_last_bullet_t": {"name": "sequence", "direction_type": 3, "dir_min": 10, "dir_max": 10},
        "kdr_init_last_bullet_t": {"name": "other", "direction_type": -1, "dir_min": 10, "dir_max": 10, "speed": 0.7})");
    struct row_t {
        const char* name;
        float direction;
        float last_direction;
        float expected;
        float speed;
    };
    const float ten = 10.0f / 57.295776f;
    // All rows have direction 1 and last direction 2, so the sum tells which base was used:
    // relative adds ten degrees to 1, sequence adds them to 2. An unlisted type keeps the 2 but
    // still writes its speed.
    for (const row_t row : {row_t{"absolute", 1.0f, 2.0f, ten, 0.3f}, row_t{"relative", 1.0f, 2.0f, ten + 1.0f, 0.4f},
                            row_t{"aim", 1.0f, 2.0f, ten + 3.14159265f, 0.0f}, // from (20, 0) back at (10, 0)
                            row_t{"sequence", 1.0f, 2.0f, ten + 2.0f, 0.0f}, row_t{"other", 1.0f, 2.0f, 2.0f, 0.7f}}) {
        kdr_bullet_t r = s.record({20, 0}, row.direction);
        r.last_direction = row.last_direction;
        random_seed = 1;
        s.start(r, row.name);
        EXPECT_NEAR(r.last_direction, row.expected, 1e-5f) << row.name;
        EXPECT_EQ(r.last_speed, row.speed) << row.name;
        // The std::string makes this a comparison of text; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(draws_made(), row.name == std::string("other") ? 0 : 1) << row.name;
    }
}

// ---- vanish, sound and particle

TEST(BulletEffects, VanishKillsSoundPlaysAtTheRecordAndParticleClonesOnlyParticleSystems) {
    pattern_stage_t s(R"("kdr_bullet_vanish_t": {"name": "vanish"},
        "kdr_bullet_sound_t": {"name": "sound", "sound_file": "boom"},
        "kdr_bullet_sound_t": {"name": "silent"},
        "kdr_bullet_particle_t": {"name": "sparks", "particle_name": "spark fx"},
        "kdr_bullet_particle_t": {"name": "not particles", "particle_name": "plain"},
        "kdr_bullet_particle_t": {"name": "nothing named", "particle_name": "nowhere"})",
                      R"("folder_t": {"name": "prototypes", "activate_at_startup": false, "child": {
                           "particle_system_loc_t": {"name": "spark fx"}, "folder_t": {"name": "plain"}}})");
    kdr_bullet_t r = s.record({3, -2});
    s.start(r, "vanish");
    EXPECT_EQ(r.vanish, 1);

    std::vector<std::pair<uint32_t, float3>> plays;
    s.fixture->stage->sound_observer = [&](kelodrav_scene_t::sound_request_t request, const stringhash& name,
                                           const float3& at) {
        if (request == kelodrav_scene_t::sound_request_t::play)
            plays.push_back({name.value, at});
    };
    s.start(r, "sound");
    s.start(r, "silent");
    // One play for two starts: an action without a sound file asks for nothing.
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].first, stringhash("boom").value);
    EXPECT_EQ(plays[0].second, (float3{3, -2, 0})); // the playfield point itself without a camera

    // Holds a reference to the live queue, so the sizes read below follow each start. A clone
    // waits here until the stage's upkeep takes it.
    auto& pending = s.fixture->stage->pending_spawns.entries;
    const size_t before = pending.size();
    s.start(r, "not particles");
    s.start(r, "nothing named");
    // A prototype that is no particle system and a name that matches nothing are both passed over
    // without queueing an entity.
    EXPECT_EQ(pending.size(), before);
    s.start(r, "sparks");
    ASSERT_EQ(pending.size(), before + 1);
    entity_t* clone = pending.back().entity;
    EXPECT_TRUE(clone->is_kind_of(particle_system_t::static_class_index()));
    EXPECT_NE(clone->flags & entity_flag_stop_requested, 0u);
    EXPECT_EQ(clone->initial_local_matrix.translation(), (float3{3, -2, 0}));
}

} // namespace
