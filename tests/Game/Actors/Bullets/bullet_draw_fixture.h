/*
 * Gives bullet tests a device, shaders, materials and an atlas texture from data held in memory or
 * written by the set-up itself. SetUp puts ready-made shader code into the cache folder under the
 * names the materials will look up, loads the materials and opens a frame. A test then calls make,
 * which builds the bullet stage and turns on recording, and reads the draws the device recorded.
 * Order matters: the shader source, its code and the state block come before the materials that
 * name them, and TearDown drops the stage before the resources and the device it draws with.
 */
#pragma once
// A started device inside a recording frame with the render resources: "kdrbullet.mtl" (a "TRANSPARENT"
// pass whose vertex shader reads the bullet vertex and names "worldMtx" at registers 0-3 and
// "particle_color" at 4, and whose pixel shader samples "QOR_TEXTURE_DIFFUSE" at stage 0),
// "kdrbullet_3d.mtl" (an "OPAQUE" pass of the same shaders), the bullet atlas "textures/bullet_atlas";
// then the bullet stage built over them.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Render/camera_state.h"
#include "Render/dynamic_vertexbuffer.h"
#include "Render/layers.h"
#include "Render/material.h"
#include "Render/render_fixture.h"
#include "Render/resources.h"
#include "Render/shader_cache.h"
#include "Render/shader_sources.h"
#include "Render/shader_variant.h"
#include "Render/state_blocks.h"
#include "Render/vertex_streams.h"
#include "bullet_fixture.h"

