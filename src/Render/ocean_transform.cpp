#include "Render/ocean_transform.h"

#include <fftw3.h>

#include <utility>

#include "Render/ocean.h"

namespace {

constexpr int n = ocean_spectrum_t::size;

static_assert(sizeof(ocean_complex_t) == sizeof(fftwf_complex), "FFTW reads the grid as its own complex values");

// The process's plan, made on a scratch array of FFTW's own alignment. FFTW_ESTIMATE takes the plan from
// FFTW's cost model instead of timing runs: every run picks the same plan, so the same rounding, and
// start-up stays short (timing runs find the same plan for this size).
struct plan_t {
    fftwf_plan plan = nullptr;

    plan_t() {
        fftwf_complex* scratch = fftwf_alloc_complex(size_t(n) * n);
        if (!scratch)
            return;
        plan = fftwf_plan_dft_2d(n, n, scratch, scratch, FFTW_BACKWARD, FFTW_ESTIMATE);
        fftwf_free(scratch);
    }
    ~plan_t() {
        if (plan)
            fftwf_destroy_plan(plan);
    }
    plan_t(const plan_t&) = delete;
    plan_t& operator=(const plan_t&) = delete;
};

plan_t& shared_plan() {
    static plan_t plan;
    return plan;
}

// 6-bit bit reversal.
constexpr int reverse_bits(int v) {
    int r = 0;
    for (int b = 0; b < 6; ++b)
        r |= ((v >> b) & 1) << (5 - b);
    return r;
}

// One 64-point inverse transform of the elements data[0], data[stride], ...: bit reversal, then six
// radix-2 stages.
void inverse_fft_64(ocean_complex_t* data, int stride, const ocean_complex_t* twiddles) {
    for (int i = 0; i < n; ++i) {
        const int j = reverse_bits(i);
        if (j > i)
            std::swap(data[i * stride], data[j * stride]);
    }
    for (int half = 1, step = n / 2; half < n; half *= 2, step /= 2) {
        for (int group = 0; group < n; group += 2 * half) {
            for (int m = 0; m < half; ++m) {
                ocean_complex_t& r = data[(group + m) * stride];
                ocean_complex_t& q = data[(group + m + half) * stride];
                const ocean_complex_t t = ocean_mul(twiddles[m * step], q);
                q = ocean_sub(r, t);
                r = ocean_add(r, t);
            }
        }
    }
}

} // namespace

bool ocean_transform_prepare() { return shared_plan().plan != nullptr; }

void ocean_inverse_transform(ocean_complex_t* grid, const ocean_complex_t* twiddles) {
    const fftwf_plan plan = shared_plan().plan;
    auto* values = reinterpret_cast<fftwf_complex*>(grid);
    // A plan runs on another array only at the alignment of the one it was made on.
    if (!plan || fftwf_alignment_of(reinterpret_cast<float*>(grid)) != 0) {
        ocean_radix2_inverse_transform(grid, twiddles);
        return;
    }
    fftwf_execute_dft(plan, values, values);
}

void ocean_radix2_inverse_transform(ocean_complex_t* grid, const ocean_complex_t* twiddles) {
    for (int row = 0; row < n; ++row)
        inverse_fft_64(grid + row * n, 1, twiddles);
    for (int column = 0; column < n; ++column)
        inverse_fft_64(grid + column, n, twiddles);
}
