// Vertices of a declaration with POSITIONT are transformed: x and y in the render target's pixels, z the
// depth, w the reciprocal of w. The vertex shader bound is not run, and the pixel shader reads the
// declaration's other elements as its inputs of their usages and indices.
#include <cstring>

#include "gl_test_fixture.h"

using namespace platform;

namespace {

struct transformed_t {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};

} // namespace

class GlTransformed : public GlTest {
protected:
    // Two triangles of a strip over the square of pixels [left, right) x [top, bottom), pixel centres on
    // whole numbers, with the given reciprocal w at its right edge.
    void draw(float left, float top, float right, float bottom, float right_rhw = 1.0f) {
        const transformed_t vertices[] = {{left - 0.5f, top - 0.5f, 0.5f, 1, 0xFF00FF00, 0, 0},
                                          {right - 0.5f, top - 0.5f, 0.5f, right_rhw, 0xFF00FF00, 1, 0},
                                          {left - 0.5f, bottom - 0.5f, 0.5f, 1, 0xFF00FF00, 0, 1},
                                          {right - 0.5f, bottom - 0.5f, 0.5f, right_rhw, 0xFF00FF00, 1, 1}};
        gpu_vertex_buffer_t* vb = nullptr;
        ASSERT_EQ(device->create_vertex_buffer(sizeof vertices, 0, 0, gpu_pool::managed, &vb), gpu_ok);
        hold(vb);
        void* to = nullptr;
        ASSERT_EQ(vb->lock(0, 0, &to, 0), gpu_ok);
        std::memcpy(to, vertices, sizeof vertices);
        vb->unlock();
        const gpu_vertex_element_t elements[] = {{0, 0, gpu_decltype::float4, 0, gpu_declusage::positiont, 0},
                                                 {0, 16, gpu_decltype::d3dcolor, 0, gpu_declusage::color, 0},
                                                 {0, 20, gpu_decltype::float2, 0, gpu_declusage::texcoord, 0},
                                                 gpu_decl_end};
        gpu_vertex_declaration_t* decl = nullptr;
        ASSERT_EQ(device->create_vertex_declaration(elements, &decl), gpu_ok);
        hold(decl);
        device->set_vertex_declaration(decl);
        device->set_stream_source(0, vb, 0, sizeof(transformed_t));
        device->set_vertex_shader(vertex_shader(pass_through)); // not run
        device->set_render_state(gpu_rs::cullmode, 1);
        draw_strip();
    }
};

TEST_F(GlTransformed, VerticesInTheTargetsPixelsSkipTheVertexShader) {
    gpu_surface_t* t = target(8, 8);
    device->set_pixel_shader(pixel_shader(vertex_colour));
    device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
    draw(2, 1, 6, 4);
    std::vector<uint32_t> got = pixels(t);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(got[y * 8 + x], x >= 2 && x < 6 && y >= 1 && y < 4 ? 0xFF00FF00u : 0xFF000000u) << x << ", " << y;

    // The target's pixels whatever the viewport, which cuts what lies outside it.
    device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
    const gpu_viewport_t v{3, 2, 5, 6, 0.0f, 1.0f};
    ASSERT_EQ(device->set_viewport(&v), gpu_ok);
    draw(2, 1, 6, 4);
    got = pixels(t);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x)
            EXPECT_EQ(got[y * 8 + x], x >= 3 && x < 6 && y >= 2 && y < 4 ? 0xFF00FF00u : 0xFF000000u) << x << ", " << y;
    EXPECT_EQ(device->counters().misuses, 0u) << device->counters().misuse_summary();
}

// The texture coordinate interpolates with the reciprocal w: with the right edge's w four times the left's,
// the middle pixel's u is 1/5 of the way, not 1/2.
TEST_F(GlTransformed, InputsInterpolateInPerspective) {
    gpu_surface_t* t = target(9, 1);
    device->set_pixel_shader(pixel_shader(R"(#version 330
in vec4 kd_v_TEXCOORD0;
layout(location = 0) out vec4 kd_color0;
void main()
{
    kd_color0 = vec4(kd_v_TEXCOORD0.x, 0.0, 0.0, 1.0);
}
)"));
    device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
    draw(0.5f, 0, 8.5f, 1, 0.25f);
    // The middle pixel's centre, x = 4, is half way across in the target's pixels: u = (0.5 / 1) /
    // (0.5 / 1 + 0.5 / 0.25)... with weights by 1/w: u = (0.5 * 0.25) / (0.5 * 1 + 0.5 * 0.25) = 0.2.
    const uint32_t middle = pixels(t)[4];
    EXPECT_NEAR(double(middle >> 16 & 0xFF), 0.2 * 255, 2.0);
}
