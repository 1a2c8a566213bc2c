// Points and lines drawn as the platform draws them: a point is a square of POINTSIZE pixels (or of the
// size the vertex shader writes), clamped to POINTSIZE_MIN and POINTSIZE_MAX, covering the pixels whose
// centres it holds; a size of 0 draws nothing; with point sprites every texture coordinate runs from
// (0, 0) at the point's top left to (1, 1) at its bottom right; POINTSCALEENABLE scales only what the
// fixed-function vertex processing sizes, so a shader's points keep their size. A line's last pixel
// is drawn while LASTPIXEL is on (its default).
#include <cstring>

#include "gl_test_fixture.h"

using namespace platform;

namespace {

// The texture coordinates' first two as red and green.
constexpr const char* texcoord_colour = R"(#version 330
in vec2 kd_v_TEXCOORD0;
layout(location = 0) out vec4 kd_color0;
void main()
{
    kd_color0 = vec4(kd_v_TEXCOORD0, 0.0, 1.0);
}
)";

// A vertex shader whose point size output is c0.x (PSIZE), the position and colour passed.
constexpr const char* psize_vs = R"(vs_3_0
dcl_position v0
dcl_color v2
dcl_position o0
dcl_color o1
dcl_psize o2
mov o0, v0
mov o1, v2
mov o2, c0.x
)";

} // namespace

class GlPoints : public GlTest {
protected:
    static constexpr uint32_t size = 16;

    void SetUp() override {
        GlTest::SetUp();
        surface = target(size, size);
        device->set_vertex_shader(vertex_shader(pass_through));
        device->set_pixel_shader(pixel_shader(vertex_colour));
    }

    // One green point at the centre of pixel (8, 8), texture coordinates (0.2, 0.6); the pixels covered.
    std::vector<bool> drawn() {
        device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
        const float x = 8.0f / size * 2 - 1, y = 1 - 8.0f / size * 2;
        bind_vertices({{x, y, 0.5f, 1.0f, 0.2f, 0.6f, 0xFF00FF00}});
        EXPECT_EQ(device->begin_scene(), gpu_ok);
        EXPECT_EQ(device->draw_primitive(gpu_pt::point_list, 0, 1), gpu_ok);
        EXPECT_EQ(device->end_scene(), gpu_ok);
        got = pixels(surface);
        std::vector<bool> covered(got.size());
        for (size_t i = 0; i < got.size(); ++i)
            covered[i] = got[i] != 0xFF000000u;
        return covered;
    }

    // The square of `edge` pixels around (8, 8): [8 - edge/2, 8 + edge/2) for odd edges.
    static std::vector<bool> square(uint32_t edge) {
        std::vector<bool> out(size * size);
        const int from = 8 - int(edge) / 2, to = from + int(edge);
        for (int y = from; y < to; ++y)
            for (int x = from; x < to; ++x)
                out[size_t(y) * size + size_t(x)] = true;
        return out;
    }

    void set(uint32_t state, float value) { ASSERT_EQ(device->set_render_state(state, float_bits(value)), gpu_ok); }

    gpu_surface_t* surface = nullptr;
    std::vector<uint32_t> got;
};

TEST_F(GlPoints, PointsTakeTheirSizeClampedAsTheStatesSay) {
    struct case_t {
        const char* what;
        float point, smallest, largest;
        uint32_t edge; // 0: nothing
    };
    const case_t cases[] = {
        {"the default size", 1.0f, 1.0f, 64.0f, 1},
        {"POINTSIZE", 5.0f, 1.0f, 64.0f, 5},
        {"clamped to POINTSIZE_MAX", 9.0f, 1.0f, 5.0f, 5},
        {"clamped to POINTSIZE_MIN", 1.0f, 3.0f, 64.0f, 3},
        {"0 at the least size 1", 0.0f, 1.0f, 64.0f, 1},
        {"0 with no least size", 0.0f, 0.0f, 64.0f, 0},
    };
    for (const case_t& c : cases) {
        set(gpu_rs::pointsize, c.point);
        set(gpu_rs::pointsize_min, c.smallest);
        set(gpu_rs::pointsize_max, c.largest);
        EXPECT_EQ(drawn(), square(c.edge)) << c.what;
    }
    // A shader's points ignore point scaling, which sizes fixed-function points alone.
    set(gpu_rs::pointsize, 5.0f);
    set(gpu_rs::pointsize_min, 1.0f);
    set(gpu_rs::pointsize_max, 64.0f);
    ASSERT_EQ(device->set_render_state(gpu_rs::pointscaleenable, 1), gpu_ok);
    set(gpu_rs::pointscale_a, 0.0f);
    set(gpu_rs::pointscale_c, 4.0f);
    EXPECT_EQ(drawn(), square(5)) << "point scaling";
    EXPECT_EQ(got[8 * size + 8], 0xFF00FF00u);
}

