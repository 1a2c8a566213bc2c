/*
 * Checks when triggers fire and which keyframes are blended, from free functions up to whole
 * stages. The plain TESTs feed tables of inputs to the mode filter, the plane crossing and the
 * keyframe pick. The fixture tests choose the game mode before make(), because the filter has
 * already been applied when make() returns. They then place the camera's or the player's last
 * step, run update() and read the fire counter, the run state or the blend log. A test that builds
 * several stages releases each one before it makes the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/World/CameraTriggers/trigger.h"
#include "trigger_stage.h"

namespace {

// Builds one JSON member for a stage's children. The properties are pasted in as raw text and the
// comma before them is added here, so callers pass them without one.
std::string counting(const std::string& name, const std::string& properties = "") {
    return R"("counting_trigger_t": {"name": ")" + name + "\"" + (properties.empty() ? "" : ", " + properties) + "}";
}

// ---- the mode filter

TEST(TriggerModeFilter, TypeRouteAndBossTraining) {
    // type and narration are the trigger's own settings; story, route and boss describe the game
    // it is tested against.
    struct row_t {
        int32_t type, narration;
        bool story;
        int32_t route;
        bool boss;
        bool passes;
    };
    // Normal narration goes with route 0 and alternative with route 1. The rows that vary an input
    // a type ignores matter as much as the others: they fail if that input starts to count.
    const row_t rows[] = {
        // story: story mode on the trigger's route ("both" takes either route)
        {trigger_type_story, trigger_narration_normal, true, 0, false, true},
        {trigger_type_story, trigger_narration_normal, true, 1, false, false},
        {trigger_type_story, trigger_narration_alternative, true, 0, false, false},
        {trigger_type_story, trigger_narration_alternative, true, 1, false, true},
        {trigger_type_story, trigger_narration_both, true, 0, false, true},
        {trigger_type_story, trigger_narration_both, true, 1, false, true},
        {trigger_type_story, trigger_narration_both, false, 0, false, false},
        {trigger_type_story, trigger_narration_both, false, 0, true, false},
        // arcade: outside story mode, whatever the route
        {trigger_type_arcade, trigger_narration_normal, false, 1, false, true},
        {trigger_type_arcade, trigger_narration_both, false, 0, true, true},
        {trigger_type_arcade, trigger_narration_both, true, 0, false, false},
        // both: always; the route is not consulted
        {trigger_type_both, trigger_narration_alternative, true, 0, false, true},
        {trigger_type_both, trigger_narration_normal, false, 1, true, true},
        // boss attack only: during boss training
        {trigger_type_boss_attack_only, trigger_narration_both, false, 0, true, true},
        {trigger_type_boss_attack_only, trigger_narration_both, true, 0, true, true},
        {trigger_type_boss_attack_only, trigger_narration_both, false, 0, false, false},
        // a type outside the list never passes
        {7, trigger_narration_both, true, 0, true, false},
    };
    // The message prints all five inputs, because a failed comparison in a loop would otherwise
    // show two booleans and not say which row they came from.
    for (const row_t& r : rows)
        EXPECT_EQ(trigger_mode_passes(r.type, r.narration, r.story, r.route, r.boss), r.passes)
            << "type " << r.type << " narration " << r.narration << " story " << r.story << " route " << r.route
            << " boss " << r.boss;
}

class Trigger : public TriggerStage {};

// The entity "below" has no filter of its own, so it can be off here because its parent trigger
// was switched off.
TEST_F(Trigger, AFailedFilterSwitchesTheTriggerAndItsChildrenOff) {
    set_mode(true, 0, false);
    make(counting("story", R"("type": 0)") + ", " + counting("arcade", R"("type": 1, "child": {"entity_t": {"name": "below"}})"));
    EXPECT_TRUE(find<counting_trigger_t>("story")->is_active());
    EXPECT_FALSE(find<counting_trigger_t>("arcade")->is_active());
    EXPECT_FALSE(find<entity_t>("below")->is_active());

    // "trigger" checks again: once the mode has changed, an active trigger only switches off, even with
    // delay 0.
    auto* story = find<counting_trigger_t>("story");
    // The story trigger was active under the old mode; from here on its type no longer passes.
    set_mode(false, 0, false);
    // Without the filter this message would fire the trigger at once, as it does in
    // TheTriggerMessage. The count has to stay 0.
    story->handle_message(name_hash("trigger"), nullptr);
    EXPECT_FALSE(story->is_active());
    EXPECT_EQ(story->fires, 0);
}

// ---- the camera condition

TEST_F(Trigger, CameraStepsReachThePathTimeBothWaysAndAtTheEnds) {
    // p0 and p1 are the camera's path times before and after its step.
    struct row_t {
        float p0, p1, path_time;
        bool fires;
    };
    // The rows fit min(p0, p1) <= path_time <= max(p0, p1). For 5.5 to 6 the lower end is 5.5,
    // already past 5; for 3 to 4.9 the upper end falls short. With both ends included, a camera
    // that stops exactly on the path time and leaves it in the next step cannot slip past.
    const row_t rows[] = {
        {4, 6, 5, true},    {6, 4, 5, true},   // forward and backward across
        {4, 5, 5, true},    {5, 6, 5, true},   // landing on it, leaving it
        {5, 5, 5, true},                       // standing on it
        {5.5f, 6, 5, false}, {3, 4.9f, 5, false},
        {0, 100, -1, false}, {0, 0, -1, false}, // the default never fires at path times >= 0
    };
    for (const row_t& r : rows) {
        // std::to_string writes six decimals, so 5 becomes 5.000000, which is still a valid JSON
        // number.
        make(counting("t", R"("path_time": )" + std::to_string(r.path_time)));
        camera_step(r.p0, r.p1);
        update();
        EXPECT_EQ(find<counting_trigger_t>("t")->fires, r.fires ? 1 : 0)
            << r.p0 << " -> " << r.p1 << " at " << r.path_time;
        // make() assigns a new fixture to the pointer, which would build the next stage while this
        // one still existed. Releasing it here keeps the two apart.
        fixture.reset();
    }
}

TEST_F(Trigger, FiresOnceUntilReArmed) {
    make(counting("t", R"("path_time": 5)"));
    auto* t = find<counting_trigger_t>("t");
    // The camera is parked, so this crossing stays in place for all three updates and the
    // condition holds in each. The count of 1 therefore comes from the trigger remembering that it
    // fired.
    camera_step(4, 6);
    update(3);
    EXPECT_EQ(t->fires, 1);
    // Re-activation re-arms.
    t->deactivate();
    // The step is still 4 to 6, so the re-armed trigger meets its condition again on the next
    // update.
    t->activate_now(false);
    update();
    EXPECT_EQ(t->fires, 2);
    // Without a camera nothing is tested.
    t->deactivate();
    t->activate_now(false);
    // The trigger has just been armed again and the step still crosses 5, so the missing camera is
    // what holds the count at 2. Its update() is called directly to keep the rest of the stage
    // from running without a camera.
    current_camera = nullptr;
    t->update();
    EXPECT_EQ(t->fires, 2);
}

// ---- the player plane

TEST(TriggerPlane, AStepCrossesWithin20LocalUnits) {
    // With the identity matrix the plane is z = 0 and local units equal world units, so the rows
    // read as local coordinates.
    float4x4 m = float4x4::identity_matrix();
    struct row_t {
        float3 a, b;
        bool crosses;
    };
    // The limit itself is outside: 19.9 crosses and 20 does not. What is measured is the point
    // where the step meets the plane, not its ends, so the last row crosses although it starts at
    // x 30.
    const row_t rows[] = {
        {{19, 0, -1}, {19, 0, 1}, true},   {{20, 0, -1}, {20, 0, 1}, false}, {{-19, 0, 1}, {-19, 0, -1}, true},
        {{0, 19.9f, -1}, {0, 19.9f, 1}, true}, {{0, -20, -1}, {0, -20, 1}, false},
        {{0, 0, 0}, {0, 0, 1}, false},     // touching the plane does not cross it
        {{0, 0, -1}, {0, 0, 0}, false},    {{0, 0, 1}, {0, 0, 2}, false},
        // x where the step meets the plane: 30 + (10 - 30) / 4 = 25 is outside, 30 + (-10 - 30) / 2 = 10 inside
        {{30, 0, -1}, {10, 0, 3}, false},  {{30, 0, -1}, {-10, 0, 1}, true},
    };
    for (const row_t& r : rows)
        EXPECT_EQ(crosses_trigger_plane(m, r.a, r.b), r.crosses)
            << r.a.x << "," << r.a.y << "," << r.a.z << " -> " << r.b.x << "," << r.b.y << "," << r.b.z;

    // Local units follow the axes' lengths: an X axis of length 2 halves local x.
    m.axis(0) = {2, 0, 0};
    // With the origin at x 100 and an axis of length 2, world x 138 is local (138 - 100) / 2 = 19,
    // inside, while 141 is 20.5, outside.
    m.translation() = {100, 0, 0};
    EXPECT_TRUE(crosses_trigger_plane(m, {138, 0, -1}, {138, 0, 1}));
    EXPECT_FALSE(crosses_trigger_plane(m, {141, 0, -1}, {141, 0, 1}));
}

TEST_F(Trigger, PlayerTriggeredFollowsPlayerZerosStep) {
    // The path time is given on purpose: the camera step 4 to 6 below would fire the trigger if
    // the camera were still consulted.
    make(counting("t", R"("player_triggered": true, "path_time": 5)"));
    hold_ships();
    auto* t = find<counting_trigger_t>("t");
    kelodrav_player_t* p = fixture->player(0);
    camera_step(4, 6); // the camera does not count in this mode
    p->prev_world_pos = {19, 0, -1};
    // Both ends of this step have negative z, on the same side of the plane, so nothing is crossed
    // yet.
    p->world_pos = {19, 0, -0.5f};
    update();
    EXPECT_EQ(t->fires, 0);
    // Joins the second step to the first. It runs from z -0.5 to 1 at x 19, which crosses the
    // plane within the 20-unit limit.
    p->prev_world_pos = p->world_pos;
    p->world_pos = {19, 0, 1};
    update();
    EXPECT_EQ(t->fires, 1);
}

// ---- delays

TEST_F(Trigger, TriggerOnActivateFiresOnTheFirstUpdate) {
    make(counting("t", R"("trigger_on_activate": true)"));
    auto* t = find<counting_trigger_t>("t");
    // make() has already activated the stage, so a count of 0 shows that activation arms the
    // trigger and leaves the fire to update().
    EXPECT_EQ(t->fires, 0);
    update();
    EXPECT_EQ(t->fires, 1);
}

TEST_F(Trigger, TheDelayCountsScaledStageTime) {
    struct row_t {
        float scaled_dt;
        int updates; // until the fire, 0 for never within 1000
    };
    // A delay of 1 s lasts 60 steps of 1/60 s or 180 steps of 1/180 s. With a step of 0 the
    // countdown does not move.
    const row_t rows[] = {{1.0f / 60.0f, 60}, {1.0f / 180.0f, 180}, {0.0f, 0}};
    for (const row_t& r : rows) {
        make(counting("t", R"("trigger_on_activate": true, "delay": 1.0)"));
        // Each make() builds a new fixture, so the frame time has to be set again for every row.
        fixture->set_frame_time(r.scaled_dt);
        auto* t = find<counting_trigger_t>("t");
        int n = 0;
        // The cap ends the loop for the frozen row and is well above the 180 updates of the
        // slowest row that fires.
        while (t->fires == 0 && n < 1000) {
            update();
            ++n;
        }
        // Taking a rounded step off a float many times can reach zero a frame early or late, hence
        // the tolerance of one update.
        if (r.updates == 0)
            EXPECT_EQ(t->fires, 0);
        else
            EXPECT_NEAR(n, r.updates, 1) << r.scaled_dt;
        fixture.reset();
    }
}

TEST_F(Trigger, AConditionWithADelayArmsIt) {
    make(counting("t", R"("path_time": 5, "delay": 0.5)"));
    auto* t = find<counting_trigger_t>("t");
    camera_step(4, 6);
    update();
    EXPECT_EQ(t->fires, 0);
    EXPECT_TRUE(t->run.delay_pending);
    // The update that meets the condition starts the countdown at its full value and takes no time
    // off it yet.
    EXPECT_FLOAT_EQ(t->run.countdown, 0.5f);
    // 30 steps of 1/60 s are the whole 0.5 s.
    update(30);
    EXPECT_EQ(t->fires, 1);
}

TEST_F(Trigger, TheTriggerMessage) {
    make(counting("idle", R"("activate_at_startup": false)") + ", " + counting("fired", R"("trigger_on_activate": true)"));
    auto* idle = find<counting_trigger_t>("idle");
    auto* fired = find<counting_trigger_t>("fired");
    // Uses up the run of "fired", while "idle" stays off and does not count.
    update();
    ASSERT_EQ(fired->fires, 1);

    // Delay 0 fires at once, inactive or already fired.
    idle->handle_message(name_hash("trigger"), nullptr);
    fired->handle_message(name_hash("trigger"), nullptr);
    EXPECT_EQ(idle->fires, 1);
    EXPECT_FALSE(idle->is_active());
    EXPECT_EQ(fired->fires, 2);

    // A delay (int or float) activates and arms.
    json_object_t params;
    params.get_or_add(name_hash("delay")).set_int(2);
    idle->handle_message(name_hash("trigger"), &params);
    EXPECT_TRUE(idle->is_active());
    EXPECT_FALSE(idle->run.fired);
    EXPECT_TRUE(idle->run.delay_pending);
    EXPECT_FLOAT_EQ(idle->run.countdown, 2.0f);
    // This message reaches a trigger that is still counting down from 2. The new delay replaces
    // the old one and is not added to it.
    params.get_or_add(name_hash("delay")).set_float(0.25f);
    idle->handle_message(name_hash("trigger"), &params);
    EXPECT_FLOAT_EQ(idle->run.countdown, 0.25f);
    // 0.25 s is 15 frames of 1/60 s; the sixteenth leaves room for rounding.
    update(16);
    EXPECT_EQ(idle->fires, 2);

    // Other messages reach the entity's own handling.
    fired->handle_message(name_hash("deactivate"), nullptr);
    EXPECT_FALSE(fired->is_active());
}

TEST_F(Trigger, OnlyALoneTriggerWithoutANewDelaySwitchesOffAfterADelayedFire) {
    // The three triggers share the same delay and differ in one thing each: "parent" has a child
    // and "again" is given a new delay when it fires.
    make(counting("alone", R"("trigger_on_activate": true, "delay": 0.1)") + ", " +
         counting("parent", R"("trigger_on_activate": true, "delay": 0.1, "child": {"entity_t": {"name": "c"}})") +
         ", " + counting("again", R"("trigger_on_activate": true, "delay": 0.1)"));
    auto* again = find<counting_trigger_t>("again");
    // With this set, fire() leaves a new countdown pending, and the trigger has to stay active to
    // run it down.
    again->rearm_delay = 0.1f;
    // 0.1 s is 6 frames, and one more covers rounding. 7 is also short of the 12 or so that a
    // second fire of "again" needs.
    update(7);
    EXPECT_EQ(find<counting_trigger_t>("alone")->fires, 1);
    EXPECT_FALSE(find<counting_trigger_t>("alone")->is_active());
    // Switching a trigger off takes its children with it, so one that has children stays on after
    // the delayed fire.
    EXPECT_TRUE(find<counting_trigger_t>("parent")->is_active());
    EXPECT_EQ(again->fires, 1);
    EXPECT_TRUE(again->is_active());
    update(7);
    EXPECT_EQ(again->fires, 2);
}

TEST_F(Trigger, ACloneCopiesPropertiesAndRunState) {
    // Type 1 passes because SetUp leaves the game outside story mode. In story mode the trigger
    // would be off and could not be armed below.
    make(counting("t", R"("path_time": 5, "delay": 3, "type": 1)"));
    auto* t = find<counting_trigger_t>("t");
    camera_step(4, 6);
    // Arms the countdown, so the run state to be copied differs from that of a fresh trigger.
    update();
    entity_t* copy = t->get_metaobject()->clone(*t);
    auto* c = static_cast<counting_trigger_t*>(copy);
    EXPECT_FLOAT_EQ(c->path_time, 5.0f);
    EXPECT_EQ(c->type, 1);
    EXPECT_TRUE(c->run.delay_pending);
    EXPECT_FLOAT_EQ(c->run.countdown, t->run.countdown);
    // The test does not add the copy to the stage, so it has to destroy it itself.
    destroy_tree(copy);
}

// ---- keyframes

TEST(KeyframePick, PrevNextAndTheSmoothedWeight) {
    // Listed in ascending order, as the stage's own keyframe lists are.
    const float times[] = {10, 20};
    struct row_t {
        float tau;
        int32_t prev, next;
        float weight;
    };
    // The weight is 3u^2 - 2u^3 of the fraction u between the two times: 12.5 gives u = 0.25 and
    // 0.1875 - 0.03125 = 0.15625. A time that falls on a keyframe ends the interval before it, so
    // 20 gives (0, 1) with weight 1; 10 has no interval before it and gives (0, 0).
    const row_t rows[] = {
        {15, 0, 1, 0.5f}, {12.5f, 0, 1, 0.15625f}, {20, 0, 1, 1.0f},
        {5, 0, 0, 0.0f},  {10, 0, 0, 0.0f},        {25, 1, 1, 0.0f}, // before the first, on it, past the last
    };
    for (const row_t& r : rows) {
        const keyframe_pick_t p = pick_keyframes(times, 2, r.tau);
        EXPECT_EQ(p.prev, r.prev) << r.tau;
        EXPECT_EQ(p.next, r.next) << r.tau;
        EXPECT_FLOAT_EQ(p.weight, r.weight) << r.tau;
    }
    // A single keyframe is both prev and next even far from its time, so there is no interval to
    // divide by.
    const float one[] = {3};
    const keyframe_pick_t p = pick_keyframes(one, 1, 100);
    EXPECT_EQ(p.prev, 0);
    EXPECT_EQ(p.next, 0);
    EXPECT_EQ(p.weight, 0.0f);
    // On equal times the lower index wins at that very time, so the order of ties in the list
    // decides which keyframe applies.
    const float tie[] = {10, 10, 20};
    EXPECT_EQ(pick_keyframes(tie, 3, 10).prev, 0);
}

// Unlike the properties of counting(), "more" follows the path time directly and has to bring its
// own leading comma.
std::string keyframe(const char* cls, const std::string& name, float time, const std::string& more = "") {
    return std::string("\"") + cls + R"(": {"name": ")" + name + R"(", "path_time": )" + std::to_string(time) + more +
           "}";
}

class Keyframes : public TriggerStage {
protected:
    // The lists and the blend log identify keyframes by id, so expected names are turned into ids.
    // The name must belong to an entity in the stage.
    uint32_t id(const char* name) { return find<entity_t>(name)->id; }
};

TEST_F(Keyframes, ListedByExactClassAndTimeLaterFirstOnTies) {
    // Story mode makes c10, whose type is 1, fail the filter.
    set_mode(true, 0, false);
    make(keyframe("recording_keyframe_t", "a20", 20) + ", " + keyframe("recording_keyframe_t", "b10", 10) + ", " +
         keyframe("other_recording_keyframe_t", "o5", 5) + ", " +
         // filtered out and inactive: they still take part
         keyframe("recording_keyframe_t", "c10", 10, R"(, "type": 1)") + ", " +
         R"("entity_t": {"name": "off", "activate_at_startup": false, "child": {)" +
         keyframe("recording_keyframe_t", "d30", 30) + "}}");
    ASSERT_FALSE(find<entity_t>("c10")->is_active());
    ASSERT_FALSE(find<entity_t>("d30")->is_active());

    // One list per exact class: o5 stays out of the recording_keyframe_t list although its class
    // derives from it.
    ASSERT_EQ(stage->keyframe_triggers.size(), 2u);
    const auto& list = stage->keyframe_triggers.at(recording_keyframe_t::static_class_index());
    ASSERT_EQ(list.triggers.size(), 4u);
    // By time this is 10, 10, 20, 30. c10 stands before b10 because it comes later in the tree.
    const char* order[] = {"c10", "b10", "a20", "d30"};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(list.triggers[i].id(), id(order[i])) << i;
    }
    EXPECT_EQ(stage->keyframe_triggers.at(other_recording_keyframe_t::static_class_index()).triggers.size(), 1u);
}

TEST_F(Keyframes, EachFrameThePrevAppliesTheBlendWithTheNext) {
    make(keyframe("recording_keyframe_t", "k10", 10) + ", " + keyframe("recording_keyframe_t", "k20", 20) + ", " +
         keyframe("other_recording_keyframe_t", "o", 100));
    // other_recording_keyframe_t inherits both apply() and log(), so the blends of both classes
    // land in this one vector.
    auto& log = recording_keyframe_t::log();
    struct row_t {
        float tau;
        const char *self, *to;
        float t;
    };
    const row_t rows[] = {{15, "k10", "k20", 0.5f}, {12.5f, "k10", "k20", 0.15625f}, {0, "k10", "k10", 0.0f},
                          {30, "k20", "k20", 0.0f}};
    for (const row_t& r : rows) {
        log.clear();
        // Both ends get the same time, so the row does not depend on which of them the drive
        // reads.
        camera_step(r.tau, r.tau);
        stage->drive_keyframe_triggers();
        ASSERT_EQ(log.size(), 2u) << r.tau; // one per class, the single "o" as (o, o, 0)
        EXPECT_EQ(log[0].self, id(r.self));
        // self equals from: apply() is called on the earlier keyframe, which is handed itself and
        // the next one.
        EXPECT_EQ(log[0].from, id(r.self));
        EXPECT_EQ(log[0].to, id(r.to));
        EXPECT_FLOAT_EQ(log[0].t, r.t) << r.tau;
        EXPECT_EQ(log[1].self, id("o"));
        EXPECT_EQ(log[1].to, id("o"));
        EXPECT_EQ(log[1].t, 0.0f);
    }

    // A keyframe deleted since the listing is skipped, not read; without a camera nothing is driven.
    entity_t* k20 = find<entity_t>("k20");
    stage->remove_child(k20);
    destroy_tree(k20);
    log.clear();
    // At 15 the pick is k10 to k20. With k20 gone the whole blend is dropped, k10 does not apply
    // alone, and "o" is the one entry left.
    stage->drive_keyframe_triggers_at(15);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].self, id("o"));
    log.clear();
    current_camera = nullptr;
    stage->drive_keyframe_triggers();
    EXPECT_TRUE(log.empty());
}

} // namespace
