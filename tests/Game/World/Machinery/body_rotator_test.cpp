#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Game/World/CameraTriggers/yaw_pitch_roll.h"
#include "Game/World/Machinery/arm_hatch.h"
#include "Game/World/Machinery/body_rotator.h"
#include "machinery_stage.h"

namespace {

constexpr float pi = 3.1415927f;
constexpr float overshoot = 0.08726646f;

// The body "body" (turned from its document pose) holding the body rotator "b" with its camera trigger,
// the arm of side 1 (names prefixed "a") and the arm of side 2 (prefixed "b_").
class Body : public MachineryStage {
protected:
    void SetUp() override { load_hatch_model(); }
    void make_body(const std::string& properties = "", bool with_trigger = true) {
        // The document's first key wins: the test's properties go first.
        std::string b = R"("egesz_forgato_t": {"name": "b", )" + (properties.empty() ? "" : properties + ", ") +
                        R"("egyikfele": "arot", "masikfele": "b_rot")";
        if (with_trigger)
            b += R"(, "child": {"kdr_camera_shake_trigger_t": {"name": "shake", "path_time": 1000},
                               "camera_trigger_t": {"name": "end", "path_time": 1000, "vel": 321}})";
        b += "}";
        make(R"("folder_t": {"name": "body", "initial_local_matrix": {"pos": [5, 6, 7], "rot": [20, 30, 0],
                 "scale": [1, 1, 1]}, "child": {)" + b + ", " + arm_document("a") + ", " + arm_document("b_") + "}}",
             true, "int played = 0; void OilrigBodyRotateSoundPlay(int owner) { played++; }");
        body = find<egesz_forgato_t>("b");
        ASSERT_NE(body, nullptr);
        parent = find<entity_t>("body");
        sides[0] = find<raketa_hangar_forgato_t>("arot");
        sides[1] = find<raketa_hangar_forgato_t>("b_rot");
        fixture->player(0)->world_pos = {0, -100, 0};
    }
    void start() {
        camera_step(26, 27);
        update();
        camera_step(27, 27);
        ASSERT_EQ(body->run.state, body_facing_side1);
    }
    // Side i's must-destroy targets (t1, t2, l1) out of play.
    void destroy_targets(int side) {
        const std::string p = side == 0 ? "a" : "b_";
        find<kdr_cannon_t>((p + "t1").c_str())->cannon_state = 2;
        find<kdr_cannon_t>((p + "l1").c_str())->cannon_state = 2;
    }
    int until(int8_t state, int limit = 3000) {
        for (int frames = 1; frames <= limit; ++frames) {
            update();
            if (body->run.state == state)
                return frames;
        }
        return -1;
    }

    egesz_forgato_t* body = nullptr;
    entity_t* parent = nullptr;
    raketa_hangar_forgato_t* sides[2] = {};
};

TEST_F(Body, StartsWhenThePreviousPathTimeIsItsSpawnTime) {
    make_body();
    EXPECT_EQ(body->sides[0].get(), sides[0]);
    EXPECT_EQ(body->sides[1].get(), sides[1]);
    EXPECT_EQ(sides[1]->hatches[0].get(), find<hangarkezelo_t>("b_h1")); // wired in the body's subtree
    camera_step(25, 26); // equal to the current path time: not yet
    update(3);
    EXPECT_EQ(body->run.state, body_waiting);
    EXPECT_EQ(body->run.give_up_timer, 100.0f); // the give-up time runs only once started
    camera_step(26, 27);
    update();
    EXPECT_EQ(body->run.state, body_facing_side1);
    EXPECT_EQ(sides[0]->run.state, arm_laser_phase);
    EXPECT_EQ(sides[1]->run.state, arm_paused);
    EXPECT_EQ(sides[1]->run.saved_state, arm_laser_phase);
    EXPECT_EQ(count("Sub-Boss arm rotate"), 2);
}

TEST_F(Body, AHalfTurnWithItsOvershootAndTheRotationSound) {
    make_body();
    start();
    destroy_targets(0); // side 1's targets fall: it turns at once
    update();
    ASSERT_EQ(body->run.state, body_turning_to_side2);
    EXPECT_EQ(sides[0]->run.state, arm_paused);
    ASSERT_EQ(stage->script_timers.size(), 1u);
    EXPECT_EQ(stage->script_timers[0].function,
              fixture->app->script_host.find_function("OilrigBodyRotateSoundPlay")->GetId());
    EXPECT_EQ(stage->script_timers[0].time, 1.5f);
    EXPECT_EQ(stage->script_timers[0].owner, body->id);
    // (pi + 5 degrees) / (pi / 2) = 2.056 s: 132 frames of 1/64 s.
    EXPECT_EQ(until(body_facing_side2), 132);
    EXPECT_GE(body->run.angle, pi + overshoot);
    EXPECT_EQ(sides[1]->run.state, arm_laser_phase);
    EXPECT_EQ(body->run.phase_timer, 2.0f);

    // The body pose: the document pose turned about its heading by the angle.
    float yaw, pitch, roll;
    parent->initial_local_matrix.to_rotation(yaw, pitch, roll);
    const float4x4 expected = yaw_pitch_roll_matrix(yaw + body->run.angle, pitch, roll);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(parent->local_matrix.m[i][j], expected.m[i][j], 1e-6f);
    EXPECT_EQ(parent->local_matrix.translation(), float3(5, 6, 7));
}

