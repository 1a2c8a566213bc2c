/*
 * Arithmetic on values that carry an error bound and, where it is known, a screen gradient.
 * Operations compute in double, widen the incoming bounds by the steepest slope the operation can
 * have over the input range, and mostly finish in result(), which adds the rounding and rejects
 * what is too large. An undefined operand has an infinite bound, and the operations test for it
 * first or let it carry through. Gradients survive negation, sums and products with a uniform
 * factor; elsewhere only uniform inputs stay affine.
 */
#include "sm3_value.h"

#include <algorithm>
#include <bit>
#include <numbers>

namespace sm3_oracle {
namespace {

constexpr double smallest_normal = 0x1p-126;
constexpr double largest_float = 0x1.fffffep127;

// The exponent of the lowest set bit of a nonzero double.
int lowest_bit(double t) {
    int exponent = 0;
    const double m = std::frexp(std::fabs(t), &exponent); // |t| = m 2^exponent, m in [0.5, 1)
    // Scaled by 2^53 the mantissa is a whole number, so its trailing zeros locate the lowest bit.
    // For 6: m = 0.75, exponent = 3, 51 trailing zeros, giving 3 - 53 + 51 = 1. Zero has no such
    // bit, so callers must exclude it.
    const uint64_t bits = uint64_t(std::ldexp(m, 53));
    return exponent - 53 + std::countr_zero(bits);
}

bool exact_inputs(const value_t& a) { return a.e == 0; }

// Affine over the triangle as a product: one factor the same everywhere.
void product_gradient(const value_t& a, const value_t& b, double& dx, double& dy, bool& affine) {
    affine = false;
    dx = dy = 0;
    if (uniform(a) && b.affine) {
        affine = true;
        dx = a.v * b.dx;
        dy = a.v * b.dy;
    } else if (uniform(b) && a.affine) {
        affine = true;
        dx = b.v * a.dx;
        dy = b.v * a.dy;
    }
}

} // namespace

bool is_float(double v) {
    if (v == 0)
        return true;
    const double m = std::fabs(v);
    // Denormals are refused, since a device may flush them. The range test also keeps the
    // conversion to float from overflowing.
    return m >= smallest_normal && m <= largest_float && double(float(v)) == v;
}

value_t result(double v, double e, double rounding, bool exact, double dx, double dy, bool affine) {
    if (!std::isfinite(v) || !std::isfinite(e) || std::fabs(v) > magnitude_limit)
        return undefined();
    // An exact result skips the flush allowance as well as the rounding, so a bound of 0 can stay
    // 0 through a chain of operations.
    if (!exact)
        e += rounding + flushed;
    if (e > magnitude_limit)
        return undefined();
    return {v, e, dx, dy, affine};
}

value_t negate(const value_t& a) { return defined(a) ? value_t{-a.v, a.e, -a.dx, -a.dy, a.affine} : undefined(); }

// Taking the magnitude cannot move two numbers further apart, so the bound carries over; the fold
// at 0 is why a varying input loses its gradient.
value_t absolute(const value_t& a) {
    if (!defined(a))
        return undefined();
    return {std::fabs(a.v), a.e, 0, 0, uniform(a)};
}

value_t saturate(const value_t& a) {
    if (!defined(a))
        return undefined();
    const bool same = uniform(a);
    // When the whole range lies beyond a limit the error vanishes: 1.5 with a bound of 0.25 gives
    // exactly 1. Otherwise clamping cannot widen the bound.
    if (a.v - a.e >= 1)
        return {1, 0, 0, 0, same};
    if (a.v + a.e <= 0)
        return {0, 0, 0, 0, same};
    return {std::clamp(a.v, 0.0, 1.0), a.e, 0, 0, same};
}

value_t add(const value_t& a, const value_t& b) {
    const value_t terms[2] = {a, b};
    return sum(terms);
}

value_t mul(const value_t& a, const value_t& b) {
    if (!defined(a) || !defined(b))
        return undefined();
    const double v = a.v * b.v;
    double dx = 0, dy = 0;
    bool affine = false;
    product_gradient(a, b, dx, dy, affine);
    // The bound is the farthest corner of both ranges: 2 within 0.5 times 3 within 0.25 gives 0.5
    // + 1.5 + 0.125 = 2.125, and 2.5 * 3.25 is indeed 8.125.
    return result(v, std::fabs(a.v) * b.e + std::fabs(b.v) * a.e + a.e * b.e, float_ulp * std::fabs(v),
                  exact_inputs(a) && exact_inputs(b) && is_float(v), dx, dy, affine);
}

value_t sum(std::span<const value_t> terms) {
    double v = 0, e = 0, magnitude = 0, dx = 0, dy = 0;
    bool exact = true, affine = true;
    int lowest = 1 << 20;
    for (const value_t& t : terms) {
        if (!defined(t))
            return undefined();
        v += t.v;
        e += t.e;
        // Magnitudes are summed without sign, so terms that cancel still contribute their full
        // rounding.
        magnitude += std::fabs(t.v);
        dx += t.dx;
        dy += t.dy;
        affine = affine && t.affine;
        exact = exact && t.e == 0 && is_float(t.v);
        if (t.v != 0)
            lowest = std::min(lowest, lowest_bit(t.v));
    }
    // Every partial sum, in whatever order, is a multiple of the lowest bit below 2^24 of it: exact.
    if (exact && magnitude != 0)
        exact = lowest >= -126 && magnitude < std::ldexp(1.0, lowest + 24);
    const double additions = double(terms.size() > 1 ? terms.size() - 1 : 0);
    return result(v, e, additions * float_ulp * magnitude, exact, dx, dy, affine);
}

value_t mad(const value_t& a, const value_t& b, const value_t& c) {
    const value_t terms[2] = {mul(a, b), c};
    return sum(terms);
}

value_t minimum(const value_t& a, const value_t& b) {
    if (!defined(a) || !defined(b))
        return undefined();
    const value_t& m = a.v < b.v ? a : b;
    // The larger bound holds whichever operand the device picks, even when the two ranges overlap.
    return {m.v, std::max(a.e, b.e), 0, 0, uniform(a) && uniform(b)};
}

value_t maximum(const value_t& a, const value_t& b) {
    if (!defined(a) || !defined(b))
        return undefined();
    const value_t& m = a.v >= b.v ? a : b;
    return {m.v, std::max(a.e, b.e), 0, 0, uniform(a) && uniform(b)};
}

value_t fraction(const value_t& a) {
    if (!defined(a))
        return undefined();
    const double f = a.v - std::floor(a.v);
    // Within its bound of a whole number the device's value may fall on either side: 0 or nearly 1.
    if (a.e > 0 && std::min(f, 1 - f) <= a.e)
        return undefined();
    return {f, a.e, 0, 0, uniform(a)};
}

value_t reciprocal(const value_t& a) {
    const double m = std::fabs(a.v);
    if (!defined(a) || m <= a.e || a.v == 0)
        return undefined();
    const double v = 1 / a.v;
    // The slope of 1/x is taken at m - a.e, the end nearest 0, where it is steepest; the test
    // above keeps that end positive. Only an exact 1 or -1 is taken as free of error.
    return result(v, a.e / ((m - a.e) * (m - a.e)), rcp_precision * std::fabs(v), a.e == 0 && m == 1, 0, 0,
                  uniform(a));
}

value_t reciprocal_sqrt(const value_t& a) {
    const double m = std::fabs(a.v);
    if (!defined(a) || m <= a.e || m == 0)
        return undefined();
    const double v = 1 / std::sqrt(m);
    return result(v, 0.5 * a.e / std::pow(m - a.e, 1.5), rsq_precision * v, a.e == 0 && m == 1, 0, 0, uniform(a));
}

value_t exp2(const value_t& a, double precision) {
    // 2^64 is the magnitude limit, so the top of the range is tested before anything is computed.
    if (!defined(a) || a.v + a.e > 64)
        return undefined();
    const double v = std::exp2(a.v);
    return result(v, std::numbers::ln2 * std::exp2(a.v + a.e) * a.e, precision * v, false, 0, 0, uniform(a));
}

value_t log2(const value_t& a, double precision) {
    if (!defined(a) || a.v - a.e <= 0)
        return undefined();
    const double v = std::log2(a.v);
    // The 1 keeps an absolute error where the logarithm is near 0, for inputs near 1; for large
    // logarithms the error becomes relative.
    return result(v, a.e / ((a.v - a.e) * std::numbers::ln2), precision * (1 + std::fabs(v)), false, 0, 0,
                  uniform(a));
}

value_t power(const value_t& a, const value_t& b) {
    // Anything to the power 0 is 1, 0 too (as the drivers give it).
    if (defined(a) && defined(b) && b.v == 0 && b.e == 0)
        return {1, 0, 0, 0, uniform(b)};
    if (!defined(a) || !defined(b) || a.v - a.e <= 0)
        return undefined();
    // As the devices compute it: 2 to the power b log2(a).
    return exp2(mul(b, log2(a)));
}

value_t cosine(const value_t& a) {
    // Defined for arguments within -pi .. pi.
    if (!defined(a) || std::fabs(a.v) + a.e > std::numbers::pi)
        return undefined();
    // The slope of cosine is at most 1 in magnitude, so the input's bound carries over unscaled.
    return result(std::cos(a.v), a.e, sincos_precision, false, 0, 0, uniform(a));
}

value_t sine(const value_t& a) {
    if (!defined(a) || std::fabs(a.v) + a.e > std::numbers::pi)
        return undefined();
    return result(std::sin(a.v), a.e, sincos_precision, false, 0, 0, uniform(a));
}

truth compare(const value_t& a, const value_t& b, compare_op op) {
    if (!defined(a) || !defined(b))
        return truth::unknown;
    const double d = a.v - b.v, e = a.e + b.e;
    // Exact operands skip this test, so equality can be answered yes only for them: with any
    // error, a difference of 0 is unknown.
    if (e > 0 && std::fabs(d) <= e)
        return truth::unknown;
    bool r = false;
    switch (op) {
    case compare_op::gt:
        r = d > 0;
        break;
    case compare_op::eq:
        r = d == 0;
        break;
    case compare_op::ge:
        r = d >= 0;
        break;
    case compare_op::lt:
        r = d < 0;
        break;
    case compare_op::ne:
        r = d != 0;
        break;
    case compare_op::le:
        r = d <= 0;
        break;
    }
    return r ? truth::yes : truth::no;
}

bool round_to_nearest(const value_t& a, int32_t& out) {
    // The limit keeps the rounded value within int32_t.
    if (!defined(a) || std::fabs(a.v) > 0x1p30)
        return false;
    const double f = a.v - std::floor(a.v);
    // 2.7 with a bound of 0.1 is 0.2 from the tie and rounds to 3; with a bound of 0.2 or more it
    // would be refused.
    if (std::fabs(f - 0.5) <= a.e)
        return false; // a tie, or too close to one
    out = int32_t(std::floor(a.v + 0.5));
    return true;
}

} // namespace sm3_oracle
