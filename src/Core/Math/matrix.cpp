/*
 * Builds, multiplies and inverts 4 x 4 matrices and applies them to points and vectors, with
 * vectors as rows on the left, so in a product a x b it is a that acts first. The affine routines
 * take the fourth column as 0, 0, 0, 1 and save work, while mul and invert use all sixteen values.
 * Unit quaternions, unit rotation axes and nonzero axis lengths are for the caller to supply.
 */
#include "Core/Math/matrix.h"

#include <cstring>

float4x4 float4x4::identity_matrix() {
    float4x4 r;
    r.identity();
    return r;
}

void float4x4::identity() {
    std::memset(m, 0, sizeof m);
    m[0][0] = m[1][1] = m[2][2] = m[3][3] = 1.0f;
}

void float4x4::mul(const float4x4& a, const float4x4& b) {
    for (int i = 0; i < 4; ++i) {
        // Row i of a is copied before row i of the result is written, which lets the result be a;
        // b is read in full for each row, so it must be a different matrix.
        const float a0 = a.m[i][0], a1 = a.m[i][1], a2 = a.m[i][2], a3 = a.m[i][3];
        for (int j = 0; j < 4; ++j)
            m[i][j] = a0 * b.m[0][j] + a1 * b.m[1][j] + a2 * b.m[2][j] + a3 * b.m[3][j];
    }
}

void float4x4::mul_affine(const float4x4& a, const float4x4& b) {
    for (int i = 0; i < 4; ++i) {
        const float a0 = a.m[i][0], a1 = a.m[i][1], a2 = a.m[i][2];
        for (int j = 0; j < 3; ++j) {
            float v = a0 * b.m[0][j] + a1 * b.m[1][j] + a2 * b.m[2][j];
            // Rows 0-2 are directions and take no translation; row 3 is a point, so b's
            // translation is added.
            if (i == 3)
                v += b.m[3][j];
            m[i][j] = v;
        }
    }
}

// Scale multiplies whole rows, so it acts before the rotation. The quaternion (0, 0, 0.7071,
// 0.7071) with scale 1 gives row 0 as about (0, 1, 0): X turns onto Y.
void float4x4::from_scale_rotation_translation(const float3& s, const float4& q, const float3& t) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0][0] = (1 - 2 * y * y - 2 * z * z) * s.x;
    m[0][1] = (2 * x * y + 2 * z * w) * s.x;
    m[0][2] = (2 * x * z - 2 * y * w) * s.x;
    m[0][3] = 0;
    m[1][0] = (2 * x * y - 2 * z * w) * s.y;
    m[1][1] = (1 - 2 * x * x - 2 * z * z) * s.y;
    m[1][2] = (2 * y * z + 2 * x * w) * s.y;
    m[1][3] = 0;
    m[2][0] = (2 * x * z + 2 * y * w) * s.z;
    m[2][1] = (2 * y * z - 2 * x * w) * s.z;
    m[2][2] = (1 - 2 * x * x - 2 * y * y) * s.z;
    m[2][3] = 0;
    m[3][0] = t.x;
    m[3][1] = t.y;
    m[3][2] = t.z;
    m[3][3] = 1;
}

void float4x4::invert_affine(const float4x4& src) {
    const float4x4 a = src; // src may be this
    for (int i = 0; i < 3; ++i) {
        const float3& r = a.axis(i);
        const float inv_len2 = 1.0f / dot(r, r);
        // Transposing undoes the rotation and dividing by the squared length undoes the scale: for
        // an X axis of (2, 0, 0) the factor becomes 2 / 4 = 0.5, and a translation of 6 along it
        // becomes -6 * 2 / 4 = -3.
        for (int j = 0; j < 3; ++j)
            m[j][i] = a.m[i][j] * inv_len2;
        m[3][i] = -dot(a.translation(), r) * inv_len2;
    }
    m[0][3] = m[1][3] = m[2][3] = 0;
    m[3][3] = 1;
}

