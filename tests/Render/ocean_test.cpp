/*
 * Checks the ocean's wave field from its arithmetic up to whole frames. The OceanMath tests seed
 * the shared generator, build an ocean_spectrum_t from it and compare spectrum, transform, heights
 * and normals with slow double-precision formulas written out here. The OceanFrame tests call
 * ocean_frame_step on a started device: a frame shows the step finished before it in the next of
 * three texture sets and submits a new step to the "ocean" job group. The worker writes into the
 * same object the tests read, so they wait for that group or take copies before the first frame.
 */
#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/job_system.h"
#include "Core/random.h"
#include "Platform/Gpu/gpu_objects.h"
#include "Render/ocean.h"
#include "Render/ocean_transform.h"
#include "Render/render_state.h"
#include "Render/shader_constants.h"
#include "Render/state_blocks.h"
#include "Render/state_cache.h"
#include "render_fixture.h"

namespace {

// The tests mix this constant with literal 32, 64 and 8192, so they hold for a size of 64 and need
// rework if it changes.
constexpr int n = ocean_spectrum_t::size;
using cd = std::complex<double>;

// The shared generator's state, put back after each test.
class OceanMath : public testing::Test {
protected:
    // Building a spectrum and changing its gain both advance random_seed, so without this save
    // later tests in the process would start from a different state.
    void SetUp() override { saved_seed_ = random_seed.load(); }
    void TearDown() override { random_seed.store(saved_seed_); }

    // The seed is stored before construction because the constructor already draws the spectrum
    // from random_seed; storing it afterwards would leave h0 as it was. The object goes on the
    // heap because it holds its grids of 4096 cells as arrays inside itself.
    static std::unique_ptr<ocean_spectrum_t> ocean_with_seed(uint32_t seed) {
        random_seed.store(seed);
        return std::make_unique<ocean_spectrum_t>();
    }

private:
    uint32_t saved_seed_ = 1;
};

// Unnormalised inverse DFT of 64 values with e^(+2 pi i ...).
std::vector<cd> direct_inverse_dft(const std::vector<cd>& x) {
    // The elements start as 0 + 0i, which the accumulation in the inner loop relies on.
    std::vector<cd> out(x.size());
    const double w = 2.0 * M_PI / double(x.size());
    // The exponent is reduced modulo the length before it becomes an angle, so the angle stays
    // below one turn and keeps its precision. For k = r = 63 the product 3969 reduces to 1, the
    // same root of unity as 3969 steps round the circle.
    for (size_t r = 0; r < x.size(); ++r)
        for (size_t k = 0; k < x.size(); ++k)
            out[r] += x[k] * std::polar(1.0, w * double(k * r % x.size()));
    return out;
}

// The same over a 64 x 64 grid, row by row and then column by column.
std::vector<cd> direct_inverse_dft_2d(std::vector<cd> grid) {
    // The 2D sum separates into rows and columns: 128 transforms of 64 x 64 terms make 524,288
    // products, where the plain double sum would need 4096 x 4096, nearly 17 million.
    for (int r = 0; r < n; ++r) {
        std::vector<cd> row(grid.begin() + r * n, grid.begin() + (r + 1) * n);
        row = direct_inverse_dft(row);
        std::copy(row.begin(), row.end(), grid.begin() + r * n);
    }
    for (int c = 0; c < n; ++c) {
        // A column is not contiguous in the row-major grid, so it is gathered with a stride of n,
        // transformed, and scattered back the same way.
        std::vector<cd> column(n);
        for (int r = 0; r < n; ++r)
            column[r] = grid[r * n + c];
        column = direct_inverse_dft(column);
        for (int r = 0; r < n; ++r)
            grid[r * n + c] = column[r];
    }
    return grid;
}

// The product is compared within a few units in the last place, since intermediate sums may round.
// Conjugate, scale, sum and difference use small integers that a float holds exactly, so they are
// compared for equality.
TEST_F(OceanMath, ComplexProductWithThreeMultiplications) {
    struct row_t {
        ocean_complex_t x, y, expected;
    };
    const row_t rows[] = {
        {{1, 2}, {3, 4}, {-5, 10}},   // (1 + 2i)(3 + 4i)
        {{0, 2}, {3, 4}, {-8, 6}},    // real part 0
        {{1.5f, 0}, {3, 4}, {4.5f, 6}}, // imaginary part 0
        {{0, 0}, {3, 4}, {0, 0}},
        {{-2, 0.5f}, {0, 1}, {-0.5f, -2}},
    };
    for (const row_t& r : rows) {
        const ocean_complex_t p = ocean_mul(r.x, r.y);
        EXPECT_FLOAT_EQ(p.re, r.expected.re);
        EXPECT_FLOAT_EQ(p.im, r.expected.im);
    }
    EXPECT_EQ(ocean_conj({1, 2}), (ocean_complex_t{1, -2}));
    EXPECT_EQ(ocean_scale({1, -2}, 3), (ocean_complex_t{3, -6}));
    EXPECT_EQ(ocean_sub(ocean_add({1, 2}, {3, 4}), {1, 1}), (ocean_complex_t{3, 5}));
}

// Entry i has to be e^(+2 pi i * i / 64), so entry 16 is (0, 1). The positive sine is what makes
// the transform an inverse one; a table with the sign flipped would run the waves backwards. The
// seed plays no part in this table.
TEST_F(OceanMath, TwiddlesAreTheSixtyFourthRootsOfUnity) {
    const auto ocean = ocean_with_seed(1);
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(ocean->twiddles[i].re, std::cos(2 * M_PI * i / 64), 1e-6) << i;
        EXPECT_NEAR(ocean->twiddles[i].im, std::sin(2 * M_PI * i / 64), 1e-6) << i;
    }
}

