/*
 * Sets up a drawable world for ribbon tests and turns what a ribbon draws back into vertices a
 * test can compare. SetUp starts the device and the resources, loads two materials from text with
 * shader code already written to the cache, loads a texture, then opens a frame with recording on.
 * A test draws a ribbon and asks draw_one() or drawn() for the result. The global pointers to the
 * application, stage and camera outlive a single test, so TearDown clears them before the base
 * fixture shuts down.
 */
#pragma once
// Ribbons on a started device: the render resources with "tracer.mtl" and "tracer2d.mtl" (a
// "TRANSPARENT" pass each, over vertex shaders that read the ribbon's four elements; the 2D material's
// shaders are its own), the texture "textures/line_bullet", an application for the render world, and a
// recording frame. drawn() reads each recorded draw's vertices back from the shared dynamic buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "App/application.h"
#include "Core/binary_stream.h"
#include "Game/Actors/Bullets/tracer.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Render/camera_state.h"
#include "Render/dynamic_vertexbuffer.h"
#include "Render/layers.h"
#include "Render/material.h"
#include "Render/render_fixture.h"
#include "Render/resources.h"
#include "Render/shader_cache.h"
#include "Render/shader_constants.h"
#include "Render/shader_sources.h"
#include "Render/state_blocks.h"
#include "Render/vertex_streams.h"

// What one recorded draw wrote.
struct tracer_drawn_t {
    uint32_t primitive_type = 0;
    // A strip of n triangles has n + 2 vertices. A ribbon of 3 nodes has two vertices a node, so 6
    // vertices and 4 triangles.
    uint32_t primitive_count = 0;
    uint32_t stride = 0;
    uint64_t texture = 0, pixel_shader = 0;
    std::vector<kdr_tracer_vertex_t> vertices; // primitive_count + 2 of them
};

