#include "Render/ocean.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <unordered_map>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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
// is not a number gives 0). Written with selects, so that a row of them runs as one vector loop.
inline uint32_t normal_byte(float v) {
    const float b = v * 127.5f + 127.5f;
    const float low = b > 0.0f ? b : 0.0f;
    return uint32_t(int32_t(low < 255.0f ? low : 255.0f));
}

// The product of ocean_mul over separate parts, its shortcuts taken as selects.
inline void product(float a, float b, float c, float d, float& re, float& im) {
    const float ac = a * c, bd = b * d, bc = b * c, ad = a * d;
    const float mixed = (a + b) * (c + d) - ac - bd;
    const float general_re = b == 0.0f ? ac : ac - bd;
    const float general_im = b == 0.0f ? ad : mixed;
    re = a == 0.0f ? -bd : general_re;
    im = a == 0.0f ? bc : general_im;
}

// The per-cell loops, built for AVX2 as well where the compiler can pick at load time (the same
// operations on wider vectors: the same results).
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_ADDRESS__) && \
    !defined(__SANITIZE_THREAD__)
#define OCEAN_CELL_LOOP __attribute__((target_clones("avx2", "default")))
#define OCEAN_AVX2_NORMALS 1
#else
#define OCEAN_CELL_LOOP
#define OCEAN_AVX2_NORMALS 0
#endif

// The cosine and sine of each frequency's phase at the time, the phase the float product as the relation
// gives it. The float phase is reduced by pi/2 in double (exact for any phase a stage reaches: the
// quadrant's multiple of the first part of pi/2 has no rounding below 2^20 quadrants) and both functions
// are taken from their series in double, so each result rounds to the float nearest the true value, as
// the library's float functions give it; written as selects and plain arithmetic, so that the loop runs
// several frequencies at once.
OCEAN_CELL_LOOP void cosines_and_sines(const float* __restrict omega, int count, float time, float* __restrict cosines,
                                       float* __restrict sines) {
    constexpr double two_over_pi = 0.63661977236758134308;
    constexpr double pio2_high = 1.57079632673412561417;  // the first 33 bits of pi/2
    constexpr double pio2_low = 6.07710050650619224932e-11; // the rest
    constexpr double round_shift = 6755399441055744.0;       // 1.5 * 2^52: adding it rounds to an integer
    for (int u = 0; u < count; ++u) {
        const double x = double(omega[u] * time);
        const double k = (x * two_over_pi + round_shift) - round_shift;
        const double r = (x - k * pio2_high) - k * pio2_low;
        // The quadrant k modulo 4, as -2 .. 2.
        const double q = k - 4.0 * ((k * 0.25 + round_shift) - round_shift);
        const double r2 = r * r;
        const double sin_r =
            r + r * r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800)))));
        const double cos_r =
            1.0 + r2 * (-0.5 + r2 * (1.0 / 24 + r2 * (-1.0 / 720 + r2 * (1.0 / 40320 + r2 * (-1.0 / 3628800 + r2 * (1.0 / 479001600))))));
        const bool odd = q == 1.0 || q == -1.0;
        const double sine = odd ? cos_r : sin_r, cosine = odd ? sin_r : cos_r;
        sines[u] = float(q == 0.0 || q == 1.0 ? sine : -sine);
        cosines[u] = float(q == 0.0 || q == -1.0 ? cosine : -cosine);
    }
}

// One row of the evolve: value = h0 forward + conj(h0 of the mirror cell) conj(forward), with the
// mirror's imaginary parts already negated.
// The arrays do not overlap: without saying so the compiler keeps the loop scalar.
OCEAN_CELL_LOOP void evolve_row(const float* __restrict hr, const float* __restrict hi, const float* __restrict mr,
                                const float* __restrict mi, const float* __restrict c, const float* __restrict s,
                                float* __restrict vr, float* __restrict vi) {
    for (int j = 0; j < n; ++j) {
        float pr, pi, qr, qi;
        product(hr[j], hi[j], c[j], s[j], pr, pi);
        product(mr[j], mi[j], c[j], -s[j], qr, qi);
        vr[j] = pr + qr;
        vi[j] = pi + qi;
    }
}

// heights := the real parts, each with the sign of the centring: -1 where row plus column is odd.
OCEAN_CELL_LOOP void centred_heights(const ocean_complex_t* __restrict grid, float* __restrict out) {
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column) {
            const float sign = ((row + column) & 1) != 0 ? -1.0f : 1.0f;
            out[row * n + column] = grid[row * n + column].re * sign;
        }
}

// The heights times the scale into rows of n + 1, the last column and row repeating the first.
OCEAN_CELL_LOOP void scale_rows(const float* __restrict heights, float scale, float* __restrict out) {
    for (int r = 0; r <= n; ++r) {
        const float* row = heights + (r & (n - 1)) * n;
        for (int c = 0; c < n; ++c)
            out[r * (n + 1) + c] = scale * row[c];
        out[r * (n + 1) + n] = out[r * (n + 1)];
    }
}