TEST_F(OceanMath, InverseTransformMatchesADirectDftOfRandomInput) {
    auto ocean = ocean_with_seed(1);
    std::mt19937 random(77);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<cd> input(n * n);
    for (int i = 0; i < n * n; ++i) {
        ocean->working[i] = {unit(random), unit(random)};
        // The input is read back from the stored floats, so the double-precision reference starts
        // from exactly the values the transform sees. Inside the braces above, the real part is
        // drawn before the imaginary one, as braced lists evaluate left to right.
        input[i] = {ocean->working[i].re, ocean->working[i].im};
    }
    // The transform works in place: working holds the input before the call and the field after
    // it, which is why the input was copied first.
    ocean->inverse_transform();
    const std::vector<cd> expected = direct_inverse_dft_2d(input);
    // Not scaled: a sum of 4096 values of up to sqrt(2) lies around 64.
    double largest = 0;
    for (int i = 0; i < n * n; ++i) {
        // The tolerance is absolute. Against field values that exceed 100 it amounts to about one
        // part in 50,000, the room left for single-precision rounding.
        EXPECT_NEAR(ocean->working[i].re, expected[i].real(), 2e-3) << i;
        EXPECT_NEAR(ocean->working[i].im, expected[i].imag(), 2e-3) << i;
        largest = std::max(largest, std::abs(expected[i]));
    }
    // This guards the scale itself: had the transform divided by 64, the values would lie around 1
    // and nowhere near 100.
    EXPECT_GT(largest, 100.0);

    // A single value in the corner spreads evenly: no scaling by 1/64 anywhere.
    std::fill(std::begin(ocean->working), std::end(ocean->working), ocean_complex_t{});
    // Cell 0 is the constant term, so each output is this value times e^0. Nothing needs rounding,
    // and the result can be compared for equality.
    ocean->working[0] = {1, 0};
    ocean->inverse_transform();
    for (int i = 0; i < n * n; ++i)
        ASSERT_EQ(ocean->working[i], (ocean_complex_t{1, 0})) << i;
}

// FFTW's transform against the radix-2 one it replaces, which stays the definition: on noise, on an
// evolved spectrum and on single values, every result lies within 1e-5 of the field's largest value.
TEST_F(OceanMath, TransformEqualsTheRadix2DefinitionWithinOneInAHundredThousand) {
    auto ocean = ocean_with_seed(4242);
    ocean->set_gain(1e6f);
    // Both preconditions end the test at once if they fail: the transform has to report itself
    // ready, and working has to start on its required alignment, which a changed member order or
    // allocation could break.
    ASSERT_TRUE(ocean_transform_prepare());
    ASSERT_EQ(reinterpret_cast<uintptr_t>(ocean->working) % ocean_transform_alignment, 0u);

    std::mt19937 random(31);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto noise = [&](ocean_spectrum_t& o) {
        for (ocean_complex_t& v : o.working)
            v = {unit(random), unit(random)};
    };
    auto evolved = [](ocean_spectrum_t& o) { o.evolve(2.75f); };
    // One value at row 37, column 5 gives a plane wave of constant magnitude, about 3.01. Its
    // phase turns by 37/64 of a circle per row and 5/64 per column, so swapped axes or a wrong
    // sign show up.
    auto single = [](ocean_spectrum_t& o) {
        std::fill(std::begin(o.working), std::end(o.working), ocean_complex_t{});
        o.working[37 * n + 5] = {0.25f, -3.0f};
    };
    // Real parts run up to 96,000 while imaginary parts stay within 12 of zero, so large and small
    // magnitudes meet in the same sums.
    auto ramp = [](ocean_spectrum_t& o) {
        for (int i = 0; i < n * n; ++i)
            o.working[i] = {float(i % 97) * 1e3f, -float(i % 13)};
    };
    const std::pair<const char*, std::function<void(ocean_spectrum_t&)>> inputs[] = {
        {"noise", noise}, {"evolved spectrum", evolved}, {"single value", single}, {"ramp", ramp}};
    std::vector<ocean_complex_t> reference(n * n);
    for (const auto& [name, fill] : inputs) {
        fill(*ocean);
        // The reference copy has to be taken between filling and transforming, because both
        // transforms overwrite their input.
        std::copy(std::begin(ocean->working), std::end(ocean->working), reference.begin());
        ocean->inverse_transform();
        // The reference uses the ocean's own twiddle table, so a difference comes from the
        // transform and not from the table.
        ocean_radix2_inverse_transform(reference.data(), ocean->twiddles);
        double largest = 0, worst = 0;
        for (int i = 0; i < n * n; ++i) {
            largest = std::max(largest, double(std::hypot(reference[i].re, reference[i].im)));
            // The error is the distance in the complex plane, measured against the largest value
            // of the whole field. A relative error per cell would fail on cells whose terms cancel
            // to nearly zero.
            worst = std::max(worst, double(std::hypot(ocean->working[i].re - reference[i].re,
                                                      ocean->working[i].im - reference[i].im)));
        }
        // An all-zero field would make both the error and its bound 0 and pass without comparing
        // anything.
        EXPECT_GT(largest, 0.0) << name;
        EXPECT_LE(worst, 1e-5 * largest) << name << ": largest " << largest;
    }
}