void float4x4::invert(const float4x4& src) {
    const float(&a)[4][4] = src.m;
    float c[4][4];
    // 2 x 2 minors of the two upper and the two lower rows.
    const float s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1], s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    const float s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3], s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    const float s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3], s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    const float c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3], c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    const float c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2], c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    const float c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2], c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    // Each minor of the upper rows pairs with the lower minor of the other two columns, such as s0
    // (columns 0, 1) with c5 (columns 2, 3). A scale of 2 on three axes gives 4 * 2 = 8.
    const float inv_det = 1.0f / (s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);

    c[0][0] = (a[1][1] * c5 - a[1][2] * c4 + a[1][3] * c3) * inv_det;
    c[0][1] = (-a[0][1] * c5 + a[0][2] * c4 - a[0][3] * c3) * inv_det;
    c[0][2] = (a[3][1] * s5 - a[3][2] * s4 + a[3][3] * s3) * inv_det;
    c[0][3] = (-a[2][1] * s5 + a[2][2] * s4 - a[2][3] * s3) * inv_det;
    c[1][0] = (-a[1][0] * c5 + a[1][2] * c2 - a[1][3] * c1) * inv_det;
    c[1][1] = (a[0][0] * c5 - a[0][2] * c2 + a[0][3] * c1) * inv_det;
    c[1][2] = (-a[3][0] * s5 + a[3][2] * s2 - a[3][3] * s1) * inv_det;
    c[1][3] = (a[2][0] * s5 - a[2][2] * s2 + a[2][3] * s1) * inv_det;
    c[2][0] = (a[1][0] * c4 - a[1][1] * c2 + a[1][3] * c0) * inv_det;
    c[2][1] = (-a[0][0] * c4 + a[0][1] * c2 - a[0][3] * c0) * inv_det;
    c[2][2] = (a[3][0] * s4 - a[3][1] * s2 + a[3][3] * s0) * inv_det;
    c[2][3] = (-a[2][0] * s4 + a[2][1] * s2 - a[2][3] * s0) * inv_det;
    c[3][0] = (-a[1][0] * c3 + a[1][1] * c1 - a[1][2] * c0) * inv_det;
    c[3][1] = (a[0][0] * c3 - a[0][1] * c1 + a[0][2] * c0) * inv_det;
    c[3][2] = (-a[3][0] * s3 + a[3][1] * s1 - a[3][2] * s0) * inv_det;
    c[3][3] = (a[2][0] * s3 - a[2][1] * s1 + a[2][2] * s0) * inv_det;
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k)
            m[r][k] = c[r][k];
}

void float4x4::rotate(const float3& a, float angle) {
    const float c = float(std::cos(double(angle)));
    const float s = float(std::sin(double(angle)));
    for (int r = 0; r < 3; ++r) {
        const float3 v = axis(r);
        // Splits the row into a * h along the axis, which stays, and p across it, which turns. Row
        // 3 is outside the loop, so the translation is kept.
        const float h = dot(a, v);
        const float3 p = v - a * h;
        axis(r) = p * c + cross(a, p) * s + a * h;
    }
}

void float4x4::to_rotation(float& e1, float& e2, float& e3) const {
    if (std::fabs(m[2][1]) < 0.9999f) {
        e1 = float(std::atan2(double(m[2][0]), double(m[2][2])));
        e2 = float(std::asin(double(m[2][1])));
        e3 = float(std::atan2(double(m[0][1]), double(m[1][1])));
    } else {
        // With row 2 almost along Y, e1 and e3 turn about the same line and the atan2 arguments
        // above shrink to about zero. So e3 is set to 0 and e1 carries the whole turn.
        const float s = m[2][1] > 0 ? 1.0f : -1.0f;
        e1 = float(std::atan2(double(-m[1][0] * s), double(m[0][0])));
        e2 = s * 1.5707964f;
        e3 = 0;
    }
}

// Exact comparison: 0 equals -0, and a matrix holding a NaN differs even from itself.
bool operator==(const float4x4& a, const float4x4& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (a.m[i][j] != b.m[i][j])
                return false;
    return true;
}

float4x4 operator*(const float4x4& a, const float4x4& b) {
    float4x4 r;
    r.mul(a, b);
    return r;
}

float3 transform_point(const float3& p, const float4x4& m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

float4 transform(const float4& v, const float4x4& m) {
    float4 r;
    // A w of 0 leaves out the translation and a w of 1 includes it; the result is not divided by
    // its own w.
    for (int j = 0; j < 4; ++j)
        r[j] = v.x * m.m[0][j] + v.y * m.m[1][j] + v.z * m.m[2][j] + v.w * m.m[3][j];
    return r;
}