class TracerDraw : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // A failed ASSERT here skips the test body, but TearDown still runs, so TearDown has to
        // cope with a set-up that stopped half way.
        ASSERT_TRUE(start());
        qor3d::resources_init("render");
        app_ = std::make_unique<application_t>();
        application = app_.get();
        current_stage = nullptr;
        current_camera = nullptr;
        transparent = uint32_t(qor3d::layer_id("TRANSPARENT"));
        // The id indexes a material's passes below, so it has to be settled before the materials
        // load.
        if (transparent >= qor3d::render_layer_count) { // too many names from earlier tests to be queued
            qor3d::clear_layer_ids();
            transparent = uint32_t(qor3d::layer_id("TRANSPARENT"));
        }
        // The two sources differ only in their trailing comment. The source text goes into the
        // cache file name, so the difference keeps the two materials' shaders apart.
        make_material("tracer.mtl", "tracer.hlsl", "float4 main() : COLOR { return 1; } // ribbon 3d");
        make_material("tracer2d.mtl", "tracer2d.hlsl", "float4 main() : COLOR { return 1; } // ribbon 2d");
        material_3d = qor3d::find_material("tracer.mtl");
        material_2d = qor3d::find_material("tracer2d.mtl");
        ASSERT_TRUE(material_3d && material_3d->passes[transparent].complete());
        ASSERT_TRUE(material_2d && material_2d->passes[transparent].complete());

        platform::dds_image_t image;
        image.width = image.height = 4;
        const std::vector<uint8_t> bytes = platform::dds_write(image);
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        stringhash h("textures/line_bullet");
        qor3d::load_texture(h, stream, 1);
        qor3d::reset_camera_state();
        ASSERT_TRUE(qorrender::begin_frame());
        gpu().start_recording();
    }

    void TearDown() override {
        current_stage = nullptr;
        current_camera = nullptr;
        qorrender::reset_vertex_streams();
        // The frame may be closed already, or never opened if SetUp stopped early; the device is
        // checked before gpu() is asked anything.
        if (qorrender::device() && gpu().in_scene())
            qorrender::end_frame(false);
        // Ribbons local to a test body are destroyed before TearDown, while the render world still
        // exists. The global is cleared after the reset, so it still points at the application
        // while that is being destroyed.
        app_.reset();
        application = nullptr;
        qor3d::reset_camera_state();
        qor3d::resources_shutdown();
        RenderTest::TearDown();
    }

    // The size leaves out the terminating zero. The loaders take the name by non-const reference,
    // which is why it needs a local variable.
    static void load(const char* name, const char* text, void (*loader)(stringhash&, binary_stream_t&)) {
        binary_stream_t stream;
        stream.open_memory(text, uint32_t(std::strlen(text)));
        stringhash h(name);
        loader(h, stream);
    }

    // The material text names the source file, both entry points and the state block, so those are
    // put in place before it is loaded last.
    void make_material(const char* material, const char* file, const char* source) {
        load(file, source, qor3d::load_hlsl);
        platform::shader_code_layout_t vs;
        vs.inputs = {{platform::gpu_declusage::position, 0, 0}, {platform::gpu_declusage::texcoord, 0, 1},
                     {platform::gpu_declusage::texcoord, 1, 2}, {platform::gpu_declusage::texcoord, 2, 3}};
        // The entry names here and for the pixel shader below must match the ones in the material
        // text.
        folder_.write(qor3d::shader_cache_file_name("vs_3_0", source, "vs_tracer", 0), platform::shader_code_write(vs));
        platform::shader_code_layout_t ps;
        ps.vertex = false;
        // The sampler sits at register 0, and drawn() reads the texture from slot 0.
        ps.constants.push_back({"QOR_TEXTURE_DIFFUSE", platform::register_set::sampler, 0, 1,
                                platform::parameter_class::object, platform::parameter_type::sampler2d, 1, 1, 1, {}});
        folder_.write(qor3d::shader_cache_file_name("ps_3_0", source, "ps_tracer", 0), platform::shader_code_write(ps));
        load("tracer.rsb", R"({"RS_ALPHABLENDENABLE": "TRUE"})", qor3d::load_renderstate_block);
        const std::string text = std::string(R"({"TRANSPARENT": {"RENDERSTATEBLOCK": "tracer.rsb", "VERTEXSHADER": [")") +
                                 file + R"(", "vs_tracer", 1], "PIXELSHADER": [")" + file + R"(", "ps_tracer", 1]}})";
        load(material, text.c_str(), qor3d::load_material);
    }

    // A set-up block for a 3D ribbon with the loaded texture.
    static kdr_tracer_params_t block(float section = 1.0f) {
        kdr_tracer_params_t p;
        p.section_length = section;
        p.width = 0.5f;
        p.node_lifespan = 1.0f;
        p.tiles_per_section = 1.0f;
        p.texture = stringhash("textures/line_bullet");
        p.material_3d = 1;
        return p;
    }

    // Gives 0 when the record or its texture is absent, the same value as an unset
    // tracer_drawn_t::texture, so a test should also check that the id it expects is not 0.
    static uint64_t texture_id(const char* name) {
        const qor3d::texture_record_t* t = qor3d::find_texture(name);
        return t && t->texture ? t->texture->id() : 0;
    }

    // The draws recorded since the last start_recording, read back from the dynamic buffer.
    std::vector<tracer_drawn_t> drawn() {
        // The vertices are copied when this is called, not when the draw was made, so call it
        // before the dynamic buffer is moved on and its space reused.
        std::vector<tracer_drawn_t> out;
        const platform::gpu_vertex_buffer_t* dynamic = qorrender::dynamic_vertexbuffer()->buffer;
        for (const platform::gpu_draw_record_t& r : gpu().recorded_draws()) {
            tracer_drawn_t d;
            d.primitive_type = r.primitive_type;
            d.primitive_count = r.primitive_count;
            d.stride = r.streams[0].stride;
            d.texture = r.textures[0];
            d.pixel_shader = r.pixel_shader;
            EXPECT_EQ(r.streams[0].buffer, dynamic->id());
            EXPECT_FALSE(r.indexed);
            d.vertices.resize(r.primitive_count + 2);
            // The copy assumes vertices packed at the size of kdr_tracer_vertex_t; the recorded
            // stride is kept so that a test can compare the two.
            std::memcpy(d.vertices.data(), dynamic->bytes() + r.streams[0].offset,
                        d.vertices.size() * sizeof(kdr_tracer_vertex_t));
            out.push_back(d);
        }
        return out;
    }
    // The ribbon drawn alone in the transparent layer.
    tracer_drawn_t draw_one(kdr_tracer_t& t) {
        gpu().start_recording();
        t.draw(transparent);
        const std::vector<tracer_drawn_t> d = drawn();
        EXPECT_EQ(d.size(), 1u);
        // The EXPECT above does not stop the test, so an empty record is returned instead of
        // reading past an empty vector.
        return d.empty() ? tracer_drawn_t{} : d[0];
    }
    static float4x4 world_constant() {
        float4x4 m;
        const float4* r = qorrender::constant_register(qorrender::register_constant("worldMtx", 4), 4);
        // Without a register the matrix stays as its constructor left it.
        if (r)
            std::memcpy(m.m, r, sizeof m.m);
        return m;
    }

    std::unique_ptr<application_t> app_;
    qor3d::material_t* material_3d = nullptr;
    qor3d::material_t* material_2d = nullptr;
    uint32_t transparent = 0;
};