// The generation written out again: Gaussian pairs by the polar method over the Park-Miller steps,
// one per cell in row order, and h0 = g sqrt(P / 2).
struct spectrum_replica_t {
    // Starts from the value random_seed had before the ocean drew. After spectrum() it has to
    // equal random_seed again, which shows that both took the same steps.
    uint32_t state;
    // Counts steps of the generator, including those spent on rejected pairs.
    uint32_t draws = 0;

    // Maps the low 16 bits of the state linearly to -1..1: 0 gives -1 and 65535 gives 1. No value
    // maps to 0; 32767 and 32768 land about 0.000015 on either side of it.
    float unit() {
        state = random_step(state);
        ++draws;
        return float(state & 0xFFFF) / 65535.0f * 2.0f - 1.0f;
    }
    // Draws points in the square until one falls inside the unit circle, then stretches it to a
    // pair of normal deviates. For x = 0.6, y = 0: s = 0.36, m is about 2.38 and the pair is
    // (1.43, 0). The logarithm stays finite because unit() cannot return 0, so s is above 0. About
    // a fifth of the pairs are rejected, so the number of draws depends on the seed.
    std::pair<double, double> gaussian() {
        for (;;) {
            const float x = unit(), y = unit();
            const float s = x * x + y * y;
            if (s < 1.0f) {
                const double m = std::sqrt(-2.0 * std::log(double(s)) / double(s));
                return {m * x, m * y};
            }
        }
    }
    std::vector<cd> spectrum(double gain) {
        std::vector<cd> h0(n * n);
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                // Index 32 is the zero wave number on both axes, with columns along x and rows
                // along z. Cell (32, 33) has kx = 2 pi and kz = 0.
                const double kx = (j - 32) * 2 * M_PI, kz = (i - 32) * 2 * M_PI, k2 = kx * kx + kz * kz;
                // The test for k2 == 0 avoids a division by zero at the centre. The last factor,
                // kx * kx / k2, removes waves that run along z. At cell (32, 33) with gain 1, p is
                // about 0.000056, an amplitude near 0.0053 per unit deviate.
                const double p = k2 == 0 ? 0 : std::exp(-1 / (k2 * 0.010391111)) / (k2 * k2) * gain * kx * kx / k2;
                // The pair is drawn even where p is 0. Skipping it would shift the random sequence
                // and change the cells that follow.
                const auto [g1, g2] = gaussian();
                h0[i * n + j] = {g1 * std::sqrt(p / 2), g2 * std::sqrt(p / 2)};
            }
        }
        return h0;
    }
};

// The tolerance follows the size of each value, with a tiny absolute floor so that cells expected
// to be 0 are not held to a bound of exactly 0. A failed assertion here leaves this helper, not
// the calling test.
void expect_spectrum(const ocean_spectrum_t& ocean, const std::vector<cd>& expected) {
    for (int i = 0; i < n * n; ++i) {
        const double tolerance = 1e-4 * std::abs(expected[i]) + 1e-12;
        ASSERT_NEAR(ocean.h0[i].re, expected[i].real(), tolerance) << i;
        ASSERT_NEAR(ocean.h0[i].im, expected[i].imag(), tolerance) << i;
    }
}

TEST_F(OceanMath, SpectrumOfAFixedSeedFollowsTheFormula) {
    const auto ocean = ocean_with_seed(20240611);
    spectrum_replica_t replica{20240611};
    const std::vector<cd> expected = replica.spectrum(1.0);
    expect_spectrum(*ocean, expected);
    // Equal end states mean that the ocean rejected the same pairs as the replica and drew nothing
    // beyond them.
    EXPECT_EQ(random_seed.load(), replica.state);
    // Two draws for each of 4096 cells make 8192 the least possible; rejected pairs bring the
    // usual count to about 10,400.
    EXPECT_GE(replica.draws, 8192u);

    // k = 0 is exactly zero, and its pair was drawn: every later cell matched the replica above.
    EXPECT_EQ(ocean->h0[32 * n + 32], (ocean_complex_t{0, 0}));
    // The spectrum is not trivial: waves along x only (no energy where kx = 0).
    EXPECT_NE(ocean->h0[32 * n + 33], (ocean_complex_t{0, 0}));
    EXPECT_EQ(ocean->h0[10 * n + 32], (ocean_complex_t{0, 0}));
}