// The size a vertex shader writes wins over POINTSIZE, clamped the same way: a translated shader's PSIZE
// output and a program's gl_PointSize.
TEST_F(GlPoints, AVertexShadersPointSizeWinsClamped) {
    set(gpu_rs::pointsize, 9.0f);
    device->set_vertex_shader(vertex_shader_code(assembled(psize_vs)));
    const float three[4] = {3.0f, 0, 0, 0};
    device->set_vertex_shader_constant_f(0, three, 1);
    EXPECT_EQ(drawn(), square(3)) << "PSIZE";
    device->set_vertex_shader(vertex_shader(R"(#version 330
layout(location = 0) in vec4 position;
layout(location = 2) in vec4 color;
out vec4 kd_v_COLOR0;
void main()
{
    gl_Position = position;
    gl_PointSize = 7.0;
    kd_v_COLOR0 = color;
}
)"));
    EXPECT_EQ(drawn(), square(7)) << "gl_PointSize";
    set(gpu_rs::pointsize_max, 5.0f);
    EXPECT_EQ(drawn(), square(5)) << "gl_PointSize past POINTSIZE_MAX";
}

// A sprite's texture coordinates run over it from its top left; without sprites a point has its vertex's.
TEST_F(GlPoints, SpritesRunTheirTextureCoordinatesOverThePoint) {
    device->set_pixel_shader(pixel_shader(texcoord_colour));
    set(gpu_rs::pointsize, 5.0f);
    ASSERT_EQ(drawn(), square(5));
    for (uint32_t y = 6; y <= 10; ++y) {
        for (uint32_t x = 6; x <= 10; ++x)
            EXPECT_EQ(got[y * size + x], 0xFF339900u) << x << ", " << y << ": the vertex's (0.2, 0.6)";
    }
    ASSERT_EQ(device->set_render_state(gpu_rs::pointspriteenable, 1), gpu_ok);
    ASSERT_EQ(drawn(), square(5));
    // The point spans [5.5, 10.5]: pixel x's centre is (x - 5.5) / 5 of the way across.
    for (uint32_t y = 6; y <= 10; ++y)
        for (uint32_t x = 6; x <= 10; ++x) {
            const uint32_t p = got[y * size + x];
            const int u = int(p >> 16 & 0xFF), v = int(p >> 8 & 0xFF);
            EXPECT_NEAR(u, (float(x) - 5.5f) / 5.0f * 255.0f, 2.0f) << x << ", " << y;
            EXPECT_NEAR(v, (float(y) - 5.5f) / 5.0f * 255.0f, 2.0f) << x << ", " << y;
            EXPECT_EQ(p & 0xFF0000FFu, 0xFF000000u) << x << ", " << y;
        }
    ASSERT_EQ(device->set_render_state(gpu_rs::pointspriteenable, 0), gpu_ok);
}

class GlLines : public GlTest {
protected:
    // Lines between pixel centres of an 8 x 4 target, drawn as `type` (from `vertices`), and the pixels
    // of row 1 they cover.
    std::string row(uint32_t type, uint32_t primitives, const std::vector<float>& xs, bool indexed) {
        gpu_surface_t* t = target(8, 4);
        device->set_vertex_shader(vertex_shader(pass_through));
        device->set_pixel_shader(pixel_shader(vertex_colour));
        device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
        std::vector<vertex_t> vertices;
        for (float x : xs)
            vertices.push_back({x / 8 * 2 - 1, 1 - 1.0f / 4 * 2, 0.5f, 1, 0, 0, 0xFFFFFFFF});
        bind_vertices(vertices);
        EXPECT_EQ(device->begin_scene(), gpu_ok);
        if (indexed) {
            gpu_index_buffer_t* ib = nullptr;
            const uint32_t count = uint32_t(xs.size());
            EXPECT_EQ(device->create_index_buffer(count * 2, 0, gpu_fmt::index16, gpu_pool::managed, &ib), gpu_ok);
            hold(ib);
            void* to = nullptr;
            EXPECT_EQ(ib->lock(0, 0, &to, 0), gpu_ok);
            for (uint16_t i = 0; i < count; ++i)
                static_cast<uint16_t*>(to)[i] = i;
            ib->unlock();
            device->set_indices(ib);
            EXPECT_EQ(device->draw_indexed_primitive(type, 0, 0, count, 0, primitives), gpu_ok);
            device->set_indices(nullptr);
        } else {
            EXPECT_EQ(device->draw_primitive(type, 0, primitives), gpu_ok);
        }
        EXPECT_EQ(device->end_scene(), gpu_ok);
        const std::vector<uint32_t> got = pixels(t);
        std::string out;
        for (uint32_t x = 0; x < 8; ++x)
            out += got[8 + x] == 0xFFFFFFFFu ? '#' : '.';
        for (uint32_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(i / 8 == 1 || got[i] == 0xFF000000u) << "pixel " << i << " off the row";
        return out;
    }
};

// From pixel 1 to pixel 5: the platform draws 1 to 4, and 5 too while LASTPIXEL is on; a list's every
// line ends so, a strip's last.
TEST_F(GlLines, TheLastPixelIsDrawnWhileTheStateAsksForIt) {
    for (bool indexed : {false, true}) {
        EXPECT_EQ(row(gpu_pt::line_list, 1, {1, 5}, indexed), ".#####..") << "default, indexed " << indexed;
        EXPECT_EQ(row(gpu_pt::line_list, 2, {1, 3, 5, 7}, indexed), ".###.###") << indexed;
        EXPECT_EQ(row(gpu_pt::line_strip, 2, {1, 3, 6}, indexed), ".######.") << indexed;
        ASSERT_EQ(device->set_render_state(gpu_rs::lastpixel, 0), gpu_ok);
        EXPECT_EQ(row(gpu_pt::line_list, 1, {1, 5}, indexed), ".####...") << indexed;
        EXPECT_EQ(row(gpu_pt::line_list, 2, {1, 3, 5, 7}, indexed), ".##..##.") << indexed;
        EXPECT_EQ(row(gpu_pt::line_strip, 2, {1, 3, 6}, indexed), ".#####..") << indexed;
        ASSERT_EQ(device->set_render_state(gpu_rs::lastpixel, 1), gpu_ok);
    }
    EXPECT_EQ(device->counters().misuses, 0u) << device->counters().misuse_summary();
}
