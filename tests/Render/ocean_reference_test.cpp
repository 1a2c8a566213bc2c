// The ocean's step against the cell-by-cell form it must equal: one sine and cosine per cell, the
// products with their branches, the heights and normals texel by texel. The step shares work between
// cells, so it is checked over a long run of frames, forward, still and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "Core/random.h"
#include "Render/ocean.h"

namespace {

constexpr int n = ocean_spectrum_t::size;

float wave_number(int index) { return float(index - 32) * 6.2831855f; }

void reference_evolve(ocean_spectrum_t& o, float time) {
    for (int i = 0; i <= n / 2; ++i) {
        const float kz = wave_number(i);
        const int mirror_row = (n - i) & (n - 1);
        for (int j = 0; j < n; ++j) {
            const float kx = wave_number(j);
            const int mirror_column = (n - j) & (n - 1);
            const float omega = std::sqrt(9.81f * std::sqrt(kx * kx + kz * kz));
            const float phase = omega * time;
            const ocean_complex_t forward{std::cos(phase), std::sin(phase)};
            const ocean_complex_t value =
                ocean_add(ocean_mul(o.h0[i * n + j], forward),
                          ocean_mul(ocean_conj(o.h0[mirror_row * n + mirror_column]), ocean_conj(forward)));
            o.working[i * n + j] = value;
            if (i != n / 2)
                o.working[mirror_row * n + mirror_column] = ocean_conj(value);
        }
    }
}

uint8_t reference_byte(float v) {
    const float b = v * 127.5f + 127.5f;
    if (!(b > 0.0f))
        return 0;
    return b >= 255.0f ? 255 : uint8_t(b);
}

void reference_step(ocean_spectrum_t& o, float time, float normal_scale) {
    reference_evolve(o, time);
    o.inverse_transform();
    for (int row = 0; row < n; ++row)
        for (int column = 1 - (row & 1); column < n; column += 2)
            o.working[row * n + column] = ocean_scale(o.working[row * n + column], -1.0f);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            o.heights[r * n + c] = o.real_at(r, c);
            const float h00 = normal_scale * o.real_at(r, c);
            const float h01 = normal_scale * o.real_at(r, c + 1);
            const float h11 = normal_scale * o.real_at(r + 1, c + 1);
            const float h10 = normal_scale * o.real_at(r + 1, c);
            const float nx = (h10 - h11) - (h01 - h00);
            const float nz = (h01 - h11) - (h10 - h00);
            const float len = std::sqrt(nx * nx + 4.0f + nz * nz);
            uint8_t* texel = o.normal_map + (r * n + c) * 4;
            texel[0] = reference_byte(nz / len);
            texel[1] = reference_byte(2.0f / len);
            texel[2] = reference_byte(nx / len);
            texel[3] = 255;
        }
    }
}

// 600 frames of varying length, with still frames (a step of 0), a rewind's jump back and a stretch far
// into a long stage (large phases); the normal scale moves too. Heights agree within 1e-4 of the wave
// height, normals within one step of their bytes.
TEST(OceanStep, EqualsTheCellByCellStepOverSixHundredFrames) {
    const uint32_t saved_seed = random_seed.load();
    random_seed.store(4242);
    auto ocean = std::make_unique<ocean_spectrum_t>();
    random_seed.store(saved_seed);
    ocean->set_gain(1e6f); // waves of a few units
    auto reference = std::make_unique<ocean_spectrum_t>(*ocean);

    float time = 0.0f;
    double worst = 0, largest = 0;
    int worst_byte = 0, still = 0, back = 0;
    for (int frame = 0; frame < 600; ++frame) {
        float step = (1.0f + float(frame % 7) * 0.25f) / 60.0f;
        if (frame % 50 == 10) {
            step = 0.0f; // the same time again
            ++still;
        } else if (frame % 100 == 85) {
            step = -2.5f; // a rewind
            ++back;
        } else if (frame == 300) {
            step = 900.0f; // fifteen minutes into a stage
        }
        time += step;
        const float normal_scale = 0.5f + float(frame % 5);
        ocean->step(time, normal_scale);
        reference_step(*reference, time, normal_scale);
        for (int i = 0; i < n * n; ++i) {
            largest = std::max(largest, double(std::abs(reference->heights[i])));
            worst = std::max(worst, double(std::abs(ocean->heights[i] - reference->heights[i])));
        }
        for (int i = 0; i < n * n * 4; ++i)
            worst_byte = std::max(worst_byte, std::abs(int(ocean->normal_map[i]) - int(reference->normal_map[i])));
    }
    EXPECT_EQ(still, 12);
    EXPECT_EQ(back, 6);
    ASSERT_GT(largest, 0.1);
    EXPECT_LE(worst, 1e-4 * largest);
    EXPECT_LE(worst_byte, 1);
}

} // namespace