TEST_F(OceanMath, GainChangeRegeneratesAndTheSameGainDrawsNothing) {
    auto ocean = ocean_with_seed(99);
    const std::vector<ocean_complex_t> before(ocean->h0, ocean->h0 + n * n);
    // Taken after construction, so the replica below begins where the next regeneration will
    // begin. Setting the gain already in use must leave this state alone.
    const uint32_t seed = random_seed.load();
    ocean->set_gain(1.0f);
    EXPECT_EQ(random_seed.load(), seed);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), ocean->h0));

    // A new gain draws a new spectrum from the generator as it stands; four times the gain is twice
    // the amplitude of the spectrum the same draws give at gain 1.
    spectrum_replica_t replica{seed};
    const std::vector<cd> at_one = replica.spectrum(1.0);
    ocean->set_gain(4.0f);
    EXPECT_EQ(ocean->gain, 4.0f);
    EXPECT_EQ(random_seed.load(), replica.state);
    // The replica has used up its draws, and a second call would give other pairs. The spectrum at
    // gain 4 is therefore scaled from the one at gain 1: power grows with the gain, amplitude with
    // its square root.
    std::vector<cd> doubled(at_one);
    for (cd& v : doubled)
        v *= 2.0;
    expect_spectrum(*ocean, doubled);

    // A gain that is no number is ignored: nothing is drawn, the spectrum and its gain stay.
    const std::vector<ocean_complex_t> at_four(ocean->h0, ocean->h0 + n * n);
    const uint32_t state = random_seed.load();
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        ocean->set_gain(bad);
        EXPECT_EQ(ocean->gain, 4.0f) << bad;
        EXPECT_EQ(random_seed.load(), state) << bad;
        EXPECT_TRUE(std::equal(at_four.begin(), at_four.end(), ocean->h0)) << bad;
    }
}

// heights(r, c) written out: every cell of h0 evolved by its own formula (no symmetry), the direct
// 2D inverse DFT, and the sign that centres the spectrum.
std::vector<double> direct_heights(const ocean_spectrum_t& ocean, double t) {
    std::vector<cd> ht(n * n);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double kx = (j - 32) * 2 * M_PI, kz = (i - 32) * 2 * M_PI;
            // The deep-water relation, omega = sqrt(g k). The shortest wave vector, k = 2 pi,
            // gives about 7.85 radians per unit of time.
            const double omega = std::sqrt(9.81 * std::sqrt(kx * kx + kz * kz));
            // b is the cell of the opposite wave vector: index 33 pairs with 31, while 32 pairs
            // with itself. The outer modulo keeps index 0 inside the grid, where it pairs with
            // itself too.
            const ocean_complex_t a = ocean.h0[i * n + j], b = ocean.h0[((n - i) % n) * n + (n - j) % n];
            // Adding the conjugate of the opposite cell, turned the other way, makes opposite
            // cells conjugates of each other. That symmetry is what makes the transformed field
            // real.
            ht[i * n + j] = cd(a.re, a.im) * std::polar(1.0, omega * t) +
                            std::conj(cd(b.re, b.im)) * std::polar(1.0, -omega * t);
        }
    }
    const std::vector<cd> field = direct_inverse_dft_2d(ht);
    std::vector<double> heights(n * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            heights[r * n + c] = field[r * n + c].real() * ((r + c) % 2 ? -1 : 1);
    return heights;
}

TEST_F(OceanMath, StepMatchesTheDirectSynthesis) {
    auto ocean = ocean_with_seed(5150);
    ocean->set_gain(1e6f); // heights of a few units
    const float t = 1.7f, scale = 3.0f;
    ocean->step(t, scale);
    const std::vector<double> expected = direct_heights(*ocean, t);
    double largest = 0;
    for (double h : expected)
        largest = std::max(largest, std::abs(h));
    // Nearly level water would make the relative tolerances below meaningless, so the test insists
    // on visible waves first.
    ASSERT_GT(largest, 0.1);
    for (int i = 0; i < n * n; ++i)
        ASSERT_NEAR(ocean->heights[i], expected[i], 1e-4 * largest) << i;
    // The result is real: the symmetric half cancels the imaginary parts.
    for (int i = 0; i < n * n; ++i)
        ASSERT_NEAR(ocean->working[i].im, 0.0, 1e-4 * largest) << i;

    // Normals from the expected heights, within one step of the byte mapping.
    int tilted = 0;
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            // Neighbours past the last row or column wrap to 0, since the field is periodic. The
            // scale applies to the heights used for normals and not to the stored heights compared
            // above.
            auto h = [&](int rr, int cc) { return scale * expected[(rr % n) * n + cc % n]; };
            // Each component is a height drop summed over two parallel edges of the cell, nx along
            // the columns and nz along the rows; the vertical part is a constant 2. Water that
            // rises towards the next column gives a negative nx.
            const double nx = (h(r + 1, c) - h(r + 1, c + 1)) - (h(r, c + 1) - h(r, c));
            const double nz = (h(r, c + 1) - h(r + 1, c + 1)) - (h(r + 1, c) - h(r, c));
            const double len = std::sqrt(nx * nx + 4 + nz * nz);
            const uint8_t* texel = ocean->normal_map + (r * n + c) * 4;
            EXPECT_NEAR(texel[0], nz / len * 127.5 + 127.5, 1.01) << r << "," << c;
            EXPECT_NEAR(texel[1], 2 / len * 127.5 + 127.5, 1.01) << r << "," << c;
            EXPECT_NEAR(texel[2], nx / len * 127.5 + 127.5, 1.01) << r << "," << c;
            EXPECT_EQ(texel[3], 255);
            // A byte of 127 stands for a component of 0, so this counts texels that lean in at
            // least one direction. The bound after the loops shows that the normals were not just
            // compared with flat water.
            tilted += texel[2] != 127 || texel[0] != 127;
        }
    }
    EXPECT_GT(tilted, n * n / 2);
}

