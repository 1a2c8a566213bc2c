/*
 * Checks how make_ortho_transform turns a matrix's axes according to the line from the camera to
 * the matrix's position, leaving the position alone. The fixture creates an application and points
 * the global at it, and each test sets the camera through its view. The last test runs outside the
 * fixture, with no application at all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "App/application.h"
#include "App/ortho_transform.h"

namespace {

class OrthoTransform : public ::testing::Test {
protected:
    void SetUp() override {
        app_ = std::make_unique<application_t>();
        application = app_.get();
    }
    // The test without an application needs the global to be null, and this method doesn't clear
    // it itself.
    void TearDown() override { app_.reset(); }

    // A camera turned by `yaw` radians about the world Y axis, standing at `at`.
    static float4x4 camera(float yaw, float3 at) {
        // The position is written after the turn, so the rotation can't move it.
        float4x4 c = float4x4::identity_matrix();
        c.rotate({0, 1, 0}, yaw);
        c.translation() = at;
        return c;
    }

    std::unique_ptr<application_t> app_;
};

void expect_near(const float3& a, const float3& b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

TEST_F(OrthoTransform, AMatrixWithTheCamerasAxesTurnsItsDepthAxisAlongTheRay) {
    application->view = camera(0.5f, {3, -2, 7});
    float4x4 m = application->view;
    m.translation() = {20, 5, 40};
    const float4x4 r = make_ortho_transform(m);
    // The ray is (17, 7, 33), about 37.78 long, so the depth axis becomes roughly (0.450, 0.185,
    // 0.874). With the side axes kept, the three are no longer at right angles.
    const float3 ray = m.translation() - application->view.translation();
    expect_near(r.axis(2), ray / length(ray), "depth axis along the camera ray");
    expect_near(r.axis(0), m.axis(0), "the side axes stay");
    expect_near(r.axis(1), m.axis(1), "the side axes stay");
    EXPECT_EQ(r.translation(), m.translation());
}

TEST_F(OrthoTransform, StraightAheadOfTheCameraNothingTurns) {
    application->view = camera(1.0f, {3, -2, 7});
    float4x4 m = float4x4::identity_matrix();
    m.rotate({1, 0, 0}, 0.3f);
    // The ray here equals the camera's depth axis. The matrix has its own tilt and still keeps it,
    // so the turn is relative to the camera and doesn't simply overwrite the depth axis with the
    // ray.
    m.translation() = application->view.translation() + application->view.axis(2) * 50.0f;
    const float4x4 r = make_ortho_transform(m);
    for (int i = 0; i < 3; ++i)
        expect_near(r.axis(i), m.axis(i), "axis");
    EXPECT_EQ(r.translation(), m.translation());
}

TEST_F(OrthoTransform, APositionAtTheCameraGivesNonFiniteAxes) {
    application->view = camera(0.2f, {1, 2, 3});
    float4x4 m = float4x4::identity_matrix();
    // Same point as the camera: the ray has length zero and no direction, and the test pins that
    // this shows up as a non-finite depth axis while the position survives.
    m.translation() = {1, 2, 3};
    const float4x4 r = make_ortho_transform(m);
    EXPECT_FALSE(std::isfinite(r.m[2][0]) && std::isfinite(r.m[2][1]) && std::isfinite(r.m[2][2]));
    EXPECT_EQ(r.translation(), m.translation());
}

TEST(OrthoTransformWithoutApplication, TheCameraIsTheIdentity) {
    // With the camera at the origin the ray is (10, 0, 10), which normalised gives sqrt(0.5) in x
    // and z.
    ASSERT_EQ(application, nullptr);
    float4x4 m = float4x4::identity_matrix();
    m.translation() = {10, 0, 10};
    const float4x4 r = make_ortho_transform(m);
    EXPECT_NEAR(r.m[2][0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(r.m[2][2], std::sqrt(0.5f), 1e-6f);
}

} // namespace