class BulletDraw : public RenderTest {
protected:
    // This text goes into the cache file names, so the same constant must serve for loading
    // bullet.hlsl and for writing the code files.
    static constexpr const char* source = "float4 main() : COLOR { return 1; } // bullets";

    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(start());
        qor3d::resources_init("render");
        transparent = uint32_t(qor3d::layer_id("TRANSPARENT"));
        opaque = uint32_t(qor3d::layer_id("OPAQUE"));
        // The ids index a material's passes and are shifted into layer masks, so both must lie
        // below render_layer_count. If either is past it, the table of ids is cleared and both
        // names are asked for again, because an id taken before the clear no longer counts.
        if (transparent >= qor3d::render_layer_count || opaque >= qor3d::render_layer_count) {
            qor3d::clear_layer_ids();
            transparent = uint32_t(qor3d::layer_id("TRANSPARENT"));
            opaque = uint32_t(qor3d::layer_id("OPAQUE"));
        }
        load("bullet.hlsl", source, qor3d::load_hlsl);
        platform::shader_code_layout_t vs;
        vs.inputs = {{platform::gpu_declusage::position, 0, 0}, {platform::gpu_declusage::texcoord, 0, 1},
                     {platform::gpu_declusage::texcoord, 1, 2}, {platform::gpu_declusage::texcoord, 2, 3},
                     {platform::gpu_declusage::color, 0, 4}};
        vs.constants = {{"worldMtx", platform::register_set::float4, 0, 4, platform::parameter_class::matrix_columns,
                         platform::parameter_type::float_, 4, 4, 1, {}},
                        {"particle_color", platform::register_set::float4, 4, 1, platform::parameter_class::vector,
                         platform::parameter_type::float_, 1, 4, 1, {}}};
        // Profile, source text and entry point form the file name, so "vs_bullet" here has to
        // match the entry point named in the pass below.
        folder_.write(qor3d::shader_cache_file_name("vs_3_0", source, "vs_bullet", 0), platform::shader_code_write(vs));
        platform::shader_code_layout_t ps;
        ps.vertex = false;
        ps.constants.push_back({"QOR_TEXTURE_DIFFUSE", platform::register_set::sampler, 0, 1,
                                platform::parameter_class::object, platform::parameter_type::sampler2d, 1, 1, 1, {}});
        folder_.write(qor3d::shader_cache_file_name("ps_3_0", source, "ps_bullet", 0), platform::shader_code_write(ps));
        load("bullet.rsb", R"({"RS_ALPHABLENDENABLE": "TRUE"})", qor3d::load_renderstate_block);
        const std::string pass = R"({"RENDERSTATEBLOCK": "bullet.rsb", "VERTEXSHADER": ["bullet.hlsl", "vs_bullet", 1],
                                     "PIXELSHADER": ["bullet.hlsl", "ps_bullet", 1]})";
        load("kdrbullet.mtl", (R"({"TRANSPARENT": )" + pass + "}").c_str(), qor3d::load_material);
        load("kdrbullet_3d.mtl", (R"({"OPAQUE": )" + pass + "}").c_str(), qor3d::load_material);
        // An incomplete pass would later look like a pool that draws nothing; checking here stops
        // the test at the cause.
        ASSERT_TRUE(qor3d::find_material("kdrbullet.mtl")->passes[transparent].complete());

        platform::dds_image_t image;
        image.width = image.height = 4;
        const std::vector<uint8_t> bytes = platform::dds_write(image);
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        stringhash h("textures/bullet_atlas");
        qor3d::load_texture(h, stream, 1);
        qor3d::reset_camera_state();
        ASSERT_TRUE(qorrender::begin_frame());
    }

    void TearDown() override {
        // The stage goes first, while the device and resources its pools use still exist, and the
        // bound streams and indices are let go before the resources are shut down. SetUp may have
        // stopped early, so the device and the open scene are checked before the frame is ended.
        s.reset();
        qorrender::reset_vertex_streams();
        qorrender::set_index_buffer(nullptr);
        if (qorrender::device() && gpu().in_scene())
            qorrender::end_frame(false);
        qor3d::reset_camera_state();
        qor3d::resources_shutdown();
        RenderTest::TearDown();
    }

    // The stage, with the bullet kinds given (members of the controller's child object).
    void make(const std::string& descriptors, float camera_vel = 0.0f) {
        // The old stage must be gone before the new one is built. Assignment alone would construct
        // the second while the first still lived, and the first one's end would then clear the
        // current stage.
        s.reset();
        s = std::make_unique<bullet_stage_t>(descriptors, camera_vel);
        ASSERT_NE(s->controller, nullptr);
        gpu().start_recording();
    }

    // "tracer2d.mtl" and "tracer.mtl" with a "TRANSPARENT" pass whose vertex shader reads the ribbon vertex.
    void add_tracer_materials() {
        platform::shader_code_layout_t vs;
        vs.inputs = {{platform::gpu_declusage::position, 0, 0}, {platform::gpu_declusage::texcoord, 0, 1},
                     {platform::gpu_declusage::texcoord, 1, 2}, {platform::gpu_declusage::texcoord, 2, 3}};
        folder_.write(qor3d::shader_cache_file_name("vs_3_0", source, "vs_tracer", 0), platform::shader_code_write(vs));
        const std::string pass = R"({"TRANSPARENT": {"RENDERSTATEBLOCK": "bullet.rsb",
            "VERTEXSHADER": ["bullet.hlsl", "vs_tracer", 1], "PIXELSHADER": ["bullet.hlsl", "ps_bullet", 1]}})";
        load("tracer2d.mtl", pass.c_str(), qor3d::load_material);
        load("tracer.mtl", pass.c_str(), qor3d::load_material);
    }

    // The loaders take the hash by reference, hence the named local. The stream reads straight
    // from the text and ends with this call, so a temporary string's c_str() lives long enough.
    static void load(const char* name, const char* text, void (*loader)(stringhash&, binary_stream_t&)) {
        binary_stream_t stream;
        stream.open_memory(text, uint32_t(std::strlen(text)));
        stringhash h(name);
        loader(h, stream);
    }

    std::unique_ptr<bullet_stage_t> s;
    uint32_t transparent = 0, opaque = 0;
};