// A normal pointing straight up maps its zero components to 127.5, cut to 127, and its vertical 1
// to 255.
void expect_flat(const uint8_t* texel, const char* where) {
    EXPECT_EQ(texel[0], 127) << where; // blue
    EXPECT_EQ(texel[1], 255) << where; // green
    EXPECT_EQ(texel[2], 127) << where; // red
    EXPECT_EQ(texel[3], 255) << where; // alpha
}

TEST_F(OceanMath, ConstantHeightsGiveFlatNormals) {
    auto ocean = ocean_with_seed(3);
    // The imaginary part of 1 must not reach the heights. Equal inputs also give equal heights, so
    // the alternating sign that centres the spectrum is not applied in write_heights_and_normals
    // itself.
    for (ocean_complex_t& v : ocean->working)
        v = {5.0f, 1.0f};
    ocean->write_heights_and_normals(3.0f);
    for (int i = 0; i < n * n; ++i) {
        ASSERT_EQ(ocean->heights[i], 5.0f);
        expect_flat(ocean->normal_map + i * 4, "constant field");
    }

    // A gain of 0 leaves no waves at all.
    ocean->set_gain(0.0f);
    ocean->step(2.5f, 4.0f);
    for (int i = 0; i < n * n; ++i) {
        ASSERT_EQ(ocean->heights[i], 0.0f);
        expect_flat(ocean->normal_map + i * 4, "gain 0");
    }
}

TEST_F(OceanMath, LastRowAndColumnTakeTheirNeighboursFromRowAndColumnZero) {
    auto ocean = ocean_with_seed(3);
    std::fill(std::begin(ocean->working), std::end(ocean->working), ocean_complex_t{});
    ocean->working[0] = {1.0f, 0.0f}; // one bump at row 0, column 0
    ocean->write_heights_and_normals(2.0f);
    // Four texels see the bump, through the wrap for three of them: nx and nz of +-2 give
    // len = sqrt(12), components +-0.577 (bytes 53 and 201) and green 201.
    struct texel_t {
        int row, column;
        uint8_t blue, red;
    };
    // Texel (0, 63) sees the bump, scaled to height 2, as its next column through the wrap: nx =
    // -2 and nz = 2. Red becomes -0.577 * 127.5 + 127.5 = 53 and blue 201 after cutting the
    // fraction.
    const texel_t tilted[] = {{0, 0, 201, 201}, {0, 63, 201, 53}, {63, 0, 53, 201}, {63, 63, 53, 53}};
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) {
            const uint8_t* texel = ocean->normal_map + (r * n + c) * 4;
            const texel_t* t = nullptr;
            for (const texel_t& x : tilted)
                if (x.row == r && x.column == c)
                    t = &x;
            if (!t) {
                // The four corners of a cell are the heights a normal depends on, so one raised
                // height may tilt four texels and no others.
                expect_flat(texel, "away from the bump");
                continue;
            }
            EXPECT_EQ(texel[0], t->blue) << r << "," << c;
            EXPECT_EQ(texel[1], 201) << r << "," << c;
            EXPECT_EQ(texel[2], t->red) << r << "," << c;
            EXPECT_EQ(texel[3], 255);
        }
    }
}

TEST_F(OceanMath, JobCarriesTimeAndNormalScale) {
    auto ocean = ocean_with_seed(8);
    ocean->set_gain(1e6f);
    // Copied before the job runs, so both objects start from the same spectrum.
    auto reference = std::make_unique<ocean_spectrum_t>(*ocean);
    // The job function is called directly on this thread. Both floats travel in its second
    // argument, and the negative scale would expose a lost sign bit.
    ocean_job(reinterpret_cast<uintptr_t>(ocean.get()), ocean_job_values(0.75f, -2.5f));
    reference->step(0.75f, -2.5f);
    // Both objects run the same code on the same input, so the results must agree bit for bit and
    // no tolerance is needed.
    EXPECT_EQ(std::memcmp(ocean->heights, reference->heights, sizeof ocean->heights), 0);
    EXPECT_EQ(std::memcmp(ocean->normal_map, reference->normal_map, sizeof ocean->normal_map), 0);
}