// One row of the normal map from the scaled heights of the row (a) and the next (b), each n + 1 long.
// The components are multiplied by the length's reciprocal: one division instead of three, which moves a
// component by a rounding at most, within the byte's step.
void normals_row_plain(const float* __restrict a, const float* __restrict b, uint32_t* __restrict texels) {
    for (int c = 0; c < n; ++c) {
        const float h00 = a[c], h01 = a[c + 1], h11 = b[c + 1], h10 = b[c];
        const float nx = (h10 - h11) - (h01 - h00);
        const float nz = (h01 - h11) - (h10 - h00);
        const float inverse = 1.0f / std::sqrt(nx * nx + 4.0f + nz * nz);
        // Blue, green, red, alpha in memory order.
        texels[c] = normal_byte(nz * inverse) | normal_byte(2.0f * inverse) << 8 | normal_byte(nx * inverse) << 16 |
                    0xFF000000u;
    }
}

#if OCEAN_AVX2_NORMALS
// The same eight texels at a time, the length's reciprocal from the processor's estimate and one Newton
// step (within a few roundings of the division, so within the byte's step as well).
__attribute__((target("avx2"))) inline __m256i normal_bytes(__m256 v) {
    const __m256 byte_scale = _mm256_set1_ps(127.5f);
    const __m256 scaled = _mm256_add_ps(_mm256_mul_ps(v, byte_scale), byte_scale);
    // max answers its second operand for a value that is not a number: 0, as the plain loop gives.
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(scaled, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
}

__attribute__((target("avx2"))) void normals_row_avx2(const float* __restrict a, const float* __restrict b,
                                                      uint32_t* __restrict texels) {
    const __m256 four = _mm256_set1_ps(4.0f), half = _mm256_set1_ps(0.5f), three_halves = _mm256_set1_ps(1.5f);
    const __m256i alpha = _mm256_set1_epi32(int32_t(0xFF000000u));
    for (int c = 0; c < n; c += 8) {
        const __m256 h00 = _mm256_loadu_ps(a + c), h01 = _mm256_loadu_ps(a + c + 1);
        const __m256 h10 = _mm256_loadu_ps(b + c), h11 = _mm256_loadu_ps(b + c + 1);
        const __m256 nx = _mm256_sub_ps(_mm256_sub_ps(h10, h11), _mm256_sub_ps(h01, h00));
        const __m256 nz = _mm256_sub_ps(_mm256_sub_ps(h01, h11), _mm256_sub_ps(h10, h00));
        const __m256 length2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(nx, nx), four), _mm256_mul_ps(nz, nz));
        __m256 inverse = _mm256_rsqrt_ps(length2);
        inverse = _mm256_mul_ps(inverse, _mm256_sub_ps(three_halves,
                                                       _mm256_mul_ps(_mm256_mul_ps(half, length2),
                                                                     _mm256_mul_ps(inverse, inverse))));
        const __m256i blue = normal_bytes(_mm256_mul_ps(nz, inverse));
        const __m256i green = normal_bytes(_mm256_add_ps(inverse, inverse));
        const __m256i red = normal_bytes(_mm256_mul_ps(nx, inverse));
        const __m256i texel = _mm256_or_si256(_mm256_or_si256(blue, _mm256_slli_epi32(green, 8)),
                                              _mm256_or_si256(_mm256_slli_epi32(red, 16), alpha));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(texels + c), texel);
    }
}
#endif

void normals_row(const float* a, const float* b, uint32_t* texels) {
#if OCEAN_AVX2_NORMALS
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        normals_row_avx2(a, b, texels);
        return;
    }
#endif
    normals_row_plain(a, b, texels);
}

// The distinct angular frequencies of the deep-water dispersion relation over the cells the evolve
// computes (rows 0 to 32), and each cell's entry: every cell computes its frequency as the relation
// gives it, and cells whose frequencies are the same float share an entry.
struct ocean_dispersion_t {
    static constexpr int cells = (n / 2 + 1) * n;
    float omega[cells];
    uint16_t index[cells];
    int count = 0;
};

