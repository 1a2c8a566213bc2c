#pragma once
// Building and comparing matrices in tests.
#include <gtest/gtest.h>

#include <initializer_list>

#include "Core/Math/matrix.h"

// A matrix from sixteen values, row after row.
inline float4x4 matrix_rows(std::initializer_list<float> v) {
    float4x4 r;
    int i = 0;
    for (float f : v)
        r.m[i / 4][i % 4] = f, ++i;
    return r;
}

inline void expect_near(const float4x4& a, const float4x4& b, float eps = 1e-5f) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(a.m[i][j], b.m[i][j], eps) << "[" << i << "][" << j << "]";
}
