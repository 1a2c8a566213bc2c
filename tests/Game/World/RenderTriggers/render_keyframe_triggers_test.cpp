/*
 * Builds small stages from JSON text, puts the camera at chosen path times and compares the render
 * settings that the keyframes write into the application with exact or worked-out values. The
 * blending tests go through drive(), which runs the stage's keyframe step alone. The pulse tests
 * run whole fixture updates instead, since a pulse advances with frame time. Each test calls
 * make() first, because the helpers use the fixture and camera it sets.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>

#include "App/application.h"
#include "Game/World/RenderTriggers/render_keyframe_triggers.h"
#include "support/stage_fixture.h"

namespace {

// A stage of keyframes with a parked camera (the test places it on the path) and the stage's frame time
// at 1/60 s.
class RenderKeyframes : public ::testing::Test {
protected:
    // The children follow a trailing comma in the JSON, so at least one must be given. The camera
    // is left inactive, and the ASSERT ends only make() itself, not the calling test.
    void make(const std::string& children) {
        fixture = std::make_unique<stage_fixture_t>(
            R"("kelodrav_camera_t": {"name": "camera", "activate_at_startup": false}, )" + children);
        fixture->activate();
        camera = fixture->find<kelodrav_camera_t>("camera");
        ASSERT_NE(camera, nullptr);
    }
    // The stage's keyframe step with the camera at this path time.
    void drive(float path_time) {
        // Equal times make the camera stand at the point instead of crossing a stretch of path;
        // the pulse test sets them apart to get a crossing.
        camera->state.previous_path_time = camera->state.path_time = path_time;
        fixture->stage->drive_keyframe_triggers();
    }
    application_t& app() { return *fixture->app; }

    std::unique_ptr<stage_fixture_t> fixture;
    // Points into the fixture's stage, so it is valid only while the fixture lives.
    kelodrav_camera_t* camera = nullptr;
};

// The default eps of 0 demands exact equality in each channel.
void expect_color(const float4& got, const float4& want, float eps = 0.0f) {
    EXPECT_NEAR(got.x, want.x, eps);
    EXPECT_NEAR(got.y, want.y, eps);
    EXPECT_NEAR(got.z, want.z, eps);
    EXPECT_NEAR(got.w, want.w, eps);
}

TEST_F(RenderKeyframes, OneFogKeyframeAppliesExactly) {
    make(R"("kdr_fog_trigger_t": {"name": "f", "path_time": 10, "fog_color": [0.1, 0.2, 0.3, 0.7],
            "fog_planes": [12.5, 900.25], "volumetric_b": 0.013, "volumetric_c": -2.5})");
    // Before, at and far past the keyframe's path time of 10: a lone keyframe holds on both sides.
    for (float t : {0.0f, 10.0f, 500.0f}) {
        drive(t);
        expect_color(app().fog_color, {0.1f, 0.2f, 0.3f, 0.7f});
        EXPECT_EQ(app().fog_planes[0], 12.5f);
        EXPECT_EQ(app().fog_planes[1], 900.25f);
        EXPECT_EQ(app().volumetric_b, 0.013f);
        EXPECT_EQ(app().volumetric_c, -2.5f);
    }
}

TEST_F(RenderKeyframes, FogAndBloomBlendHalfWay) {
    make(R"("kdr_fog_trigger_t": {"name": "a", "path_time": 10, "fog_color": [0, 0, 0, 0], "fog_planes": [0, 100]},
            "kdr_fog_trigger_t": {"name": "b", "path_time": 20, "fog_color": [1, 0.5, 0, 1], "fog_planes": [10, 300]},
            "kdr_bloom_trigger_t": {"name": "c", "path_time": 10, "exposure": 2, "intensity": 0},
            "kdr_bloom_trigger_t": {"name": "d", "path_time": 20, "exposure": 4, "intensity": 1})");
    drive(15);
    expect_color(app().fog_color, {0.5f, 0.25f, 0, 0.5f}, 1e-6f);
    EXPECT_FLOAT_EQ(app().fog_planes[1], 200.0f);
    EXPECT_FLOAT_EQ(app().bloom_exposure, 3.0f);
    EXPECT_FLOAT_EQ(app().bloom_intensity, 0.5f);
    // A quarter of the way shows the easing that the midpoint hides: 3 x 0.25² - 2 x 0.25³ =
    // 0.15625, so the exposure is 2.3125, where a linear blend would give 2.5.
    drive(12.5f);
    EXPECT_FLOAT_EQ(app().bloom_exposure, 2.0f + 2.0f * 0.15625f);
}

TEST_F(RenderKeyframes, LightColoursAreWeightedByTheirAlpha) {
    make(R"("kdr_light_trigger_t": {"name": "l", "path_time": 0, "color": [0.2, 0.1, 0.3, 0.5],
            "ambient": [0.1, 0.1, 0.1, 0], "caustics_scale": 0.01, "caustics_strength": 0.25},
            "kdr_light_trigger_t": {"name": "m", "path_time": 10, "color": [0, 0, 0, 0], "ambient": [1, 1, 1, 1]})");
    drive(-5);
    expect_color(app().light_color, {0.6f, 0.3f, 0.9f, 1.5f}, 1e-6f); // x (4 x 0.5 + 1)
    expect_color(app().ambient_color, {0.1f, 0.1f, 0.1f, 0}, 1e-6f);
    EXPECT_EQ(app().caustics_scale, 0.01f);
    EXPECT_EQ(app().caustics_strength, 0.25f);
    // The weighting comes before the blend: blending the raw colours first would give red 0.1 and
    // alpha 0.25, hence 0.1 x 2 = 0.2 instead of 0.3.
    drive(5); // half way: (0.6, 0.3, 0.9, 1.5) / 2 + (0, 0, 0, 0) / 2; ambient (0.1, 0.1, 0.1, 0) / 2 + (5, 5, 5, 5) / 2
    expect_color(app().light_color, {0.3f, 0.15f, 0.45f, 0.75f}, 1e-6f);
    expect_color(app().ambient_color, {2.55f, 2.55f, 2.55f, 2.5f}, 1e-5f);
}

TEST_F(RenderKeyframes, MirrorAndShadowTakeTheEarlierKeyframe) {
    make(R"("kdr_mirrorlevel_trigger_t": {"name": "on", "path_time": 10, "mirror_on": true, "mirror_level": -35},
            "kdr_mirrorlevel_trigger_t": {"name": "off", "path_time": 20, "mirror_level": 99},
            "kdr_shadow_trigger_t": {"name": "s", "path_time": 10, "shadow_type": 1, "shadow_planes": [0, 100, 200]},
            "kdr_shadow_trigger_t": {"name": "t", "path_time": 20, "shadow_type": 0, "shadow_planes": [0, 300, 400]})");
    drive(15);
    EXPECT_EQ(app().mirror_level, -35.0f);
    EXPECT_EQ(app().shadow_type, 1);
    // Only the type and the mirror step; the planes still blend, (100 + 300) / 2 = 200.
    EXPECT_FLOAT_EQ(app().shadow_planes[1], 200.0f);
    EXPECT_FLOAT_EQ(app().shadow_planes[2], 300.0f);
    drive(19.9f);
    EXPECT_EQ(app().mirror_level, -35.0f);
    EXPECT_EQ(app().shadow_type, 1);
    drive(25);
    // "off" does not set mirror_on, so its level of 99 is ignored and FLT_MAX stands for no
    // mirror.
    EXPECT_EQ(app().mirror_level, FLT_MAX);
    EXPECT_EQ(app().shadow_type, 0);
    EXPECT_EQ(app().shadow_planes[1], 300.0f);
}

TEST_F(RenderKeyframes, ApplyIgnoresKeyframesOfAnotherClass) {
    make(R"("kdr_fog_trigger_t": {"name": "f", "fog_color": [0, 0, 0, 1]},
            "kdr_bloom_trigger_t": {"name": "b", "exposure": 7})");
    auto* f = fixture->find<kdr_fog_trigger_t>("f");
    auto* b = fixture->find<kdr_bloom_trigger_t>("b");
    // Start values that differ from both keyframes' own, so that a write would show.
    app().bloom_exposure = 1;
    app().fog_color = {1, 1, 1, 1};
    b->apply(f, f, 0);
    // One keyframe of the wrong class is enough to skip the write, even when the first one
    // matches.
    f->apply(f, b, 0.5f);
    EXPECT_EQ(app().bloom_exposure, 1.0f);
    expect_color(app().fog_color, {1, 1, 1, 1});
}

// ---- the bloom pulse

TEST_F(RenderKeyframes, APulsePeaksHalfWayEndsAtItsDurationAndRestartsOnFire) {
    make(R"("kdr_az_igazi_bloom_trigger_t": {"name": "p", "path_time": 5, "flash_duration": 1, "exposure": 3,
                                             "intensity": 2})");
    auto* p = fixture->find<kdr_az_igazi_bloom_trigger_t>("p");
    // -1 marks a pulse that is not running.
    EXPECT_EQ(p->pulse_time, -1.0f);
    EXPECT_EQ(p->pulse_weight(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(p->pulse_weight(0.25f), 0.5f);
    EXPECT_FLOAT_EQ(p->pulse_weight(0.75f), 0.5f);
    EXPECT_EQ(p->pulse_weight(1.0f), 0.0f);

    app().bloom_exposure = 1;
    app().bloom_intensity = 1;
    // The step from 4 to 6 crosses the trigger's path time of 5, which fires it.
    camera->state.previous_path_time = 4;
    camera->state.path_time = 6;
    fixture->update(); // fires, and the pulse takes its first step
    EXPECT_TRUE(p->is_active());
    EXPECT_NEAR(p->pulse_time, 1.0f / 60.0f, 1e-6f);
    // Tops up the 1/60 s already run to exactly 0.5 s, where the weight is 1.
    fixture->set_frame_time(0.5f - 1.0f / 60.0f);
    fixture->update(); // at 0.5 s: the peak values exactly
    EXPECT_EQ(app().bloom_exposure, 3.0f);
    EXPECT_EQ(app().bloom_intensity, 2.0f);
    fixture->set_frame_time(0.25f);
    fixture->update();
    // Taken at 0.75 s, the last step that still blends; the next one reaches the duration and only
    // ends the pulse.
    const float kept = app().bloom_exposure;
    fixture->set_frame_time(0.25f);
    fixture->update(); // at 1 s: over, the setting keeps the value blended last
    EXPECT_EQ(p->pulse_time, -1.0f);
    EXPECT_EQ(app().bloom_exposure, kept);
    EXPECT_TRUE(p->is_active());

    // A fire while running restarts from the beginning.
    p->fire();
    // Gets the pulse under way, so that the return to 0 below can only come from the second fire.
    fixture->set_frame_time(0.3f);
    fixture->update();
    p->fire();
    EXPECT_EQ(p->pulse_time, 0.0f);
}

TEST_F(RenderKeyframes, APulseAfterADelayKeepsRunning) {
    make(R"("kdr_az_igazi_bloom_trigger_t": {"name": "p", "trigger_on_activate": true, "delay": 0.05})");
    auto* p = fixture->find<kdr_az_igazi_bloom_trigger_t>("p");
    // Four frames of 1/60 s are about 0.067 s, past the delay of 0.05 s.
    fixture->update(4);
    EXPECT_GE(p->pulse_time, 0.0f);
    EXPECT_TRUE(p->is_active());
}

} // namespace
