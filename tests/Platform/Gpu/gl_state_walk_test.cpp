// Every render state and sampler state the device takes, walked: each either changes what is drawn as
// its rule says, acts on nothing a shader draws (as on the platform: the fixed-function states), or is
// refused, or answered no by the adapter and drawn as a driver without it draws. A state without its
// row here fails the walk, so none is taken silently. Each row's scene is a few pixels drawn through
// OpenGL (llvmpipe under scripts/test), its colours worked out from the platform's rules. The formats'
// walk is gl_format_walk_test.cpp.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>

#include "gl_test_fixture.h"

using namespace platform;

namespace {

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", unsigned(v));
    return text;
}

// Empty when every channel is within 1 of the wanted one, else what was got.
std::string differs(uint32_t got, uint32_t want) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int(got >> shift & 0xFF) - int(want >> shift & 0xFF)) > 1)
            return "got " + hex(got) + ", want " + hex(want);
    return {};
}

constexpr uint32_t clear_colour = 0xFF204060;
constexpr uint32_t quad_colour = 0x80FF8040; // its alpha 0x80
constexpr uint32_t blue = 0xFF0000FF;

// Each colour target written white.
constexpr const char* four_outputs = R"(#version 330
layout(location = 0) out vec4 kd_color0;
layout(location = 1) out vec4 kd_color1;
layout(location = 2) out vec4 kd_color2;
layout(location = 3) out vec4 kd_color3;
void main()
{
    kd_color0 = vec4(1.0);
    kd_color1 = vec4(1.0);
    kd_color2 = vec4(1.0);
    kd_color3 = vec4(1.0);
}
)";

// The texture coordinates as red and green.
constexpr const char* texcoord_colour = R"(#version 330
in vec2 kd_v_TEXCOORD0;
layout(location = 0) out vec4 kd_color0;
void main()
{
    kd_color0 = vec4(kd_v_TEXCOORD0, 0.0, 1.0);
}
)";

// What a row says of its state.
enum class kind {
    drawn,     // its check draws what the rule says for the value
    no_effect, // it rules fixed-function drawing alone: with shaders the pixels are the default's
    refused,   // the value is refused
    answered,  // the caps answer no and the value draws as the default does
};

struct row_t {
    kind k = kind::no_effect;
    uint32_t value = 0;
    std::function<std::string()> check; // drawn rows: empty when drawn as the rule says
};

} // namespace

class GlStateWalk : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        vs = vertex_shader(pass_through);
        ps = pixel_shader(vertex_colour);
    }

    // Every render state back at its default.
    void defaults() {
        for (uint32_t s = 0; s < gpu_render_state_slots; ++s)
            EXPECT_TRUE(!gpu_render_state_exists(s) ||
                        device->set_render_state(s, gpu_render_state_default(s, false)) == gpu_ok)
                << s;
        device->set_render_state(gpu_rs::cullmode, 1);
    }

    void set(uint32_t state, uint32_t value) { EXPECT_EQ(device->set_render_state(state, value), gpu_ok) << state; }

    // A 4 x 4 target with a D24S8 surface of depth 0.5 and stencil 1, cleared to clear_colour, then the
    // quad of quad_colour over all of it at depth 0.75, after `before`; with `then`, a blue quad at depth
    // 0.6 after it. `counter_clockwise` draws the first quad's back face. The pixel (1, 1).
    uint32_t scene(const std::function<void()>& before, const std::function<void()>& then = {},
                   bool counter_clockwise = false) {
        gpu_surface_t* t = target(4, 4);
        gpu_surface_t* depth = nullptr;
        EXPECT_EQ(device->create_depth_stencil_surface(4, 4, gpu_fmt::d24s8, 0, 0, 0, &depth), gpu_ok);
        hold(depth);
        device->set_depth_stencil_surface(depth);
        defaults();
        device->clear(0, nullptr, gpu_clear::target | gpu_clear::zbuffer | gpu_clear::stencil, clear_colour, 0.5f, 1);
        device->set_vertex_shader(vs);
        device->set_pixel_shader(ps);
        if (before)
            before();
        std::vector<vertex_t> v = rectangle(-0.5f, -0.5f, 3.5f, 3.5f, 4, 4, quad_colour, 0.75f);
        if (counter_clockwise)
            std::swap(v[1], v[2]);
        bind_vertices(v);
        draw_strip();
        if (then) {
            then();
            bind_vertices(rectangle(-0.5f, -0.5f, 3.5f, 3.5f, 4, 4, blue, 0.6f));
            draw_strip();
        }
        device->set_depth_stencil_surface(nullptr);
        const uint32_t got = pixels(t)[5];
        defaults();
        return got;
    }

    // The scene with `state` at `value` after `also`: (1, 1) is to be `want`.
    row_t drawn(uint32_t state, uint32_t value, uint32_t want, std::function<void()> also = {},
                std::function<void()> then = {}, bool counter_clockwise = false) {
        return {kind::drawn, value, [=, this] {
                    return differs(scene(
                                       [&] {
                                           if (also)
                                               also();
                                           set(state, value);
                                       },
                                       then, counter_clockwise),
                                   want);
                }};
    }

    gpu_vertex_shader_t* vs = nullptr;
    gpu_pixel_shader_t* ps = nullptr;
};