// A started device, the job workers, an application with its six ocean textures (rows padded, as
// drivers pad them) and the two sampler blocks the ocean binds.
class OceanFrame : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        saved_seed_ = random_seed.load();
        // Set before the textures are created, so their rows lie 268 bytes apart while carrying
        // 256 bytes of data. An upload in one block would then shear the picture and fail the row
        // checks.
        platform::gpu_adapter_config().row_pitch_padding = 12;
        ASSERT_TRUE(start());
        sampler_block("wrap_point.ssb", R"({"SAMP_MINFILTER": "TEXF_POINT", "SAMP_MAGFILTER": "TEXF_POINT"})");
        sampler_block("quality.ssb", R"({"SAMP_MINFILTER": "TEXF_ANISOTROPIC", "SAMP_MAXANISOTROPY": 8})");
        job_system_start();
        app = std::make_unique<render_state_t>();
        app->ocean.set_gain(1e6f);
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(gpu().create_texture(64, 64, 1, 0, platform::gpu_fmt::r32f, platform::gpu_pool::managed,
                                           &app->ocean_height_textures[i]),
                      platform::gpu_ok);
            ASSERT_EQ(gpu().create_texture(64, 64, 1, 0, platform::gpu_fmt::a8r8g8b8, platform::gpu_pool::managed,
                                           &app->ocean_normal_textures[i]),
                      platform::gpu_ok);
        }
    }

    // The order matters: the workers stop before the application goes, because a running step
    // writes into app->ocean, and the textures are released before the base class takes down the
    // device. The flag is cleared here as well, in case a test left early while it was set.
    void TearDown() override {
        loading_tick_active = 0;
        job_system_shutdown();
        if (app) {
            for (int i = 0; i < 3; ++i) {
                release(app->ocean_height_textures[i]);
                release(app->ocean_normal_textures[i]);
            }
            app.reset();
        }
        qorrender::reset_state_cache();
        qor3d::clear_state_blocks();
        random_seed.store(saved_seed_);
        RenderTest::TearDown();
    }

    // Clears the caller's pointer as well, so a texture a test has already released is passed over
    // in TearDown.
    static void release(platform::gpu_texture_t*& texture) {
        if (texture)
            texture->release();
        texture = nullptr;
    }
    static void sampler_block(const char* name, const char* text) {
        binary_stream_t stream;
        stream.open_memory(text, uint32_t(std::strlen(text)));
        stringhash h(name);
        qor3d::load_samplerstate_block(h, stream);
    }
    static uint32_t slot(const char* name) { return qorrender::register_sampler(name, 1); }
    static float4 constant(const char* name) { return *qorrender::constant_by_name(name); }

    // Row r of level 0 of the texture, and whether every padding byte after the rows' data is 0.
    static const uint8_t* row(platform::gpu_texture_t* texture, int r) {
        // Rows are found through the pitch; multiplying by the 256 bytes of data would drift by 12
        // bytes per row.
        return texture->level(0)->bits() + size_t(r) * texture->level(0)->pitch();
    }
    static bool padding_clear(platform::gpu_texture_t* texture, uint32_t row_bytes) {
        const platform::gpu_surface_t* s = texture->level(0);
        for (uint32_t r = 0; r < 64; ++r)
            for (uint32_t b = row_bytes; b < s->pitch(); ++b)
                if (s->bits()[size_t(r) * s->pitch() + b] != 0)
                    return false;
        return true;
    }
    // Looks at the whole surface, padding included, so it shows that nothing at all was uploaded
    // to a texture.
    static bool all_zero(platform::gpu_texture_t* texture) {
        const platform::gpu_surface_t* s = texture->level(0);
        for (size_t i = 0; i < s->byte_size(); ++i)
            if (s->bits()[i] != 0)
                return false;
        return true;
    }
    // The heights and normal map in the textures of a set equal the ocean's, row by row at the pitch.
    void expect_uploaded(int set, const ocean_spectrum_t& ocean) {
        platform::gpu_texture_t* heights = app->ocean_height_textures[set];
        platform::gpu_texture_t* normals = app->ocean_normal_textures[set];
        ASSERT_EQ(heights->level(0)->pitch(), 256u + 12u);
        for (int r = 0; r < 64; ++r) {
            // The ocean's rows are packed. r * 64 counts floats and r * 256 counts bytes, and both
            // step over 256 bytes of source data.
            ASSERT_EQ(std::memcmp(row(heights, r), ocean.heights + r * 64, 256), 0) << "height row " << r;
            ASSERT_EQ(std::memcmp(row(normals, r), ocean.normal_map + r * 256, 256), 0) << "normal row " << r;
        }
        EXPECT_TRUE(padding_clear(heights, 256));
        EXPECT_TRUE(padding_clear(normals, 256));
    }

    std::unique_ptr<render_state_t> app;

private:
    uint32_t saved_seed_ = 1;
};

TEST_F(OceanFrame, SetIndexRunsTwoZeroOneAndBindsThatSet) {
    const qorrender::samplerstate_block_t* wrap_point = qor3d::find_samplerstate_block("wrap_point.ssb");
    const qorrender::samplerstate_block_t* quality = qor3d::find_samplerstate_block("quality.ssb");
    ASSERT_NE(wrap_point, nullptr);
    ASSERT_NE(quality, nullptr);
    // The index starts at 1 and advances modulo 3 before it is used, so the first frame shows set
    // 2.
    EXPECT_EQ(app->ocean_set_index, 1);
    for (int expected : {2, 0, 1, 2}) {
        ocean_frame_step(*app);
        EXPECT_EQ(app->ocean_set_index, expected);
        EXPECT_EQ(qorrender::slot_texture(slot("QOR_TEXTURE_OCEAN")), app->ocean_height_textures[expected]);
        EXPECT_EQ(qorrender::slot_sampler_block(slot("QOR_TEXTURE_OCEAN")), wrap_point);
        EXPECT_EQ(qorrender::slot_texture(slot("QOR_TEXTURE_OCEANNORMAL")), app->ocean_normal_textures[expected]);
        EXPECT_EQ(qorrender::slot_sampler_block(slot("QOR_TEXTURE_OCEANNORMAL")), quality);
    }
}

