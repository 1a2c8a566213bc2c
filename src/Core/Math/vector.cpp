/*
 * Blends two rotation quaternions by angle, flipping one when they lie over 90 degrees apart.
 */
#include "Core/Math/vector.h"

float4 slerp(const float4& a, const float4& b_in, float t) {
    float4 b = b_in;
    float d = dot(a, b);
    if (d < 0) {
        d = -d;
        b = -b;
    }
    float wa, wb;
    // Near-equal inputs would divide by a sine close to zero.
    if (1.0f - d > 0.0001f) {
        float theta = float(std::acos(double(d)));
        float s = float(std::sin(double(theta)));
        wa = float(std::sin(double((1.0f - t) * theta))) / s;
        wb = float(std::sin(double(t * theta))) / s;
    } else {
        wa = 1.0f - t;
        wb = t;
    }
    return a * wa + b * wb;
}