TEST_F(GlStateWalk, EveryRenderStateIsDrawnAsItsRuleSaysOrRefusedOrAnsweredNo) {
    const uint32_t base = scene({});
    ASSERT_EQ(base, quad_colour);
    const uint32_t untouched = clear_colour;
    namespace rs = gpu_rs;
    const auto no_effect = [](uint32_t value) { return row_t{kind::no_effect, value, {}}; };
    const auto blend = [this](uint32_t src, uint32_t dst) {
        return [=, this] {
            set(rs::alphablendenable, 1);
            set(rs::srcblend, src);
            set(rs::destblend, dst);
        };
    };
    // The stencil test on, the function given, the reference 2.
    const auto stencil = [this](uint32_t func) {
        return [=, this] {
            set(rs::stencilenable, 1);
            set(rs::stencilfunc, func);
            set(rs::stencilref, 2);
        };
    };
    // Only the back faces' states draw: the front faces' function is never.
    const auto back = [this](uint32_t func) {
        return [=, this] {
            set(rs::stencilenable, 1);
            set(rs::stencilfunc, 1);
            set(rs::twosidedstencilmode, 1);
            set(rs::ccw_stencilfunc, func);
            set(rs::stencilref, 2);
        };
    };
    // The second quad where the stencil holds 2.
    const std::function<void()> where_two = [this] {
        set(rs::zenable, 0);
        set(rs::twosidedstencilmode, 0);
        set(rs::stencilenable, 1);
        set(rs::stencilfunc, 3); // equal
        set(rs::stencilref, 2);
        for (uint32_t op : {rs::stencilfail, rs::stencilzfail, rs::stencilpass})
            set(op, 1);
    };
    const auto z_on = [this] { set(rs::zenable, 1); };
    // quad over clear: source (A 0x80, R 0xFF, G 0x80, B 0x40), destination (A 0xFF, R 0x20, G 0x40, B 0x60).
    std::map<uint32_t, row_t> rows = {
        {rs::zenable, drawn(rs::zenable, 1, untouched)}, // 0.75 lies behind 0.5
        {rs::fillmode, drawn(rs::fillmode, 2, untouched)}, // (1, 1) is on no edge
        {rs::zwriteenable, drawn(rs::zwriteenable, 0, quad_colour, [this] { // 0.6 is behind 0.5 unwritten
             set(rs::zenable, 1);
             set(rs::zfunc, 8);
         }, [this] { set(rs::zfunc, 4); })},
        {rs::alphatestenable, drawn(rs::alphatestenable, 1, untouched, [this] { set(rs::alphafunc, 1); })},
        {rs::srcblend, drawn(rs::srcblend, 1, 0x00000000, blend(2, 1))},
        {rs::destblend, drawn(rs::destblend, 2, 0xFFFFC0A0, blend(2, 1))}, // the sum, saturated
        {rs::cullmode, drawn(rs::cullmode, 2, untouched)}, // the quad is clockwise
        {rs::zfunc, drawn(rs::zfunc, 5, quad_colour, z_on)}, // greater: 0.75 passes
        {rs::alpharef, drawn(rs::alpharef, 0x81, untouched, [this] {
             set(rs::alphatestenable, 1);
             set(rs::alphafunc, 7); // 0x80 >= 0x81 fails
         })},
        {rs::alphafunc, drawn(rs::alphafunc, 6, untouched, [this] { // 0x80 != 0x80 fails
             set(rs::alphatestenable, 1);
             set(rs::alpharef, 0x80);
         })},
        {rs::alphablendenable, drawn(rs::alphablendenable, 1, 0xBF906050, [this] {
             set(rs::srcblend, 5);
             set(rs::destblend, 6);
         })},
        {rs::stencilenable, drawn(rs::stencilenable, 1, untouched, [this] { set(rs::stencilfunc, 1); })},
        {rs::stencilfail, drawn(rs::stencilfail, 3, blue, stencil(1), where_two)}, // failed: replaced by 2
        {rs::stencilzfail, drawn(rs::stencilzfail, 3, blue, [=, this] { // the depth test failed: 2
             stencil(8)();
             set(rs::zenable, 1);
         }, where_two)},
        {rs::stencilpass, drawn(rs::stencilpass, 3, blue, stencil(8), where_two)},
        {rs::stencilfunc, drawn(rs::stencilfunc, 3, untouched, [this] { set(rs::stencilenable, 1); })}, // 0 == 1
        {rs::stencilref, drawn(rs::stencilref, 1, quad_colour, stencil(3))},                            // 1 == 1
        {rs::stencilmask, drawn(rs::stencilmask, 0, quad_colour, stencil(3))}, // 2 & 0 == 1 & 0
        {rs::stencilwritemask, drawn(rs::stencilwritemask, 0, quad_colour, [=, this] { // 2 is not written
             stencil(8)();
             set(rs::stencilpass, 3);
         }, where_two)},
        {rs::colorwriteenable, drawn(rs::colorwriteenable, 0, untouched)},
        {rs::blendop, drawn(rs::blendop, 3, 0x7F000020, blend(2, 2))}, // destination less source
        {rs::scissortestenable, drawn(rs::scissortestenable, 1, untouched, [this] {
             const rect_t corner{0, 0, 1, 1};
             device->set_scissor_rect(&corner);
         })},
        {rs::depthbias, drawn(rs::depthbias, float_bits(-0.5f), quad_colour, [this] {
             set(rs::zenable, 1);
             set(rs::zfunc, 2); // less: 0.75 - 0.5 passes
         })},
        {rs::twosidedstencilmode, drawn(rs::twosidedstencilmode, 1, quad_colour, [=, this] {
             back(8)();
             set(rs::twosidedstencilmode, 0);
         }, {}, true)},
        {rs::ccw_stencilfunc, drawn(rs::ccw_stencilfunc, 1, untouched, back(8), {}, true)},
        {rs::ccw_stencilfail, drawn(rs::ccw_stencilfail, 3, blue, back(1), where_two, true)},
        {rs::ccw_stencilpass, drawn(rs::ccw_stencilpass, 3, blue, back(8), where_two, true)},
        {rs::ccw_stencilzfail, drawn(rs::ccw_stencilzfail, 3, blue, [=, this] {
             back(8)();
             set(rs::zenable, 1);
         }, where_two, true)},
        {rs::blendfactor, drawn(rs::blendfactor, 0x80808080, 0x40804020, blend(14, 1))}, // half the source
        {rs::separatealphablendenable, drawn(rs::separatealphablendenable, 1, 0x00FF8040, [=, this] {
             blend(2, 1)();
             set(rs::srcblendalpha, 1);
         })},
        {rs::srcblendalpha, drawn(rs::srcblendalpha, 1, 0x00FF8040, [=, this] {
             blend(2, 1)();
             set(rs::separatealphablendenable, 1);
         })},
        {rs::destblendalpha, drawn(rs::destblendalpha, 2, 0xFFFF8040, [=, this] { // alpha 0x80 + 0xFF
             blend(2, 1)();
             set(rs::separatealphablendenable, 1);
         })},
        {rs::blendopalpha, drawn(rs::blendopalpha, 3, 0x7FFF8040, [=, this] { // alpha 0xFF - 0x80
             blend(2, 1)();
             set(rs::separatealphablendenable, 1);
             set(rs::destblendalpha, 2);
         })},
        // The fixed-function vertex and pixel processing, which shaders replace.
        {rs::fogenable, no_effect(1)},
        {rs::specularenable, no_effect(1)},
        {rs::fogcolor, no_effect(0xFFFF0000)},
        {rs::fogtablemode, no_effect(3)},
        {rs::fogstart, no_effect(float_bits(0.5f))},
        {rs::fogend, no_effect(float_bits(0.6f))},
        {rs::fogdensity, no_effect(float_bits(4.0f))},
        {rs::rangefogenable, no_effect(1)},
        {rs::texturefactor, no_effect(0xFF00FF00)},
        {rs::lighting, no_effect(0)},
        {rs::ambient, no_effect(0xFFFFFFFF)},
        {rs::fogvertexmode, no_effect(3)},
        {rs::colorvertex, no_effect(0)},
        {rs::localviewer, no_effect(0)},
        {rs::normalizenormals, no_effect(1)},
        {rs::diffusematerialsource, no_effect(0)},
        {rs::specularmaterialsource, no_effect(0)},
        {rs::ambientmaterialsource, no_effect(1)},
        {rs::emissivematerialsource, no_effect(1)},
        {rs::vertexblend, no_effect(3)},
        {rs::indexedvertexblendenable, no_effect(1)},
        {rs::tweenfactor, no_effect(float_bits(0.5f))},
        {rs::pointscaleenable, no_effect(1)},
        {rs::pointscale_a, no_effect(float_bits(4.0f))},
        {rs::pointscale_b, no_effect(float_bits(4.0f))},
        {rs::pointscale_c, no_effect(float_bits(4.0f))},
        // The device clips whatever CLIPPING says; no plane is set, so every plane is 0 and clips nothing.
        {rs::clipping, no_effect(0)},
        {rs::clipplaneenable, no_effect(0x3F)},
        {rs::debugmonitortoken, no_effect(1)},
        // Patches, which the adapter does not draw (no patch caps): nothing drawn here is one.
        {rs::patchedgestyle, no_effect(1)},
        {rs::positiondegree, no_effect(1)},
        {rs::normaldegree, no_effect(3)},
        {rs::mintessellationlevel, no_effect(float_bits(4.0f))},
        {rs::maxtessellationlevel, no_effect(float_bits(4.0f))},
        {rs::adaptivetess_x, no_effect(float_bits(1.0f))},
        {rs::adaptivetess_z, no_effect(float_bits(2.0f))},
        {rs::adaptivetess_w, no_effect(float_bits(1.0f))},
        {rs::enableadaptivetessellation, {kind::refused, 1, {}}},
        // Answered no by the caps, and drawn as a driver without them draws.
        {rs::ditherenable, {kind::answered, 1, {}}},
        {rs::antialiasedlineenable, {kind::answered, 1, {}}},
        {rs::srgbwriteenable, {kind::answered, 1, {}}},
    };
    for (uint32_t w = 0; w < 8; ++w) {
        rows[rs::wrap0 + w] = {kind::refused, 1, {}};
        rows[rs::wrap8 + w] = {kind::refused, 1, {}};
    }
    rows[rs::shademode] = {kind::drawn, 1, [this] { // flat: the first vertex's colour
        gpu_surface_t* t = target(4, 4);
        defaults();
        set(rs::shademode, 1);
        std::vector<vertex_t> v = rectangle(-0.5f, -0.5f, 3.5f, 3.5f, 4, 4, quad_colour);
        v[0].color = 0xFFFF0000;
        bind_vertices(v);
        draw_strip();
        defaults();
        return differs(pixels(t)[5], 0xFFFF0000);
    }};
    // A quad sloping from depth 0.4 on its left to 0.6 on its right, 0.05 a pixel: (2, 1) at 0.525 lies
    // behind 0.5, and a slope bias of -1 brings it to 0.475.
    rows[rs::slopescaledepthbias] = {kind::drawn, float_bits(-1.0f), [this] {
        const auto sloped = [&](float slope) {
            gpu_surface_t* t = target(4, 4);
            gpu_surface_t* depth = nullptr;
            EXPECT_EQ(device->create_depth_stencil_surface(4, 4, gpu_fmt::d24s8, 0, 0, 0, &depth), gpu_ok);
            hold(depth);
            device->set_depth_stencil_surface(depth);
            defaults();
            device->clear(0, nullptr, gpu_clear::target | gpu_clear::zbuffer, clear_colour, 0.5f, 0);
            set(rs::zenable, 1);
            set(rs::zfunc, 2);
            set(rs::slopescaledepthbias, float_bits(slope));
            std::vector<vertex_t> v = rectangle(-0.5f, -0.5f, 3.5f, 3.5f, 4, 4, quad_colour, 0.4f);
            v[1].z = v[3].z = 0.6f;
            bind_vertices(v);
            draw_strip();
            device->set_depth_stencil_surface(nullptr);
            defaults();
            return pixels(t)[6];
        };
        return differs(sloped(0.0f), untouched) + differs(sloped(-1.0f), quad_colour);
    }};
    // Targets 1 to 3 keep their clear where their masks are 0.
    for (uint32_t index : {1u, 2u, 3u}) {
        const uint32_t state = rs::colorwriteenable1 + index - 1;
        rows[state] = {kind::drawn, 0, [=, this] {
            gpu_surface_t* targets[4] = {};
            for (uint32_t i = 0; i < 4; ++i) {
                EXPECT_EQ(device->create_render_target(2, 2, gpu_fmt::a8r8g8b8, 0, 0, 0, &targets[i]), gpu_ok);
                hold(targets[i]);
                device->set_render_target(i, targets[i]);
            }
            defaults();
            device->clear(0, nullptr, gpu_clear::target, clear_colour, 1.0f, 0);
            set(state, 0);
            device->set_pixel_shader(pixel_shader(four_outputs));
            bind_vertices(rectangle(-0.5f, -0.5f, 1.5f, 1.5f, 2, 2));
            draw_strip();
            std::string why;
            for (uint32_t i = 0; i < 4; ++i)
                why += differs(pixels(targets[i])[0], i == index ? clear_colour : 0xFFFFFFFFu);
            for (uint32_t i = 1; i < 4; ++i)
                device->set_render_target(i, nullptr);
            defaults();
            return why;
        }};
    }
    // Points: one at the centre of a 5 x 5 target's pixel (2, 2); (1, 1) is covered by a size of 3.
    const auto point = [this](const std::function<void()>& also, const char* pixel_shader_text = vertex_colour) {
        gpu_surface_t* t = target(5, 5);
        defaults();
        device->clear(0, nullptr, gpu_clear::target, clear_colour, 1.0f, 0);
        device->set_pixel_shader(pixel_shader(pixel_shader_text));
        also();
        bind_vertices({{2.0f / 5 * 2 - 1, 1 - 2.0f / 5 * 2, 0.5f, 1.0f, 0.2f, 0.6f, quad_colour}});
        EXPECT_EQ(device->begin_scene(), gpu_ok);
        EXPECT_EQ(device->draw_primitive(gpu_pt::point_list, 0, 1), gpu_ok);
        EXPECT_EQ(device->end_scene(), gpu_ok);
        defaults();
        return pixels(t)[6];
    };
    rows[rs::pointsize] = {kind::drawn, float_bits(3.0f), [=, this] {
        return differs(point([this] { set(rs::pointsize, float_bits(3.0f)); }), quad_colour);
    }};
    rows[rs::pointsize_min] = {kind::drawn, float_bits(3.0f), [=, this] {
        return differs(point([this] { set(rs::pointsize_min, float_bits(3.0f)); }), quad_colour);
    }};
    rows[rs::pointsize_max] = {kind::drawn, float_bits(1.0f), [=, this] {
        return differs(point([this] {
                           set(rs::pointsize, float_bits(3.0f));
                           set(rs::pointsize_max, float_bits(1.0f));
                       }),
                       untouched);
    }};
    // A sprite of 3 pixels spans [0.5, 3.5]: (1, 1)'s centre is a sixth of the way across and down.
    rows[rs::pointspriteenable] = {kind::drawn, 1, [=, this] {
        return differs(point(
                           [this] {
                               set(rs::pointsize, float_bits(3.0f));
                               set(rs::pointspriteenable, 1);
                           },
                           texcoord_colour),
                       0xFF2A2A00);
    }};
    // From pixel 0 to pixel 2 of row 1: pixel 2 is the last, drawn while the state is on (its default).
    rows[rs::lastpixel] = {kind::drawn, 0, [this] {
        const auto line = [&](uint32_t last) {
            gpu_surface_t* t = target(4, 4);
            defaults();
            device->clear(0, nullptr, gpu_clear::target, clear_colour, 1.0f, 0);
            set(rs::lastpixel, last);
            bind_vertices({{-1.0f, 0.5f, 0.5f, 1, 0, 0, quad_colour}, {0.0f, 0.5f, 0.5f, 1, 0, 0, quad_colour}});
            EXPECT_EQ(device->begin_scene(), gpu_ok);
            EXPECT_EQ(device->draw_primitive(gpu_pt::line_list, 0, 1), gpu_ok);
            EXPECT_EQ(device->end_scene(), gpu_ok);
            defaults();
            return pixels(t)[6];
        };
        return differs(line(1), quad_colour) + differs(line(0), untouched);
    }};
    // Multisampling, on a four-sample target: a quad over the left 0.3 of pixel 1, and one of alpha 0.5 over all.
    const bool four = gpu_succeeded(adapter->check_device_multi_sample_type(0, gpu_devtype::hal, gpu_fmt::a8r8g8b8, 1, 4, nullptr));
    const auto sampled = [this](bool whole, const std::function<void()>& also) {
        gpu_surface_t* t = target(4, 1, gpu_fmt::a8r8g8b8, 4);
        defaults();
        device->clear(0, nullptr, gpu_clear::target, 0xFF000000, 1.0f, 0);
        also();
        bind_vertices(rectangle(-0.5f, -0.5f, whole ? 3.5f : 0.8f, 0.5f, 4, 1, whole ? 0x80FFFFFF : 0xFFFFFFFF));
        draw_strip();
        defaults();
        return pixels(t)[1] & 0xFF;
    };
    const auto multisampled = [four, sampled, this](uint32_t state, uint32_t value, bool whole, uint32_t low, uint32_t high) {
        return row_t{kind::drawn, value, [=, this] {
            if (!four)
                return std::string(); // a context without four samples offers no multisampling to walk
            const uint32_t plain = sampled(whole, [] {}), with = sampled(whole, [=, this] { set(state, value); });
            const bool ok = with >= low && with <= high && plain != with;
            return ok ? std::string() : "blue " + std::to_string(plain) + " at the default, " + std::to_string(with);
        }};
    };
    rows[rs::multisampleantialias] = multisampled(rs::multisampleantialias, 0, false, 0, 0); // the centre alone
    rows[rs::multisamplemask] = multisampled(rs::multisamplemask, 0, false, 0, 0);
    // The vendors' alpha to coverage (the render-state switches the engine uses): half the samples.
    rows[rs::adaptivetess_y] = multisampled(rs::adaptivetess_y, gpu_fmt::atoc, true, 1, 254);
    rows[rs::pointsize].check = [base = rows[rs::pointsize].check, a2m1 = multisampled(rs::pointsize,
                                 make_fourcc('A', '2', 'M', '1'), true, 1, 254).check] { return base() + a2m1(); };

    for (uint32_t state = 0; state < gpu_render_state_slots; ++state) {
        if (!gpu_render_state_exists(state))
            continue;
        const auto it = rows.find(state);
        ASSERT_NE(it, rows.end()) << "render state " << state << " has no row";
        const row_t& row = it->second;
        switch (row.k) {
        case kind::drawn:
            EXPECT_EQ(row.check(), "") << "render state " << state;
            break;
        case kind::no_effect:
        case kind::answered:
            EXPECT_EQ(scene([&] { set(state, row.value); }), base) << "render state " << state;
            break;
        case kind::refused:
            EXPECT_EQ(device->set_render_state(state, row.value), gpu_err_invalid_call) << "render state " << state;
            break;
        }
    }
    // The answers, and ZENABLE's W-buffer, which draws as the z-buffer.
    gpu_caps_t caps;
    ASSERT_EQ(device->get_device_caps(&caps), gpu_ok);
    EXPECT_EQ(caps.raster_caps & (gpu_cap::wbuffer | gpu_cap::dither), 0u);
    EXPECT_EQ(caps.line_caps & gpu_cap::line_antialias, 0u);
    EXPECT_EQ(adapter->check_device_format(0, gpu_devtype::hal, gpu_fmt::x8r8g8b8,
                                           gpu_usage::render_target | gpu_usage::query_srgbwrite, gpu_rtype::surface,
                                           gpu_fmt::a8r8g8b8),
              gpu_err_not_available);
    EXPECT_EQ(scene([this] { set(rs::zenable, 2); }), untouched);
    EXPECT_EQ(device->counters().misuses, 0u) << device->counters().misuse_summary();
}