TEST_F(OceanFrame, FrameShowsThePreviousStepCopiedAtThePitch) {
    app->ocean_parameters.speed = 0.5f;
    app->ocean_parameters.normal_scale = 2.0f;
    app->game_time = 3.0f;
    // Both copies are made before the first frame, while no job is writing to app->ocean. A step's
    // time is speed times game time: 0.5 * 3 = 1.5 for the first frame and 0.5 * 4 = 2 for the
    // second.
    auto first = std::make_unique<ocean_spectrum_t>(app->ocean);
    auto second = std::make_unique<ocean_spectrum_t>(app->ocean);
    first->step(1.5f, 2.0f);  // submitted by the first frame
    second->step(2.0f, 2.0f); // submitted by the second
    // If the two steps gave the same heights, the checks below could not tell which of them a
    // frame shows.
    ASSERT_NE(std::memcmp(first->heights, second->heights, sizeof first->heights), 0);

    // The first frame has no step to show yet: it uploads the buffers as constructed, level water.
    ocean_frame_step(*app);
    ASSERT_EQ(app->ocean_set_index, 2);
    EXPECT_TRUE(all_zero(app->ocean_height_textures[2]));
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            expect_flat(row(app->ocean_normal_textures[2], r) + c * 4, "first frame");
    app->game_time = 4.0f;
    ocean_frame_step(*app);
    ASSERT_EQ(app->ocean_set_index, 0);
    expect_uploaded(0, *first);
    // The stage reads the finished step's copy while the job writes the next.
    EXPECT_EQ(std::memcmp(app->ocean_heights, first->heights, sizeof first->heights), 0);
    EXPECT_TRUE(all_zero(app->ocean_height_textures[1]));
    EXPECT_TRUE(all_zero(app->ocean_normal_textures[1]));

    // The second step may still be running; its heights may be read once the group has finished.
    job_group_wait(job_group_slot("ocean"));
    EXPECT_EQ(std::memcmp(app->ocean.heights, second->heights, sizeof second->heights), 0);
    ocean_frame_step(*app);
    expect_uploaded(1, *second);
}

TEST_F(OceanFrame, ConstantsFromTheWaterSettings) {
    ocean_parameters_t& p = app->ocean_parameters;
    p.shading[0] = 1, p.shading[1] = 2, p.shading[2] = 3, p.shading[3] = 4;
    p.color = {0.1f, 0.2f, 0.3f, 9.0f};
    app->mirror_level = -7.5f;
    struct row_t {
        float depth_scale, w;
    };
    // The fourth component is the reciprocal of depth_scale: 0.5 gives 2. Zero and negative scales
    // give 10000, the same as 0.0001, so no division by zero reaches the shader. The colour's own
    // fourth value, 9, must not appear.
    const row_t rows[] = {{0.5f, 2.0f}, {0.0f, 10000.0f}, {-3.0f, 10000.0f}, {0.0001f, 10000.0f}};
    for (const row_t& r : rows) {
        p.depth_scale = r.depth_scale;
        ocean_frame_step(*app);
        const float4 color = constant("qor_ocean_color");
        EXPECT_FLOAT_EQ(color.w, r.w) << r.depth_scale;
        EXPECT_EQ(color.x, 0.1f);
        EXPECT_EQ(color.y, 0.2f);
        EXPECT_EQ(color.z, 0.3f);
    }
    const float4 ocean = constant("qor_ocean");
    EXPECT_EQ(ocean.x, 1);
    EXPECT_EQ(ocean.y, 2);
    EXPECT_EQ(ocean.z, 3);
    EXPECT_EQ(ocean.w, 4);
    const float4 mirror = constant("qor_mirror_level");
    EXPECT_EQ(mirror.x, -7.5f);
    EXPECT_EQ(mirror.y, -7.5f);
    EXPECT_EQ(mirror.z, -7.5f);
    EXPECT_EQ(mirror.w, -7.5f);
}

TEST_F(OceanFrame, NoStepWhileTheLoadingTickRenders) {
    app->game_time = 1.0f;
    app->ocean_parameters.speed = 1.0f;
    const auto before = std::make_unique<ocean_spectrum_t>(app->ocean);
    loading_tick_active = 1;
    ocean_frame_step(*app);
    ocean_frame_step(*app);
    loading_tick_active = 0;
    EXPECT_EQ(app->ocean_set_index, 1);
    // An unchanged index alone would not rule out a submitted step, so the job group, the sampler
    // slot, the textures and the height buffer are checked too.
    EXPECT_EQ(job_group_pending(job_group_slot("ocean")), 0);
    EXPECT_EQ(qorrender::slot_texture(slot("QOR_TEXTURE_OCEAN")), nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(all_zero(app->ocean_height_textures[i]));
        EXPECT_TRUE(all_zero(app->ocean_normal_textures[i]));
    }
    EXPECT_EQ(std::memcmp(app->ocean.heights, before->heights, sizeof before->heights), 0);

    // Afterwards the frames step again.
    ocean_frame_step(*app);
    EXPECT_EQ(app->ocean_set_index, 2);
}

