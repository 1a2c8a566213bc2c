#pragma once
// The numbers of the shader-model-3 reference interpreter (sm3_interpreter.h): each is the value an
// instruction's definition gives for the inputs as drawn, worked out in double, with a bound on how far
// a float32 device may be from it. The bound grows with each operation by what float32 rounding and the
// instruction set's stated precision allow, and no more; an infinite bound marks a value the platform
// leaves undefined (a NaN or an infinity, a division by a number that may be 0, a comparison or a rounding
// too close to call), which the comparison with a drawn pixel leaves out.
//
// In a pixel shader a value also knows whether it is affine in the pixel's position over the triangle
// (the interpolated inputs, vPos, and sums and multiples of them by values the same for every pixel), and
// its screen gradient then: the derivatives (dsx, dsy) are defined for those alone.
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>

namespace sm3_oracle {

struct value_t {
    double v = 0;
    double e = 0; // infinity: undefined
    double dx = 0, dy = 0;
    bool affine = true;
};

// The rounding of one float32 operation, relative to the magnitudes it combines: half a unit in the last
// place for a correctly rounded result, doubled because a compiler may fuse a multiply-add or split it,
// and reorder a sum.
constexpr double float_ulp = 0x1p-23;
// A device may flush denormals to zero: an absolute error below the smallest normal float, per operation.
constexpr double flushed = 0x1p-125;
// The precision the instruction set promises for its approximated functions (relative, or absolute for
// log), or that a float32 implementation of them reaches (sine and cosine).
constexpr double rcp_precision = 0x1p-21, rsq_precision = 0x1p-21, exp_precision = 0x1p-21,
                 log_precision = 0x1p-21, sincos_precision = 0x1p-20;
// expp and logp: ten bits.
constexpr double partial_precision = 0x1p-10;
// Past this magnitude a later operation may overflow float32: such values are left out.
constexpr double magnitude_limit = 0x1p64;

inline value_t exact(double v) { return {v, 0, 0, 0, true}; }
inline value_t undefined() { return {0, std::numeric_limits<double>::infinity(), 0, 0, false}; }
inline bool defined(const value_t& a) { return std::isfinite(a.e); }
// The same at every pixel of the triangle.
inline bool uniform(const value_t& a) { return a.affine && a.dx == 0 && a.dy == 0; }
// A float32 number (every value an exact operation of float32 inputs gives must be one).
bool is_float(double v);

// The result of an operation: v with the bound e the inputs carried in, plus the operation's rounding
// (`rounding`, dropped when `exact` says the result is the float32 number it must be); undefined past
// the magnitude limit.
value_t result(double v, double e, double rounding, bool exact, double dx = 0, double dy = 0, bool affine = false);

value_t negate(const value_t& a);
value_t absolute(const value_t& a);
value_t saturate(const value_t& a);
value_t add(const value_t& a, const value_t& b);
value_t mul(const value_t& a, const value_t& b);
// A sum of terms each already rounded (products): the additions' rounding, in any order.
value_t sum(std::span<const value_t> terms);
value_t mad(const value_t& a, const value_t& b, const value_t& c);
value_t minimum(const value_t& a, const value_t& b);
value_t maximum(const value_t& a, const value_t& b);
value_t fraction(const value_t& a);
value_t reciprocal(const value_t& a);
value_t reciprocal_sqrt(const value_t& a); // of the magnitude
value_t exp2(const value_t& a, double precision = exp_precision);
value_t log2(const value_t& a, double precision = log_precision); // positive numbers only
value_t power(const value_t& a, const value_t& b);                 // positive bases, or a power of exactly 0
value_t cosine(const value_t& a);
value_t sine(const value_t& a);

// A comparison: yes, no, or too close to call (either side undefined, or nearer than their bounds).
enum class truth : uint8_t { no, yes, unknown };
enum class compare_op : uint8_t { gt = 1, eq = 2, ge = 3, lt = 4, ne = 5, le = 6 };
truth compare(const value_t& a, const value_t& b, compare_op op);

// The nearest integer, for mova; false when the value may round either way or is undefined.
bool round_to_nearest(const value_t& a, int32_t& out);

} // namespace sm3_oracle
