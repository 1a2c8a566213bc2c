#include "Render/ocean.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Core/Math/math_helpers.h"
#include "Core/job_system.h"
#include "Core/random.h"
#include "Platform/Gpu/gpu_objects.h"
#include "Render/ocean_transform.h"
#include "Render/render_state.h"
#include "Render/shader_constants.h"
#include "Render/state_blocks.h"

namespace {

constexpr int n = ocean_spectrum_t::size;
constexpr float two_pi = 6.2831855f;

// The wave number of a row or column: index 32 stands for 0.
float wave_number(int index) { return float(index - 32) * two_pi; }

// Marsaglia's polar method over the shared generator.
ocean_complex_t gaussian_pair() {
    float x, y, s;
    do {
        x = random_float(-1.0f, 1.0f);
        y = random_float(-1.0f, 1.0f);
        s = x * x + y * y;
    } while (s >= 1.0f);
    const float m = std::sqrt(-2.0f * std::log(s) / s);
    return {m * x, m * y};
}

// A normal component mapped to a byte: v 127.5 + 127.5 truncated and held to 0..255 (a value that
// is not a number gives 0).
uint8_t normal_byte(float v) {
    const float b = v * 127.5f + 127.5f;
    if (!(b > 0.0f))
        return 0;
    return b >= 255.0f ? 255 : uint8_t(b);
}

// Copies `rows` rows of `row_bytes` into level 0 of the texture at its pitch.
void upload(platform::gpu_texture_t* texture, const void* data, uint32_t row_bytes, uint32_t rows) {
    if (!texture)
        return;
    platform::gpu_locked_rect_t locked;
    if (!platform::gpu_succeeded(texture->lock_rect(0, &locked, nullptr, 0)))
        return;
    const auto* src = static_cast<const uint8_t*>(data);
    auto* dst = static_cast<uint8_t*>(locked.bits);
    for (uint32_t r = 0; r < rows; ++r)
        std::memcpy(dst + size_t(r) * uint32_t(locked.pitch), src + size_t(r) * row_bytes, row_bytes);
    texture->unlock_rect(0);
}

} // namespace

ocean_spectrum_t::ocean_spectrum_t() {
    std::fill(std::begin(h0), std::end(h0), ocean_complex_t{});
    std::fill(std::begin(working), std::end(working), ocean_complex_t{});
    std::memset(heights, 0, sizeof heights);
    // Flat, so that the first frame, which has no step to show yet, draws calm water.
    for (int i = 0; i < cells; ++i) {
        normal_map[i * 4 + 0] = 127;
        normal_map[i * 4 + 1] = 255;
        normal_map[i * 4 + 2] = 127;
        normal_map[i * 4 + 3] = 255;
    }
    gain = 1.0f;
    for (int i = 0; i < n; ++i) {
        const float angle = two_pi * float(i) * 0.015625f;
        twiddles[i] = {std::cos(angle), std::sin(angle)};
    }
    generate_spectrum();
    // The transform's plan is made here, on the thread that builds the ocean, before any step runs.
    ocean_transform_prepare();
}

void ocean_spectrum_t::generate_spectrum() {
    const float inv_sqrt2 = 1.0f / std::sqrt(2.0f);
    for (int i = 0; i < n; ++i) {
        const float kz = wave_number(i);
        for (int j = 0; j < n; ++j) {
            const float kx = wave_number(j);
            const float k2 = kx * kx + kz * kz;
            // Phillips spectrum, weighted by the squared cosine between k and the x axis.
            float p = 0.0f;
            if (k2 != 0.0f)
                p = std::exp(-1.0f / (k2 * 0.010391111f)) / (k2 * k2) * gain * (kx * kx / k2);
            const ocean_complex_t g = gaussian_pair();
            const float amplitude = std::sqrt(p) * inv_sqrt2;
            h0[i * n + j] = {g.re * amplitude, g.im * amplitude};
        }
    }
}

void ocean_spectrum_t::set_gain(float new_gain) {
    // A NaN never equals the gain it set: it would regenerate the spectrum at every update.
    if (!std::isfinite(new_gain) || new_gain == gain)
        return;
    // The running step reads h0.
    job_group_wait(job_group_slot("ocean"));
    gain = new_gain;
    generate_spectrum();
}

void ocean_spectrum_t::evolve(float time) {
    for (int i = 0; i <= n / 2; ++i) {
        const float kz = wave_number(i);
        const int mirror_row = (n - i) & (n - 1);
        for (int j = 0; j < n; ++j) {
            const float kx = wave_number(j);
            const int mirror_column = (n - j) & (n - 1);
            const float omega = std::sqrt(9.81f * std::sqrt(kx * kx + kz * kz));
            const float phase = omega * time;
            const ocean_complex_t forward{std::cos(phase), std::sin(phase)};
            const ocean_complex_t value = ocean_add(ocean_mul(h0[i * n + j], forward),
                                                    ocean_mul(ocean_conj(h0[mirror_row * n + mirror_column]),
                                                              ocean_conj(forward)));
            working[i * n + j] = value;
            if (i != n / 2)
                working[mirror_row * n + mirror_column] = ocean_conj(value);
        }
    }
}

