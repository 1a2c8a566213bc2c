/*
 * Checks the state side of the device: defaults, accepted ranges, bindings, locks, and what a draw
 * is counted as or recorded with. Two outcomes are kept apart throughout: a refused call returns
 * an error, leaves the state alone and raises the refused counter, while a misuse is a draw that
 * succeeds but is counted by kind. The fixtures build on each other: GpuDrawTest binds buffers and
 * a declaration that a draw can use, and GpuBindingTest adds shaders. Tests change one thing from
 * that valid start, draw, and compare the counters before and after.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Gpu/gpu_test_fixture.h"
#include "Platform/Gpu/shader_bytecode.h"

namespace {

using namespace platform;

TEST_F(GpuTest, StatesStartAtTheirDocumentedDefaults) {
    const struct {
        // Values are raw 32-bit words, so a float state is listed by its bits: 0x3F800000 is 1.0f
        // and 0x42800000 is 64.0f.
        uint32_t state, value;
    } rows[] = {
        {gpu_rs::zenable, 0},          {gpu_rs::fillmode, 3},         {gpu_rs::zwriteenable, 1},
        {gpu_rs::cullmode, 3},         {gpu_rs::zfunc, 4},            {gpu_rs::srcblend, 2},
        {gpu_rs::destblend, 1},        {gpu_rs::alphafunc, 8},        {gpu_rs::stencilmask, 0xFFFFFFFF},
        {gpu_rs::stencilfunc, 8},      {gpu_rs::colorwriteenable, 15}, {gpu_rs::colorwriteenable3, 15},
        {gpu_rs::pointsize, 0x3F800000}, {gpu_rs::pointsize_max, 0x42800000}, {gpu_rs::blendfactor, 0xFFFFFFFF},
        {gpu_rs::adaptivetess_y, 0},   {gpu_rs::scissortestenable, 0}, {gpu_rs::blendopalpha, 1},
    };
    for (const auto& r : rows) {
        // 12345 is none of the expected values, so a getter that returned success without writing
        // would be noticed.
        uint32_t v = 12345;
        ASSERT_EQ(device->get_render_state(r.state, &v), gpu_ok) << r.state;
        EXPECT_EQ(v, r.value) << "render state " << r.state;
    }
    uint32_t v = 0;
    // These are both ends of the two accepted stage ranges, 0 to 15 and 256 to 260. The stages
    // just outside them are refused in the next test.
    for (uint32_t stage : {0u, 15u, 256u, 260u}) {
        ASSERT_EQ(device->get_sampler_state(stage, gpu_samp::address_u, &v), gpu_ok);
        EXPECT_EQ(v, 1u);
        ASSERT_EQ(device->get_sampler_state(stage, gpu_samp::mag_filter, &v), gpu_ok);
        EXPECT_EQ(v, gpu_texf::point);
        ASSERT_EQ(device->get_sampler_state(stage, gpu_samp::mip_filter, &v), gpu_ok);
        EXPECT_EQ(v, gpu_texf::none);
        ASSERT_EQ(device->get_sampler_state(stage, gpu_samp::max_anisotropy, &v), gpu_ok);
        EXPECT_EQ(v, 1u);
    }

    // With a depth surface of its own, the device starts with the depth test on.
    gpu_present_parameters_t p = windowed(window);
    p.enable_auto_depth_stencil = 1;
    p.auto_depth_stencil_format = gpu_fmt::d24s8;
    gpu_device_t* with_depth = nullptr;
    ASSERT_EQ(adapter->create_device(0, gpu_devtype::hal, window, 0, &p, &with_depth), gpu_ok);
    // The table above expects 0 for the same state on a device without a depth surface, so this
    // default depends on how the device was created.
    EXPECT_EQ(with_depth->state().render_states[gpu_rs::zenable], 1u);
    ASSERT_NE(with_depth->state().depth_stencil, nullptr);
    EXPECT_EQ(with_depth->state().depth_stencil->desc().format, gpu_fmt::d24s8);
    with_depth->release();
}

// Starts with calls at the edge of what is allowed, then makes calls just past it, and finally
// checks that the refused ones changed neither the stored state nor the counters of accepted
// calls.
TEST_F(GpuTest, NumbersOutOfRangeAreRefusedAndCounted) {
    EXPECT_EQ(device->set_render_state(gpu_rs::cullmode, 1), gpu_ok);
    EXPECT_EQ(device->state().render_states[gpu_rs::cullmode], 1u);
    EXPECT_EQ(device->set_render_state(181, 0x434F5441), gpu_ok); // 'ATOC' through an unused state
    EXPECT_EQ(device->set_sampler_state(257, gpu_samp::address_v, 3), gpu_ok);
    // Stage numbers have a gap between 15 and 256, so the state array is indexed through
    // gpu_sampler_slot and not by the stage itself.
    EXPECT_EQ(device->state().sampler_states[gpu_sampler_slot(257)][gpu_samp::address_v], 3u);
    float four[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Two registers of four floats each fill 254 and 255, the last ones. The eighth float, 8,
    // lands in component 3 of register 255.
    EXPECT_EQ(device->set_vertex_shader_constant_f(254, four, 2), gpu_ok);
    EXPECT_EQ(device->state().vertex_constants[255][3], 8.0f);
    // Pixel shaders have fewer registers: 222 and 223 are the last two, and the fifth float starts
    // register 223.
    EXPECT_EQ(device->set_pixel_shader_constant_f(222, four, 2), gpu_ok);
    EXPECT_EQ(device->state().pixel_constants[223][0], 5.0f);

    const uint64_t before = device->counters().refused;
    // The calls run in the order written while the array is built, after the counter was saved, so
    // each entry must add exactly one refusal. Many sit one step past a limit: constants 255 + 2
    // pass the end at 256, constants 223 + 2 the end at 224. Target 0 cannot be emptied, and
    // end_scene has no open scene to close.
    const gpu_result results[] = {
        device->set_render_state(0, 1),
        device->set_render_state(6, 1),
        device->set_render_state(210, 1),
        device->set_render_state(0xFFFFFFFF, 1),
        device->set_sampler_state(16, gpu_samp::address_u, 1),
        device->set_sampler_state(255, gpu_samp::address_u, 1),
        device->set_sampler_state(261, gpu_samp::address_u, 1),
        device->set_sampler_state(0, 0, 1),
        device->set_sampler_state(0, 14, 1),
        device->set_texture(16, nullptr),
        device->set_stream_source(16, nullptr, 0, 0),
        device->set_vertex_shader_constant_f(255, four, 2),
        device->set_pixel_shader_constant_f(223, four, 2),
        device->set_render_target(4, nullptr),
        device->set_render_target(0, nullptr),
        device->end_scene(),
        // Values outside their enumerations, and an anisotropy past the capabilities.
        device->set_render_state(gpu_rs::cullmode, 99),
        device->set_render_state(gpu_rs::cullmode, 0),
        device->set_render_state(gpu_rs::srcblend, 0),
        device->set_render_state(gpu_rs::destblendalpha, 18),
        device->set_render_state(gpu_rs::zfunc, 9),
        device->set_render_state(gpu_rs::blendop, 6),
        device->set_render_state(gpu_rs::fillmode, 0xFFFFFFFF),
        device->set_render_state(gpu_rs::stencilpass, 0),
        device->set_sampler_state(0, gpu_samp::address_u, 42),
        device->set_sampler_state(0, gpu_samp::address_w, 0),
        device->set_sampler_state(0, gpu_samp::min_filter, 4),
        device->set_sampler_state(0, gpu_samp::mip_filter, 3),
        device->set_sampler_state(0, gpu_samp::max_anisotropy, 17),
    };
    for (size_t i = 0; i < std::size(results); ++i)
        EXPECT_EQ(results[i], gpu_err_invalid_call) << "call " << i;
    EXPECT_EQ(device->counters().refused, before + std::size(results));
    // Two calls were accepted, the cull mode and state 181. Refused calls raise only the refused
    // counter.
    EXPECT_EQ(device->counters().set_render_state, 2u); // the accepted ones
    EXPECT_EQ(device->counters().set_vertex_shader_constant_f, 1u);
    // The refused values 99 and 0 must not have replaced the 1 set at the start, and the refused
    // address modes must leave the default 1.
    EXPECT_EQ(device->state().render_states[gpu_rs::cullmode], 1u);
    EXPECT_EQ(device->state().sampler_states[0][gpu_samp::address_u], 1u);

    // The ends of each enumeration, and states that take any number.
    for (auto [state, value] : {std::pair{gpu_rs::cullmode, 3u}, {gpu_rs::srcblend, 15u}, {gpu_rs::zenable, 2u},
                                {gpu_rs::stencilfail, 8u}, {gpu_rs::vertexblend, 256u}, {gpu_rs::stencilmask, 0u},
                                {gpu_rs::blendfactor, 0xFFFFFFFFu}, {gpu_rs::alphablendenable, 7u}})
        EXPECT_EQ(device->set_render_state(state, value), gpu_ok) << state << " " << value;
    // Only the first entry spells out std::pair; the loop deduces the element type from it and the
    // plain braces follow. An entry put in front of it must name the type as well. An anisotropy
    // of 16 passes here, while 17 was refused above.
    for (auto [state, value] : {std::pair{gpu_samp::address_v, 5u}, {gpu_samp::mag_filter, 0u},
                                {gpu_samp::min_filter, 3u}, {gpu_samp::max_anisotropy, 16u},
                                {gpu_samp::border_color, 0xFFFFFFFFu}})
        EXPECT_EQ(device->set_sampler_state(1, state, value), gpu_ok) << state << " " << value;
    // The limit is lowered after the device was created, and the next call already obeys it: 5
    // exceeds 4. So the capability is looked up when the state is set, not copied at creation.
    gpu_adapter_config().caps.max_anisotropy = 4;
    EXPECT_EQ(device->set_sampler_state(1, gpu_samp::max_anisotropy, 5), gpu_err_invalid_call);
    EXPECT_EQ(device->counters().refused, before + std::size(results) + 1);
}

// The refused present must not count as a frame. Once the scene is closed the same call succeeds
// and the frame count moves from 0 to 1.
TEST_F(GpuTest, APresentInsideASceneIsRefused) {
    ASSERT_EQ(device->begin_scene(), gpu_ok);
    EXPECT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_err_invalid_call);
    EXPECT_EQ(device->counters().refused, 1u);
    EXPECT_EQ(device->counters().frames_presented, 0u);
    ASSERT_EQ(device->end_scene(), gpu_ok);
    EXPECT_EQ(device->present(nullptr, nullptr, nullptr, nullptr), gpu_ok);
    EXPECT_EQ(device->counters().frames_presented, 1u);
}

TEST_F(GpuTest, ViewportScissorAndTargets) {
    gpu_viewport_t v{10, 20, 300, 200, 0.25f, 0.75f};
    ASSERT_EQ(device->set_viewport(&v), gpu_ok);
    gpu_viewport_t read;
    ASSERT_EQ(device->get_viewport(&read), gpu_ok);
    EXPECT_EQ(read.x, 10u);
    EXPECT_EQ(read.height, 200u);
    EXPECT_EQ(read.max_z, 0.75f);
    // Each viewport breaks one rule: 600 + 41 = 641 passes the width of 640, 481 passes the height
    // of 480, a far depth of 1.5 is above 1, and a near depth of -0.1 is below 0.
    for (gpu_viewport_t bad : {gpu_viewport_t{600, 0, 41, 10, 0, 1}, gpu_viewport_t{0, 0, 640, 481, 0, 1},
                               gpu_viewport_t{0, 0, 10, 10, 0, 1.5f}, gpu_viewport_t{0, 0, 10, 10, -0.1f, 1}})
        EXPECT_EQ(device->set_viewport(&bad), gpu_err_invalid_call);

    const rect_t scissor{5, 6, 70, 80};
    ASSERT_EQ(device->set_scissor_rect(&scissor), gpu_ok);
    rect_t r;
    ASSERT_EQ(device->get_scissor_rect(&r), gpu_ok);
    EXPECT_EQ(r.right, 70);
    EXPECT_EQ(r.bottom, 80);
    // The right edge, 5, lies left of the left edge, 10. Such a rectangle is refused and not
    // treated as empty.
    const rect_t inverted{10, 0, 5, 5};
    EXPECT_EQ(device->set_scissor_rect(&inverted), gpu_err_invalid_call);

    // Setting target 0 makes the viewport and the scissor rectangle cover the new target.
    gpu_texture_t* t = target_texture(128, 64);
    gpu_surface_t* level = nullptr;
    ASSERT_EQ(t->get_surface_level(0, &level), gpu_ok);
    // Both the viewport and the scissor hold values of their own at this point, so the reads below
    // can only match if binding the target replaced them. The depth range returns to 0 to 1 as
    // well.
    ASSERT_EQ(device->set_render_target(0, level), gpu_ok);
    ASSERT_EQ(device->get_viewport(&read), gpu_ok);
    EXPECT_EQ(read.x, 0u);
    EXPECT_EQ(read.width, 128u);
    EXPECT_EQ(read.height, 64u);
    EXPECT_EQ(read.max_z, 1.0f);
    ASSERT_EQ(device->get_scissor_rect(&r), gpu_ok);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 128);
    EXPECT_EQ(r.bottom, 64);

    // Other targets leave both.
    ASSERT_EQ(device->set_scissor_rect(&scissor), gpu_ok);
    // The same surface may sit in two slots at once. The scissor was set again just before, so its
    // right edge of 70 shows that only target 0 resets it.
    ASSERT_EQ(device->set_render_target(2, level), gpu_ok);
    ASSERT_EQ(device->get_scissor_rect(&r), gpu_ok);
    EXPECT_EQ(r.right, 70);
    ASSERT_EQ(device->get_viewport(&read), gpu_ok);
    EXPECT_EQ(read.width, 128u);
    gpu_surface_t* got = nullptr;
    // An empty slot answers with its own error, which differs from the one for an invalid call and
    // is no sign of a wrong index.
    EXPECT_EQ(device->get_render_target(1, &got), gpu_err_not_found);
    ASSERT_EQ(device->get_render_target(2, &got), gpu_ok);
    EXPECT_EQ(got, level);
    // The getter hands out a reference of its own, which the caller has to give back. The same
    // holds for get_depth_stencil_surface below.
    got->release();

    gpu_surface_t* depth = nullptr;
    EXPECT_EQ(device->get_depth_stencil_surface(&depth), gpu_err_not_found);
    ASSERT_EQ(device->create_depth_stencil_surface(128, 64, gpu_fmt::d24x8, 0, 0, 0, &depth), gpu_ok);
    // The two kinds of surface are not interchangeable: a depth format is refused as a colour
    // target and a colour format as a depth surface. Neither call disturbs what is bound.
    EXPECT_EQ(device->set_render_target(1, depth), gpu_err_invalid_call);
    EXPECT_EQ(device->set_depth_stencil_surface(level), gpu_err_invalid_call);
    ASSERT_EQ(device->set_depth_stencil_surface(depth), gpu_ok);
    gpu_surface_t* got_depth = nullptr;
    ASSERT_EQ(device->get_depth_stencil_surface(&got_depth), gpu_ok);
    EXPECT_EQ(got_depth, depth);
    got_depth->release();
    // These releases return the test's own references. The device still holds the bound surfaces,
    // and a bound level keeps its texture alive.
    depth->release();
    level->release();
    t->release();

    // Everything is still bound; back to the back buffer and nothing else.
    EXPECT_EQ(gpu_census_total(), 2u);
    // Unbinding drops the last references: the texture goes once both its slots, 0 and 2, are
    // empty, the depth surface with its binding. The census then reads zero although the device
    // and its back buffer still exist, so it does not count those.
    ASSERT_EQ(device->set_render_target(0, device->back_buffer()), gpu_ok);
    ASSERT_EQ(device->set_render_target(2, nullptr), gpu_ok);
    ASSERT_EQ(device->set_depth_stencil_surface(nullptr), gpu_ok);
    EXPECT_EQ(gpu_census_total(), 0u);
    ASSERT_EQ(device->get_viewport(&read), gpu_ok);
    EXPECT_EQ(read.width, 640u);
}

// Gives each test a valid starting point for draws: 100 vertices of 24 bytes in stream 0, 300
// 16-bit indices and a matching declaration. Tests that rebind something must leave the three
// objects alive, because TearDown releases them.
class GpuDrawTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        ASSERT_EQ(device->create_vertex_buffer(24 * 100, 0, 0, gpu_pool::managed, &vb), gpu_ok);
        ASSERT_EQ(device->create_index_buffer(2 * 300, 0, gpu_fmt::index16, gpu_pool::managed, &ib), gpu_ok);
        // Indices 10, 11, 12, ... 99, 0, 1, ...
        void* indices = nullptr;
        // An offset and size of zero lock the whole buffer. Index i holds (i + 10) % 100, so entry
        // 89 is 99 and entry 90 wraps to 0. The range tests below depend on this pattern.
        ASSERT_EQ(ib->lock(0, 0, &indices, 0), gpu_ok);
        for (uint16_t i = 0; i < 300; ++i)
            static_cast<uint16_t*>(indices)[i] = uint16_t((i + 10) % 100);
        ib->unlock();
        // The position takes bytes 0 to 11 and the texture coordinate bytes 12 to 19, so a vertex
        // uses 20 of the 24 bytes in the stride.
        const gpu_vertex_element_t elements[] = {
            {0, 0, gpu_decltype::float3, 0, gpu_declusage::position, 0},
            {0, 12, gpu_decltype::float2, 0, gpu_declusage::texcoord, 0},
            gpu_decl_end,
        };
        ASSERT_EQ(device->create_vertex_declaration(elements, &decl), gpu_ok);
        ASSERT_EQ(device->set_stream_source(0, vb, 0, 24), gpu_ok);
        ASSERT_EQ(device->set_indices(ib), gpu_ok);
        ASSERT_EQ(device->set_vertex_declaration(decl), gpu_ok);
    }
    void TearDown() override {
        // Bindings are cleared before the releases, so that these drop the last references while
        // the device still exists. The base class therefore takes its turn last.
        device->set_stream_source(0, nullptr, 0, 0);
        device->set_indices(nullptr);
        device->set_vertex_declaration(nullptr);
        vb->release();
        ib->release();
        decl->release();
        GpuTest::TearDown();
    }
    gpu_vertex_buffer_t* vb = nullptr;
    gpu_index_buffer_t* ib = nullptr;
    gpu_vertex_declaration_t* decl = nullptr;
};

// A draw is credited to the surface in target slot 0 when it is issued, so rebinding in the middle
// of a scene splits the counts. Calls that are refused count neither as draws nor as primitives.
TEST_F(GpuDrawTest, DrawsNeedASceneAndAreCountedPerTarget) {
    const uint64_t refused = device->counters().refused;
    EXPECT_EQ(device->draw_primitive(gpu_pt::triangle_list, 0, 1), gpu_err_invalid_call); // outside a scene
    ASSERT_EQ(device->begin_scene(), gpu_ok);
    EXPECT_EQ(device->begin_scene(), gpu_err_invalid_call);
    // Primitive types run from 1 to 6, so 0 and 7 are the nearest values outside. A draw of zero
    // primitives is refused too.
    EXPECT_EQ(device->draw_primitive(0, 0, 1), gpu_err_invalid_call);
    EXPECT_EQ(device->draw_primitive(7, 0, 1), gpu_err_invalid_call);
    EXPECT_EQ(device->draw_primitive(gpu_pt::triangle_list, 0, 0), gpu_err_invalid_call);
    EXPECT_EQ(device->counters().refused, refused + 5);

    EXPECT_EQ(device->draw_primitive(gpu_pt::triangle_strip, 0, 4), gpu_ok);
    EXPECT_EQ(device->draw_indexed_primitive(gpu_pt::triangle_list, 0, 0, 100, 0, 100), gpu_ok);
    gpu_texture_t* t = target_texture(32, 32);
    gpu_surface_t* level = nullptr;
    ASSERT_EQ(t->get_surface_level(0, &level), gpu_ok);
    ASSERT_EQ(device->set_render_target(0, level), gpu_ok);
    // Vertex 99 is the last of the 100, so this point is still in range. The primitives add up to
    // 4 + 100 + 1 = 105.
    EXPECT_EQ(device->draw_primitive(gpu_pt::point_list, 99, 1), gpu_ok);
    ASSERT_EQ(device->end_scene(), gpu_ok);
    EXPECT_EQ(device->back_buffer()->draws, 2u);
    EXPECT_EQ(level->draws, 1u);
    EXPECT_EQ(device->counters().draw_calls(), 3u);
    EXPECT_EQ(device->counters().primitives, 105u);
    EXPECT_EQ(device->counters().misuses, 0u);

    device->set_render_target(0, device->back_buffer());
    level->release();
    t->release();
    device->set_indices(nullptr);
    ASSERT_EQ(device->begin_scene(), gpu_ok);
    // Without an index buffer an indexed draw is refused outright, unlike one that reads past the
    // end of a bound buffer, which goes through as a misuse.
    EXPECT_EQ(device->draw_indexed_primitive(gpu_pt::triangle_list, 0, 0, 3, 0, 1), gpu_err_invalid_call);
    device->end_scene();
}

// Reads outside what is bound, each counted by its kind.
TEST_F(GpuDrawTest, DrawsPastABoundBufferOrTheirVertexRangeAreMisuses) {
    ASSERT_EQ(device->begin_scene(), gpu_ok);
    // The number of kinds doubles as the mark for no misuse, since it equals none of them. It must
    // not be used as an index into misuse_kinds, hence the check before that lookup.
    const auto none = gpu_misuse_count;
    const auto vertices = int(gpu_misuse::vertex_range), indices = int(gpu_misuse::index_buffer),
               values = int(gpu_misuse::index_values);
    // Plain draws use only start and count. For indexed ones the declared vertices run from base +
    // first: 50 + 51 = 101 passes the 100 in the buffer, and -15 + 10 = -5 lies before it, but -10
    // + 10 = 0 is just allowed. Indices are compared with the range before the base is added.
    const struct {
        bool indexed;
        int32_t base;
        uint32_t first, vertices, start, count;
        int misuse;
    } rows[] = {
        {false, 0, 0, 0, 97, 1, none},      // the last three vertices
        {false, 0, 0, 0, 98, 1, vertices},  // one vertex past the end
        {false, 0, 0, 0, 0, 34, vertices},  // 102 vertices
        {true, 0, 0, 100, 0, 100, none},    // all 300 indices over all vertices
        {true, 0, 0, 100, 3, 100, indices}, // indices past the end
        {true, 50, 0, 51, 0, 1, vertices},  // vertices past the end
        {true, -15, 10, 5, 0, 1, vertices}, // before the start
        {true, -10, 10, 5, 0, 1, none},
        {true, 0, 10, 3, 0, 1, none},   // indices 10, 11, 12 in [10, 13)
        {true, 0, 11, 5, 0, 1, values}, // 10 below the range
        {true, 0, 10, 2, 0, 1, values}, // 12 past it
        {true, 0, 0, 10, 87, 1, values}, // 97, 98, 99
        {true, 0, 0, 100, 87, 2, none},  // 97, 98, 99, 0, 1, 2
    };
    for (const auto& r : rows) {
        // A copy, not a reference: the counters go on changing, and the row is judged by the
        // difference.
        const gpu_counters_t before = device->counters();
        const gpu_result result =
            r.indexed ? device->draw_indexed_primitive(gpu_pt::triangle_list, r.base, r.first, r.vertices, r.start, r.count)
                      : device->draw_primitive(gpu_pt::triangle_list, r.start, r.count);
        EXPECT_EQ(result, gpu_ok);
        const std::string row = std::string(r.indexed ? "indexed " : "") + std::to_string(r.base) + " " +
                                std::to_string(r.first) + " " + std::to_string(r.vertices) + " " +
                                std::to_string(r.start) + " " + std::to_string(r.count);
        // A faulty draw must count as exactly one misuse. The check of the kind below then shows
        // that it was the intended one.
        EXPECT_EQ(device->counters().misuses - before.misuses, r.misuse == none ? 0u : 1u) << row;
        if (r.misuse != none) {
            EXPECT_EQ(device->counters().misuse_kinds[r.misuse] - before.misuse_kinds[r.misuse], 1u) << row;
        }
    }
    // A stream offset shortens what the buffer holds; the declaration decides the bytes of a vertex.
    ASSERT_EQ(device->set_stream_source(0, vb, 24 * 50, 24), gpu_ok);
    uint64_t before = device->counters().misuses;
    device->draw_primitive(gpu_pt::triangle_list, 47, 1);
    EXPECT_EQ(device->counters().misuses, before);
    device->draw_primitive(gpu_pt::triangle_list, 48, 1);
    EXPECT_EQ(device->counters().misuses, before + 1);

    // Indices written since a range was read are read again.
    void* p = nullptr;
    before = device->counters().misuses;
    // This draw is clean, with indices 10, 11 and 12 in [10, 13), and gives the device a chance to
    // remember the range. Changing the first index to 40 must then make the identical draw a
    // misuse, so a remembered range may not survive a write.
    device->draw_indexed_primitive(gpu_pt::triangle_list, 0, 10, 3, 0, 1);
    ASSERT_EQ(ib->lock(0, 2, &p, 0), gpu_ok);
    *static_cast<uint16_t*>(p) = 40;
    ib->unlock();
    device->draw_indexed_primitive(gpu_pt::triangle_list, 0, 10, 3, 0, 1);
    EXPECT_EQ(device->counters().misuses, before + 1);
    device->end_scene();
    // The table gives four vertex range misuses and the stream offset a fifth. One row runs past
    // the index buffer. Three rows have bad index values, and the rewritten index makes four.
    EXPECT_EQ(device->counters().misuse_summary(), "vertex_range 5, index_buffer 1, index_values 4");
}

// A vertex shader with inputs and samplers, or a pixel shader with samplers and constants, from the
// shader writer.
std::vector<uint8_t> shader_code(bool vertex, std::vector<shader_layout_input_t> inputs,
                                 std::vector<shader_layout_constant_t> constants) {
    // The tests describe a shader by what it reads and let shader_code_write produce the bytes, so
    // the device parses real input and not a hand-made table. The vectors arrive by value and are
    // moved on.
    shader_code_layout_t layout;
    layout.vertex = vertex;
    layout.inputs = std::move(inputs);
    layout.constants = std::move(constants);
    return shader_code_write(layout);
}

// Describes one 2D sampler in a single register. That register decides which texture stage the
// shader counts as reading.
shader_layout_constant_t sampler_constant(const char* name, uint16_t reg) {
    return {name, register_set::sampler, reg, 1, parameter_class::object, parameter_type::sampler2d, 1, 1, 1, {}};
}

// Describes count consecutive float4 registers starting at reg: a count of 3 at register 5 covers
// 5, 6 and 7. The count is passed twice because it also appears among the constant's dimensions.
shader_layout_constant_t float_constant(const char* name, uint16_t reg, uint16_t count) {
    return {name, register_set::float4, reg, count, parameter_class::vector, parameter_type::float_, 1, 4, count, {}};
}

// Adds a pair of shaders whose needs the draw fixture meets, so that a draw is free of misuses
// until a test disturbs something. Objects passed to keep() belong to the fixture and are released
// in TearDown.
class GpuBindingTest : public GpuDrawTest {
protected:
    void SetUp() override {
        GpuDrawTest::SetUp();
        // The inputs match the two elements of the declaration. The pixel shader samples stages 0
        // and 3 only, and tests use stage 2 as one that nobody reads.
        vs = vertex_shader({{gpu_declusage::position, 0, 0}, {gpu_declusage::texcoord, 0, 1}}, {});
        ps = pixel_shader({sampler_constant("diffuse", 0), sampler_constant("normal", 3)});
        ASSERT_EQ(device->set_vertex_shader(vs), gpu_ok);
        ASSERT_EQ(device->set_pixel_shader(ps), gpu_ok);
    }
    void TearDown() override {
        // The shaders are in the list of kept objects, so they are unbound before the loop. The
        // buffers and the declaration follow in the base class.
        device->set_vertex_shader(nullptr);
        device->set_pixel_shader(nullptr);
        for (gpu_object_t* o : made)
            o->release();
        GpuDrawTest::TearDown();
    }
    // Takes over the caller's reference and returns the same pointer, so creation can be wrapped
    // in place. A test must not release a kept object itself, or it would be released twice.
    template <class T>
    T* keep(T* object) {
        made.push_back(object);
        return object;
    }
    gpu_vertex_shader_t* vertex_shader(std::vector<shader_layout_input_t> inputs,
                                       std::vector<shader_layout_constant_t> constants) {
        const std::vector<uint8_t> code = shader_code(true, std::move(inputs), std::move(constants));
        gpu_vertex_shader_t* out = nullptr;
        // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_EQ(device->create_vertex_shader(code.data(), code.size(), &out), gpu_ok);
        return keep(out);
    }
    gpu_pixel_shader_t* pixel_shader(std::vector<shader_layout_constant_t> constants) {
        const std::vector<uint8_t> code = shader_code(false, {}, std::move(constants));
        gpu_pixel_shader_t* out = nullptr;
        EXPECT_EQ(device->create_pixel_shader(code.data(), code.size(), &out), gpu_ok);
        return keep(out);
    }
    gpu_surface_t* level0(gpu_texture_t* t) { return t->level(0); }

    gpu_vertex_shader_t* vs = nullptr;
    gpu_pixel_shader_t* ps = nullptr;
    std::vector<gpu_object_t*> made;
};

TEST_F(GpuBindingTest, ShadersKnowTheirInputsSamplersAndConstants) {
    // A semantic is looked up by one number made from its usage and index, so the same usage with
    // another index is a separate input.
    EXPECT_TRUE(vs->inputs().has(gpu_semantic_number(gpu_declusage::texcoord, 0)));
    EXPECT_FALSE(vs->inputs().has(gpu_semantic_number(gpu_declusage::normal, 0)));
    // One bit per sampler register: 0 and 3 give 0b1001.
    EXPECT_EQ(ps->samplers(), 0b1001u);
    EXPECT_TRUE(ps->inputs().empty());
    gpu_pixel_shader_t* lit = pixel_shader({float_constant("light", 5, 3), sampler_constant("s", 15)});
    EXPECT_EQ(lit->samplers(), 1u << 15);
    // Three registers from 5 on are 5, 6 and 7. The neighbours 4 and 8 must stay out of the set.
    for (uint32_t r = 0; r < 10; ++r)
        EXPECT_EQ(lit->float_constants().has(r), r >= 5 && r < 8) << r;
}

// What the debug runtime rejects in what a draw reads, one row each: made, drawn, counted, undone.
TEST_F(GpuBindingTest, DrawsReadingWhatIsMissingLockedOrBeingDrawnIntoAreMisuses) {
    // As large as the back buffer, so binding it as a second target trips only the sampling check.
    // With another size the row would report target_sizes as well.
    gpu_texture_t* target = keep(target_texture(640, 480));
    gpu_texture_t* small_target = keep(target_texture(320, 240));
    gpu_texture_t* plain = keep(texture(8, 8));
    // A depth texture can be both the depth surface and a sampled texture, which a plain depth
    // surface cannot. It matches the back buffer in size for the same reason as the target above.
    gpu_texture_t* depth = keep(texture(640, 480, 1, gpu_usage::depth_stencil, gpu_fmt::intz, gpu_pool::default_pool));
    gpu_surface_t* small_depth = nullptr;
    ASSERT_EQ(device->create_depth_stencil_surface(320, 240, gpu_fmt::d24s8, 0, 0, 0, &small_depth), gpu_ok);
    keep(small_depth);
    const gpu_vertex_element_t two_streams[] = {
        {0, 0, gpu_decltype::float3, 0, gpu_declusage::position, 0},
        {1, 0, gpu_decltype::float2, 0, gpu_declusage::texcoord, 0},
        gpu_decl_end,
    };
    gpu_vertex_declaration_t* second_stream = nullptr;
    ASSERT_EQ(device->create_vertex_declaration(two_streams, &second_stream), gpu_ok);
    keep(second_stream);
    gpu_vertex_shader_t* needs_normal = vertex_shader({{gpu_declusage::position, 0, 0}, {gpu_declusage::normal, 0, 1}}, {});
    // Sampler register 1 of a vertex shader is texture stage 258, so vertex stages count from 257.
    // The rows on locked textures use that stage.
    gpu_vertex_shader_t* vertex_sampler = vertex_shader({{gpu_declusage::position, 0, 0}}, {sampler_constant("h", 1)});
    // The closures below capture by reference, so whatever they use is declared before the table
    // and lives until the loop has ended.
    gpu_locked_rect_t locked;
    void* bytes = nullptr;
    const auto none = gpu_misuse_count;

    const struct {
        const char* name;
        std::function<void()> make, undo;
        int misuse;
        bool indexed = false;
    } rows[] = {
        {"everything in place", [] {}, [] {}, none},
        {"no declaration", [&] { device->set_vertex_declaration(nullptr); },
         [&] { device->set_vertex_declaration(decl); }, int(gpu_misuse::no_declaration)},
        {"a declared stream without a buffer", [&] { device->set_vertex_declaration(second_stream); },
         [&] { device->set_vertex_declaration(decl); }, int(gpu_misuse::unbound_stream)},
        {"both streams bound",
         [&] {
             // Stream 1 reuses the same buffer with a stride of 8, the size of its one float2.
             // With both declared streams bound the draw is valid again.
             device->set_vertex_declaration(second_stream);
             device->set_stream_source(1, vb, 0, 8);
         },
         [&] {
             device->set_vertex_declaration(decl);
             device->set_stream_source(1, nullptr, 0, 0);
         },
         none},
        {"an input the declaration lacks", [&] { device->set_vertex_shader(needs_normal); },
         [&] { device->set_vertex_shader(vs); }, int(gpu_misuse::missing_input)},
        {"the render target sampled",
         [&] {
             // Stage 3 is one the pixel shader samples, so the draw would read the surface it
             // writes. In the next row the same texture on stage 2 is harmless.
             device->set_render_target(0, level0(target));
             device->set_texture(3, target);
         },
         [&] {
             device->set_render_target(0, device->back_buffer());
             device->set_texture(3, nullptr);
         },
         int(gpu_misuse::sampled_target)},
        {"the render target on a stage nobody samples",
         [&] {
             device->set_render_target(0, level0(target));
             device->set_texture(2, target);
         },
         [&] {
             device->set_render_target(0, device->back_buffer());
             device->set_texture(2, nullptr);
         },
         none},
        {"a second render target sampled",
         [&] {
             // The conflict is not limited to target 0: any bound target that is also sampled
             // counts.
             device->set_render_target(1, level0(target));
             device->set_texture(0, target);
         },
         [&] {
             device->set_render_target(1, nullptr);
             device->set_texture(0, nullptr);
         },
         int(gpu_misuse::sampled_target)},
        {"the depth texture sampled",
         [&] {
             device->set_depth_stencil_surface(level0(depth));
             device->set_texture(0, depth);
         },
         [&] {
             device->set_depth_stencil_surface(nullptr);
             device->set_texture(0, nullptr);
         },
         int(gpu_misuse::sampled_target)},
        {"a locked texture sampled",
         [&] {
             plain->lock_rect(0, &locked, nullptr, 0);
             device->set_texture(0, plain);
         },
         [&] {
             plain->unlock_rect(0);
             device->set_texture(0, nullptr);
         },
         int(gpu_misuse::sampled_locked)},
        {"a locked texture sampled by the vertex shader",
         [&] {
             device->set_vertex_shader(vertex_sampler);
             plain->lock_rect(0, &locked, nullptr, 0);
             device->set_texture(258, plain);
         },
         [&] {
             device->set_vertex_shader(vs);
             plain->unlock_rect(0);
             device->set_texture(258, nullptr);
         },
         int(gpu_misuse::sampled_locked)},
        {"a locked texture nobody samples",
         [&] {
             // The standard vertex shader has no samplers, so a locked texture on stage 258 is not
             // read. The row before differs only in the shader.
             plain->lock_rect(0, &locked, nullptr, 0);
             device->set_texture(258, plain);
         },
         [&] {
             plain->unlock_rect(0);
             device->set_texture(258, nullptr);
         },
         none},
        {"the vertex buffer locked", [&] { vb->lock(0, 0, &bytes, gpu_lock::read_only); }, [&] { vb->unlock(); },
         int(gpu_misuse::locked_buffer)},
        {"the index buffer locked", [&] { ib->lock(0, 0, &bytes, gpu_lock::read_only); }, [&] { ib->unlock(); },
         int(gpu_misuse::locked_buffer), true},
        {"the index buffer locked, drawn without", [&] { ib->lock(0, 0, &bytes, gpu_lock::read_only); },
         [&] { ib->unlock(); }, none},
        {"targets of two sizes", [&] { device->set_render_target(1, level0(small_target)); },
         [&] { device->set_render_target(1, nullptr); }, int(gpu_misuse::target_sizes)},
        {"a depth surface smaller than the target", [&] { device->set_depth_stencil_surface(small_depth); },
         [&] { device->set_depth_stencil_surface(nullptr); }, int(gpu_misuse::target_sizes)},
        {"a depth surface as large", [&] { device->set_depth_stencil_surface(level0(depth)); },
         [&] { device->set_depth_stencil_surface(nullptr); }, none},
        {"a smaller target over a larger depth surface",
         [&] {
             // Sizes are not symmetric: a depth surface may be larger than the target, here 640 x
             // 480 over 320 x 240, but not smaller.
             device->set_render_target(0, level0(small_target));
             device->set_depth_stencil_surface(level0(depth));
         },
         [&] {
             device->set_render_target(0, device->back_buffer());
             device->set_depth_stencil_surface(nullptr);
         },
         none},
    };
    ASSERT_EQ(device->begin_scene(), gpu_ok);
    for (const auto& r : rows) {
        // The counters are copied after make, so only the draw itself falls into the difference.
        // The undo runs before the expectations and leaves the bindings clean for the next row,
        // whatever this one shows.
        r.make();
        const gpu_counters_t before = device->counters();
        if (r.indexed)
            device->draw_indexed_primitive(gpu_pt::triangle_list, 0, 0, 100, 0, 1);
        else
            device->draw_primitive(gpu_pt::triangle_list, 0, 1);
        r.undo();
        // A misuse is still a draw: it is carried out and counted like the valid ones.
        EXPECT_EQ(device->counters().draw_calls(), before.draw_calls() + 1) << r.name;
        EXPECT_EQ(device->counters().misuses - before.misuses, r.misuse == none ? 0u : 1u) << r.name;
        if (r.misuse != none) {
            EXPECT_EQ(device->counters().misuse_kinds[r.misuse] - before.misuse_kinds[r.misuse], 1u) << r.name;
        }
    }
    device->end_scene();
    // Every bind, lock and unlock in the table was accepted, so the misuses come from the draws
    // alone.
    EXPECT_EQ(device->counters().refused, 0u);
}

// Locks of what is locked and unlocks of what is not are refused and counted, for every resource.
TEST_F(GpuBindingTest, LocksOutOfOrderAreRefusedAndCounted) {
    gpu_texture_t* t = keep(texture(8, 8, 2));
    gpu_volume_texture_t* v = nullptr;
    ASSERT_EQ(device->create_volume_texture(4, 4, 4, 1, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &v), gpu_ok);
    keep(v);
    gpu_locked_rect_t rect;
    gpu_locked_box_t box;
    void* bytes = nullptr;
    const uint64_t refused = device->counters().refused;
    EXPECT_EQ(vb->unlock(), gpu_err_invalid_call);
    EXPECT_EQ(t->unlock_rect(0), gpu_err_invalid_call);
    EXPECT_EQ(v->unlock_box(0), gpu_err_invalid_call);
    ASSERT_EQ(vb->lock(0, 0, &bytes, 0), gpu_ok);
    EXPECT_EQ(vb->lock(0, 24, &bytes, 0), gpu_err_invalid_call);
    // bytes was set by the first lock, so a null here shows that the failed one clears its output.
    // A caller cannot go on using a stale pointer by mistake.
    EXPECT_EQ(bytes, nullptr);
    ASSERT_EQ(t->lock_rect(1, &rect, nullptr, 0), gpu_ok);
    EXPECT_TRUE(t->locked());
    EXPECT_EQ(t->lock_rect(1, &rect, nullptr, 0), gpu_err_invalid_call);
    // Locks are kept per level, so level 0 can be locked while level 1 still is. The texture as a
    // whole counts as locked until its last level is unlocked.
    ASSERT_EQ(t->lock_rect(0, &rect, nullptr, 0), gpu_ok); // another level
    ASSERT_EQ(v->lock_box(0, &box, nullptr, 0), gpu_ok);
    EXPECT_EQ(v->lock_box(0, &box, nullptr, 0), gpu_err_invalid_call);
    EXPECT_EQ(device->counters().refused, refused + 6);
    EXPECT_EQ(vb->unlock(), gpu_ok);
    EXPECT_EQ(t->unlock_rect(1), gpu_ok);
    EXPECT_TRUE(t->locked());
    EXPECT_EQ(t->unlock_rect(0), gpu_ok);
    EXPECT_FALSE(t->locked());
    EXPECT_EQ(v->unlock_box(0), gpu_ok);
    EXPECT_FALSE(v->locked());
    EXPECT_EQ(device->counters().refused, refused + 6);
}

// Each recorded draw keeps the values of the registers its shaders' constant tables name.
TEST_F(GpuBindingTest, RecordedDrawsKeepTheConstantsTheirShadersRead) {
    gpu_vertex_shader_t* reader = vertex_shader({{gpu_declusage::position, 0, 0}},
                                                {float_constant("world", 0, 4), float_constant("tint", 10, 1)});
    gpu_pixel_shader_t* colour = pixel_shader({float_constant("colour", 2, 1)});
    ASSERT_EQ(device->set_vertex_shader(reader), gpu_ok);
    ASSERT_EQ(device->set_pixel_shader(colour), gpu_ok);
    // Only the first 16 of the 48 floats are listed; the rest are zero. They fill registers 0 to
    // 11, so register 10 is written here first and then replaced by the tint.
    const float values[12 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    float tint[4] = {0.5f, 0.25f, 0, 1};
    device->set_vertex_shader_constant_f(0, values, 12);
    device->set_vertex_shader_constant_f(10, tint, 1);
    device->set_pixel_shader_constant_f(0, values, 4);
    device->begin_scene();
    device->start_recording();
    device->draw_primitive(gpu_pt::triangle_list, 0, 1);
    tint[0] = 0.75f;
    device->set_vertex_shader_constant_f(10, tint, 1);
    device->set_pixel_shader(nullptr);
    device->draw_primitive(gpu_pt::triangle_list, 0, 1);
    device->stop_recording();
    device->end_scene();

    const std::vector<gpu_draw_record_t>& draws = device->recorded_draws();
    ASSERT_EQ(draws.size(), 2u);
    // Twelve vertex and four pixel registers were set, but only the ones named in the shaders are
    // stored: 4 for world, 1 for tint and 1 for colour.
    EXPECT_EQ(device->draw_constants(draws[0]).size(), 6u); // four and one vertex registers, one pixel
    // The flag selects the shader stage, false for vertex and true for pixel. A register that the
    // draw did not read gives null, so the pointer is checked before it is followed.
    ASSERT_NE(device->draw_constant(draws[0], false, 3), nullptr);
    EXPECT_EQ(device->draw_constant(draws[0], false, 3)[3], 16.0f);
    EXPECT_EQ(device->draw_constant(draws[0], false, 10)[0], 0.5f);
    EXPECT_EQ(device->draw_constant(draws[0], false, 4), nullptr) << "set, but not read";
    ASSERT_NE(device->draw_constant(draws[0], true, 2), nullptr);
    // Pixel register 2 took the third group of four values, 9 to 12, so its component 1 is 10.
    EXPECT_EQ(device->draw_constant(draws[0], true, 2)[1], 10.0f);
    EXPECT_EQ(device->draw_constant(draws[1], false, 10)[0], 0.75f);
    EXPECT_EQ(device->draw_constant(draws[1], true, 2), nullptr) << "no pixel shader";
    EXPECT_EQ(device->draw_constants(draws[1]).size(), 5u);
}

// Four draws are made but only the middle two fall between start and stop. State changes made
// between those two must show up in the second record and leave the first untouched.
TEST_F(GpuDrawTest, RecordedDrawsKeepWhatWasBound) {
    gpu_texture_t* t = texture(8, 8);
    device->set_texture(1, t);
    device->set_texture(258, t);
    device->set_render_state(gpu_rs::cullmode, 1);
    const rect_t scissor{1, 2, 3, 4};
    device->set_scissor_rect(&scissor);
    const gpu_viewport_t v{0, 0, 320, 240, 0, 1};
    device->set_viewport(&v);
    device->begin_scene();
    device->draw_primitive(gpu_pt::triangle_list, 0, 1); // before recording: not stored
    device->start_recording();
    // The five numbers after the type are all different, so a record that mixed up two of its
    // fields would be caught below.
    device->draw_indexed_primitive(gpu_pt::triangle_list, 2, 1, 20, 6, 3);
    device->set_render_state(gpu_rs::cullmode, 2);
    device->set_texture(1, nullptr);
    device->draw_primitive(gpu_pt::line_list, 4, 2);
    device->stop_recording();
    device->draw_primitive(gpu_pt::triangle_list, 0, 1);
    device->end_scene();

    const std::vector<gpu_draw_record_t>& draws = device->recorded_draws();
    ASSERT_EQ(draws.size(), 2u);
    const gpu_draw_record_t& a = draws[0];
    EXPECT_TRUE(a.indexed);
    EXPECT_EQ(a.base_vertex, 2);
    EXPECT_EQ(a.min_vertex_index, 1u);
    EXPECT_EQ(a.num_vertices, 20u);
    EXPECT_EQ(a.start, 6u);
    EXPECT_EQ(a.primitive_count, 3u);
    // A record names objects by id and not by pointer, and an empty slot is 0, as the second draw
    // shows for stage 1.
    EXPECT_EQ(a.textures[1], t->id());
    EXPECT_EQ(a.textures[gpu_sampler_slot(258)], t->id());
    EXPECT_EQ(a.streams[0].buffer, vb->id());
    EXPECT_EQ(a.streams[0].stride, 24u);
    EXPECT_EQ(a.indices, ib->id());
    EXPECT_EQ(a.declaration, decl->id());
    EXPECT_EQ(a.render_targets[0], device->back_buffer()->id());
    EXPECT_NE(a.render_targets[0], 0u);
    EXPECT_EQ(a.viewport.width, 320u);
    EXPECT_EQ(a.scissor.bottom, 4);
    EXPECT_EQ(a.render_states[gpu_rs::cullmode], 1u);
    const gpu_draw_record_t& b = draws[1];
    EXPECT_FALSE(b.indexed);
    EXPECT_EQ(b.primitive_type, gpu_pt::line_list);
    // Two separate lines need 2 * 2 = 4 vertices. A plain draw passes no vertex count, so the
    // record works it out from the primitive type and count.
    EXPECT_EQ(b.num_vertices, 4u);
    EXPECT_EQ(b.textures[1], 0u);
    EXPECT_EQ(b.render_states[gpu_rs::cullmode], 2u);
    device->set_texture(258, nullptr);
    t->release();
}

// Calls every operation once and expects 1 in every counter, so a counter raised twice, or by the
// wrong call, stands out. Binding null is a valid call and is counted like any other.
TEST_F(GpuTest, EveryOperationIsCounted) {
    device->set_render_state(gpu_rs::zenable, 1);
    device->set_sampler_state(0, gpu_samp::min_filter, 2);
    device->set_texture(0, nullptr);
    device->set_stream_source(0, nullptr, 0, 0);
    device->set_indices(nullptr);
    device->set_vertex_declaration(nullptr);
    device->set_vertex_shader(nullptr);
    device->set_pixel_shader(nullptr);
    const float c[4] = {};
    device->set_vertex_shader_constant_f(0, c, 1);
    device->set_pixel_shader_constant_f(0, c, 1);
    const gpu_viewport_t v{0, 0, 10, 10, 0, 1};
    device->set_viewport(&v);
    const rect_t r{0, 0, 1, 1};
    device->set_scissor_rect(&r);
    device->begin_scene();
    device->end_scene();
    device->present(nullptr, nullptr, nullptr, nullptr);
    const gpu_counters_t& n = device->counters();
    // One present raises two counters, the calls made and the frames shown. They are equal here
    // because the call comes after end_scene.
    for (uint64_t count : {n.set_render_state, n.set_sampler_state, n.set_texture, n.set_stream_source, n.set_indices,
                           n.set_vertex_declaration, n.set_vertex_shader, n.set_pixel_shader,
                           n.set_vertex_shader_constant_f, n.set_pixel_shader_constant_f, n.set_viewport,
                           n.set_scissor_rect, n.begin_scene, n.end_scene, n.present, n.frames_presented})
        EXPECT_EQ(count, 1u);
    EXPECT_EQ(n.refused, 0u);
}

} // namespace
