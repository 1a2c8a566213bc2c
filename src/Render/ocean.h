#pragma once
// The ocean surface: a 64 x 64 tiling height field from a random spectrum of the Phillips form,
// evolved with the deep-water dispersion relation and brought to space by an inverse FFT. Each
// frame the renderer waits for the previous step, uploads its heights and normals into one of three
// texture pairs, binds them with the water constants and starts the next step as a job (group
// "ocean": on a worker beside the frame when the frame leaves room, else in that wait). From its
// submission until that wait the job owns the working spectrum, the heights and the normal map;
// whatever changes the initial spectrum waits for the group first.
#include <cstdint>

#include "Core/Math/vector.h"
#include "Render/ocean_transform.h"

struct render_state_t;

struct ocean_complex_t {
    float re = 0.0f;
    float im = 0.0f;

    friend bool operator==(const ocean_complex_t&, const ocean_complex_t&) = default;
};

// The product with three multiplications; a zero part of the first factor takes the short way.
inline ocean_complex_t ocean_mul(ocean_complex_t x, ocean_complex_t y) {
    const float a = x.re, b = x.im, c = y.re, d = y.im;
    if (a == 0.0f)
        return {-b * d, b * c};
    if (b == 0.0f)
        return {a * c, a * d};
    const float ac = a * c, bd = b * d;
    return {ac - bd, (a + b) * (c + d) - ac - bd};
}
inline ocean_complex_t ocean_add(ocean_complex_t x, ocean_complex_t y) { return {x.re + y.re, x.im + y.im}; }
inline ocean_complex_t ocean_sub(ocean_complex_t x, ocean_complex_t y) { return {x.re - y.re, x.im - y.im}; }
inline ocean_complex_t ocean_scale(ocean_complex_t x, float s) { return {x.re * s, x.im * s}; }
inline ocean_complex_t ocean_conj(ocean_complex_t x) { return {x.re, -x.im}; }

struct ocean_spectrum_t {
    static constexpr int size = 64;
    static constexpr int cells = size * size;

    // Zeroed spectra and heights, a flat normal map, gain 1, the twiddle table, then a spectrum from
    // the shared random generator; the transform's plan is made if there is none yet.
    ocean_spectrum_t();

    // h0 from the gain and Gaussian pairs of the shared generator: one pair per cell (also for
    // k = 0, whose value is 0), at least 8192 draws. Callers make sure no step is running.
    void generate_spectrum();
    // The water settings' gain: a different value (exact comparison) waits for the "ocean" group,
    // is stored and regenerates the spectrum; the same value, or one that is not finite, does nothing
    // and draws nothing.
    void set_gain(float new_gain);

    // One simulation step at time t (seconds): evolve, transform, write heights and normals with
    // the normal scale (the heights centred as they are written: `working` keeps the transform's
    // output). The stages below are public for tests and the benchmark.
    void step(float time, float normal_scale);
    // working := h0 evolved to time t, rows 0..32 computed and the rest by conjugate symmetry.
    void evolve(float time);
    // Unnormalised 2D inverse FFT of `working` in place: rows, then columns (ocean_transform.h).
    void inverse_transform();
    // The sign of every cell whose row plus column is odd flips (the spectrum is centred on k = 0).
    void shift_to_centre();
    // heights := real parts of `working`; the normal map from the wrapped neighbours.
    void write_heights_and_normals(float normal_scale);
    // The same with the centring sign applied to each height as it is written (shift_to_centre
    // folded in; the result is the same, as the sign is exact), `working` left as it is.
    void write_centred_heights_and_normals(float normal_scale);

    // The normal map from `heights` and the normal scale.
    void write_normals(float normal_scale);

    float real_at(int row, int column) const { return working[(row & (size - 1)) * size + (column & (size - 1))].re; }

    ocean_complex_t h0[cells];      // row i, column j: k = ((j - 32) 2pi, (i - 32) 2pi)
    // The evolve's factors of the cells of rows 0..32, made with h0, one array each: h0's real and
    // imaginary parts, and those of the conjugate of h0 at the mirror cell (-i, -j).
    static constexpr int evolved_cells = (size / 2 + 1) * size;
    float h0_re[evolved_cells], h0_im[evolved_cells], mirror_re[evolved_cells], mirror_im[evolved_cells];
    // The time-evolved spectrum, transformed in place; aligned for the transform's SIMD code.
    alignas(ocean_transform_alignment) ocean_complex_t working[cells];
    uint8_t normal_map[cells * 4];  // blue, green, red, alpha per texel
    float heights[cells];
    float gain = 1.0f;
    // Entry n: e^(2 pi i n / 64), the angle computed in float.
    ocean_complex_t twiddles[size];
};

// The water settings that the stage copies in each update; the ocean pass reads them.
struct ocean_parameters_t {
    float speed = 0.0f;
    float shading[4] = {}; // qor_ocean
    float normal_scale = 0.0f;
    float depth_scale = 0.0f;
    float4 color{0, 0, 0, 0}; // its fourth component is not read
};

// The job's second argument: the step's time and normal scale, copied at submission so the stage
// may change its settings while the job runs.
uintptr_t ocean_job_values(float time, float normal_scale);
// The job function of the "ocean" group: (ocean_spectrum_t*, ocean_job_values(...)).
void ocean_job(uintptr_t ocean, uintptr_t values);

// The frame's ocean step, skipped while the loading tick renders: next texture set, wait for the
// previous job, upload its heights and normals, bind them and the water constants, submit the next
// step at speed x game time. A texture that does not exist is not uploaded and is bound as none.
void ocean_frame_step(render_state_t& app);

// The surface normal of the ocean under a world x, z, from the copied heights times the amplitude:
// the cell is the truncated world coordinate times the grid density, wrapped into 0..63; a flat
// field gives (0, 1, 0).
float3 ocean_normal_at(float x, float z, float amplitude);
