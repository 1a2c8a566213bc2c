/*
 * Checks two small helpers without a device. The matrix is compared element by element with worked
 * values, then points are sent through it to show where the corners of the box land. The include
 * handler is called through its base interface, and its counters show which calls reached it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Platform/Gpu/ortho_matrix.h"
#include "Platform/Gpu/shader_include.h"

namespace {

using namespace platform;

// (x, y, z, 1) times the matrix, divided by w.
void project(const float (&m)[4][4], float x, float y, float z, float (&out)[3]) {
    // The point is a row vector, so r[c] sums over the rows of column c and the translation sits
    // in the last row.
    const float in[4] = {x, y, z, 1};
    float r[4] = {};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 4; ++k)
            r[c] += in[k] * m[k][c];
    for (int c = 0; c < 3; ++c)
        out[c] = r[c] / r[3];
}

TEST(OrthoMatrix, RowsFollowTheDocumentedForm) {
    float m[4][4];
    // Filled with a huge value first, so an element the function fails to write does not pass for
    // a zero.
    std::memset(m, 0x7F, sizeof m);
    matrix_ortho_off_center_lh(m, -2.0f, 6.0f, -1.0f, 3.0f, 1.0f, 11.0f);
    // The box is 8 wide, 4 high and 10 deep: 2/8 = 0.25, 2/4 = 0.5 and 1/10 = 0.1. The last row
    // moves its near corner: -2 * 0.25 - 0.5 = -1.
    const float expected[4][4] = {
        {0.25f, 0, 0, 0},
        {0, 0.5f, 0, 0},
        {0, 0, 0.1f, 0},
        {-0.5f, -0.5f, -0.1f, 1},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(m[r][c], expected[r][c]) << r << "," << c;

    // The box's corners land on the clip volume's: x and y -1..1, z 0..1.
    float p[3];
    project(m, -2, -1, 1, p);
    EXPECT_FLOAT_EQ(p[0], -1);
    EXPECT_FLOAT_EQ(p[1], -1);
    EXPECT_FLOAT_EQ(p[2], 0);
    project(m, 6, 3, 11, p);
    EXPECT_FLOAT_EQ(p[0], 1);
    EXPECT_FLOAT_EQ(p[1], 1);
    EXPECT_FLOAT_EQ(p[2], 1);
    // The middle of the box: depth 6 gives 6 * 0.1 - 0.1 = 0.5.
    project(m, 2, 1, 6, p);
    EXPECT_FLOAT_EQ(p[0], 0);
    EXPECT_FLOAT_EQ(p[1], 0);
    EXPECT_FLOAT_EQ(p[2], 0.5f);
}

// An include handler over one text, called through the interface as a compiler would.
class one_file_include_t final : public shader_include_t {
public:
    gpu_result open(uint32_t, const char* name, const void*, const void** data, uint32_t* bytes) override {
        // An unknown name leaves the outputs and the counter untouched.
        if (std::string(name) != "common.hlsl")
            return gpu_err_fail;
        *data = text.data();
        *bytes = uint32_t(text.size());
        ++opened;
        return gpu_ok;
    }
    gpu_result close(const void*) override {
        ++closed;
        return gpu_ok;
    }
    std::string text = "float4 tint;";
    int opened = 0, closed = 0;
};

TEST(ShaderInclude, AHandlerIsCalledThroughTheInterface) {
    one_file_include_t handler;
    shader_include_t& include = handler;
    const void* data = nullptr;
    uint32_t bytes = 0;
    ASSERT_EQ(include.open(include_type::local, "common.hlsl", nullptr, &data, &bytes), gpu_ok);
    EXPECT_EQ(std::string(static_cast<const char*>(data), bytes), "float4 tint;");
    EXPECT_EQ(include.close(data), gpu_ok);
    // The failed open is not counted, so opens and closes still match at 1 each.
    EXPECT_EQ(include.open(include_type::system, "other.hlsl", nullptr, &data, &bytes), gpu_err_fail);
    EXPECT_EQ(handler.opened, 1);
    EXPECT_EQ(handler.closed, 1);
}

} // namespace