const ocean_dispersion_t& dispersion() {
    static const ocean_dispersion_t table = [] {
        ocean_dispersion_t d;
        std::unordered_map<uint32_t, uint16_t> seen;
        for (int i = 0; i <= n / 2; ++i) {
            const float kz = wave_number(i);
            for (int j = 0; j < n; ++j) {
                const float kx = wave_number(j);
                const float omega = std::sqrt(9.81f * std::sqrt(kx * kx + kz * kz));
                const auto [at, added] = seen.try_emplace(std::bit_cast<uint32_t>(omega), uint16_t(d.count));
                if (added)
                    d.omega[d.count++] = omega;
                d.index[i * n + j] = at->second;
            }
        }
        return d;
    }();
    return table;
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
    dispersion(); // made here, before a worker's step reads it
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
    for (int i = 0; i <= n / 2; ++i) {
        const int mirror_row = (n - i) & (n - 1);
        for (int j = 0; j < n; ++j) {
            const ocean_complex_t h = h0[i * n + j], m = h0[mirror_row * n + ((n - j) & (n - 1))];
            h0_re[i * n + j] = h.re;
            h0_im[i * n + j] = h.im;
            mirror_re[i * n + j] = m.re;
            mirror_im[i * n + j] = -m.im;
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
    const ocean_dispersion_t& d = dispersion();
    // Cells of one frequency share its phase, so each distinct frequency takes one sine and cosine.
    float cosines[ocean_dispersion_t::cells], sines[ocean_dispersion_t::cells];
    cosines_and_sines(d.omega, d.count, time, cosines, sines);
    for (int i = 0; i <= n / 2; ++i) {
        const int mirror_row = (n - i) & (n - 1);
        // The row's phase factors side by side, so that the products below run several cells at once.
        float c[n], s[n];
        for (int j = 0; j < n; ++j) {
            const uint16_t u = d.index[i * n + j];
            c[j] = cosines[u];
            s[j] = sines[u];
        }
        float vr[n], vi[n];
        const int row = i * n;
        evolve_row(h0_re + row, h0_im + row, mirror_re + row, mirror_im + row, c, s, vr, vi);
        ocean_complex_t* out = working + row;
        for (int j = 0; j < n; ++j)
            out[j] = {vr[j], vi[j]};
        if (i == n / 2)
            continue;
        // The mirror cell of column j is column -j of the mirror row. Row 0 is its own mirror: there the
        // cells were written in column order, each cell and then its mirror, so a column past 32 keeps its
        // own value and the others the mirror's.
        ocean_complex_t* mirror = working + mirror_row * n;
        const int last = i == 0 ? n / 2 : n - 1;
        for (int column = 0; column <= last; ++column) {
            const int j = (n - column) & (n - 1);
            mirror[column] = {vr[j], -vi[j]};
        }
    }
}

void ocean_spectrum_t::inverse_transform() { ocean_inverse_transform(working, twiddles); }

void ocean_spectrum_t::shift_to_centre() {
    // A factor for every cell, 1 or -1 (exact either way), so the loop has no stride to keep.
    for (int row = 0; row < n; ++row)
        for (int column = 0; column < n; ++column) {
            const float sign = ((row + column) & 1) != 0 ? -1.0f : 1.0f;
            ocean_complex_t& v = working[row * n + column];
            v = {v.re * sign, v.im * sign};
        }
}

void ocean_spectrum_t::write_heights_and_normals(float normal_scale) {
    for (int k = 0; k < cells; ++k)
        heights[k] = working[k].re;
    write_normals(normal_scale);
}

void ocean_spectrum_t::write_centred_heights_and_normals(float normal_scale) {
    centred_heights(working, heights);
    write_normals(normal_scale);
}

void ocean_spectrum_t::write_normals(float normal_scale) {
    // The scaled heights, each row with its column 0 again past its end and row 0 again after the last:
    // the tile wraps.
    float scaled[(n + 1) * (n + 1)];
    scale_rows(heights, normal_scale, scaled);
    for (int r = 0; r < n; ++r) {
        uint32_t texels[n];
        normals_row(scaled + r * (n + 1), scaled + (r + 1) * (n + 1), texels);
        std::memcpy(normal_map + r * n * 4, texels, sizeof texels);
    }
}

void ocean_spectrum_t::step(float time, float normal_scale) {
    evolve(time);
    inverse_transform();
    write_centred_heights_and_normals(normal_scale);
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

    // Looked up at the first step and kept.
    static const qorrender::sampler_ref_t height_sampler{"QOR_TEXTURE_OCEAN"},
        normal_sampler{"QOR_TEXTURE_OCEANNORMAL"};
    static const qor3d::samplerstate_ref_t wrap_point{"wrap_point.ssb"}, quality{"quality.ssb"};
    static const qorrender::constant_ref_t shading{"qor_ocean"}, mirror{"qor_mirror_level"}, colour{"qor_ocean_color"};
    qorrender::set_texture(height_sampler.get(), height_texture, wrap_point.get());
    qorrender::set_texture(normal_sampler.get(), normal_texture, quality.get());

    const ocean_parameters_t& p = app.ocean_parameters;
    qorrender::set_constant_float4(shading, {p.shading[0], p.shading[1], p.shading[2], p.shading[3]});
    qorrender::set_constant_float4(mirror, {app.mirror_level, app.mirror_level, app.mirror_level, app.mirror_level});
    qorrender::set_constant_float4(colour, {p.color.x, p.color.y, p.color.z, 1.0f / std::max(p.depth_scale, 0.0001f)});

    // The next frame waits for it: a worker runs it beside the frame when the last step had room before
    // its wait (a draw that takes time), else a worker that is awake anyway or that wait runs it.
    job_submit_for_wait({ocean_job, group, reinterpret_cast<uintptr_t>(&ocean),
                         ocean_job_values(p.speed * app.game_time, p.normal_scale)});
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
