/*
 * Exercises the camera that rides a keyed track: its view and projection, trigger blends, shakes,
 * path messages and reset on activation. Tests build a stage around a track and compare the camera
 * with numbers worked out by hand. Mostly fixture->update() drives it, advancing path time, blends
 * and shake and rebuilding the view. Some tests call on_activated(), update() or update_view() on
 * the camera itself to reach a state that the stage would not leave alone. The globals
 * current_camera and current_stage are shared, and activating a camera makes it the current one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "Core/utility.h"
#include "Game/World/CameraTriggers/camera_trigger.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/CameraTriggers/yaw_pitch_roll.h"
#include "support/matrix_expect.h"
#include "support/stage_fixture.h"

namespace {

// A straight track along +x at 100 units per time unit, the camera 50 units back along its Z (+z).
constexpr const char* line_camera = R"("kelodrav_camera_t": {"name": "camera",
    "path": {"keys": [{"pos": [0, 0, 0], "time": 0}, {"pos": [1000, 0, 0], "time": 10}], "closed": false},
    "camera_keys": {"keys": [{"pos": [50, 0, 0], "time": 0, "rot": [0, 0, 0]},
                             {"pos": [50, 0, 0], "time": 100, "rot": [0, 0, 0]}], "closed": false})";

// One frame at 60 frames per second; the expected path and shake times below are counted in it.
constexpr float step = 1.0f / 60.0f;

// Compares component by component, so a failure names the axis. An eps of 0 asks for equal values.
void expect_near(const float3& a, const float3& b, float eps, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

void expect_near(const float2& a, const float2& b, float eps, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
}

// A stage with the line camera (and whatever the test adds to it), activated.
class Camera : public ::testing::Test {
protected:
    // The camera text has no closing brace, so extra properties can still be joined to it; the
    // brace is added here. The second argument holds further entities that become siblings of the
    // camera.
    void make(const std::string& camera_properties = "", const std::string& more = "") {
        std::string c = line_camera;
        if (!camera_properties.empty())
            c += ", " + camera_properties;
        fixture = std::make_unique<stage_fixture_t>(c + "}" + (more.empty() ? "" : ", " + more));
        camera = fixture->find<kelodrav_camera_t>("camera");
        ASSERT_NE(camera, nullptr);
        fixture->activate();
    }
    // Makes a trigger outside any stage, to be passed straight to apply_camera_trigger(). The
    // vertical multiplier comes before the horizontal one, and -9999 leaves a channel unchanged.
    camera_trigger_t trigger(float vel, float vertical, float horizontal, float game_speed, float time) {
        camera_trigger_t t;
        t.vel = vel;
        t.vertical_size_multiplier = vertical;
        t.horizontal_size_multiplier = horizontal;
        t.game_speed = game_speed;
        t.time = time;
        return t;
    }

    std::unique_ptr<stage_fixture_t> fixture;
    kelodrav_camera_t* camera = nullptr;
};

TEST(YawPitchRoll, IsARotationWithZAlongTheViewingDirection) {
    const float4x4 r = yaw_pitch_roll_matrix(0.7f, -0.4f, 1.9f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(length(r.axis(i)), 1.0f, 1e-6f);
        // Pairs the axes 0-1, 1-2 and 2-0, so each pair is checked for a right angle once. The
        // cross product below then rules out a mirrored frame, which these checks would accept.
        EXPECT_NEAR(dot(r.axis(i), r.axis(i == 2 ? 0 : i + 1)), 0.0f, 1e-6f);
    }
    expect_near(cross(r.axis(0), r.axis(1)), r.axis(2), 1e-6f, "X x Y = Z");
    // With no roll, Z is (sin yaw cos pitch, -sin pitch, cos yaw cos pitch), so a positive pitch
    // points the view downward.
    expect_near(yaw_pitch_roll_matrix(0.7f, -0.4f, 0.0f).axis(2), {std::sin(0.7f) * std::cos(0.4f), -std::sin(0.4f),
                                                                   std::cos(0.7f) * std::cos(0.4f)}, 1e-6f, "Z");
    expect_near(yaw_pitch_roll_matrix(0, 0, 0).axis(0), {1, 0, 0}, 0.0f, "identity");
}

TEST_F(Camera, ActivationBuildsTheViewOnTheTrack) {
    make();
    EXPECT_EQ(current_camera, camera);
    // Half the playfield height over the tangent of a 30 degree half angle: 4.5 / 0.577 = 7.794.
    const float f = 4.5f / std::tan(std::numbers::pi_v<float> / 6.0f);
    EXPECT_NEAR(camera->focus_distance, f, 1e-4f);
    EXPECT_NEAR(camera->camera_distance, 50.0f, 1e-4f);
    expect_near(camera->view.translation(), {0, 0, -50}, 1e-4f, "view position");
    expect_near(camera->view.axis(2), {0, 0, 1}, 1e-6f, "looking along +z");
    EXPECT_EQ(fixture->app->view, camera->view);
    EXPECT_EQ(camera->get_world_matrix(), camera->view);
    // W is the inverse of V.
    float4x4 vw;
    // Multiplying the two matrices must give the identity; a change to one of them without the
    // other shows up here.
    vw.mul(camera->virtual3d_to_world_matrix, camera->world_to_virtual3d_matrix);
    expect_near(vw, float4x4::identity_matrix(), 1e-5f);
    // At the focus plane one virtual3d unit covers 50 / 7.794 = 6.415 world units, the ratio of
    // camera distance to focus distance.
    expect_near(camera->virtual3d_to_world_matrix.axis(0), {50.0f / f, 0, 0}, 1e-4f, "one virtual3d unit");

    // One update: 100 units per second along a track of 100 units per time unit.
    fixture->update();
    EXPECT_NEAR(camera->state.path_time, step, 1e-6f);
    // The previous path time keeps the value from before the update, so the pair spans the frame
    // just taken.
    EXPECT_EQ(camera->state.previous_path_time, 0.0f);
    expect_near(camera->path_point, {100.0f * step, 0, 0}, 1e-4f, "path point");
}

// Projection: one table of playfield points around the vanishing point.
TEST_F(Camera, ProjectionAndVisibility) {
    make();
    fixture->update();
    const float f = camera->focus_distance;
    struct row_t {
        float2 vanishing, q;
        bool strict, visible;
    };
    const float2 centre{0, 0}, off{1.5f, -0.75f};
    // Horizontally a point passes at 10.4375 from the vanishing point and fails at 10.5, strict or
    // not. Vertically the strict test already fails at 4.5, while the loose one passes 5.375 and
    // fails at 5.4. The second group shows that distances count from the vanishing point: x = 11
    // is 9.5 away and passes, x = -9.5 is 11 away and fails.
    const row_t rows[] = {
        {centre, {10.4375f, 0}, true, true},   {centre, {10.5f, 0}, true, false},   {centre, {-10.5f, 0}, false, false},
        {centre, {0, 4.4375f}, true, true},    {centre, {0, 4.5f}, true, false},    {centre, {0, 4.5f}, false, true},
        {centre, {0, -5.375f}, false, true},   {centre, {0, 5.4f}, false, false},   {centre, {0, -5.4f}, false, false},
        {off, {1.5f + 10.4375f, -0.75f}, true, true}, {off, {1.5f + 10.5f, 0}, false, false},
        {off, {1.5f - 10.5f, 0}, false, false},        {off, {0, -0.75f + 4.5f}, true, false},
        {off, {0, -0.75f - 4.5f}, false, true},        {off, {0, -0.75f - 5.375f}, false, true},
        {off, {11.0f, 0}, true, true},                 {off, {-9.5f, 0}, true, false},
    };
    for (const row_t& r : rows) {
        // Written directly to move the window without moving a player. An update in between would
        // work the vanishing point out again and undo this.
        camera->vanishing_point = r.vanishing;
        EXPECT_EQ(camera->is_playfield_point_visible(r.q, r.strict), r.visible)
            << r.vanishing.x << " " << r.q.x << ", " << r.q.y << (r.strict ? " strict" : "");
    }

    for (float2 vp : {centre, off}) {
        camera->vanishing_point = vp;
        for (float2 q : {float2{0, 0}, float2{3.25f, -2.5f}, float2{-9.0f, 4.0f}, float2{12.0f, 6.0f}}) {
            // The focus plane keeps x and y.
            const float3 p = camera->virtual3d_to_world({q.x, q.y, 0});
            expect_near(camera->world_to_playfield(p), q, 1e-4f, "focus plane");
            expect_near(camera->world_to_playfield(camera->playfield_to_world(q)), q, 1e-4f, "round trip");
        }
        // Farther than the focus plane a point moves toward the vanishing point; F farther, half-way.
        const float3 far = camera->virtual3d_to_world({vp.x + 12.0f, vp.y, f});
        // At depth F behind the focus plane the scale is F / (F + F) = 1/2, so an offset of 12
        // shrinks to 6.
        expect_near(camera->world_to_playfield(far), {vp.x + 6.0f, vp.y}, 1e-4f, "depth");
        EXPECT_TRUE(camera->is_world_point_visible(far, true));
        EXPECT_TRUE(camera->is_virtual3d_point_visible({vp.x + 12.0f, vp.y + 6.0f, f}));
        // The same kind of offset on the focus plane itself is not shrunk, and 12 is beyond the
        // horizontal limit.
        EXPECT_FALSE(camera->is_virtual3d_point_visible({vp.x + 12.0f, vp.y, 0}));

        struct outside_t {
            float2 q;
            uint32_t flags;
        };
        // Bit 1 stands for outside horizontally and bit 2 for outside vertically, so (-12, -5)
        // gives 3. The offsets are taken from the vanishing point.
        for (const outside_t& o : {outside_t{{0, 0}, 0u}, outside_t{{11, 0}, 1u}, outside_t{{0, 4.75f}, 2u},
                                   outside_t{{-12, -5}, 3u}, outside_t{{-10, 4.25f}, 0u}}) {
            const float3 w = camera->virtual3d_to_world({vp.x + o.q.x, vp.y + o.q.y, 0});
            EXPECT_EQ(camera->world_point_outside_flags(w), o.flags) << o.q.x << ", " << o.q.y;
        }
        // Visible but outside: non-strict vertically.
        EXPECT_TRUE(camera->is_world_point_visible(camera->virtual3d_to_world({vp.x, vp.y + 4.75f, 0}), false));
        // The height of 4.75 lies between the strict limit of 4.5 and the loose one, so the strict
        // flag alone decides.
        EXPECT_FALSE(camera->is_world_point_visible(camera->virtual3d_to_world({vp.x, vp.y + 4.75f, 0}), true));
    }

    // A size on the focus plane is its virtual3d size; it is measured from the engine's view at the call.
    const float3 eye = camera->virtual3d_to_world({0, 0, 0});
    EXPECT_NEAR(camera->world_size_to_playfield(eye, 10.0f), 10.0f / camera->virtual3d_scale, 1e-4f);
    // Moving the engine's view back by 50 doubles the distance from 50 to 100 and halves the
    // measured size from 10 to 5. The camera is not updated, which shows that the view is read
    // from the app.
    fixture->app->view.translation() -= fixture->app->view.axis(2) * 50.0f;
    EXPECT_NEAR(camera->world_size_to_playfield(eye, 10.0f), 5.0f / camera->virtual3d_scale, 1e-4f);

    // At the eye's depth a size has no finite measure: no circle there, rather than one that covers
    // the whole playfield (or one that is not a number).
    const float3 at_eye = fixture->app->view.translation();
    for (const float size : {10.0f, 0.0f, -1.0f})
        EXPECT_EQ(camera->world_size_to_playfield(at_eye, size), 0.0f) << size;
    // An infinite size has no finite measure at any depth, so it also gives 0.
    EXPECT_EQ(camera->world_size_to_playfield(eye, std::numeric_limits<float>::infinity()), 0.0f);
}

TEST_F(Camera, SizeMultipliersPanTheViewAfterPlayerZero) {
    make();
    // Both coordinates are off centre, yet nothing pans while the multipliers are 1. Later only
    // the vertical multiplier changes, so x must still give no offset.
    fixture->player(0)->playfield_pos = {0.4f, 0.5f};
    fixture->update();
    EXPECT_EQ(camera->vanishing_offset, float2(0, 0));
    EXPECT_EQ(camera->vanishing_point, float2(0, 0));
    expect_near(camera->view.translation(), camera->path_frame.translation(), 0.0f, "not panned");

    camera->apply_camera_trigger(trigger(-9999, 2, -9999, -9999, 0));
    fixture->update(); // the multiplier reaches 2 in this update's blend
    EXPECT_EQ(camera->state.vertical_size_multiplier, 2.0f);
    // The check waits for one more update, so that the offset is built with the multiplier already
    // at 2.
    fixture->update();
    EXPECT_NEAR(camera->vanishing_offset.y, 0.25f, 1e-6f);
    EXPECT_EQ(camera->vanishing_offset.x, 0.0f);
    // The same offset of 0.25 is scaled twice: by the focus distance for the vanishing point,
    // about 1.95, and by the camera distance for the view, 50 x 0.25 = 12.5 world units.
    EXPECT_NEAR(camera->vanishing_point.y, 0.25f * camera->focus_distance, 1e-5f);
    expect_near(camera->view.translation() - camera->path_frame.translation(), {0, 50.0f * 0.25f, 0}, 1e-4f, "pan");
    // V keeps the unpanned eye point; the pan shows through the vanishing point.
    expect_near(camera->virtual3d_to_world({0, 0, 0}), camera->path_point, 1e-4f, "eye");
    // The ship at the top of a doubled playfield is at the top of the screen.
    EXPECT_TRUE(camera->is_playfield_point_visible({0, camera->vanishing_point.y + 4.4f}, true));
    // The window now reaches 4.5 either way from the panned centre, so 4.6 below it is out.
    EXPECT_FALSE(camera->is_playfield_point_visible({0, camera->vanishing_point.y - 4.6f}, true));

    // Without player 0 the offsets are 0.
    fixture->stage->players[0] = nullptr;
    fixture->update();
    EXPECT_EQ(camera->vanishing_offset, float2(0, 0));
}

TEST_F(Camera, TriggersBlendTheChannelsTheyName) {
    make();
    struct row_t {
        float vel;
        bool speed_blends;
    };
    // The limit for "unchanged" is -9998 inclusive; -9997.5 is already taken as a real speed.
    for (const row_t& r : {row_t{-9999.0f, false}, row_t{-9998.0f, false}, row_t{-9997.5f, true}}) {
        // Resets the blends between rows, so a channel the trigger skipped shows duration 0 and
        // the default speed of 100 as its target.
        camera->on_activated();
        camera->apply_camera_trigger(trigger(r.vel, 3, 4, 0.5f, 2));
        EXPECT_EQ(camera->state.blend_duration[camera_speed], r.speed_blends ? 2.0f : 0.0f) << r.vel;
        EXPECT_EQ(camera->state.blend_target[camera_speed], r.speed_blends ? r.vel : 100.0f) << r.vel;
        for (int c : {camera_vertical_size, camera_horizontal_size, camera_game_speed}) {
            EXPECT_EQ(camera->state.blend_duration[c], 2.0f);
            // A blend starts from the channel's current value, which is 1 for these three after an
            // activation.
            EXPECT_EQ(camera->state.blend_start[c], 1.0f);
            EXPECT_EQ(camera->state.blend_timer[c], 0.0f);
        }
        EXPECT_EQ(camera->state.blend_target[camera_vertical_size], 3.0f);
        EXPECT_EQ(camera->state.blend_target[camera_horizontal_size], 4.0f);
        EXPECT_EQ(camera->state.blend_target[camera_game_speed], 0.5f);
    }

    // Duration 0 jumps at the next step; half-way in time is half-way in value.
    camera->on_activated();
    camera->apply_camera_trigger(trigger(300, -9999, -9999, 3, 0));
    fixture->update();
    EXPECT_EQ(camera->state.speed, 300.0f);
    EXPECT_EQ(camera->game_speed, 3.0f);
    // The stage's time scale follows the game speed: back to the world's own pace for what follows.
    camera->game_speed = 1.0f;
    // The blend's target and start are set too, since the next step would otherwise bring the old
    // game speed of 3 back.
    camera->state.blend_target[camera_game_speed] = camera->state.blend_start[camera_game_speed] = 1.0f;
    camera->apply_camera_trigger(trigger(100, -9999, -9999, -9999, 1));
    // An update blends with the time gathered before it, so update n uses n - 1 frames. After 30
    // updates the speed is still above 200, and the 31st lands on the half-way value between 300
    // and 100.
    fixture->update(30);
    EXPECT_GT(camera->state.speed, 200.0f);
    fixture->update();
    EXPECT_NEAR(camera->state.speed, 200.0f, 1e-3f);
    // That makes 62 updates in all, one more than the 61 that the full second needs, so the target
    // is held exactly.
    fixture->update(31);
    EXPECT_EQ(camera->state.speed, 100.0f);

    // The blend runs on the stage's time scale.
    camera->apply_camera_trigger(trigger(-9999, 2, -9999, -9999, 1));
    fixture->set_time_scale(0.5f);
    // 61 updates use 60 frames at half speed, 0.5 s of a 1 s blend, which puts the multiplier
    // half-way between 1 and 2.
    fixture->update(61);
    EXPECT_NEAR(camera->state.vertical_size_multiplier, 1.5f, 1e-4f);
}

TEST_F(Camera, TheEndOfTheRunSlowsTheCamera) {
    make();
    fixture->update();
    // The game-over countdown collapses speed, target and start.
    fixture->stage->game_over = 1;
    fixture->stage->game_over_wait = 2.0f;
    // The loop takes the wait down by hand, a frame at a time, from 2 s to about 1 s. By then the
    // speed must have fallen from 100 to almost nothing.
    for (int i = 0; i < 60; ++i) {
        fixture->update();
        fixture->stage->game_over_wait -= step;
    }
    EXPECT_LT(camera->state.speed, 1e-3f);
    EXPECT_LT(camera->state.blend_target[camera_speed], 1e-3f);
    const float t = camera->state.path_time;
    fixture->update();
    // Normal speed adds a full step of 1/60 to the path time here, so this bound means the camera
    // stands.
    EXPECT_LT(camera->state.path_time - t, 1e-7f);

    // The piano or a scripted kill: 0.97 per frame, target and start follow.
    for (int k = 0; k < 2; ++k) {
        // Puts speed, target and start back to 100 before each rule. The game-over flag is cleared
        // as well, so that the countdown does not slow the camera at the same time.
        camera->on_activated();
        fixture->stage->game_over = 0;
        fixture->stage->clock_frozen = k == 0;
        fixture->stage->killed_player = k == 0 ? -1 : 1;
        // A scripted kill ends the run at the stage's next own step, before the camera's: the camera's
        // own rule for it is seen by updating the camera alone.
        for (int i = 0; i < 10; ++i) {
            if (k == 0)
                fixture->update();
            else
                camera->update();
        }
        // Ten frames leave 100 x 0.97^10 = 73.74.
        EXPECT_NEAR(camera->state.speed, 100.0f * std::pow(0.97f, 10.0f), 1e-3f) << k;
        // Target and start move along with the speed, since a blend toward the old target would
        // pull the speed up again.
        EXPECT_EQ(camera->state.blend_target[camera_speed], camera->state.speed);
        EXPECT_EQ(camera->state.blend_start[camera_speed], camera->state.speed);
    }

    // Without a stage nothing slows and the world runs at its own pace.
    fixture->stage->time_scale = 0.25f;
    camera->on_activated();
    // The camera has to check for a missing stage: the time scale of 0.25 and the off-centre
    // player set around this line must then have no effect.
    current_stage = nullptr;
    fixture->player(0)->playfield_pos = {1, 1};
    camera->apply_camera_trigger(trigger(-9999, 2, 2, -9999, 0));
    camera->update();
    camera->update();
    EXPECT_EQ(camera->state.speed, 100.0f);
    // Two updates advance two full steps; at the stage's time scale it would have been half a
    // step.
    EXPECT_NEAR(camera->state.path_time, 2.0f * step, 1e-6f);
    EXPECT_EQ(camera->vanishing_offset, float2(0, 0));
}

TEST_F(Camera, Shakes) {
    make();
    // Ignored while rewinding.
    fixture->stage->rewinding = true;
    // Both entry points are tried, since either could miss the check for rewinding.
    camera->start_default_shake();
    camera->start_shake(1, 1, 1);
    EXPECT_EQ(camera->shake_time_left, 0.0f);
    fixture->stage->rewinding = false;

    // A shorter shake keeps the longer time and takes the new values.
    camera->start_default_shake();
    EXPECT_EQ(camera->shake_time_left, 1.0f);
    EXPECT_EQ(camera->shake_amplitude, 0.02f);
    EXPECT_EQ(camera->shake_frequency, 30.0f);
    camera->start_shake(2.0f, 0.1f, 10.0f);
    // The time stays max(2, 0.5) = 2, while amplitude and frequency come from the second call.
    camera->start_shake(0.5f, 0.3f, 7.0f);
    EXPECT_EQ(camera->shake_time_left, 2.0f);
    EXPECT_EQ(camera->shake_amplitude, 0.3f);
    EXPECT_EQ(camera->shake_frequency, 7.0f);

    // The angles stay within [-amplitude x u, 0] and turn the view.
    camera->shake_time = 2.0f;
    // 130 frames run past the 120 of the shake, so the loop also covers its end and the clamp of
    // the time at 0.
    for (int i = 0; i < 130; ++i) {
        fixture->update();
        EXPECT_NEAR(camera->shake_time_left, std::max(0.0f, 2.0f - float(i + 1) * step), 1e-5f);
        float yaw, pitch;
        // The angles are checked after a false result too. The bound is then 0, so the call has to
        // set both angles to 0 even when there is no shake.
        EXPECT_EQ(camera->shake_angles(yaw, pitch), camera->shake_time_left > 0.0f);
        // The amplitude fades with the time left: half-way through, the bound is 0.3 x 1 / 2 =
        // 0.15.
        const float bound = 0.3f * camera->shake_time_left / 2.0f;
        EXPECT_LE(yaw, 0.0f);
        EXPECT_LE(pitch, 0.0f);
        EXPECT_GE(yaw, -bound - 1e-7f);
        EXPECT_GE(pitch, -bound - 1e-7f);
        expect_near(camera->view.axis(2), yaw_pitch_roll_matrix(yaw, pitch, 0).axis(2), 1e-6f, "shaken view");
        expect_near(camera->view.translation(), camera->path_frame.translation(), 1e-4f, "position stays");
    }
    EXPECT_EQ(camera->shake_time_left, 0.0f);

    // "shake_time" 0 or less decays nothing.
    camera->shake_time = 0.0f;
    camera->start_shake(1.0f, 0.2f, 3.0f);
    fixture->update();
    float yaw, pitch;
    ASSERT_TRUE(camera->shake_angles(yaw, pitch));
    // The angle is minus the amplitude times (1 - tri): 0.2 x 0.95 = 0.19 for pitch and 0.2 x 0.45
    // = 0.09 for yaw. The full amplitude of 0.2 counts although a frame has passed, because
    // nothing decays.
    EXPECT_NEAR(pitch, -0.19f, 1e-5f); // tri(3 x 59/60 + 1) = 0.05
    EXPECT_NEAR(yaw, -0.09f, 1e-5f);   // tri(3 x 59/60 + 0.5) = 0.55

    // A disabled shake turns nothing while its time runs down.
    camera->on_activated();
    camera->shake_enabled = false;
    camera->start_shake(1.0f, 0.5f, 10.0f);
    // Six frames take 0.1 s off the one second, so the countdown does not depend on the shake
    // being enabled.
    fixture->update(6);
    EXPECT_NEAR(camera->shake_time_left, 0.9f, 1e-5f);
    EXPECT_FALSE(camera->shake_angles(yaw, pitch));
    expect_near(camera->view.axis(2), {0, 0, 1}, 0.0f, "not turned");
}

TEST_F(Camera, DoubledKeySpacingKeepsTheWorldSpeed) {
    // The default track, and the same keys at twice the times.
    const std::string keys = R"({"pos": [0, 0, 0], "time": 0}, {"pos": [10, 0, 0], "time": %1},
        {"pos": [10, 10, 0], "time": %2}, {"pos": [0, 10, 0], "time": %3}, {"pos": [0, 0, 0], "time": %4})";
    // Writes a camera whose keys carry the times k, 2k, 3k and 4k in place of the numbered marks.
    // The positions stay the same, so k = 1 and k = 2 differ in time only.
    auto spaced = [&](const char* name, int k) {
        std::string s = keys;
        for (int i = 1; i <= 4; ++i)
            s.replace(s.find(format_to_temp("%%%d", i)), 2, std::to_string(i * k));
        return std::string(R"("kelodrav_camera_t": {"name": ")") + name + R"(", "vel": 20, "path": {"keys": [)" + s +
               R"(], "closed": false}})";
    };
    fixture = std::make_unique<stage_fixture_t>(spaced("single", 1) + ", " + spaced("double", 2));
    fixture->activate();
    kelodrav_camera_t* a = fixture->find<kelodrav_camera_t>("single");
    kelodrav_camera_t* b = fixture->find<kelodrav_camera_t>("double");
    fixture->update(60);
    // A time unit covers half as much track on the doubled camera, so its path time has to run
    // twice as fast to keep the same world speed.
    EXPECT_NEAR(b->state.path_time, 2.0f * a->state.path_time, 1e-4f);
    expect_near(a->path_point, b->path_point, 1e-3f, "same place");
    // About 20 units of track in a second.
    float travelled = 0;
    // The distance is summed frame by frame because the track bends, and the straight line between
    // two end points would come out shorter.
    for (int i = 0; i < 60; ++i) {
        const float3 last = a->path_point;
        fixture->update();
        travelled += length(a->path_point - last);
    }
    EXPECT_NEAR(travelled, 20.0f, 0.2f);
}

TEST_F(Camera, ACloneCarriesTheRun) {
    make(R"("vel": 30)");
    camera->apply_camera_trigger(trigger(80, 2, -9999, -9999, 3));
    camera->start_shake(2, 0.1f, 5);
    fixture->update(20);
    // The copy is taken 20 frames in, with blends and a shake still running, so a field left out
    // of the copy would differ from its start value.
    entity_t* e = camera->get_metaobject()->clone(*camera);
    ASSERT_NE(e, nullptr);
    auto* c = static_cast<kelodrav_camera_t*>(e);
    // Compares raw bytes, padding included, so the state has to be copied as one block.
    EXPECT_EQ(std::memcmp(&c->state, &camera->state, sizeof c->state), 0);
    EXPECT_EQ(c->shake_time_left, camera->shake_time_left);
    EXPECT_EQ(c->view, camera->view);
    // The clone needs its own key storage; with shared keys, deleting it would leave the
    // original's track dangling.
    EXPECT_NE(c->path.positions().data(), camera->path.positions().data());
    expect_near(c->path.evaluate_position(3.3f), camera->path.evaluate_position(3.3f), 0.0f, "same track");
    EXPECT_EQ(current_camera, camera);
    // The clone belongs to the caller. It never became the current camera, so deleting it must not
    // clear that pointer.
    delete c;
    EXPECT_EQ(current_camera, camera);
}

TEST_F(Camera, ActivationResetsTheRun) {
    make(R"("default_offset": [1, 2, 3], "vel": 70, "fov": 45, "stereo_eye_separation": 1.5,
            "stereo_focus_distance": 60)");
    // The property is given in degrees and reaches the app in radians: 45 becomes pi / 4.
    EXPECT_NEAR(fixture->app->fov, std::numbers::pi_v<float> / 4.0f, 1e-6f);
    EXPECT_EQ(fixture->app->stereo_eye_separation, 1.5f);
    EXPECT_EQ(fixture->app->stereo_focus_distance, 60.0f);

    fixture->player(0)->playfield_pos = {0.5f, 0.5f};
    // From here on, blends, shake, rotation offset and path time are moved off their start values,
    // so that the reset below has something to undo.
    camera->apply_camera_trigger(trigger(10, 2, 2, 2, 5));
    camera->start_shake(3, 0.1f, 1);
    message_params_t params;
    params.get_or_add(stringhash("yaw")).set_float(0.1f);
    params.get_or_add(stringhash("pitch")).set_float(0.2f);
    params.get_or_add(stringhash("roll")).set_int(1);
    camera->handle_message(stringhash("path rotoffset"), &params);
    fixture->update(100);
    // Zeroed to show that an update writes these values again, not just the activation.
    fixture->app->fov = fixture->app->stereo_eye_separation = fixture->app->stereo_focus_distance = 0.0f;
    fixture->update();
    EXPECT_NEAR(fixture->app->fov, std::numbers::pi_v<float> / 4.0f, 1e-6f); // every frame
    EXPECT_EQ(fixture->app->stereo_focus_distance, 60.0f);

    kelodrav_camera_t other;
    // A second camera takes over as the current one, so the first has to claim the place back when
    // it is activated again.
    other.on_activated();
    ASSERT_EQ(current_camera, &other);
    fixture->app->fov = 0.0f;
    // The camera is deactivated first, so that the activation after it counts as a new one and
    // runs the reset.
    camera->deactivate();
    camera->activate(false);
    EXPECT_EQ(current_camera, camera);
    // The path offset returns to the "default_offset" property and not to zero, while the rotation
    // offset does go to zero.
    EXPECT_EQ(camera->state.path_offset, float3(1, 2, 3));
    EXPECT_EQ(camera->state.rotation_offset, float3(0, 0, 0));
    EXPECT_EQ(camera->shake_time_left, 0.0f);
    EXPECT_EQ(camera->vanishing_offset, float2(0, 0));
    EXPECT_EQ(camera->state.path_time, 0.0f);
    EXPECT_EQ(camera->state.previous_path_time, 0.0f);
    EXPECT_EQ(camera->state.speed, 70.0f);
    EXPECT_EQ(camera->state.vertical_size_multiplier, 1.0f);
    EXPECT_EQ(camera->state.horizontal_size_multiplier, 1.0f);
    EXPECT_EQ(camera->game_speed, 1.0f);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(camera->state.blend_duration[c], 0.0f);
        EXPECT_EQ(camera->state.blend_timer[c], 0.0f);
    }
    // No update has run since the field of view was zeroed, so the activation itself must have
    // written it.
    EXPECT_NEAR(fixture->app->fov, std::numbers::pi_v<float> / 4.0f, 1e-6f);
    // The view is rebuilt at once: the eye point is the offset one.
    expect_near(camera->virtual3d_to_world({0, 0, 0}), {1, 2, 3}, 1e-5f, "eye point");
    // The view keeps its distance of 50 from the offset eye point, which puts z at 3 - 50 = -47.
    expect_near(camera->view.translation(), {1, 2, 3 - 50}, 1e-4f, "view position");
}

TEST_F(Camera, PathMessagesNeedAllThreeParameters) {
    make();
    struct row_t {
        const char* message;
        std::vector<const char*> keys;
        bool applies;
    };
    const row_t rows[] = {{"path offset", {"x", "y", "z"}, true},         {"path offset", {"x", "y"}, false},
                          {"path offset", {"y", "z"}, false},             {"path rotoffset", {"yaw", "pitch", "roll"}, true},
                          {"path rotoffset", {"yaw", "roll"}, false},     {"path rotoffset", {"x", "y", "z"}, false}};
    for (const row_t& r : rows) {
        // Clears both offsets, so a message that is rejected must leave zeros and cannot pass on
        // the values of the row before.
        camera->on_activated();
        message_params_t params;
        float v = 0.25f;
        // The value doubles before it is stored, so the keys receive 0.5, 1 and 2 in order and a
        // swapped component would show.
        for (const char* k : r.keys)
            params.get_or_add(stringhash(k)).set_float(v *= 2);
        camera->handle_message(stringhash(r.message), &params);
        const bool offset = std::string(r.message) == "path offset";
        const float3 got = offset ? camera->state.path_offset : camera->state.rotation_offset;
        EXPECT_EQ(got, r.applies ? float3(0.5f, 1.0f, 2.0f) : float3()) << r.message << " " << r.keys.size();
    }
    camera->on_activated();
    // A message without parameters must be ignored, not read through the null pointer.
    camera->handle_message(stringhash("path offset"), nullptr);
    EXPECT_EQ(camera->state.path_offset, float3());

    // The offset is frame-relative: along the track, up and sideways.
    message_params_t params;
    // This one is an integer while the others are floats; both kinds have to be accepted.
    params.get_or_add(stringhash("x")).set_int(4);
    params.get_or_add(stringhash("y")).set_float(5);
    params.get_or_add(stringhash("z")).set_float(2);
    camera->handle_message(stringhash("path offset"), &params);
    fixture->update();
    // The track runs along +x, so its frame matches the world axes and the offset comes through
    // unchanged.
    expect_near(camera->world_offset, {4, 5, 2}, 1e-5f, "world offset");
    expect_near(camera->virtual3d_to_world({0, 0, 0}), camera->path_point + float3(4, 5, 2), 1e-4f, "eye");
}

TEST_F(Camera, DegenerateTangentsKeepTimeAndAxes) {
    make();
    // A track that does not move keeps its path time.
    const float3 still[2] = {{5, 5, 5}, {5, 5, 5}};
    const float times[2] = {0, 1};
    // Both keys share one position, so the track has no length from which to turn a speed into
    // path time; the time must stand still.
    camera->path.set_keys(2, still, still, times, false);
    fixture->update(3);
    EXPECT_EQ(camera->state.path_time, 0.0f);
    // Before any horizontal tangent the frame is forward X, up Y, side Z.
    kelodrav_camera_t fresh;
    fresh.path.set_keys(2, still, still, times, false);
    // Called on a camera that was never activated, so the axes are still the initial ones and the
    // current camera does not change.
    fresh.update_view();
    expect_near(fresh.path_frame.axis(0), {1, 0, 0}, 0.0f, "forward");
    expect_near(fresh.path_frame.axis(1), {0, 1, 0}, 0.0f, "up");
    expect_near(fresh.path_frame.axis(2), {0, 0, 1}, 0.0f, "side");
    EXPECT_EQ(current_camera, camera);

    // Along -z, then straight up: the vertical track keeps the axes of the last horizontal one.
    const float3 back[2] = {{0, 0, 0}, {0, 0, -100}};
    // A horizontal track first, to give the camera axes that differ from the initial ones;
    // otherwise the kept axes could not be told from the defaults.
    camera->path.set_keys(2, back, back, times, false);
    fixture->update();
    expect_near(camera->forward, {0, 0, -1}, 1e-6f, "forward");
    expect_near(camera->side, {1, 0, 0}, 1e-6f, "side");
    const float3 rise[2] = {{0, 0, 0}, {0, 100, 0}};
    camera->path.set_keys(2, rise, rise, times, false);
    const float t = camera->state.path_time;
    fixture->update();
    // A vertical track still has length, so the path time advances and only the axes are held.
    EXPECT_GT(camera->state.path_time, t);
    expect_near(camera->forward, {0, 0, -1}, 1e-6f, "forward kept");
    expect_near(camera->up, {0, 1, 0}, 1e-6f, "up kept");
    expect_near(camera->side, {1, 0, 0}, 1e-6f, "side kept");
    // A vertical tangent has no horizontal part, and normalizing that zero vector would put values
    // that are not numbers into the matrix.
    EXPECT_TRUE(std::isfinite(camera->world_to_virtual3d_matrix.m[3][0]));
}

} // namespace