TEST_F(OceanFrame, MissingTextureIsSkippedAndBoundAsNone) {
    release(app->ocean_height_textures[2]);
    release(app->ocean_normal_textures[0]);
    ocean_frame_step(*app); // set 2: no height texture
    EXPECT_EQ(qorrender::slot_texture(slot("QOR_TEXTURE_OCEAN")), nullptr);
    EXPECT_EQ(qorrender::slot_texture(slot("QOR_TEXTURE_OCEANNORMAL")), app->ocean_normal_textures[2]);
    app->game_time = 2.0f;
    app->ocean_parameters.speed = 1.0f;
    ocean_frame_step(*app); // set 0: no normal texture
    EXPECT_EQ(qorrender::slot_texture(slot("QOR_TEXTURE_OCEAN")), app->ocean_height_textures[0]);
    EXPECT_EQ(qorrender::slot_texture(slot("QOR_TEXTURE_OCEANNORMAL")), nullptr);
    // The heights in set 0 come from the step the first frame submitted, so the missing texture
    // did not keep that frame from submitting.
    EXPECT_FALSE(all_zero(app->ocean_height_textures[0]));
}

// A job of the "ocean" group that holds its worker until the gate opens, then reads h0.
struct gate_t {
    std::atomic<bool> open{false};
    std::atomic<bool> finished{false};
    const ocean_spectrum_t* ocean = nullptr;
    // Not atomic: the job writes it before storing finished, and the test reads it after loading
    // finished as true, which orders the two accesses.
    ocean_complex_t seen{};
};
void gated_job(uintptr_t gate, uintptr_t) {
    auto* g = reinterpret_cast<gate_t*>(gate);
    // Returns at once if the gate is already open, so it does not matter whether the worker or the
    // opening thread gets there first.
    g->open.wait(false);
    g->seen = g->ocean->h0[32 * n + 40];
    g->finished.store(true);
}

TEST_F(OceanFrame, GainChangeWaitsForTheRunningStep) {
    gate_t gate;
    gate.ocean = &app->ocean;
    const ocean_complex_t old_value = app->ocean.h0[32 * n + 40];
    job_submit({gated_job, job_group_slot("ocean"), reinterpret_cast<uintptr_t>(&gate), 0}, 0);
    // A second thread has to open the gate. The main thread is held in set_gain until the job
    // ends, so it could not open the gate itself.
    std::thread opener([&] {
        gate.open.store(true);
        gate.open.notify_all();
    });
    app->ocean.set_gain(2e6f);
    // set_gain may return only after the job has finished; the job must have read the old
    // spectrum, and the new one must be in place now. The wait also keeps gate, a local, alive for
    // as long as the worker uses it.
    EXPECT_TRUE(gate.finished.load());
    EXPECT_EQ(gate.seen, old_value);
    EXPECT_NE(app->ocean.h0[32 * n + 40], old_value);
    opener.join();
}

TEST_F(OceanFrame, ManyFramesWithGainChangesUseTheValuesOfTheirSubmission) {
    ocean_parameters_t& p = app->ocean_parameters;
    float last_time = 0, last_scale = 0;
    for (int frame = 0; frame < 120; ++frame) {
        // What the stage writes every update while the previous step runs.
        app->game_time += 1.0f / 60.0f;
        p.speed = 1.0f + 0.01f * float(frame);
        p.normal_scale = 0.5f + 0.1f * float(frame % 7);
        // Changes the gain at frames 5, 15, 25 and so on, alternating between 2e6 and 1e6. Each of
        // these is a real change, which redraws the spectrum while a step may be running.
        if (frame % 10 == 5)
            app->ocean.set_gain(frame % 20 == 5 ? 2e6f : 1e6f);
        ocean_frame_step(*app);
        last_time = p.speed * app->game_time;
        last_scale = p.normal_scale;
    }
    // The stage changes the settings again while the last step runs.
    p.normal_scale = 100.0f;
    // A job that read the settings through the application would pick up these values; it has to
    // use the ones handed over at submission. For the last frame these are a speed of 2.19 and a
    // normal scale of 0.5.
    p.speed = 0.0f;
    job_group_wait(job_group_slot("ocean"));
    // Copied after the wait, so it carries the finished step's spectrum; step() then computes the
    // results afresh from the recorded time and scale.
    auto reference = std::make_unique<ocean_spectrum_t>(app->ocean);
    reference->step(last_time, last_scale);
    EXPECT_EQ(std::memcmp(app->ocean.heights, reference->heights, sizeof reference->heights), 0);
    EXPECT_EQ(std::memcmp(app->ocean.normal_map, reference->normal_map, sizeof reference->normal_map), 0);
    // The next frame shows that step.
    ocean_frame_step(*app);
    expect_uploaded(app->ocean_set_index, *reference);
}

} // namespace
