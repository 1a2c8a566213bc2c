/*
 * Checks what checkpoints do to the clock, the stage's list and the saved run, and how the
 * end-of-segment tally turns remaining time into score. Checkpoint tests generate property text,
 * build a stage and either cross a path time or call the checkpoint directly. Tally tests fire the
 * segment trigger and step frames through its states, from fade-in over drain and hold to fade-out
 * and done, watching score, time left, two stage flags and the HUD panel. Difficulty, multipliers
 * and score sit in the data that data() returns, so a test sets them before it builds or fires
 * what reads them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Core/utility.h"
#include "Game/World/CameraTriggers/checkpoint.h"
#include "Game/World/CameraTriggers/segment_complete.h"
#include "Game/World/CameraTriggers/stage_flow_triggers.h"
#include "Gui/gui_elem.h"
#include "trigger_stage.h"

namespace {

// The three allowances differ so that a test can tell which one was picked. The extra text goes in
// front of the closing brace and must bring its own leading comma.
std::string checkpoint(const std::string& name, const std::string& more = "") {
    return R"("kdr_checkpoint_t": {"name": ")" + name +
           R"(", "player_time": 40, "player_time_easy": 20, "player_time_normal": 30)" + more + "}";
}

class Checkpoint : public TriggerStage {};

TEST_F(Checkpoint, TheFirstActivationSetsTheAllowanceAndAFireTheAllowanceTimesTheMultiplier) {
    struct row_t {
        int8_t difficulty;
        float at_activation, at_fire;
    };
    // Multipliers easy 1.25, normal 1.5, hard 2, insane 3; hard and insane take "player_time".
    const row_t rows[] = {{0, 20, 25}, {1, 30, 45}, {2, 40, 80}, {3, 40, 120}};
    // A fire replaces the time left and does not add to it: easy goes from 20 to 20 x 1.25 = 25,
    // normal to 30 x 1.5 = 45, hard to 40 x 2 = 80 and insane to 40 x 3 = 120.
    for (const row_t& r : rows) {
        data().difficulty = r.difficulty;
        data().checkpointtime_multipliers = {1.25f, 1.5f, 2.0f, 3.0f};
        // The second checkpoint's 99 must not show up anywhere; it would if a later activation
        // also set the allowance. Difficulty is set before this call because activation already
        // reads it.
        make(checkpoint("first", R"(, "path_time": 5)") + ", " + checkpoint("second", R"(, "player_time": 99)"));
        EXPECT_FLOAT_EQ(stage->time_left, r.at_activation) << int(r.difficulty);
        camera_step(4, 6);
        update();
        EXPECT_FLOAT_EQ(stage->time_left, r.at_fire) << int(r.difficulty);
        EXPECT_EQ(stage->last_checkpoint, 0);
        fixture.reset();
    }
}

TEST_F(Checkpoint, AFireSnapshotsTheRun) {
    make(checkpoint("c", R"(, "path_time": 5)"));
    kdr_global_data_t& g = data();
    // Neighbouring snapshot fields get different values, so two swapped fields would fail the
    // comparison.
    g.power_level = 3;
    g.secondary_pool = 4;
    g.gunner_pool = 55.5f;
    g.enemies_killed = 17;
    g.enemies_missed = 2;
    g.score = 12345;
    g.shield = 0.5f;
    g.extra_time = 30;
    g.time_at_rank_level[0] = 1;
    g.time_at_rank_level[1] = 2;
    g.time_at_rank_level[2] = 3;
    camera_step(4, 6);
    update();
    // The frame's clock counted its 1/60 s at rank level 1 before the checkpoint fired.
    const checkpoint_snapshot_t expected{3, 4, 55.5f, 17, 2, 12345, 0.5f, 30, {1.0f + 1.0f / 60.0f, 2, 3}};
    EXPECT_EQ(g.checkpoint_snapshot, expected);
}

TEST_F(Checkpoint, RegistrationInActivationOrderFilteredOnesLeftOut) {
    // The filtered checkpoint sits in the middle to show that it takes no slot: "b" gets index 1,
    // not 2.
    make(checkpoint("a") + ", " + checkpoint("story_only", R"(, "type": 0)") + ", " + checkpoint("b"));
    ASSERT_EQ(stage->checkpoint_count, 2);
    EXPECT_EQ(stage->checkpoint(0), find<kdr_checkpoint_t>("a"));
    EXPECT_EQ(stage->checkpoint(1), find<kdr_checkpoint_t>("b"));
    EXPECT_EQ(find<kdr_checkpoint_t>("story_only")->index, -1);
    // An index past the end or below zero gives null.
    EXPECT_EQ(stage->checkpoint(2), nullptr);
    EXPECT_EQ(stage->checkpoint(-1), nullptr);

    // The stage starts its list again at every begin.
    stage->deactivate();
    // Without the fresh start the count would be 4 here, with both checkpoints listed twice.
    fixture->activate();
    EXPECT_EQ(stage->checkpoint_count, 2);
    EXPECT_EQ(stage->last_checkpoint, -1);
}

TEST_F(Checkpoint, ANinthIsRefusedButItsFireStillRefillsAndSnapshots) {
    // Nine checkpoints go into a list that takes eight. Only the last, "c8", is given path time 5,
    // which the 4 to 6 step below crosses.
    std::string children;
    for (int i = 0; i < 9; ++i) {
        if (i)
            children += ", ";
        children += checkpoint(format_to_temp("c%d", i), i == 8 ? R"(, "path_time": 5)" : "");
    }
    make(children);
    EXPECT_EQ(stage->checkpoint_count, 8);
    auto* ninth = find<kdr_checkpoint_t>("c8");
    EXPECT_EQ(ninth->index, -1);
    // Marker values: the refused checkpoint must leave index 3 as it is, yet raise the time from 1
    // to 20 and save the score of 77.
    stage->last_checkpoint = 3;
    stage->time_left = 1;
    data().score = 77;
    camera_step(4, 6);
    update();
    EXPECT_EQ(stage->last_checkpoint, 3);
    EXPECT_FLOAT_EQ(stage->time_left, 20.0f);
    EXPECT_EQ(data().checkpoint_snapshot.score, 77);
}

TEST_F(Checkpoint, TriggerChildrenSkipsTheStageSwapTrigger) {
    make(checkpoint("c", R"(, "child": {
             "kdr_stage_swap_trigger_t": {"name": "swap", "path_time": 50},
             "counting_trigger_t": {"name": "later", "delay": 0.5, "activate_at_startup": false},
             "counting_trigger_t": {"name": "now"}})"));
    // Outside story mode the stage's activation jumped to its first checkpoint, triggering them once.
    const int fired = find<counting_trigger_t>("now")->fires;
    // Called directly, without a fire of the checkpoint, so the count for "now" is compared with
    // the one taken just before.
    find<kdr_checkpoint_t>("c")->trigger_children();
    EXPECT_EQ(find<counting_trigger_t>("now")->fires, fired + 1);
    auto* later = find<counting_trigger_t>("later");
    EXPECT_EQ(later->fires, 0);
    EXPECT_TRUE(later->is_active()); // armed by its own delay
    EXPECT_FALSE(stage->stage_swap_pending);
    // 31 frames are about 0.517 s, just past the 0.5 s delay.
    update(31);
    EXPECT_EQ(later->fires, 1);
    EXPECT_FALSE(stage->stage_swap_pending);
}

TEST_F(Checkpoint, StaysActiveAfterADelayedFire) {
    // The delay of 0.05 s is three frames, so four updates reach the fire. The checkpoint must
    // then still be active, unlike a trigger that switches itself off.
    make(checkpoint("c", R"(, "trigger_on_activate": true, "delay": 0.05)"));
    update(4);
    EXPECT_EQ(stage->last_checkpoint, 0);
    EXPECT_TRUE(find<kdr_checkpoint_t>("c")->is_active());
}

// ---- segment complete

class SegmentComplete : public TriggerStage {
protected:
    // Builds the stage with the segment trigger and its HUD. Properties come without a leading
    // comma, since it is added here when there are any. The "timemass" entity starts inactive and
    // both HUD elements start hidden, so that what the fire turns on can be seen. The pointers
    // last until the fixture is reset.
    void make_tally(const std::string& properties = "") {
        data().score_multipliers.multiplier_type = 0; // tally score counts as given
        make(R"("entity_t": {"name": "timemass", "activate_at_startup": false}, )"
             R"("kdr_segment_complete_t": {"name": "seg")" +
             (properties.empty() ? "" : ", " + properties) + "}");
        fixture->load_hud(R"("gui_elem_t": {"name": "first"}, "gui_elem_t": {"name": "gui_checkpoint", "visible": false},
                             "gui_elem_t": {"name": "fade_out", "visible": false})");
        seg = find<kdr_segment_complete_t>("seg");
        stage->no_damage_state = 2; // the clock stands while the segment's time is tallied
        panel = as_gui_elem(stage->hud_scene.get()->find_by_name("gui_checkpoint"));
        fade = as_gui_elem(stage->hud_scene.get()->find_by_name("fade_out"));
        ASSERT_NE(panel, nullptr);
    }

    kdr_segment_complete_t* seg = nullptr;
    gui_elem_t* panel = nullptr;
    gui_elem_t* fade = nullptr;
};

TEST_F(SegmentComplete, TenSecondsDrainAt83AFrameForAbout120Frames) {
    make_tally();
    stage->time_left = 10;
    seg->fire();
    EXPECT_EQ(seg->state, kdr_segment_complete_t::fade_in);
    EXPECT_EQ(stage->time_at_start, 10.0f);
    EXPECT_TRUE(stage->segment_tally_running);
    EXPECT_TRUE(stage->segment_tally_pending);
    EXPECT_TRUE(find<entity_t>("timemass")->is_active());
    EXPECT_TRUE(panel->is_visible());
    EXPECT_EQ(panel->get_color(), float4(1, 1, 1, 0));
    EXPECT_TRUE(fade->is_visible());
    EXPECT_EQ(fade->get_color(), float4(0, 0, 0, 0));

    // Fade-in over 0.5 s.
    update(15);
    // 15 frames are 0.25 s, half of the 0.5 s fade.
    EXPECT_NEAR(panel->get_color().w, 0.5f, 1e-4f);
    int frames = 0;
    // The frame limit ends the loop if the state never changes, so a failure does not hang the
    // test.
    while (seg->state != kdr_segment_complete_t::drain && frames < 100) {
        update();
        ++frames;
    }
    EXPECT_EQ(panel->get_color().w, 1.0f);
    // A second is worth 1000 points: 10 s make 10000 points over 120 steps, 83.33 a step.
    EXPECT_FLOAT_EQ(seg->score_per_step, 10.0f * 1000.0f / 120.0f);

    int drain_frames = 0;
    int32_t last_score = data().score;
    while (seg->state == kdr_segment_complete_t::drain && drain_frames < 1000) {
        update();
        ++drain_frames;
        // Only whole points are added, so the fraction of 83.33 is dropped every frame and 120
        // frames give 9960, not 10000.
        EXPECT_EQ(data().score - last_score, 83);
        last_score = data().score;
    }
    EXPECT_NEAR(drain_frames, 120, 1);
    // The drain stops just above zero, so the clock is not left at 0.
    EXPECT_EQ(stage->time_left, 0.001f);
    EXPECT_EQ(data().score, 83 * drain_frames);
    EXPECT_EQ(data().bonus_score, 83 * drain_frames);

    // Hold 2 s, then the fade-out; the running flag drops with the hold.
    EXPECT_EQ(seg->state, kdr_segment_complete_t::hold);
    int hold_frames = 0;
    while (seg->state == kdr_segment_complete_t::hold && hold_frames < 1000) {
        update();
        ++hold_frames;
    }
    EXPECT_NEAR(hold_frames, 120, 1);
    EXPECT_EQ(seg->state, kdr_segment_complete_t::fade_out);
    EXPECT_FALSE(stage->segment_tally_running);
    EXPECT_TRUE(stage->segment_tally_pending);
    update(15);
    EXPECT_NEAR(panel->get_color().w, 0.5f, 1e-4f);
    // With the 15 frames before, 35 frames pass the 30 that the fade-out needs.
    update(20);
    EXPECT_EQ(seg->state, kdr_segment_complete_t::done);
    EXPECT_EQ(panel->get_color().w, 0.0f);
    EXPECT_FALSE(panel->is_visible());
    EXPECT_FALSE(stage->segment_tally_pending);
    EXPECT_FALSE(seg->is_active());
}

TEST_F(SegmentComplete, BonusScoreOnlyWithPlayers) {
    // With no drain length the whole 3 s turn into 3000 points in one step. The 40 updates cover
    // the 30 frames of fade-in and that step.
    make_tally(R"("duration": 0)");
    stage->player_count = 0;
    stage->time_left = 3;
    seg->fire();
    update(40);
    EXPECT_EQ(data().score, 3000);
    EXPECT_EQ(data().bonus_score, 0);
}

TEST_F(SegmentComplete, NoTimeLeftDoesNothing) {
    make_tally();
    stage->time_left = 0;
    // The fire must be dropped at the start: the state stays idle and neither the flag nor the
    // panel changes.
    seg->fire();
    EXPECT_EQ(seg->state, kdr_segment_complete_t::idle);
    EXPECT_FALSE(stage->segment_tally_running);
    EXPECT_FALSE(panel->is_visible());
    update(10);
    EXPECT_EQ(seg->state, kdr_segment_complete_t::idle);
}

TEST_F(SegmentComplete, TheDrainsStepCountFollowsTheFrameTimeAtItsStart) {
    struct row_t {
        const char* properties;
        float scaled_dt;
        int drain_frames;
        int32_t points_per_frame;
    };
    // The default drain lasts 2 s. At 1/180 s a frame that is 360 steps of 10000 / 360 = 27.8
    // points, counted as 27. Zero and negative lengths both become one step worth all 10000.
    const row_t rows[] = {
        {"", 1.0f / 180.0f, 360, 27},             // a third of the speed: three times the steps
        {R"("duration": 0)", 1.0f / 60.0f, 1, 10000},  // no length: at once
        {R"("duration": -2)", 1.0f / 60.0f, 1, 10000},
        {R"("fade_time": 0)", 1.0f / 60.0f, 120, 83},
    };
    for (const row_t& r : rows) {
        make_tally(r.properties);
        fixture->set_frame_time(r.scaled_dt);
        stage->time_left = 10;
        seg->fire();
        int frames = 0;
        while (seg->state != kdr_segment_complete_t::drain && frames < 1000) {
            update();
            ++frames;
        }
        // Points are measured from the start of the drain and checked against the frames actually
        // counted, so the one frame of tolerance does not loosen the score check.
        const int32_t before = data().score;
        int drain_frames = 0;
        while (seg->state == kdr_segment_complete_t::drain && drain_frames < 1000) {
            update();
            ++drain_frames;
        }
        EXPECT_NEAR(drain_frames, r.drain_frames, 1) << r.properties << " " << r.scaled_dt;
        EXPECT_EQ(data().score - before, r.points_per_frame * drain_frames) << r.properties;
        EXPECT_EQ(stage->time_left, 0.001f);
        fixture.reset();
        // Score and bonus are cleared so that the next row's tally starts from zero.
        data().score = 0;
        data().bonus_score = 0;
    }
}

TEST_F(SegmentComplete, AFadeOfNoLengthShowsAndHidesAtOnce) {
    make_tally(R"("fade_time": 0, "duration": 0, "duration2": 0)");
    stage->time_left = 1;
    seg->fire();
    update();
    EXPECT_EQ(panel->get_color().w, 1.0f);
    // Three updates are enough for drain, hold and fade-out when none of them has a length.
    update(3);
    EXPECT_EQ(seg->state, kdr_segment_complete_t::done);
    EXPECT_EQ(panel->get_color().w, 0.0f);
}

TEST_F(SegmentComplete, AFrameOfNoTimeAtTheDrainsStartDrainsAtOnce) {
    make_tally(R"("fade_time": 0)");
    stage->time_left = 2;
    seg->fire();
    update(); // fade-in done at once
    ASSERT_EQ(seg->state, kdr_segment_complete_t::drain);
    // The steps were fixed with the frame time of that update; set up again with none.
    seg->state = kdr_segment_complete_t::fade_in;
    // With a fade of no length, the next update leaves the fade-in again and works out the steps
    // anew, this time from a frame time of zero.
    seg->timer = 1;
    fixture->set_frame_time(0.0f);
    update();
    ASSERT_EQ(seg->state, kdr_segment_complete_t::drain);
    // A frame of no time cannot divide the drain into steps, so one step takes the whole 2 s; the
    // finite check would catch a division by zero.
    EXPECT_EQ(seg->time_per_step, 2.0f);
    EXPECT_TRUE(std::isfinite(seg->score_per_step));
    update();
    EXPECT_EQ(seg->state, kdr_segment_complete_t::hold);
}

// This stage has neither HUD elements nor a "timemass" entity, so the fire and the fades must cope
// with finding nothing. Five updates cover the four states after the fire, and 1 s gives 1000
// points.
TEST_F(SegmentComplete, WithoutTheHudTheTallyStillRuns) {
    data().score_multipliers.multiplier_type = 0;
    make(R"("kdr_segment_complete_t": {"name": "seg", "duration": 0, "fade_time": 0, "duration2": 0})");
    auto* s = find<kdr_segment_complete_t>("seg");
    stage->no_damage_state = 2; // the clock stands while the segment's time is tallied
    stage->time_left = 1;
    s->fire();
    update(5);
    EXPECT_EQ(s->state, kdr_segment_complete_t::done);
    EXPECT_EQ(data().score, 1000);
}

} // namespace
