#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Game/World/CameraTriggers/natural_spline.h"

namespace {

struct key_t {
    float time;
    float3 position;
    float3 rotation;
};

natural_spline_t make_spline(const std::vector<key_t>& keys, bool closed) {
    std::vector<float3> p, r;
    std::vector<float> t;
    for (const key_t& k : keys) {
        t.push_back(k.time);
        p.push_back(k.position);
        r.push_back(k.rotation);
    }
    natural_spline_t s;
    EXPECT_TRUE(s.set_keys(uint32_t(keys.size()), p.data(), r.data(), t.data(), closed));
    return s;
}

void expect_near(const float3& a, const float3& b, float eps, const char* what = "") {
    EXPECT_NEAR(a.x, b.x, eps) << what;
    EXPECT_NEAR(a.y, b.y, eps) << what;
    EXPECT_NEAR(a.z, b.z, eps) << what;
}

// Uneven spacing, so a solver that assumed equal segments would show.
const std::vector<key_t> wavy = {{0.0f, {0, 0, 0}, {0, 10, -5}},
                                 {1.0f, {10, 4, -2}, {45, 0, 0}},
                                 {2.5f, {12, 12, 3}, {-45, 20, 5}},
                                 {3.0f, {0, 10, 0}, {45, -10, 0}},
                                 {5.0f, {-4, 0, 8}, {0, 0, 90}}};

// The square loop whose last key repeats the first one loop later.
const std::vector<key_t> square = {{0, {0, 0, 0}, {0, 0, 0}},
                                   {1, {10, 0, 0}, {90, 0, 0}},
                                   {2, {10, 10, 0}, {180, 0, 0}},
                                   {3, {0, 10, 0}, {270, 0, 0}},
                                   {4, {0, 0, 0}, {0, 0, 0}}};

TEST(NaturalSpline, PassesThroughEveryKeyOpenOrClosed) {
    for (bool closed : {false, true}) {
        const natural_spline_t s = make_spline(closed ? square : wavy, closed);
        for (const key_t& k : closed ? square : wavy) {
            expect_near(s.evaluate_position(k.time), k.position, 1e-4f, "position");
            expect_near(s.evaluate_rotation(k.time), k.rotation, 1e-3f, "rotation");
        }
    }
}

TEST(NaturalSpline, AnOpenSplineIsTheNaturalCubic) {
    // y = 0, 1, 0 at t = 0, 1, 2: the natural cubic has slope 1.5 at 0 and passes 0.6875 at 0.5.
    const natural_spline_t s = make_spline({{0, {0, 0, 0}, {}}, {1, {1, 0, 0}, {}}, {2, {0, 0, 0}, {}}}, false);
    EXPECT_NEAR(s.position_tangents()[0].x, 1.5f, 1e-6f);
    EXPECT_NEAR(s.evaluate_position(0.5f).x, 0.6875f, 1e-6f);
    EXPECT_NEAR(s.evaluate_position(1.5f).x, 0.6875f, 1e-6f);

    // Zero second derivative at both ends, for both channels; it is not zero inside.
    const natural_spline_t w = make_spline(wavy, false);
    const float e = 0.1f; // a cubic's central difference is exact up to rounding
    auto second = [&](float t, bool rotation) {
        const float3 a = rotation ? w.evaluate_rotation(t - e) : w.evaluate_position(t - e);
        const float3 b = rotation ? w.evaluate_rotation(t) : w.evaluate_position(t);
        const float3 c = rotation ? w.evaluate_rotation(t + e) : w.evaluate_position(t + e);
        return (a - b * 2.0f + c) / (e * e);
    };
    for (bool rotation : {false, true}) {
        // The end segments' cubics continue beyond the keys, so the central difference sits on one cubic.
        expect_near(second(0.0f, rotation), {0, 0, 0}, rotation ? 0.05f : 0.01f, "first key");
        expect_near(second(5.0f, rotation), {0, 0, 0}, rotation ? 0.05f : 0.01f, "last key");
    }
    EXPECT_GT(std::fabs(second(1.0f, false).x), 1.0f);
}

TEST(NaturalSpline, TwoKeysGiveTheLineAlsoOutsideThem) {
    const natural_spline_t s = make_spline({{1, {0, 0, 0}, {10, 0, 0}}, {3, {10, 20, 30}, {30, 0, 0}}}, false);
    for (float t : {-2.0f, 0.0f, 1.0f, 1.7f, 3.0f, 6.0f}) {
        const float u = (t - 1.0f) / 2.0f;
        expect_near(s.evaluate_position(t), {10 * u, 20 * u, 30 * u}, 1e-4f, "position");
        expect_near(s.evaluate_rotation(t), {10 + 20 * u, 0, 0}, 1e-4f, "rotation");
        expect_near(s.evaluate_position_tangent(t), {5, 10, 15}, 1e-4f, "tangent");
    }
}

TEST(NaturalSpline, AClosedLoopHasEqualEndTangentsAndIsSmoothAcrossTheSeam) {
    const natural_spline_t s = make_spline(square, true);
    expect_near(s.position_tangents()[0], s.position_tangents()[4], 1e-5f, "position seam");
    // The rotation channel does not repeat (0 and 0 here, but 270 before), yet its ends still agree.
    expect_near(s.rotation_tangents()[0], s.rotation_tangents()[4], 1e-4f, "rotation seam");
    // By symmetry the seam tangent of the square points along the first edge's diagonal mean.
    EXPECT_GT(s.position_tangents()[0].x, 0.0f);
    EXPECT_LT(s.position_tangents()[0].y, 0.0f);
    // The open solve of the same keys has different end tangents.
    const natural_spline_t o = make_spline(square, false);
    EXPECT_GT(length(o.position_tangents()[0] - o.position_tangents()[4]), 1.0f);
}

TEST(NaturalSpline, WalkingBackByPathLength) {
    // 10 units per time unit.
    const natural_spline_t s = make_spline({{0, {0, 0, 0}, {}}, {10, {100, 0, 0}, {}}}, false);
    EXPECT_NEAR(s.time_at_distance_before(7.0f, 5.0f), 6.5f, 1e-4f);
    EXPECT_NEAR(s.time_at_distance_before(7.0f, 0.0f), 7.0f, 1e-4f);
    EXPECT_NEAR(s.time_at_distance_before(7.0f, 43.0f), 2.7f, 1e-3f);
    // Before the first key the end segment goes on.
    EXPECT_NEAR(s.time_at_distance_before(0.5f, 25.0f), -2.0f, 1e-3f);
    EXPECT_EQ(s.time_at_distance_before(7.0f, -1.0f), 0.0f);
    EXPECT_EQ(s.time_at_distance_before(7.0f, std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(NaturalSpline, WalkingBackOverAClosedSeamContinuesOnTheLastSegment) {
    const natural_spline_t s = make_spline(square, true);
    const float d = 3.0f;
    const float r = s.time_at_distance_before(0.05f, d);
    ASSERT_GT(r, 3.0f);
    ASSERT_LT(r, 4.0f);
    // The path length from r to the last key plus from the first key to 0.05 is d.
    auto arc = [&](float a, float b) {
        float sum = 0;
        const int n = 2000;
        for (int i = 0; i < n; ++i)
            sum += length(s.evaluate_position(a + (b - a) * float(i + 1) / n) - s.evaluate_position(a + (b - a) * float(i) / n));
        return sum;
    };
    EXPECT_NEAR(arc(r, 4.0f) + arc(0.0f, 0.05f), d, 0.02f);
    // An open spline of the same keys extrapolates before 0 instead.
    EXPECT_LT(make_spline(square, false).time_at_distance_before(0.05f, d), 0.0f);
}

TEST(NaturalSpline, RefusedTimesKeepThePreviousKeys) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<float>> bad = {
        {0, 1, 1}, {0, 2, 1}, {nan, 1, 2}, {0, nan, 2}, {0, 1, inf}, {-inf, 0, 1}, {nan}, {inf}};
    for (const auto& times : bad) {
        natural_spline_t s = make_spline(wavy, false);
        const std::vector<float3> p(times.size(), float3(7, 7, 7));
        EXPECT_FALSE(s.set_keys(uint32_t(times.size()), p.data(), p.data(), times.data(), false)) << times.size();
        ASSERT_EQ(s.count(), wavy.size());
        expect_near(s.evaluate_position(2.5f), wavy[2].position, 1e-4f);
    }
    natural_spline_t s = make_spline(wavy, false);
    EXPECT_FALSE(s.set_keys(0, nullptr, nullptr, nullptr, true));
    EXPECT_EQ(s.count(), wavy.size());
    EXPECT_FALSE(s.closed());
}

TEST(NaturalSpline, FewerThanTwoKeysStandStill) {
    natural_spline_t none;
    expect_near(none.evaluate_position(3.0f), {0, 0, 0}, 0.0f);
    expect_near(none.evaluate_position_tangent(3.0f), {0, 0, 0}, 0.0f);
    for (bool closed : {false, true}) {
        const natural_spline_t one = make_spline({{2, {1, 2, 3}, {4, 5, 6}}}, closed);
        for (float t : {-10.0f, 2.0f, 50.0f}) {
            expect_near(one.evaluate_position(t), {1, 2, 3}, 0.0f);
            expect_near(one.evaluate_rotation(t), {4, 5, 6}, 0.0f);
            expect_near(one.evaluate_position_tangent(t), {0, 0, 0}, 0.0f);
        }
        // A path that does not move is walked for the fixed number of steps, then the walk stops.
        EXPECT_EQ(one.time_at_distance_before(2.0f, 0.0f), 2.0f);
        EXPECT_NEAR(one.time_at_distance_before(2.0f, 1.0f),
                    2.0f - natural_spline_t::walk_step * float(natural_spline_t::max_walk_steps), 1e-2f);
    }
    // So is a longer path whose keys all stand at one point.
    const natural_spline_t still = make_spline({{0, {5, 5, 5}, {}}, {1, {5, 5, 5}, {}}, {2, {5, 5, 5}, {}}}, false);
    EXPECT_EQ(still.time_at_distance_before(1.5f, 0.0f), 1.5f);
    const float reached = still.time_at_distance_before(1.5f, 1.0f);
    EXPECT_NEAR(reached, 1.5f - natural_spline_t::walk_step * float(natural_spline_t::max_walk_steps), 0.5f);
}

TEST(NaturalSpline, KeysSetByCodeAreNeitherCutNorOverrun) {
    const uint32_t n = 3000;
    std::vector<float3> p(n), r(n);
    std::vector<float> t(n);
    for (uint32_t k = 0; k < n; ++k) {
        t[k] = float(k);
        p[k] = {float(k), std::sin(float(k) * 0.1f), 0};
        r[k] = {float(k % 7), 0, 0};
    }
    natural_spline_t s;
    ASSERT_TRUE(s.set_keys(n, p.data(), r.data(), t.data(), true));
    EXPECT_EQ(s.count(), n);
    expect_near(s.evaluate_position(2999.0f), p.back(), 1e-2f);
    expect_near(s.evaluate_position(1500.0f), p[1500], 1e-3f);

    // Setting the keys from its own arrays solves them again to the same curve.
    natural_spline_t copy = s;
    ASSERT_TRUE(copy.set_keys(copy.count(), copy.positions().data(), copy.rotations().data(), copy.times().data(), true));
    expect_near(copy.evaluate_position(1234.5f), s.evaluate_position(1234.5f), 1e-4f);
}

} // namespace
