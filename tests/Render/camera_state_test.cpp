#include <gtest/gtest.h>

#include <cmath>

#include "Render/camera_state.h"
#include "Render/shader_constants.h"
#include "Render/state_cache.h"
#include "support/matrix_expect.h"

namespace {

// A camera turned a quarter about Y (looking along +X) and placed at (10, 20, 30).
float4x4 turned_camera() {
    float4x4 c = float4x4::identity_matrix();
    c.m[0][0] = 0, c.m[0][2] = -1; // X axis
    c.m[2][0] = 1, c.m[2][2] = 0;  // Z axis
    c.translation() = {10, 20, 30};
    return c;
}

// A left-handed perspective projection of a 90 degree view, depth 0 at near and 1 at far.
float4x4 perspective(float near_z = 1, float far_z = 100) {
    const float q = far_z / (far_z - near_z);
    float4x4 p;
    p.m[0][0] = 1;
    p.m[1][1] = 1;
    p.m[2][2] = q;
    p.m[2][3] = 1;
    p.m[3][2] = -near_z * q;
    return p;
}

float4x4 constant_matrix(const char* name) {
    float4x4 m;
    const float4* r = qorrender::constant_by_name(name);
    for (int i = 0; i < 4; ++i)
        m.row(i) = r[i];
    return m;
}

aabb_t box(float3 min, float3 max) {
    aabb_t b;
    b.min = min;
    b.max = max;
    return b;
}

class CameraState : public testing::Test {
protected:
    void SetUp() override { qor3d::reset_camera_state(); }
    void TearDown() override { qor3d::reset_camera_state(); }
};

TEST_F(CameraState, AViewAloneGivesItsInverseAsCameraAndEveryConstantIsWritten) {
    float4x4 view;
    view.invert_affine(turned_camera());
    const float4x4 projection = perspective();
    qorrender::state_dirty_flags = 0;
    qor3d::view_frustum.mask = 0;
    qor3d::set_camera(nullptr, &view, &projection, nullptr);

    expect_near(qor3d::camera_matrix, turned_camera());
    expect_near(qor3d::view_projection_matrix, view * projection);
    EXPECT_EQ(qor3d::view_frustum.mask, 0xFFFu);
    EXPECT_NE(qorrender::state_dirty_flags & qorrender::state_dirty::shaders_constants, 0u);
    expect_near(constant_matrix("viewMtx"), view);
    expect_near(constant_matrix("cameraMtx"), turned_camera());
    expect_near(constant_matrix("projMtx"), projection);
    expect_near(constant_matrix("viewProjMtx"), view * projection);
    const float4 eye = *qorrender::constant_by_name("eye_pos");
    EXPECT_NEAR(eye.x, 10, 1e-5f);
    EXPECT_NEAR(eye.y, 20, 1e-5f);
    EXPECT_NEAR(eye.z, 30, 1e-5f);
    EXPECT_EQ(eye.w, 1.0f);
}

TEST_F(CameraState, ACameraAloneGivesItsInverseAsViewAndAGivenViewProjectionIsKept) {
    const float4x4 camera = turned_camera();
    qor3d::set_camera(&camera, nullptr, nullptr, nullptr);
    float4x4 view;
    view.invert_affine(camera);
    expect_near(qor3d::view_matrix, view);
    expect_near(qor3d::view_projection_matrix, view); // times the identity projection

    // Neither given: both stay; a given view-projection is taken as it is.
    float4x4 odd = float4x4::identity_matrix();
    odd.m[3][0] = 7;
    qor3d::set_camera(nullptr, nullptr, nullptr, &odd);
    expect_near(qor3d::camera_matrix, camera);
    expect_near(qor3d::view_matrix, view);
    EXPECT_EQ(qor3d::view_projection_matrix, odd);
    expect_near(constant_matrix("viewProjMtx"), odd);
}

TEST_F(CameraState, TheFrustumTestCodesEachPlaneAndCullsWhatLiesOutsideOne) {
    const float4x4 view = float4x4::identity_matrix(), projection = perspective();
    qor3d::set_camera(nullptr, &view, &projection, nullptr);
    const qor3d::frustum_t& f = qor3d::view_frustum;

    struct case_t {
        const char* what;
        aabb_t b;
        uint32_t mask, want;
    };
    const case_t cases[] = {
        {"inside every plane", box({-1, -1, 10}, {1, 1, 11}), 0xFFF, 0x555},
        {"straddling the left plane", box({-20, -1, 10}, {-5, 1, 11}), 0xFFF, 0x575},
        {"straddling near and far", box({-0.1f, -0.1f, 0.5f}, {0.1f, 0.1f, 200}), 0xFFF, 0x55F},
        {"behind the near plane", box({-1, -1, -5}, {1, 1, -2}), 0xFFF, 0},
        {"beyond the far plane", box({-1, -1, 150}, {1, 1, 160}), 0xFFF, 0},
        {"outside the top plane", box({-1, 30, 10}, {1, 40, 11}), 0xFFF, 0},
        {"an empty box", aabb_t(), 0xFFF, 0xFFF},
        {"no plane to test", box({-1, -1, -5}, {1, 1, -2}), 0x555, 0x555},
        // Planes already known to be inside are not tested again, even for a box outside them.
        {"a child outside a skipped plane", box({20, -1, 10}, {30, 1, 11}), 0x575, 0x555},
        {"a child outside a tested plane", box({-30, -1, 10}, {-20, 1, 11}), 0x575, 0},
        // The pairs after the last set bit are left out.
        {"only the near plane", box({-30, -1, 10}, {-20, 1, 11}), 0x3, 0x1},
    };
    for (const case_t& c : cases)
        EXPECT_EQ(qor3d::frustum_test(c.b, c.mask, f), c.want) << c.what;

    // The frustum's own mask limits what is tested.
    qor3d::frustum_t near_only = f;
    near_only.mask = 0x3;
    EXPECT_EQ(qor3d::frustum_test(box({-30, -1, 10}, {-20, 1, 11}), 0xFFF, near_only), 0x1u);
}

TEST_F(CameraState, APointOnTheViewAxisProjectsToTheMiddleThroughTheSnapshot) {
    const float4x4 camera = turned_camera(), projection = perspective();
    qor3d::set_camera(&camera, nullptr, &projection, nullptr);
    qor3d::store_camera_snapshot();
    EXPECT_EQ(qor3d::camera_snapshot.camera, qor3d::camera_matrix);
    EXPECT_EQ(qor3d::camera_snapshot.view, qor3d::view_matrix);

    // Ten units ahead of the camera along its Z axis (+X in the world).
    const float3 ahead = camera.translation() + camera.axis(2) * 10.0f;
    float3 out;
    qor3d::project_to_screen(out, ahead, {1280, 720, 2});
    EXPECT_NEAR(out.x, 640, 1e-3f);
    EXPECT_NEAR(out.y, 360, 1e-3f);
    const float q = 100.0f / 99.0f;
    EXPECT_NEAR(out.z, 2 * q * 9 / 10, 1e-5f);

    // Up and to the right in the view lands up and to the right on the screen (y down).
    qor3d::project_to_screen(out, ahead + camera.axis(0) * 5.0f + camera.axis(1) * 5.0f, {1280, 720, 1});
    EXPECT_NEAR(out.x, 960, 1e-3f);
    EXPECT_NEAR(out.y, 180, 1e-3f);

    // A later camera does not move the projection until the next snapshot.
    const float4x4 identity = float4x4::identity_matrix();
    qor3d::set_camera(&identity, nullptr, nullptr, nullptr);
    qor3d::project_to_screen(out, ahead, {1280, 720, 1});
    EXPECT_NEAR(out.x, 640, 1e-3f);
}

} // namespace