void ocean_spectrum_t::inverse_transform() { ocean_inverse_transform(working, twiddles); }

void ocean_spectrum_t::shift_to_centre() {
    for (int row = 0; row < n; ++row)
        for (int column = 1 - (row & 1); column < n; column += 2)
            working[row * n + column] = ocean_scale(working[row * n + column], -1.0f);
}

void ocean_spectrum_t::write_heights_and_normals(float normal_scale) {
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            heights[r * n + c] = real_at(r, c);
            const float h00 = normal_scale * real_at(r, c);
            const float h01 = normal_scale * real_at(r, c + 1);
            const float h11 = normal_scale * real_at(r + 1, c + 1);
            const float h10 = normal_scale * real_at(r + 1, c);
            const float nx = (h10 - h11) - (h01 - h00);
            const float nz = (h01 - h11) - (h10 - h00);
            const float len = std::sqrt(nx * nx + 4.0f + nz * nz);
            uint8_t* texel = normal_map + (r * n + c) * 4;
            texel[0] = normal_byte(nz / len);
            texel[1] = normal_byte(2.0f / len);
            texel[2] = normal_byte(nx / len);
            texel[3] = 255;
        }
    }
}

void ocean_spectrum_t::step(float time, float normal_scale) {
    evolve(time);
    inverse_transform();
    shift_to_centre();
    write_heights_and_normals(normal_scale);
}

static_assert(sizeof(uintptr_t) >= 8, "the ocean job carries two floats in one argument");

uintptr_t ocean_job_values(float time, float normal_scale) {
    return uintptr_t(std::bit_cast<uint32_t>(time)) | uintptr_t(std::bit_cast<uint32_t>(normal_scale)) << 32;
}

void ocean_job(uintptr_t ocean, uintptr_t values) {
    const float time = std::bit_cast<float>(uint32_t(values));
    const float normal_scale = std::bit_cast<float>(uint32_t(uint64_t(values) >> 32));
    reinterpret_cast<ocean_spectrum_t*>(ocean)->step(time, normal_scale);
}

void ocean_frame_step(render_state_t& app) {
    if (loading_tick_active)
        return;
    const int32_t set = (app.ocean_set_index + 1) % 3;
    app.ocean_set_index = set;
    const uint32_t group = job_group_slot("ocean");
    job_group_wait(group);

    // The buffers are ours again until the submission below.
    ocean_spectrum_t& ocean = app.ocean;
    platform::gpu_texture_t* height_texture = app.ocean_height_textures[set];
    platform::gpu_texture_t* normal_texture = app.ocean_normal_textures[set];
    std::memcpy(app.ocean_heights, ocean.heights, sizeof app.ocean_heights);
    upload(height_texture, ocean.heights, n * sizeof(float), n);
    upload(normal_texture, ocean.normal_map, n * 4, n);

    qorrender::set_texture(qorrender::register_sampler("QOR_TEXTURE_OCEAN", 1), height_texture,
                           qor3d::find_samplerstate_block("wrap_point.ssb"));
    qorrender::set_texture(qorrender::register_sampler("QOR_TEXTURE_OCEANNORMAL", 1), normal_texture,
                           qor3d::find_samplerstate_block("quality.ssb"));

    const ocean_parameters_t& p = app.ocean_parameters;
    qorrender::set_constant_float4("qor_ocean", {p.shading[0], p.shading[1], p.shading[2], p.shading[3]});
    qorrender::set_constant_float4("qor_mirror_level",
                                   {app.mirror_level, app.mirror_level, app.mirror_level, app.mirror_level});
    qorrender::set_constant_float4("qor_ocean_color",
                                   {p.color.x, p.color.y, p.color.z, 1.0f / std::max(p.depth_scale, 0.0001f)});

    job_submit({ocean_job, group, reinterpret_cast<uintptr_t>(&ocean),
                ocean_job_values(p.speed * app.game_time, p.normal_scale)},
               0);
}

float3 ocean_normal_at(float x, float z, float amplitude) {
    const render_state_t& app = *render_state;
    // Unsigned: the next cell of the largest int wraps like any other, and a power-of-two mask is the
    // true modulo, negative cells included.
    const uint32_t i = uint32_t(truncate_saturated(app.ocean_grid_density * x));
    const uint32_t j = uint32_t(truncate_saturated(app.ocean_grid_density * z));
    auto h = [&](uint32_t a, uint32_t b) {
        return app.ocean_heights[(a & 63u) * ocean_spectrum_t::size + (b & 63u)] * amplitude;
    };
    const float h00 = h(i, j), h10 = h(i + 1u, j), h01 = h(i, j + 1u), h11 = h(i + 1u, j + 1u);
    float3 n{(h01 - h11) - (h10 - h00), 2.0f, (h10 - h11) - (h01 - h00)};
    return n / length(n);
}
