#pragma once
// The ocean's unnormalised two-dimensional inverse FFT of 64 x 64 complex values in place (e^(+2 pi i
// ...), rows and then columns). FFTW does the work with one plan for the whole process. FFTW's planner
// is not thread-safe, while running an existing plan on other arrays is: the plan is made once, on the
// first call of ocean_transform_prepare (the ocean's constructor, on the main thread at start-up), and
// the step on a worker only runs it. The radix-2 transform is what FFTW's result must equal, and what
// runs should FFTW refuse to plan.

struct ocean_complex_t;

// The grids that ocean_inverse_transform takes start at this alignment (FFTW's SIMD codelets want
// the alignment of the array the plan was made on).
inline constexpr unsigned ocean_transform_alignment = 64;

// Makes the plan if there is none yet; false when FFTW gave none (the radix-2 transform runs then).
bool ocean_transform_prepare();

// The transform of the 64 x 64 grid, row-major. No heap use: the plan is made before.
void ocean_inverse_transform(ocean_complex_t* grid, const ocean_complex_t* twiddles);

// The same by definition: for each row, then each column (stride 64), a 6-bit bit-reversal reorder and
// six radix-2 stages (q = r - w q, r = r + w q with w = twiddles[n], n stepping by 32, 16, ..., 1).
void ocean_radix2_inverse_transform(ocean_complex_t* grid, const ocean_complex_t* twiddles);
