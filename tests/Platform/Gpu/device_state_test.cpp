#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Gpu/gpu_test_fixture.h"

namespace {

using namespace platform;

TEST_F(GpuTest, StatesStartAtTheirDocumentedDefaults) {
    const struct {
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
        uint32_t v = 12345;
        ASSERT_EQ(device->get_render_state(r.state, &v), gpu_ok) << r.state;
        EXPECT_EQ(v, r.value) << "render state " << r.state;
    }
    uint32_t v = 0;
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
    EXPECT_EQ(with_depth->state().render_states[gpu_rs::zenable], 1u);
    ASSERT_NE(with_depth->state().depth_stencil, nullptr);
    EXPECT_EQ(with_depth->state().depth_stencil->desc().format, gpu_fmt::d24s8);
    with_depth->release();
}

TEST_F(GpuTest, NumbersOutOfRangeAreRefusedAndCounted) {
    EXPECT_EQ(device->set_render_state(gpu_rs::cullmode, 1), gpu_ok);
    EXPECT_EQ(device->state().render_states[gpu_rs::cullmode], 1u);
    EXPECT_EQ(device->set_render_state(181, 0x434F5441), gpu_ok); // 'ATOC' through an unused state
    EXPECT_EQ(device->set_sampler_state(257, gpu_samp::address_v, 3), gpu_ok);
    EXPECT_EQ(device->state().sampler_states[gpu_sampler_slot(257)][gpu_samp::address_v], 3u);
    float four[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(device->set_vertex_shader_constant_f(254, four, 2), gpu_ok);
    EXPECT_EQ(device->state().vertex_constants[255][3], 8.0f);
    EXPECT_EQ(device->set_pixel_shader_constant_f(222, four, 2), gpu_ok);
    EXPECT_EQ(device->state().pixel_constants[223][0], 5.0f);

    const uint64_t before = device->counters().refused;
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
    };
    for (size_t i = 0; i < std::size(results); ++i)
        EXPECT_EQ(results[i], gpu_err_invalid_call) << "call " << i;
    EXPECT_EQ(device->counters().refused, before + std::size(results));
    EXPECT_EQ(device->counters().set_render_state, 2u); // the accepted ones
    EXPECT_EQ(device->counters().set_vertex_shader_constant_f, 1u);
}

TEST_F(GpuTest, ViewportScissorAndTargets) {
    gpu_viewport_t v{10, 20, 300, 200, 0.25f, 0.75f};
    ASSERT_EQ(device->set_viewport(&v), gpu_ok);
    gpu_viewport_t read;
    ASSERT_EQ(device->get_viewport(&read), gpu_ok);
    EXPECT_EQ(read.x, 10u);
    EXPECT_EQ(read.height, 200u);
    EXPECT_EQ(read.max_z, 0.75f);
    for (gpu_viewport_t bad : {gpu_viewport_t{600, 0, 41, 10, 0, 1}, gpu_viewport_t{0, 0, 640, 481, 0, 1},
                               gpu_viewport_t{0, 0, 10, 10, 0, 1.5f}, gpu_viewport_t{0, 0, 10, 10, -0.1f, 1}})
        EXPECT_EQ(device->set_viewport(&bad), gpu_err_invalid_call);

    const rect_t scissor{5, 6, 70, 80};
    ASSERT_EQ(device->set_scissor_rect(&scissor), gpu_ok);
    rect_t r;
    ASSERT_EQ(device->get_scissor_rect(&r), gpu_ok);
    EXPECT_EQ(r.right, 70);
    EXPECT_EQ(r.bottom, 80);
    const rect_t inverted{10, 0, 5, 5};
    EXPECT_EQ(device->set_scissor_rect(&inverted), gpu_err_invalid_call);

    // Setting target 0 makes the viewport cover the new target; the scissor rectangle stays.
    gpu_texture_t* t = target_texture(128, 64);
    gpu_surface_t* level = nullptr;
    ASSERT_EQ(t->get_surface_level(0, &level), gpu_ok);
    ASSERT_EQ(device->set_render_target(0, level), gpu_ok);
    ASSERT_EQ(device->get_viewport(&read), gpu_ok);
    EXPECT_EQ(read.x, 0u);
    EXPECT_EQ(read.width, 128u);
    EXPECT_EQ(read.height, 64u);
    EXPECT_EQ(read.max_z, 1.0f);
    ASSERT_EQ(device->get_scissor_rect(&r), gpu_ok);
    EXPECT_EQ(r.right, 70);

    ASSERT_EQ(device->set_render_target(2, level), gpu_ok);
    gpu_surface_t* got = nullptr;
    EXPECT_EQ(device->get_render_target(1, &got), gpu_err_not_found);
    ASSERT_EQ(device->get_render_target(2, &got), gpu_ok);
    EXPECT_EQ(got, level);
    got->release();

    gpu_surface_t* depth = nullptr;
    EXPECT_EQ(device->get_depth_stencil_surface(&depth), gpu_err_not_found);
    ASSERT_EQ(device->create_depth_stencil_surface(128, 64, gpu_fmt::d24x8, 0, 0, 0, &depth), gpu_ok);
    EXPECT_EQ(device->set_render_target(1, depth), gpu_err_invalid_call);
    EXPECT_EQ(device->set_depth_stencil_surface(level), gpu_err_invalid_call);
    ASSERT_EQ(device->set_depth_stencil_surface(depth), gpu_ok);
    gpu_surface_t* got_depth = nullptr;
    ASSERT_EQ(device->get_depth_stencil_surface(&got_depth), gpu_ok);
    EXPECT_EQ(got_depth, depth);
    got_depth->release();
    depth->release();
    level->release();
    t->release();

    // Everything is still bound; back to the back buffer and nothing else.
    EXPECT_EQ(gpu_census_total(), 2u);
    ASSERT_EQ(device->set_render_target(0, device->back_buffer()), gpu_ok);
    ASSERT_EQ(device->set_render_target(2, nullptr), gpu_ok);
    ASSERT_EQ(device->set_depth_stencil_surface(nullptr), gpu_ok);
    EXPECT_EQ(gpu_census_total(), 0u);
    ASSERT_EQ(device->get_viewport(&read), gpu_ok);
    EXPECT_EQ(read.width, 640u);
}

class GpuDrawTest : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        ASSERT_EQ(device->create_vertex_buffer(24 * 100, 0, 0, gpu_pool::managed, &vb), gpu_ok);
        ASSERT_EQ(device->create_index_buffer(2 * 300, 0, gpu_fmt::index16, gpu_pool::managed, &ib), gpu_ok);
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

TEST_F(GpuDrawTest, DrawsNeedASceneAndAreCountedPerTarget) {
    const uint64_t refused = device->counters().refused;
    EXPECT_EQ(device->draw_primitive(gpu_pt::triangle_list, 0, 1), gpu_err_invalid_call); // outside a scene
    ASSERT_EQ(device->begin_scene(), gpu_ok);
    EXPECT_EQ(device->begin_scene(), gpu_err_invalid_call);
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
    EXPECT_EQ(device->draw_indexed_primitive(gpu_pt::triangle_list, 0, 0, 3, 0, 1), gpu_err_invalid_call);
    device->end_scene();
}

TEST_F(GpuDrawTest, DrawsPastABoundBufferAreMisuses) {
    ASSERT_EQ(device->begin_scene(), gpu_ok);
    const struct {
        bool indexed;
        int32_t base;
        uint32_t first, vertices, start, count;
        bool misuse;
    } rows[] = {
        {false, 0, 0, 0, 97, 1, false},   // the last three vertices
        {false, 0, 0, 0, 98, 1, true},    // one vertex past the end
        {false, 0, 0, 0, 0, 34, true},    // 102 vertices
        {true, 0, 0, 100, 0, 100, false}, // all 300 indices over all vertices
        {true, 0, 0, 100, 3, 100, true},  // indices past the end
        {true, 50, 0, 51, 0, 1, true},    // vertices past the end
        {true, -10, 5, 5, 0, 1, true},    // before the start
        {true, -10, 10, 5, 0, 1, false},
    };
    for (const auto& r : rows) {
        const uint64_t before = device->counters().misuses;
        const gpu_result result =
            r.indexed ? device->draw_indexed_primitive(gpu_pt::triangle_list, r.base, r.first, r.vertices, r.start, r.count)
                      : device->draw_primitive(gpu_pt::triangle_list, r.start, r.count);
        EXPECT_EQ(result, gpu_ok);
        EXPECT_EQ(device->counters().misuses - before, r.misuse ? 1u : 0u)
            << (r.indexed ? "indexed " : "") << r.base << " " << r.first << " " << r.start << " " << r.count;
    }
    // A stream offset shortens what the buffer holds; the declaration decides the bytes of a vertex.
    ASSERT_EQ(device->set_stream_source(0, vb, 24 * 50, 24), gpu_ok);
    uint64_t before = device->counters().misuses;
    device->draw_primitive(gpu_pt::triangle_list, 47, 1);
    EXPECT_EQ(device->counters().misuses, before);
    device->draw_primitive(gpu_pt::triangle_list, 48, 1);
    EXPECT_EQ(device->counters().misuses, before + 1);
    device->end_scene();
}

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
    EXPECT_EQ(b.num_vertices, 4u);
    EXPECT_EQ(b.textures[1], 0u);
    EXPECT_EQ(b.render_states[gpu_rs::cullmode], 2u);
    device->set_texture(258, nullptr);
    t->release();
}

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
    for (uint64_t count : {n.set_render_state, n.set_sampler_state, n.set_texture, n.set_stream_source, n.set_indices,
                           n.set_vertex_declaration, n.set_vertex_shader, n.set_pixel_shader,
                           n.set_vertex_shader_constant_f, n.set_pixel_shader_constant_f, n.set_viewport,
                           n.set_scissor_rect, n.begin_scene, n.end_scene, n.present, n.frames_presented})
        EXPECT_EQ(count, 1u);
    EXPECT_EQ(n.refused, 0u);
}

} // namespace
