/*
 * Checks two cameras that sway about their parent's transform, one along random curves and one by
 * random kicks, and how the main camera's shake is laid over them. make() builds a stage without
 * activating it, because activation already draws random numbers and one test has to set the seed
 * first. The tests then update a single camera or the whole stage and compare the camera's state,
 * its local matrix or the app's view. Both cameras write that same view, so it has to be read
 * before the other one updates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "Core/random.h"
#include "Game/World/CameraTriggers/wobble_cameras.h"
#include "Game/World/CameraTriggers/yaw_pitch_roll.h"
#include "support/matrix_expect.h"
#include "support/stage_fixture.h"

namespace {

// Radians in one degree. The JSON gives ranges in degrees, while the cameras' state holds them in
// radians.
constexpr float degree = 0.017453292f;

// A folder placed and turned, holding the entities given.
std::string holder(const char* name, const std::string& children) {
    // Position and rotation are non-zero on every axis, so a view that leaves out part of the
    // parent's transform does not match.
    return std::string(R"("folder_t": {"name": ")") + name +
           R"(", "initial_local_matrix": {"p": [1, 2, 3], "r": [10, 20, 30], "s": [1, 1, 1]}, "child": {)" + children +
           "}}";
}

// With all six ranges 0 each sample is drawn between 0 and 0, so the angles stay 0 in play and in
// cut scenes.
constexpr const char* still_handycam = R"("kdr_handycam_t": {"name": "hand", "ingame.yaw_range": 0,
    "ingame.pitch_range": 0, "ingame.roll_range": 0, "cutscene.yaw_range": 0, "cutscene.pitch_range": 0,
    "cutscene.roll_range": 0})";

// The shared generator's draws, replayed.
struct draws_t {
    uint32_t seed;
    // Maps the low 16 bits of the stepped seed onto lo to hi, both ends included: 0 gives lo and
    // 65535 gives hi. The results are compared with EXPECT_EQ, so the arithmetic has to match the
    // generator's to the last bit.
    float next(float lo, float hi) {
        seed = random_step(seed);
        return float(seed & 0xFFFF) / 65535.0f * (hi - lo) + lo;
    }
};

class Wobble : public ::testing::Test {
protected:
    void make(const std::string& children) {
        fixture.reset(); // the old stage puts the global pointers back before the new one sets them
        fixture = std::make_unique<stage_fixture_t>(children);
        ASSERT_NE(fixture->stage, nullptr);
    }
    std::unique_ptr<stage_fixture_t> fixture;
};

TEST_F(Wobble, WithoutMovementTheViewIsTheParentsTransform) {
    make(holder("a", still_handycam) + ", " +
         holder("b", R"("kdr_game_camera_t": {"name": "game", "handycam_params.instability": [100, 200],
                        "handycam_params.jostling_frequency": [0.01, 0.02]})"));
    fixture->activate();
    entity_t* a = fixture->stage->find_by_name("a");
    entity_t* b = fixture->stage->find_by_name("b");
    auto* hand = fixture->find<kdr_handycam_t>("hand");
    auto* game = fixture->find<kdr_game_camera_t>("game");
    ASSERT_TRUE(hand && game);
    for (int i = 0; i < 60; ++i) {
        // The cameras are updated one at a time and checked in between, since each has a different
        // parent and the second update overwrites the view of the first.
        hand->update();
        expect_near(fixture->app->view, a->get_world_matrix(), 1e-6f);
        game->update();
        expect_near(fixture->app->view, b->get_world_matrix(), 1e-6f);
    }
    // Kicked every frame, yet "speed_damp" 0 keeps it still.
    EXPECT_GT(game->state.yaw_force, 0.0f);
    // The velocity is scaled by "speed_damp", so at 0 no force reaches the angle. The result is
    // exactly 0 and needs no tolerance.
    EXPECT_EQ(game->state.yaw, 0.0f);
    EXPECT_EQ(game->state.pitch, 0.0f);
}

TEST_F(Wobble, TheGameCamerasFirstKickComesAfterAThousandSeconds) {
    make(R"("kdr_game_camera_t": {"name": "game", "handycam_params.instability": [1, 1], "handycam_params.speed_damp": 1})");
    fixture->activate();
    auto* game = fixture->find<kdr_game_camera_t>("game");
    // Both ends of the default "jostling_frequency" are 1000, so the drawn wait is 1000 whatever
    // the seed.
    EXPECT_EQ(game->state.time_to_kick, 1000.0f);
    // A kick draws from the shared generator, so a changed seed is how the loop notices it.
    const uint32_t seed = random_seed;
    int frames = 0;
    // 1000 s at 1/60 s a frame is 60000 frames; the cap ends the loop if no kick comes.
    while (random_seed == seed && frames < 70000) {
        game->update();
        ++frames;
    }
    // A float counted down 60000 times by a rounded step drifts, so the kick may be off by a
    // second's worth of frames.
    EXPECT_NEAR(frames, 60000, 60);
    EXPECT_EQ(game->state.time_to_kick, 1000.0f);
    EXPECT_GT(game->state.yaw, 0.0f); // the kick moved it
}

TEST_F(Wobble, ChangingTheGameCamerasParameters) {
    make(R"("kdr_game_camera_t": {"name": "game", "handycam_params.pull_back_force": 2, "handycam_params.force_damp": 0.5,
                                  "handycam_params.instability": [1, 2]})");
    fixture->activate();
    auto* game = fixture->find<kdr_game_camera_t>("game");
    // A copy of the parameters as loaded, to compare with after the reset at the end.
    const game_camera_params_t loaded = game->params;
    EXPECT_EQ(loaded.pull_back_force, 2.0f);

    message_params_t only_force;
    // An integer is accepted for a float parameter. Parameters the message does not name keep
    // their values: 2 from the JSON, 0 and (1000, 1000) from the defaults.
    only_force.get_or_add(stringhash("force_damp")).set_int(3);
    game->handle_message(stringhash("change_handycam_params"), &only_force);
    EXPECT_EQ(game->params.force_damp, 3.0f);
    EXPECT_EQ(game->params.pull_back_force, 2.0f);
    EXPECT_EQ(game->params.speed_damp, 0.0f);
    EXPECT_EQ(game->params.instability, float2(1, 2));
    EXPECT_EQ(game->params.jostling_frequency, float2(1000, 1000));

    message_params_t all;
    all.get_or_add(stringhash("pull_back_force")).set_float(4);
    all.get_or_add(stringhash("speed_damp")).set_float(0.9f);
    json_array_t& i = all.get_or_add(stringhash("instability")).make_array();
    i.elements.resize(2);
    // The elements of an array may mix floats and integers.
    i.elements[0].set_float(-1);
    i.elements[1].set_int(5);
    all.get_or_add(stringhash("jostling_frequency")).set_float(7); // not an array: ignored
    game->handle_message(stringhash("change_handycam_params"), &all);
    EXPECT_EQ(game->params.pull_back_force, 4.0f);
    EXPECT_EQ(game->params.speed_damp, 0.9f);
    EXPECT_EQ(game->params.instability, float2(-1, 5));
    EXPECT_EQ(game->params.jostling_frequency, float2(1000, 1000));
    EXPECT_EQ(game->handycam_params.pull_back_force, 2.0f); // the properties keep their loaded values

    message_params_t keep;
    // "original" false leaves the parameters as they are, and the "speed_damp" sent beside it is
    // ignored too: it stays 0.9.
    keep.get_or_add(stringhash("original")).set_bool(false);
    keep.get_or_add(stringhash("speed_damp")).set_float(0.1f);
    game->handle_message(stringhash("change_handycam_params"), &keep);
    EXPECT_EQ(game->params.speed_damp, 0.9f);

    message_params_t reset;
    reset.get_or_add(stringhash("original")).set_bool(true);
    game->handle_message(stringhash("change_handycam_params"), &reset);
    // Compares the whole struct, so a parameter that was not put back shows up even though it is
    // not named here.
    EXPECT_EQ(std::memcmp(&game->params, &loaded, sizeof loaded), 0);
}

TEST_F(Wobble, TheHandheldCameraBlendsBetweenPlayAndCutScenes) {
    make(R"("kdr_handycam_t": {"name": "blend", "cutscene.yaw_range": 10, "cutscene.roll_speed": 4},
            "kdr_handycam_t": {"name": "same", "ingame.pitch_range": 5, "cutscene.pitch_range": 5,
                               "ingame.yaw_speed": 3, "cutscene.yaw_speed": 3},
            "kdr_handycam_t": {"name": "now", "cutscene.yaw_range": 10, "blend_time": 0})");
    fixture->activate();
    auto* blend = fixture->find<kdr_handycam_t>("blend");
    auto* same = fixture->find<kdr_handycam_t>("same");
    auto* now = fixture->find<kdr_handycam_t>("now");
    // The range in play was not given, so this is its default of 2 degrees.
    EXPECT_NEAR(blend->state.range[0], 2 * degree, 1e-7f);

    const handycam_state_t same_start = same->state;
    // Ends play, which makes the cut scene values the target of the blend.
    fixture->stage->play_active = false;
    fixture->update(30);
    EXPECT_NEAR(blend->state.range[0], 6 * degree, 1e-6f); // half-way after half the blend time
    // The roll speed goes from 1 to 4, so half-way is 2.5, just as the yaw range is at 6 between 2
    // and 10.
    EXPECT_NEAR(blend->state.speed[2], 2.5f, 1e-5f);
    // The yaw speed is the same in both modes and must not drift while the others blend.
    EXPECT_EQ(blend->state.speed[0], 1.0f);
    EXPECT_NEAR(now->state.range[0], 10 * degree, 1e-7f); // "blend_time" 0: at once
    // 30 frames would finish the blend; one more covers rounding. The speed must then be exactly
    // 4, so the blend stops at its target and does not run past it.
    fixture->update(31);
    EXPECT_NEAR(blend->state.range[0], 10 * degree, 1e-7f);
    EXPECT_EQ(blend->state.speed[2], 4.0f);
    // Back in play the blend runs the other way, again with one frame to spare.
    fixture->stage->play_active = true;
    fixture->update(61);
    EXPECT_NEAR(blend->state.range[0], 2 * degree, 1e-7f);
    EXPECT_FLOAT_EQ(now->state.range[0], 2 * degree);
    // "same" was given equal values for both modes, so a trip into a cut scene and back has to
    // leave its numbers unchanged to the bit.
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(same->state.speed[a], same_start.speed[a]);
        EXPECT_EQ(same->state.range[a], same_start.range[a]);
    }
}

TEST_F(Wobble, DrawsComeInTheirOrderFromTheSharedGenerator) {
    make(R"("kdr_handycam_t": {"name": "hand", "smooth": true, "ingame.yaw_range": 1, "ingame.pitch_range": 2,
            "ingame.roll_range": 3, "ingame.yaw_speed": 30, "ingame.pitch_speed": 90, "ingame.roll_speed": 70},
            "kdr_game_camera_t": {"name": "game", "handycam_params.jostling_frequency": [0.01, 0.015],
            "handycam_params.instability": [-2, 4], "handycam_params.speed_damp": 0.5})");
    // Set between make() and activate(): the first draws happen on activation, and the replay
    // below must start from the same seed.
    random_seed = 777;
    draws_t d{777};
    fixture->activate();
    auto* hand = fixture->find<kdr_handycam_t>("hand");
    auto* game = fixture->find<kdr_game_camera_t>("game");

    // Activation: per axis s-1, s0, s1, s2, each smoothed with the one before; then the game camera's wait.
    float expected[3][4];
    for (int a = 0; a < 3; ++a) {
        const float r = hand->state.range[a];
        EXPECT_NEAR(r, float(a + 1) * degree, 1e-7f);
        // The first sample has none before it and is kept as drawn. With "smooth" on, each later
        // one is the mean of its own draw and the stored sample before it, not the raw draw before
        // it.
        expected[a][0] = d.next(-r, r);
        for (int k = 1; k < 4; ++k)
            expected[a][k] = (d.next(-r, r) + expected[a][k - 1]) / 2.0f;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(hand->state.samples[a][k], expected[a][k]) << a << " " << k;
    }
    // "hand" comes first in the tree, so its twelve draws are made before this one.
    EXPECT_EQ(game->state.time_to_kick, d.next(0.01f, 0.015f));

    // One frame: the pitch and roll phases pass 1 (yaw's does not) and draw in axis order; the game
    // camera's wait has run out: a new wait, then the yaw force, then the pitch force.
    fixture->update();
    // A phase grows by speed / 60 a frame: yaw by 30 / 60 = 0.5, pitch by 90 / 60 = 1.5 and roll
    // by 70 / 60, about 1.17.
    EXPECT_EQ(hand->state.samples[0][3], expected[0][3]);
    for (int a = 1; a < 3; ++a) {
        const float r = hand->state.range[a];
        // Passing 1 moves the samples down one place and draws a new last one, so the old second
        // sample is now the first.
        EXPECT_EQ(hand->state.samples[a][0], expected[a][1]);
        EXPECT_EQ(hand->state.samples[a][3], (d.next(-r, r) + expected[a][3]) / 2.0f) << a;
    }
    // The wait is at most 0.015 s, less than a frame of 1/60 s, so it runs out in this update
    // whatever was drawn.
    EXPECT_EQ(game->state.time_to_kick, d.next(0.01f, 0.015f));
    // A kick's force is the drawn value times the frame time. Declarators in one declaration are
    // initialised from left to right, so yaw takes its draw before pitch.
    const float yaw_force = d.next(-2, 4) / 60.0f, pitch_force = d.next(-2, 4) / 60.0f;
    EXPECT_EQ(game->state.yaw_force, yaw_force);
    EXPECT_EQ(game->state.pitch_force, pitch_force);
    // Equal seeds show that the cameras made no draw beyond those replayed here.
    EXPECT_EQ(random_seed, d.seed);
    // The velocity starts at 0, takes the force and is halved by "speed_damp" 0.5; the angle then
    // gains velocity / 60.
    EXPECT_FLOAT_EQ(game->state.yaw_velocity, yaw_force * 0.5f);
    EXPECT_FLOAT_EQ(game->state.yaw, yaw_force * 0.5f / 60.0f);
    expect_near(game->local_matrix, yaw_pitch_roll_matrix(game->state.yaw, game->state.pitch, 0), 1e-7f);
}

TEST_F(Wobble, TheHandheldAngleIsACatmullRomCurve) {
    make(R"("kdr_handycam_t": {"name": "hand", "ingame.yaw_speed": 6,
            "initial_local_matrix": {"p": [4, 5, 6], "r": [0, 0, 0], "s": [1, 1, 1]}})");
    fixture->activate();
    auto* hand = fixture->find<kdr_handycam_t>("hand");
    // Uneven samples, so that a straight line between the middle two, which gives 0.5 half-way, is
    // told apart from the curve.
    const float s[4] = {0, 0, 1, 3};
    std::copy(s, s + 4, hand->state.samples[0]);
    // A yaw speed of 6 adds 6 / 60 = 0.1 in the update, so the curve is read at 0.5. The phase
    // stays below 1, and the samples set here are not shifted.
    hand->state.phase[0] = 0.4f;
    for (int a = 1; a < 3; ++a)
        std::fill(hand->state.samples[a], hand->state.samples[a] + 4, 0.0f);
    hand->update();
    // Half-way, the Catmull-Rom weights are -1/16, 9/16, 9/16 and -1/16, which gives 9/16 * 1 -
    // 1/16 * 3 = 6/16 = 0.375.
    float4x4 expected = yaw_pitch_roll_matrix(0.375f, 0, 0);
    // The wobble turns the camera and leaves the position it was placed at.
    expected.translation() = {4, 5, 6};
    expect_near(hand->local_matrix, expected, 1e-6f);
    expect_near(fixture->app->view, expected, 1e-6f);
}

TEST_F(Wobble, TheLaterEntityInTreeOrderSetsTheView) {
    const std::string hand = R"("kdr_handycam_t": {"name": "hand"})";
    // A wait of 0 and a fixed force of 5 make sure that this camera has moved away from its start
    // after a few frames.
    const std::string game = R"("kdr_game_camera_t": {"name": "game", "handycam_params.speed_damp": 1,
                                "handycam_params.instability": [5, 5], "handycam_params.jostling_frequency": [0, 0]})";
    // Both orders are tried, so a fixed precedence of one class over the other would fail one of
    // them.
    for (bool game_last : {true, false}) {
        make(game_last ? hand + ", " + game : game + ", " + hand);
        fixture->activate();
        fixture->update(3);
        entity_t* last = fixture->stage->find_by_name(game_last ? "game" : "hand");
        entity_t* first = fixture->stage->find_by_name(game_last ? "hand" : "game");
        EXPECT_EQ(fixture->app->view, last->get_world_matrix());
        // The two cameras sway differently, so the view cannot match both; without this check a
        // camera that stood still could hide a wrong order.
        EXPECT_NE(fixture->app->view, first->get_world_matrix());
    }
}

TEST_F(Wobble, TheMainCamerasShakeIsReplayedUnlessItIsTheParent) {
    // "hand" sits under the main camera and "game" under a folder, which gives both cases in one
    // stage.
    make(std::string(R"("kelodrav_camera_t": {"name": "camera", "child": {)") + still_handycam + "}}, " +
         holder("a", R"("kdr_game_camera_t": {"name": "game"})"));
    fixture->activate();
    auto* camera = fixture->find<kelodrav_camera_t>("camera");
    auto* hand = fixture->find<kdr_handycam_t>("hand");
    auto* game = fixture->find<kdr_game_camera_t>("game");
    camera->start_shake(2.0f, 0.3f, 3.0f);
    fixture->update();

    // Under a folder: the shake is put on the wobble's view.
    float yaw, pitch;
    ASSERT_TRUE(camera->shake_angles(yaw, pitch));
    // With zero angles the comparison below would pass even if no shake were applied.
    ASSERT_NE(yaw, 0.0f);
    float4x4 shaken;
    // The order of the factors matters: the shake goes on the left of the camera's world matrix.
    shaken.mul(yaw_pitch_roll_matrix(yaw, pitch, 0), game->get_world_matrix());
    expect_near(fixture->app->view, shaken, 1e-6f);

    // Under the main camera the parent's transform already carries it.
    hand->update();
    // "hand" has no wobble of its own, so its view must equal the main camera's. Adding the shake
    // a second time would break that.
    expect_near(fixture->app->view, camera->view, 1e-5f);

    // Shake disabled: nothing is replayed.
    camera->shake_enabled = false;
    game->update();
    // Without the shake the view is the world matrix itself, so no tolerance is needed.
    expect_near(fixture->app->view, game->get_world_matrix(), 0.0f);
}

} // namespace
