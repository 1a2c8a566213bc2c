#pragma once
// A started device inside a scene, with the state layer's device calls traced, stand-in shaders and
// textures to build shader variants from, and the process-wide state of the layer put back after
// each test.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Gpu/shader_bytecode.h"
#include "Render/block_setters.h"
#include "Render/device_calls.h"
#include "Render/draw_calls.h"
#include "Render/shader_constants.h"
#include "Render/shader_variant.h"
#include "Render/state_blocks.h"
#include "Render/state_cache.h"
#include "Render/vertex_streams.h"
#include "render_fixture.h"

using qorrender::device_call;
using qorrender::device_call_record_t;

class StateLayerTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(start());
        ASSERT_TRUE(qorrender::begin_frame());
        qorrender::device_call_trace = &calls;
    }

    void TearDown() override {
        qorrender::device_call_trace = nullptr;
        qorrender::set_cull_flip(false);
        qorrender::set_two_view(false);
        qorrender::vertex_shader_variant_index = 0;
        qorrender::pixel_shader_variant_index = 0;
        qorrender::reset_vertex_streams();
        qorrender::vertex_streams.layout_key = 0;
        if (qorrender::device() && gpu().in_scene())
            qorrender::end_frame(false);
        qor3d::clear_state_blocks();
        RenderTest::TearDown();
    }

    // A name no earlier test (or repetition) has registered.
    static stringhash fresh_name(const char* stem) {
        static int serial = 0;
        return hash_string(std::string(stem) + "_" + std::to_string(++serial));
    }

    // Code reading these inputs (none by default).
    gpu_ref<platform::gpu_vertex_shader_t> make_vertex_shader(std::vector<platform::shader_layout_input_t> inputs = {}) {
        platform::shader_code_layout_t code_layout;
        code_layout.vertex = true;
        code_layout.inputs = std::move(inputs);
        const std::vector<uint8_t> code = platform::shader_code_write(code_layout);
        gpu_ref<platform::gpu_vertex_shader_t> shader;
        EXPECT_EQ(gpu().create_vertex_shader(code.data(), code.size(), shader.put()), platform::gpu_ok);
        return shader;
    }
    gpu_ref<platform::gpu_pixel_shader_t> make_pixel_shader() {
        platform::shader_code_layout_t code_layout;
        code_layout.vertex = false;
        const std::vector<uint8_t> code = platform::shader_code_write(code_layout);
        gpu_ref<platform::gpu_pixel_shader_t> shader;
        EXPECT_EQ(gpu().create_pixel_shader(code.data(), code.size(), shader.put()), platform::gpu_ok);
        return shader;
    }
    gpu_ref<platform::gpu_texture_t> make_texture() {
        gpu_ref<platform::gpu_texture_t> texture;
        EXPECT_EQ(gpu().create_texture(4, 4, 1, 0, platform::gpu_fmt::a8r8g8b8, platform::gpu_pool::managed,
                                       texture.put()),
                  platform::gpu_ok);
        return texture;
    }

    // Shader objects whose 64 variants are all `variant` (sharing its shader object).
    static std::unique_ptr<qorrender::vertex_shader_t> vertex_shader_of(const qorrender::vertex_shader_variant_t& v) {
        auto s = std::make_unique<qorrender::vertex_shader_t>();
        s->variants.fill(v);
        return s;
    }
    static std::unique_ptr<qorrender::pixel_shader_t> pixel_shader_of(const qorrender::pixel_shader_variant_t& v) {
        auto s = std::make_unique<qorrender::pixel_shader_t>();
        s->variants.fill(v);
        return s;
    }

    // Position and one texture coordinate (reads position and texture coordinate 0).
    static inline const uint64_t position_and_texcoord =
        qorrender::shader_input_flag(platform::gpu_declusage::position, 0) |
        qorrender::shader_input_flag(platform::gpu_declusage::texcoord, 0);

    std::vector<device_call_record_t> calls;
};