// A texture of 4 x 4 texels (red x / 3 and green y / 3 of full) drawn over an 8 x 8 target with
// coordinates from -1 to 1, read at pixel (1, 1): (-0.625, -0.625), texel (1, 1) when the coordinates wrap.
TEST_F(GlStateWalk, EverySamplerStateIsDrawnAsItsRuleSaysOrAnsweredNo) {
    gpu_texture_t* grid = hold(texture(4, 4));
    {
        gpu_locked_rect_t locked;
        ASSERT_EQ(grid->lock_rect(0, &locked, nullptr, 0), gpu_ok);
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) {
                const uint32_t texel = 0xFF000000u | (x * 0x55) << 16 | (y * 0x55) << 8;
                std::memcpy(static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch) + x * 4, &texel, 4);
            }
        grid->unlock_rect(0);
    }
    // A 4 x 4 texture of three levels: red, green, blue.
    gpu_texture_t* levels = hold(texture(4, 4, 3));
    for (uint32_t level = 0; level < 3; ++level) {
        gpu_locked_rect_t locked;
        ASSERT_EQ(levels->lock_rect(level, &locked, nullptr, 0), gpu_ok);
        const uint32_t colour = level == 0 ? 0xFFFF0000 : level == 1 ? 0xFF00FF00 : 0xFF0000FF;
        for (uint32_t y = 0; y < (4u >> level); ++y)
            for (uint32_t x = 0; x < (4u >> level); ++x)
                std::memcpy(static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch) + x * 4, &colour, 4);
        levels->unlock_rect(level);
    }
    gpu_pixel_shader_t* sampling = pixel_shader(textured, {sampler_constant("QOR_TEXTURE_DIFFUSE", 0)});
    // The texture over a target of width x height with coordinates from `from` to `to`; the pixel (x, y).
    const auto read = [&](gpu_base_texture_t* t, uint32_t width, uint32_t height, float from, float to, uint32_t x,
                          uint32_t y, const std::function<void()>& also) {
        gpu_surface_t* target_surface = target(width, height);
        defaults();
        device->set_vertex_shader(vs);
        device->set_pixel_shader(sampling);
        device->set_texture(0, t);
        for (uint32_t state = 1; state < gpu_sampler_state_slots; ++state)
            device->set_sampler_state(0, state, gpu_sampler_state_default(state));
        also();
        std::vector<vertex_t> v = rectangle(-0.5f, -0.5f, float(width) - 0.5f, float(height) - 0.5f, width, height);
        for (vertex_t& each : v) {
            each.u = from + each.u * (to - from);
            each.v = from + each.v * (to - from);
        }
        bind_vertices(v);
        draw_strip();
        device->set_texture(0, nullptr);
        return pixels(target_surface)[y * width + x];
    };
    const auto samp = [this](uint32_t state, uint32_t value) {
        EXPECT_EQ(device->set_sampler_state(0, state, value), gpu_ok) << state << " " << value;
    };
    const auto at_wrap = [&](const std::function<void()>& also) { return read(grid, 8, 8, -1.0f, 1.0f, 1, 1, also); };
    namespace s = gpu_samp;
    std::map<uint32_t, row_t> rows = {
        {s::address_u, {kind::drawn, 3, [&] { // clamped: texel 0 across, 1 down
             return differs(at_wrap([&] { samp(s::address_u, 3); }), 0xFF005500) +
                    differs(at_wrap([&] { samp(s::address_u, 2); }), 0xFFAA5500) + // mirrored: texel 2
                    differs(at_wrap([] {}), 0xFF555500);
         }}},
        {s::address_v, {kind::drawn, 3, [&] { return differs(at_wrap([&] { samp(s::address_v, 3); }), 0xFF550000); }}},
        {s::border_color, {kind::drawn, 0xFF0000FF, [&] {
             return differs(at_wrap([&] {
                                samp(s::address_u, 4);
                                samp(s::border_color, 0xFF0000FF);
                            }),
                            0xFF0000FF);
         }}},
        // The grid over 8 x 8: pixel (1, 1) lies a quarter of the way from texel 0 to texel 1 in each.
        {s::mag_filter, {kind::drawn, gpu_texf::linear, [&] {
             return differs(read(grid, 8, 8, 0.0f, 1.0f, 1, 1, [&] { samp(s::mag_filter, gpu_texf::linear); }),
                            0xFF151500) +
                    differs(read(grid, 8, 8, 0.0f, 1.0f, 1, 1, [] {}), 0xFF000000);
         }}},
        // The grid into 2 x 2: pixel (0, 0) between texels 0 and 1 of each.
        {s::min_filter, {kind::drawn, gpu_texf::linear, [&] {
             return differs(read(grid, 2, 2, 0.0f, 1.0f, 0, 0, [&] { samp(s::min_filter, gpu_texf::linear); }),
                            0xFF2B2B00);
         }}},
        // Three levels into one pixel: level 2 when levels are read.
        {s::mip_filter, {kind::drawn, gpu_texf::point, [&] {
             return differs(read(levels, 1, 1, 0.0f, 1.0f, 0, 0, [&] { samp(s::mip_filter, gpu_texf::point); }),
                            0xFF0000FF) +
                    differs(read(levels, 1, 1, 0.0f, 1.0f, 0, 0, [] {}), 0xFFFF0000);
         }}},
        {s::mipmap_lod_bias, {kind::drawn, float_bits(1.0f), [&] { // one level smaller than the one magnified
             return differs(read(levels, 4, 4, 0.0f, 1.0f, 0, 0, [&] {
                                samp(s::mip_filter, gpu_texf::point);
                                samp(s::mipmap_lod_bias, float_bits(1.0f));
                            }),
                            0xFF00FF00);
         }}},
        {s::max_mip_level, {kind::drawn, 2, [&] { // no level above 2
             return differs(read(levels, 4, 4, 0.0f, 1.0f, 0, 0, [&] {
                                samp(s::mip_filter, gpu_texf::point);
                                samp(s::max_mip_level, 2);
                            }),
                            0xFF0000FF);
         }}},
        {s::srgb_texture, {kind::answered, 1, {}}},
        // A multi-element texture or a displacement map is never made: nothing reads these.
        {s::element_index, {kind::no_effect, 1, {}}},
        {s::dmap_offset, {kind::no_effect, 1, {}}},
    };
    // The third coordinate of a volume of four slices (red, green, blue, white), read at w = -0.375.
    rows[s::address_w] = {kind::drawn, 3, [&] {
        gpu_volume_texture_t* volume = nullptr;
        EXPECT_EQ(device->create_volume_texture(1, 1, 4, 1, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &volume), gpu_ok);
        hold(volume);
        gpu_locked_box_t box;
        EXPECT_EQ(volume->lock_box(0, &box, nullptr, 0), gpu_ok);
        const uint32_t slices[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
        for (uint32_t z = 0; z < 4; ++z)
            std::memcpy(static_cast<uint8_t*>(box.bits) + z * uint32_t(box.slice_pitch), &slices[z], 4);
        volume->unlock_box(0);
        gpu_pixel_shader_t* volume_shader = sampling_shader("sampler3D", "texture(QOR_TEXTURE_DIFFUSE, vec3(0.5, 0.5, kd_ps_c[0].x))", "w");
        const auto slice = [&](uint32_t mode) {
            gpu_surface_t* t = target(1, 1);
            defaults();
            device->set_vertex_shader(vs);
            device->set_pixel_shader(volume_shader);
            device->set_texture(0, volume);
            device->set_sampler_state(0, s::address_w, mode);
            const float w[4] = {-0.375f, 0, 0, 0};
            device->set_pixel_shader_constant_f(0, w, 1);
            bind_vertices(rectangle(-0.5f, -0.5f, 0.5f, 0.5f, 1, 1));
            draw_strip();
            device->set_texture(0, nullptr);
            device->set_sampler_state(0, s::address_w, 1);
            return pixels(t)[0];
        };
        return differs(slice(3), slices[0]) + differs(slice(1), slices[2]);
    }};
    // Columns of black and white squeezed four to one down a target 8 x 2: isotropic filtering reads the
    // level the squeeze asks for (grey), anisotropic finer levels along the columns (column 0 darker).
    gpu_caps_t caps;
    ASSERT_EQ(device->get_device_caps(&caps), gpu_ok);
    rows[s::max_anisotropy] = {kind::drawn, 4, [&] {
        if (caps.max_anisotropy < 4)
            return std::string(); // a context without anisotropic filtering answers 1
        gpu_texture_t* columns = hold(texture(8, 8, 0));
        for (uint32_t level = 0; level < columns->get_level_count(); ++level) {
            gpu_locked_rect_t locked;
            EXPECT_EQ(columns->lock_rect(level, &locked, nullptr, 0), gpu_ok);
            const uint32_t edge = 8u >> level;
            for (uint32_t y = 0; y < edge; ++y)
                for (uint32_t x = 0; x < edge; ++x) {
                    const uint32_t texel = level > 0 ? 0xFF808080 : x % 2 ? 0xFFFFFFFF : 0xFF000000;
                    std::memcpy(static_cast<uint8_t*>(locked.bits) + y * uint32_t(locked.pitch) + x * 4, &texel, 4);
                }
            columns->unlock_rect(level);
        }
        const auto squeezed = [&](uint32_t amount) {
            gpu_surface_t* t = target(8, 2);
            defaults();
            device->set_vertex_shader(vs);
            device->set_pixel_shader(sampling);
            device->set_texture(0, columns);
            device->set_sampler_state(0, s::min_filter, gpu_texf::anisotropic);
            device->set_sampler_state(0, s::mag_filter, gpu_texf::point);
            device->set_sampler_state(0, s::mip_filter, gpu_texf::point);
            device->set_sampler_state(0, s::max_anisotropy, amount);
            bind_vertices(rectangle(-0.5f, -0.5f, 7.5f, 1.5f, 8, 2));
            draw_strip();
            device->set_texture(0, nullptr);
            for (uint32_t state : {s::min_filter, s::mag_filter, s::mip_filter, s::max_anisotropy})
                device->set_sampler_state(0, state, gpu_sampler_state_default(state));
            return pixels(t)[0];
        };
        // The driver chooses how it filters along the squeeze: nearer the column's black than the grey.
        const uint32_t sharper = squeezed(4);
        return differs(squeezed(1), 0xFF808080) + ((sharper & 0xFF) < 0x78 ? "" : "got " + hex(sharper) + " at 4");
    }};

    for (uint32_t state = 1; state < gpu_sampler_state_slots; ++state) {
        const auto it = rows.find(state);
        ASSERT_NE(it, rows.end()) << "sampler state " << state << " has no row";
        const row_t& row = it->second;
        const uint32_t plain = at_wrap([] {});
        switch (row.k) {
        case kind::drawn:
            EXPECT_EQ(row.check(), "") << "sampler state " << state;
            break;
        case kind::no_effect:
        case kind::answered:
            EXPECT_EQ(at_wrap([&] { samp(state, row.value); }), plain) << "sampler state " << state;
            break;
        case kind::refused:
            break;
        }
    }
    // The answers: no sRGB reads; the filters and address modes the caps do not offer are refused.
    EXPECT_EQ(adapter->check_device_format(0, gpu_devtype::hal, gpu_fmt::x8r8g8b8, gpu_usage::query_srgbread,
                                           gpu_rtype::texture, gpu_fmt::a8r8g8b8),
              gpu_err_not_available);
    EXPECT_EQ(caps.texture_filter_caps & (gpu_cap::min_pyramidal | gpu_cap::min_gaussian | gpu_cap::mag_pyramidal |
                                          gpu_cap::mag_gaussian),
              0u);
    for (uint32_t filter : {6u, 7u}) {
        EXPECT_EQ(device->set_sampler_state(0, s::min_filter, filter), gpu_err_invalid_call) << filter;
        EXPECT_EQ(device->set_sampler_state(0, s::mag_filter, filter), gpu_err_invalid_call) << filter;
    }
    EXPECT_EQ(device->counters().misuses, 0u) << device->counters().misuse_summary();
}
