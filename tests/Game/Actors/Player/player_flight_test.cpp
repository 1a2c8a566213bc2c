/*
 * Drives a player ship through a built stage and checks its steering, limits, placement on the
 * camera's flight plane, wall contact, death, animation and rumble. Most tests write ship fields
 * or global data, run frames that feed device states through the input object into the stage's
 * update, then compare fields with values worked out by hand; some call the placement directly to
 * keep a frame's clock and steering out of the result. Positions are in flight-plane units, world
 * positions in units of which 50 make one. A new stage destroys the one before, so ship pointers
 * must be fetched again after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "App/application.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/CameraTriggers/yaw_pitch_roll.h"
#include "player_fixture.h"

namespace {

// The length of one frame in seconds. A speed of 0.6 a second therefore moves the ship 0.6 / 60 =
// 0.01 flight-plane units a frame.
constexpr float step = 1.0f / 60.0f;
// Bit positions, not masks, because the fixture's pad helper shifts 1 by them: 3 becomes 0x0008
// and 8 becomes 0x0100.
constexpr int dpad_up = 0, dpad_right = 3, left_shoulder = 8;
constexpr int key_left = 203, key_right = 205, key_up = 200, key_shift = 42;

// tan(30 degrees) and its 21:9 horizontal reach: the ship's limits at the default 60-degree lens.
const float reach_y = std::tan(std::numbers::pi_v<float> / 6.0f);
// About 0.577 * 2.333 = 1.347 flight-plane units, or 67.4 world units at 50 a unit. The wall tests
// place their walls at 60 so that they stand just inside this limit.
const float reach_x = reach_y * 2.3333333f;

// Adds a ship at known speed and frames with chosen input. The ship pointer belongs to the current
// stage and goes stale as soon as another is built.
class PlayerFlight : public PlayerTest {
protected:
    // A ship flying the given members ("speed" 0.6 and "accel_rate" 1 unless they are given: 0.01 of a
    // flight-plane unit a frame, reached at once).
    void fly(const std::string& members = "", const std::string& children = "") {
        // The caller's members follow the defaults in the text, so a member named in both, such as
        // accel_rate 0.5, relies on the later one taking effect.
        make(R"("speed": 0.6, "accel_rate": 1)" + (members.empty() ? "" : ", " + members), "", children);
        s = ship();
    }
    // One frame with the input of this frame given: pad buttons, keys, and the mouse's motion.
    void frame_with(std::initializer_list<int> buttons, std::initializer_list<int> down, int mouse_dx = 0) {
        // Both helpers clear their device before setting what is held, so nothing stays pressed
        // from the frame before. They must run ahead of the poll, which is what carries the states
        // to the game.
        pad(buttons);
        keys(down);
        input->poll();
        // Written into the input object after the poll, so that the ship reads this motion
        // whatever the poll left there. The default of 0 is a mouse at rest.
        input->mouse.cursor_dx = mouse_dx;
        // Any pace but 0 sends the frame through the fixture's rewind instead of the normal
        // update. Going back to 0 does not clear the stage's rewinding flag here; a test that
        // continues on the same stage clears it itself.
        if (rewind_replay)
            fixture->rewind_update(rewind_replay);
        else
            stage->update_tree();
    }
    int32_t rewind_replay = 0; // the frames are rewinding ones at this replay pace

    kelodrav_player_t* s = nullptr;
};

// The rows fix how the devices combine: opposite directions cancel, equal ones count once, and
// precision halves the result whichever device asks for it. The length is held to 1 only when it
// would exceed it: right and up give (1, 1), cut to (0.707, 0.707), while with precision (0.5,
// 0.5) has length 0.707 and stays as it is.
TEST_F(PlayerFlight, SteeringFromThreeDevicesInOneTable) {
    // Set once before the loop because the binding lives in the global data, which outlasts the
    // stage that each row builds.
    data().control_bindings_a.speed_modifier_button = left_shoulder;
    const float d = 0.70710678f;
    const struct {
        const char* what;
        std::initializer_list<int> buttons, keys;
        int mouse_dx;
        float2 expected; // the input vector
    } rows[] = {
        {"pad right", {dpad_right}, {}, 0, {1, 0}},
        {"pad diagonal, as fast as horizontal", {dpad_right, dpad_up}, {}, 0, {d, d}},
        {"keyboard right", {}, {key_right}, 0, {1, 0}},
        {"pad right and keyboard left cancel", {dpad_right}, {key_left}, 0, {0, 0}},
        {"pad and keyboard right do not add", {dpad_right}, {key_right, key_shift}, 0, {0.5f, 0}},
        {"pad precision", {dpad_right, left_shoulder}, {}, 0, {0.5f, 0}},
        {"keyboard precision", {}, {key_right, key_shift}, 0, {0.5f, 0}},
        {"keyboard precision halves the pad", {dpad_right}, {key_shift}, 0, {0.5f, 0}},
        {"precision on a diagonal: not over length 1", {}, {key_right, key_up, key_shift}, 0, {0.5f, 0.5f}},
        {"mouse right", {}, {}, 200, {1, 0}},
        {"mouse right and keyboard left cancel", {}, {key_left}, 200, {0, 0}},
        {"the keyboard's precision reaches the mouse", {}, {key_shift}, 200, {0.5f, 0}},
    };
    // Every row starts on a new stage, so velocity and position begin at zero and one frame's
    // movement can be read straight from the position.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        fly();
        frame_with(r.buttons, r.keys, r.mouse_dx);
        EXPECT_NEAR(s->input_vector.x, r.expected.x, 1e-6f);
        EXPECT_NEAR(s->input_vector.y, r.expected.y, 1e-6f);
        // With accel_rate 1 the ship moves at the steered speed from the first frame.
        const float speed = 0.6f * step;
        // Exact equality holds because a rate of 1 leaves nothing of the old velocity in the
        // smoothed one. Full right gives 0.01 a frame, precision 0.005.
        EXPECT_EQ(s->frame_velocity.x, s->input_vector.x * speed);
        EXPECT_EQ(s->frame_velocity.y, s->input_vector.y * speed);
        EXPECT_NEAR(s->playfield_pos.x, r.expected.x * speed, 1e-7f);
    }
}

TEST_F(PlayerFlight, UnderWaterTheShipIsSlowAndSmoothedHard) {
    fly();
    // The ship flies at height 0, so this level puts it far below the surface.
    stage->water_level = 1000.0f;
    for (int i = 0; i < 20; ++i)
        frame_with({dpad_right}, {});
    const float full = 0.4f * step; // speed_underwater
    // Under water 5% of the gap to full speed closes each frame, in spite of the accel_rate of 1
    // that the ship was given. After 20 frames 1 - 0.95^20 = 0.64 of the speed is reached.
    EXPECT_NEAR(s->frame_velocity.x / full, 1.0f - std::pow(0.95f, 20.0f), 1e-4f);
    EXPECT_GT(s->frame_velocity.x / full, 0.63f);
}

TEST_F(PlayerFlight, NoInputWithoutPlayAndInputKeptWhileRewinding) {
    fly(R"("accel_rate": 0.5)");
    frame_with({dpad_right}, {});
    EXPECT_EQ(s->input_vector.x, 1.0f);

    // Rewinding: the input stays, the velocity keeps smoothing, but the position eases toward the
    // rewind target by (f - 1) / 4 of the way.
    rewind_replay = 3;
    s->playfield_pos = {0.0f, 0.0f};
    // With a pace of 3 the ship covers (3 - 1) / 4 = half of the way in one frame: from 0 to 0.2
    // across and from 0 to -0.1 down. A pace of 1 gives 0 / 4, so it does not move.
    s->rewind_target = {0.4f, -0.2f};
    // The opposite key is held to prove the point: had the input been read, it would have become
    // -1.
    frame_with({}, {key_left});
    EXPECT_EQ(s->input_vector.x, 1.0f);
    EXPECT_NEAR(s->playfield_pos.x, 0.2f, 1e-6f);
    EXPECT_NEAR(s->playfield_pos.y, -0.1f, 1e-6f);
    rewind_replay = 1; // every frame restores a snapshot: the ship stands
    frame_with({}, {});
    EXPECT_NEAR(s->playfield_pos.x, 0.2f, 1e-6f);

    rewind_replay = 0;
    stage->rewinding = false;
    // Outside play the input is cleared to zero, unlike in a rewind, where the last one is kept.
    stage->play_active = false;
    frame_with({dpad_right}, {});
    EXPECT_EQ(s->input_vector.x, 0.0f);
}

TEST_F(PlayerFlight, TheScreenLimitsTheShipLessForALongerModel) {
    add_material("lit_metal.mtl");
    plane_list();
    // The model is 10 high in y and 20 long in z. Half of each, at 50 world units to a
    // flight-plane unit, narrows the limits by 5 / 50 = 0.1 vertically and 10 / 50 = 0.2
    // horizontally. The width of 4 in x plays no part.
    load_ship_model("ships/plane1", {}, {-2, -5, -10}, {2, 5, 10});
    const struct {
        const char* what;
        int8_t plane; // 0 has no model: zero size
        float horizontal_multiplier;
        float2 upper, lower;
    } rows[] = {
        {"a zero-size model", 0, 1.0f, {reach_x, reach_y}, {-reach_x, -reach_y}},
        {"a model 20 long and 10 high", 1, 1.0f, {reach_x - 0.2f, reach_y - 0.1f}, {-reach_x + 0.2f, -reach_y + 0.1f}},
        {"a playfield twice as wide", 0, 2.0f, {2 * reach_x, reach_y}, {-2 * reach_x, -reach_y}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        data().arcade_mode_player_plane_index = r.plane;
        fly();
        frame_with({}, {}); // the camera takes its lens
        // The current value and its blend target are set together; with only the first changed,
        // the camera's blending could pull the width back during the next frame.
        camera->state.horizontal_size_multiplier = camera->state.blend_target[camera_horizontal_size] =
            r.horizontal_multiplier;
        // Well outside the widest limit in the table, 2 * 1.347 = 2.69, so the position read back
        // after the frame is the limit itself.
        s->playfield_pos = {5, 5};
        frame_with({}, {});
        EXPECT_NEAR(s->playfield_pos.x, r.upper.x, 1e-5f);
        EXPECT_NEAR(s->playfield_pos.y, r.upper.y, 1e-5f);
        s->playfield_pos = {-5, -5};
        frame_with({}, {});
        EXPECT_NEAR(s->playfield_pos.x, r.lower.x, 1e-5f);
        EXPECT_NEAR(s->playfield_pos.y, r.lower.y, 1e-5f);
    }
}

TEST_F(PlayerFlight, AShipAtTheEyeOfAViewNotYetMadeStaysFiniteAndSoDoesWhatItTouches) {
    // The stage is built without activation because the view has to be replaced between the two
    // steps. That leaves the one-player setup, which the fixture's make otherwise does, to the
    // lines below.
    build("", R"("activate_at_startup": false)",
          R"("kdr_box_collider_t": {"name": "box", "extent": [1, 1, 1], "player_collider": true})");
    stage->players[1] = nullptr;
    stage->player_count = 1;
    // The camera has made no view yet: its eye is where the ship starts, the world's origin.
    application->view = float4x4::identity_matrix();
    fixture->activate();
    kelodrav_player_t* s = ship();
    // A ship at the eye has no distance to it, so a division by that distance or a normalised ray
    // would yield infinity or NaN; this check rejects both.
    auto finite = [](const float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    EXPECT_TRUE(finite(s->background_sphere_world));
    EXPECT_TRUE(finite(s->hit_sphere_world));
    EXPECT_TRUE(std::isfinite(s->hit_circle.center.x) && std::isfinite(s->graze_circle.center.y));
    // A box at the origin pushes the ship by its sphere before the ship's own update places it again.
    fixture->find<entity_t>("box")->update();
    EXPECT_TRUE(finite(s->world_pos));
    frame(2);
    EXPECT_TRUE(finite(s->world_pos));
    // The camera is checked too, since a NaN that got into its matrix would spread to whatever is
    // placed through it.
    EXPECT_TRUE(finite(camera->get_world_matrix().translation()));
}

TEST_F(PlayerFlight, TheBankFollowsTheVerticalInputInTwoStages) {
    fly();
    frame_with({dpad_up}, {});
    const float k = 6.1086524f * step; // 350 degrees a second
    // The roll target first moves by k toward 30 degrees, then the roll moves by k toward that new
    // target. With k = 6.109 / 60 = 0.1018 the target becomes 0.0533 and the roll 0.0054 after one
    // frame.
    const float target = 0.5235988f * k;
    EXPECT_NEAR(s->roll_target, target, 1e-6f);
    EXPECT_NEAR(s->roll, target * k, 1e-6f);
}

TEST_F(PlayerFlight, MoveToEndsExactlyOnItsTargetOverTheSteering) {
    fly();
    s->move_start = s->playfield_pos;
    s->move_target = {0.5f, 0.2f};
    // Duration and time left must start equal: the curve uses their ratio, and the ratio 1 stands
    // for the start point.
    s->move_duration = s->move_time_left = 0.25f;
    int frames = 0;
    // The time left runs down inside the frame, so the loop compares with the value after it. The
    // limit of 100 frames keeps a move that never ends from hanging the test.
    while (s->move_time_left > 0.0f && frames < 100) {
        frame_with({dpad_right}, {key_up});
        ++frames;
        // The weight of the start point, a cosine ease: 1 with all the time left, 0.5 at half, 0
        // at the end. At 0 only the target remains, which is why the final position can be
        // compared exactly.
        const float u = (1.0f - std::cos(std::numbers::pi_v<float> * s->move_time_left / 0.25f)) * 0.5f;
        EXPECT_EQ(s->playfield_pos.x, (1.0f - u) * 0.5f + u * s->move_start.x) << frames;
    }
    EXPECT_GE(frames, 15); // a quarter second of 1/60 steps, give or take the last one's rounding
    EXPECT_LE(frames, 16);
    EXPECT_EQ(s->playfield_pos, (float2{0.5f, 0.2f}));
    // The move counts scaled stage time.
    s->move_start = s->playfield_pos;
    s->move_duration = s->move_time_left = 0.25f;
    fixture->set_time_scale(1.0f / 3.0f);
    frame_with({}, {});
    // At a third of the pace a frame takes 1/180 s off the move, leaving about 0.2444 s.
    EXPECT_NEAR(s->move_time_left, 0.25f - step / 3.0f, 1e-7f);
}

TEST_F(PlayerFlight, PlacementFollowsTheCameraAndTheShipsKeysAtTheCamerasTime) {
    fly(R"("hit_sphere.center": [0, 0, 2], "hit_sphere.radius": 5, "bullet_scratching_sphere.radius": 10)");
    s->playfield_pos = {0.2f, -0.1f};
    camera->state.path_time = 5.0f; // the ships' keys turn 45 degrees by then
    s->place(0.0f);
    // 0.2 * 50 = 10 across and -0.1 * 50 = -5 down.
    EXPECT_NEAR(s->world_pos.x, 10.0f, 1e-4f);
    EXPECT_NEAR(s->world_pos.y, -5.0f, 1e-4f);
    EXPECT_NEAR(s->world_pos.z, 0.0f, 1e-4f);
    const float4x4& m = s->local_matrix;
    const float h = 0.70710678f;
    // Row 2 is the ship's z axis. The track time 5 lies halfway between yaw 0 and 90 degrees, so
    // the axis points to (sin 45, 0, cos 45).
    EXPECT_NEAR(m.m[2][0], h, 1e-5f);
    EXPECT_NEAR(m.m[2][2], h, 1e-5f);
    EXPECT_EQ(m.translation(), s->world_pos);

    s->place(2.0f); // the track moved on, the turn did not
    // The track covers 1000 units in 10 units of time, so 2 adds 200 to the 10 from before. The
    // shift counts for this placement alone: the next one, with 0, is back at the origin.
    EXPECT_NEAR(s->world_pos.x, 210.0f, 1e-3f);
    EXPECT_NEAR(s->local_matrix.m[2][0], h, 1e-5f);
    EXPECT_NEAR(s->prev_world_pos.x, 10.0f, 1e-4f);

    // The circles: the spheres through the root, projected. On the camera's axis the root is unturned.
    s->playfield_pos = {0.0f, 0.0f};
    s->place(0.0f);
    const float3 hit_centre{0, 0, 2};
    // The centre is found at (0, 0, 2) although the ship's own matrix is turned by 45 degrees,
    // which shows that the sphere goes through the model's root and not through that matrix.
    EXPECT_NEAR(length(s->hit_sphere_world - hit_centre), 0.0f, 1e-5f);
    EXPECT_NEAR(s->hit_circle.center.x, camera->world_to_playfield(hit_centre).x, 1e-4f);
    EXPECT_NEAR(s->hit_circle.radius, camera->world_size_to_playfield(hit_centre, 5.0f), 1e-5f);
    EXPECT_NEAR(s->graze_circle.radius, camera->world_size_to_playfield(s->world_pos, 10.0f), 1e-5f);
    EXPECT_NEAR(s->background_circle.radius, camera->world_size_to_playfield(s->world_pos, 5.0f), 1e-5f);
}

TEST_F(PlayerFlight, TheRootIsScaledTurnedAndFacesTheCamera) {
    add_material("lit_metal.mtl");
    plane_list();
    // The nodes follow the root in this order, so the indices used below are 1 for kormany, 2 and
    // 3 for the htrim nodes and 4 for vtrim.
    load_ship_model("ships/plane8", {{"kormany"}, {"htrim1"}, {"htrim2"}, {"vtrim"}});
    data().arcade_mode_player_plane_index = 8;
    fly();
    frame_with({}, {});
    s->playfield_pos = {0.0f, 0.0f};
    s->roll = 0.3f;
    s->place(0.0f);
    const float4x4& root = s->model.nodes[0].world_matrix;
    EXPECT_NEAR(length(root.axis(0)), 0.3f, 1e-5f);
    // This 0.3 is the root's scale and not the roll, which has the same number here. A turn of the
    // hull by the roll about y or z would leave 0.3 * cos(0.3) = 0.287.
    EXPECT_NEAR(root.m[0][0], 0.3f, 1e-5f) << "the hull does not bank";
    EXPECT_EQ(root.translation(), s->world_pos);
    // The rudder turns about its X axis by the roll; the horizontal tabs against the bank.
    const float4x4& rudder = s->model.nodes[1].local_matrix;
    EXPECT_NEAR(rudder.m[1][1], std::cos(0.3f), 1e-6f);
    EXPECT_NEAR(rudder.m[1][2], -std::sin(0.3f), 1e-6f);
    const float4x4& tab = s->model.nodes[2].local_matrix;
    EXPECT_NEAR(tab.m[0][2], std::sin(0.3f), 1e-5f);
    const float4x4& fin = s->model.nodes[4].local_matrix;
    // Same matrix element as the tab's but with the opposite sign: the fin turns about the same
    // axis the other way.
    EXPECT_NEAR(fin.m[0][2], -std::sin(0.3f), 1e-5f);

    // Off the camera's axis the depth axis runs along the camera ray through the ship.
    s->roll = 0.0f;
    s->playfield_pos = {1.0f, 0.0f};
    s->place(0.0f);
    const float3 ray = s->world_pos - application->view.translation();
    const float3 z = s->model.nodes[0].world_matrix.axis(2);
    // Dividing by both lengths takes out the root's scale and leaves the cosine of the angle. A
    // value of 1 means parallel and pointing away from the eye, where -1 would be a root facing
    // backwards.
    EXPECT_NEAR(dot(z, ray) / (length(z) * length(ray)), 1.0f, 1e-5f);
}

TEST_F(PlayerFlight, GeometryPushesTheShipOutAndTheLeftEdgeCrushes) {
    fly(R"("background_colli_sphere.radius": 20, "background_collision_damage": 7)",
        R"("kdr_trianglemesh_collider_t": {"name": "wall"}, )" + stage_fixture_t::effect("bullet_explosion"));
    data().extra_time = 30.0f;
    fixture->arm_hits(50.0f);
    stage->last_explosion_time = -1.0f; // explosions come at most every 0.2 s of stage time
    give_wall("wall", 10.0f);
    // The ship's centre is at 5 and the wall at 10, well within the radius of 20. The push moves
    // it to 10 - 20 = -10, which is -0.2 on the flight plane.
    s->playfield_pos = {0.1f, 0.0f}; // 5 from the wall
    const uint32_t crashes = progress_data().counter(3);
    frame_with({}, {});
    EXPECT_NEAR(s->world_pos.x, -10.0f, 1e-3f) << "pushed out to touching";
    EXPECT_NEAR(s->playfield_pos.x, -0.2f, 1e-5f) << "the inverse of the placement";
    EXPECT_TRUE(fixture->was_hit(0));
    // On easy a touch costs 1 s, not the 7 given to the ship as its damage.
    EXPECT_FLOAT_EQ(stage->time_left, 50.0f - 1.0f / 60.0f - 1.0f) << "the frame's clock and 1 s on easy";
    EXPECT_EQ(progress_data().counter(3), crashes) << "no crash";
    ASSERT_EQ(fixture->clones_of("bullet_explosion"), 1);
    EXPECT_NEAR(fixture->last_clone_of("bullet_explosion")->initial_local_matrix.translation().x, -10.0f, 1e-3f);

    // A wall that pushes the ship past the left limit ends the run through the clock.
    give_wall("wall", -60.0f);
    // The ship starts at -1.26, inside the limit of -1.347 but left of the wall at -60. Being
    // pushed clear takes it to -80, or -1.6, beyond the limit, so the clamp and the crush both
    // apply.
    s->playfield_pos = {-63.0f / 50.0f, 0.0f};
    frame_with({}, {});
    EXPECT_NEAR(s->playfield_pos.x, -reach_x, 1e-5f);
    EXPECT_EQ(stage->time_left, 0.0f);
    // The 30 s of extra time set at the start go together with the clock.
    EXPECT_EQ(data().extra_time, 0.0f);

    // Past the right limit only a clamp.
    fixture->arm_hits(50.0f);
    give_wall("wall", 60.0f);
    // The mirror image: pushed from 63 to 80, or 1.6, and clamped to 1.347.
    s->playfield_pos = {63.0f / 50.0f, 0.0f};
    frame_with({}, {});
    EXPECT_NEAR(s->playfield_pos.x, reach_x, 1e-5f);
    EXPECT_FLOAT_EQ(stage->time_left, 50.0f - 1.0f / 60.0f - 1.0f) << "the frame's clock and the touch, no crush";
}

// Damage and push are separate rules. Invulnerability and being the second co-op ship stop the hit
// but not the push, while being out of play stops both. Only hard and insane charge the full 7
// given to the ship.
TEST_F(PlayerFlight, CollisionDamageOnlyAtNoInvulnerabilityInPlayNeverTheCoopSecond) {
    const struct {
        const char* what;
        int8_t difficulty;
        int32_t multi_mode, player;
        float invulnerability;
        bool play;
        float damage; // 0: no hit
    } rows[] = {
        {"easy", 0, 0, 0, 0.0f, true, 1.0f},
        {"normal", 1, 0, 0, 0.0f, true, 4.0f},
        {"hard", 2, 0, 0, 0.0f, true, 7.0f},
        {"insane", 3, 0, 0, 0.0f, true, 7.0f},
        {"a trace of invulnerability", 2, 0, 0, 0.001f, true, 0.0f},
        {"out of play", 2, 0, 0, 0.0f, false, 0.0f},
        {"the co-op first ship", 1, 1, 0, 0.0f, true, 4.0f},
        {"the co-op second ship", 1, 1, 1, 0.0f, true, 0.0f},
        {"the versus second ship", 1, 2, 1, 0.0f, true, 4.0f},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        data().difficulty = r.difficulty;
        data().multi_mode = r.multi_mode;
        const std::string ship_members = R"("background_collision_damage": 7)";
        make(ship_members, ship_members, R"("kdr_trianglemesh_collider_t": {"name": "wall"})", r.multi_mode ? 2 : 1);
        // The wall is 3 from the ship and the sphere's default radius is 5, so contact pushes the
        // ship to -2, which passes the check against -1 at the end of the row.
        give_wall("wall", 3.0f);
        kelodrav_player_t* p = ship(r.player);
        fixture->arm_hits(50.0f);
        stage->play_active = r.play;
        p->playfield_pos = {0.0f, 0.0f};
        p->invulnerability_left = r.invulnerability;
        // Placed directly instead of by a frame, so the clock loses only the hit and the expected
        // value has no 1/60 in it.
        p->place(0.0f);
        EXPECT_EQ(fixture->was_hit(r.player), r.damage > 0.0f);
        EXPECT_FALSE(fixture->was_hit(1 - r.player));
        // The clock pays for player 0's hits; the second ship's hit costs 3/4 of the damage on normal,
        // and a versus hit costs a life instead.
        const float paid = r.multi_mode == 2 ? 0.0f : r.player == 0 ? r.damage : r.damage * 0.75f;
        EXPECT_FLOAT_EQ(stage->time_left, 50.0f - paid);
        EXPECT_EQ(p->world_pos.x < -1.0f, r.play) << "pushed only in play";
    }
}

TEST_F(PlayerFlight, ADeadShipExplodesOnceLeavesRenderingAndFliesNoMore) {
    const std::string ship_members = R"("child": {"folder_t": {"name": "panels"},
        "folder_t": {"name": "deactivate_after_player_death"}})";
    const struct {
        const char* what;
        int32_t multi_mode;
        bool underwater;
        const char* explosion;
    } rows[] = {{"the clock ran out", 0, false, "explosion_player"},
                {"after diving", 0, true, "explosion_player_underwater"},
                {"versus loser", 2, false, "explosion_player"}};
    // The explosions run for a while, so the stage still lists the clone after the frame.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        data().multi_mode = r.multi_mode;
        make(ship_members, "", R"("dologfajta_t": {"name": "explosion_player", "duration": 10},
                                  "dologfajta_t": {"name": "explosion_player_underwater", "duration": 10})",
             r.multi_mode == 2 ? 2 : 1);
        s = ship();
        // The panels are switched on first; otherwise finding them off afterwards would prove
        // nothing about the death.
        s->set_panel(true);
        frame_with({}, {});
        if (r.underwater) {
            stage->water_level = 100.0f;
            stage->switch_underwater_effects();
            EXPECT_TRUE(stage->underwater_effects);
        }
        if (r.multi_mode == 2)
            stage->versus_loser = 0;
        else
            stage->game_over = 1;
        // Taken before two frames with right held, so any steering that still worked would show as
        // a difference.
        const float2 before = s->playfield_pos;
        frame_with({dpad_right}, {});
        // The second frame is there for the count below: an explosion started on every dead frame
        // would give two clones.
        frame_with({dpad_right}, {});
        ASSERT_EQ(stage->spawned.entries.size(), 1u) << "once";
        entity_t* explosion = stage->spawned.entries[0].entity;
        EXPECT_EQ(explosion->name, stringhash(r.explosion));
        EXPECT_EQ(explosion->parent, s);
        EXPECT_TRUE(explosion->flags & entity_flag_stop_requested);
        EXPECT_EQ(explosion->local_matrix, float4x4::identity_matrix());
        // The ship has just its two folders as children. The explosion names the ship as its
        // parent without being linked into that list, so a walk over the children does not reach
        // it.
        EXPECT_EQ(s->first_child->next_sibling->next_sibling, nullptr) << "not among its children";
        EXPECT_FALSE(s->is_rendered());
        EXPECT_FALSE(s->find_by_name("panels")->is_active());
        EXPECT_FALSE(s->find_by_name("deactivate_after_player_death")->is_active());
        EXPECT_EQ(s->playfield_pos, before);
        EXPECT_TRUE(s->is_active());
    }
}

TEST_F(PlayerFlight, HitFlashRotorsAndTheObjectMarker) {
    add_material("lit_metal.mtl");
    plane_list();
    load_ship_model("ships/plane0", {{"rotor1"}, {"rotor2"}});
    fly(R"("child": {"folder_t": {"name": "spinner"}})");
    s->hit_flash = 1.0f;
    s->rotor_speed = 2.0f;
    fixture->set_time_scale(0.5f);
    frame_with({}, {});
    EXPECT_NEAR(s->hit_flash, 0.95f, 1e-6f);
    EXPECT_EQ(*s->material_overrides.value(ship_material_overrides_t::object_marker), float4(1, 0, 0, s->hit_flash));
    // The hit flash is at most 0.95 by this point, so the marker can show 0.99 only if it takes
    // the blink.
    s->blink_flash = 0.99f; // the larger of the two; the blink decays first
    frame_with({}, {});
    EXPECT_EQ(s->material_overrides.value(ship_material_overrides_t::object_marker)->w, 0.99f);
    // Each frame turns the rotor by 2 * 0.5 / 60 = 1/60 radian, the time scale included. The
    // expected matrix is built with the same two turns because the rotor adds up frame by frame.
    float4x4 expected = float4x4::identity_matrix();
    expected.rotate({0, 1, 0}, step * 2.0f * 0.5f);
    expected.rotate({0, 1, 0}, step * 2.0f * 0.5f);
    const float4x4& rotor = s->model.nodes[1].local_matrix;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(rotor.m[i][j], expected.m[i][j], 1e-6f);
    // The first child rides on the first rotor.
    EXPECT_EQ(s->first_child->get_world_matrix().translation(), s->model.nodes[1].world_matrix.translation());
}

TEST_F(PlayerFlight, TheVersusBigShipLeansItsIdleAnimationIntoTheSteering) {
    data().multi_mode = 2;
    make(R"("speed": 0.6)", "", "", 2);
    s = ship();
    EXPECT_EQ(s->model_index, 8);
    frame_with({dpad_right}, {});
    EXPECT_EQ(s->animation_a, stringhash("idle_close-anim"));
    EXPECT_TRUE(s->loop_a);
    // The rate moves 5% of the way to its goal each frame, 2 for right and -2 for left: 1 becomes
    // 1.05, then 1.05 - 3.05 * 0.05 = 0.8975.
    EXPECT_NEAR(s->rate, 1.0f + (2.0f - 1.0f) * 0.05f, 1e-6f);
    frame_with({}, {key_left});
    EXPECT_NEAR(s->rate, 1.05f + (-2.0f - 1.05f) * 0.05f, 1e-6f);
}

TEST_F(PlayerFlight, MoveByAndReverseDirection) {
    fly();
    frame_with({}, {});
    s->playfield_pos = {0.1f, 0.1f};
    s->place(0.0f);
    // The offset is in world units: 10 / 50 adds 0.2 and -5 / 50 takes off 0.1. The depth part is
    // dropped, as the ship stays on its plane.
    s->move_by({10.0f, -5.0f, 3.0f});
    EXPECT_NEAR(s->playfield_pos.x, 0.3f, 1e-6f);
    EXPECT_NEAR(s->playfield_pos.y, 0.0f, 1e-6f);
    s->set_reverse_direction();
    const float pi = std::numbers::pi_v<float>;
    EXPECT_EQ(s->aim_angle, pi);
    EXPECT_EQ(s->base_aim, pi);
    // The same direction as the other angles but from the opposite end of the range, so a
    // comparison with +pi would fail.
    EXPECT_EQ(s->smoothed_aim, -pi);
    EXPECT_EQ(s->facing_yaw, pi);
}

TEST_F(PlayerFlight, TheBlinkIsATriangleOfATenthOfASecondAtAnyTimeScale) {
    // A tenth of a second is six frames: up by 1/6 a frame to 0.5, then down to 0. At a third of
    // the time scale the stage time advances only 1/180 s a frame, yet the same six frames are
    // expected, so the period has to shrink with the scale.
    const float expected[7] = {0.0f, 1.0f / 6, 1.0f / 3, 0.5f, 1.0f / 3, 1.0f / 6, 0.0f};
    for (float scale : {1.0f, 1.0f / 3.0f}) {
        SCOPED_TRACE(scale);
        fly("", R"("folder_t": {"name": "effect"})");
        fixture->set_time_scale(scale);
        stage->scaled_dt = step * scale;
        stage->stage_time = -stage->scaled_dt; // the stage advances its clock first: the ship sees 0
        s->invulnerability_left = 1.0f;
        for (int k = 0; k < 7; ++k) {
            frame_with({}, {});
            EXPECT_NEAR(s->blink_flash, expected[k], 1e-4f) << k;
        }
    }
    // No blink while an effect shows; with no time scale the blink keeps its (decaying) value.
    entity_t* effect = stage->find_by_name("effect");
    // Any live entity serves as the effect here; what stops the blink is that the reference is
    // set.
    s->invulnerability_effect = entity_ref_t<entity_t>(effect);
    s->blink_flash = 0.5f;
    frame_with({}, {});
    // The blink decays by 0.04 a frame, 0.5 to 0.46 and then 0.42, and it does so even while the
    // time scale is 0.
    EXPECT_NEAR(s->blink_flash, 0.46f, 1e-6f);
    s->invulnerability_effect = {};
    fixture->set_time_scale(0.0f);
    frame_with({}, {});
    EXPECT_NEAR(s->blink_flash, 0.42f, 1e-6f);
    // Invulnerability runs out in step time and takes its effect along.
    fixture->set_time_scale(1.0f);
    // Half a frame is left, so the subtraction would overshoot; the exact 0 expected below shows
    // that the timer stops there and does not go negative.
    s->invulnerability_left = 0.5f * step;
    s->invulnerability_effect = entity_ref_t<entity_t>(effect);
    frame_with({}, {});
    EXPECT_EQ(s->invulnerability_left, 0.0f);
    EXPECT_EQ(s->invulnerability_effect.get(), nullptr);
    EXPECT_FALSE(effect->is_active());
}

// Strength becomes a 16-bit motor value with the fraction cut off: half of 65535 gives 32767. With
// no request, a clock under five seconds still gives a tenth, 6553.
TEST_F(PlayerFlight, RumbleOnlyForThePadWhenAllowed) {
    const struct {
        const char* what;
        int32_t device;
        bool setting, replay, rewinding;
        float time_left, request;
        uint16_t motor;
    } rows[] = {
        {"a request on the pad", 0, true, false, false, 50, 1.0f, 65535},
        {"half a request", 0, true, false, false, 50, 0.5f, 32767},
        {"the keyboard", 2, true, false, false, 50, 1.0f, 0},
        {"the mouse", 1, true, false, false, 50, 1.0f, 0},
        {"vibration switched off", 0, false, false, false, 50, 1.0f, 0},
        {"replay", 0, true, true, false, 50, 1.0f, 0},
        {"rewinding", 0, true, false, true, 50, 1.0f, 0},
        {"idle with time to spare", 0, true, false, false, 50, 0.0f, 0},
        {"idle below five seconds", 0, true, false, false, 4.9f, 0.0f, 6553},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        fly();
        frontend.last_input_device = r.device;
        // Bit 11 of the options is the vibration setting; the row that switches it off clears that
        // bit and leaves the others as they are.
        GetActiveSettings()->options = r.setting ? 0x1BA00u : 0x1BA00u & ~(1u << 11);
        stage->visszajatszas = r.replay;
        // Written in every row because it outlives the stage. The last row leaves it at 0, which
        // the frames after the loop depend on.
        rewind_replay = r.rewinding ? 1 : 0;
        stage->time_left = r.time_left;
        if (r.request > 0.0f)
            s->vibrate(0.5f, r.request);
        // Cleared after the setup, so that a value found below was written by this one frame.
        platform::pad_source(0).vibration = {};
        frame_with({}, {});
        EXPECT_EQ(platform::pad_source(0).vibration.left_motor, r.motor);
        EXPECT_EQ(platform::pad_source(0).vibration.right_motor, r.motor);
    }
    // The request runs out after its time.
    fly();
    frontend.last_input_device = 0;
    GetActiveSettings()->options = 0x1BA00u;
    // Plenty of time on the clock keeps the low-time rumble out, so the motors can fall all the
    // way to 0.
    stage->time_left = 50.0f;
    // 0.05 s is three frames: the motors are still at full strength on the third and off on the
    // fourth.
    s->vibrate(0.05f, 1.0f);
    frame_with({}, {});
    frame_with({}, {});
    frame_with({}, {});
    EXPECT_EQ(platform::pad_source(0).vibration.left_motor, 65535);
    frame_with({}, {});
    EXPECT_EQ(platform::pad_source(0).vibration.left_motor, 0);
}

} // namespace