TEST_F(Body, SettlingTakesAFixedShareOfTheRestEachFrameWhateverTheFrameTime) {
    for (float scale : {1.0f, 0.25f}) {
        make_body();
        set_time_scale(scale);
        start();
        destroy_targets(0);
        ASSERT_GT(until(body_facing_side2), 0);
        const float rest = body->run.angle - pi;
        update(60);
        EXPECT_EQ(body->run.state, body_facing_side2);
        EXPECT_NEAR((body->run.angle - pi) / rest, std::pow(0.985f, 60.0f), 1e-3f) << scale; // about 40 %
    }
}

TEST_F(Body, EachSideFacesForItsWaitAndUntilItsHatchesHaveDoneTheirCycle) {
    make_body();
    start();
    // Side 1's hatch cycle (about 6.5 s) outlasts its wait of 2 s.
    EXPECT_GT(until(body_turning_to_side2), 400);
    EXPECT_EQ(sides[0]->run.state, arm_paused); // its hatches halted
    EXPECT_EQ(find<hangarkezelo_t>("ah1")->run.state, hatch_halted);
    EXPECT_GT(until(body_facing_side2), 0);
    EXPECT_GT(until(body_turning_back), 400);
    EXPECT_EQ(sides[1]->run.state, arm_paused);
    asIScriptModule* module = fixture->app->script_host.engine->GetModule(nullptr);
    const int played = *static_cast<int*>(module->GetAddressOfGlobalVar(module->GetGlobalVarIndexByName("played")));
    EXPECT_EQ(played + int(stage->script_timers.size()), 2) << "a timer for each turn";
    // The turn back runs the angle down past 0 by the overshoot, and side 1 faces again.
    EXPECT_EQ(until(body_facing_side1), 132);
    EXPECT_LE(body->run.angle, -overshoot);
    EXPECT_EQ(sides[0]->run.state, arm_laser_phase);
    EXPECT_EQ(body->run.phase_timer, 2.0f);
    // Side 1's targets fall: it turns away at once, whatever its timer.
    destroy_targets(0);
    update();
    EXPECT_EQ(body->run.state, body_turning_to_side2);
}

TEST_F(Body, WithSideTwoDoneSideOneKeepsFacingUntilItsOwnTargetsFall) {
    make_body();
    start();
    destroy_targets(1);
    update(1000); // far past its wait and its hatch cycle
    EXPECT_EQ(body->run.state, body_facing_side1);
    destroy_targets(0);
    update();
    // Both sides' targets are down: the body is done.
    EXPECT_EQ(body->run.state, body_done);
    EXPECT_EQ(camera->state.blend_target[camera_speed], 321.0f);
    EXPECT_EQ(sides[0]->run.state, arm_paused);
    EXPECT_EQ(sides[1]->run.state, arm_paused);
}

TEST_F(Body, GivesUpAfterItsMaxTime) {
    struct case_t {
        const char* properties;
        int frames; // of 1/64 s
        bool with_trigger;
    } cases[] = {{"", 6400, true}, {R"("max_time": 3)", 192, false}};
    for (const case_t& c : cases) {
        make_body(c.properties, c.with_trigger);
        const float speed_target = camera->state.blend_target[camera_speed];
        start();
        update(c.frames - 1);
        EXPECT_NE(body->run.state, body_done) << c.frames;
        update();
        EXPECT_EQ(body->run.state, body_done) << c.frames;
        EXPECT_EQ(camera->state.blend_target[camera_speed], c.with_trigger ? 321.0f : speed_target);
        EXPECT_EQ(sides[0]->run.state, arm_paused);
        EXPECT_EQ(sides[1]->run.state, arm_paused);
        const float angle = body->run.angle;
        update(100);
        EXPECT_EQ(body->run.state, body_done);
        EXPECT_EQ(body->run.angle, angle);
    }
}

TEST_F(Body, AbsentSidesCountAsDone) {
    make_body(R"("egyikfele": "nobody", "masikfele": "ahc1")"); // nothing, and not an arm rotator
    EXPECT_EQ(body->sides[0].get(), nullptr);
    EXPECT_EQ(body->sides[1].get(), nullptr);
    EXPECT_TRUE(body->side_hatches_done(0));
    EXPECT_TRUE(body->side_targets_done(1));
    body->set_side_running(0, true); // nothing to run
    // With both sides done from the start it is done at its first update, waiting or not.
    update();
    EXPECT_EQ(body->run.state, body_done);
}

} // namespace
