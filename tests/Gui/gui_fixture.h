#pragma once
// A started device inside a frame that records its draws, the render resources with the GUI's
// material "guitexture.mtl" (an "OPAQUE" pass whose pixel shader samples "QOR_TEXTURE_DIFFUSE" at
// stage 0), two textures, and the application's records that publish the virtual GUI size. Recorded
// draws are read back as quads: corners in virtual pixels, colour bytes, texture coordinates, the
// texture at stage 0, the pixel shader and the scissor state of each draw.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/entity.h"
#include "Gui/gui_quad.h"
#include "Gui/gui_state.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Render/dynamic_vertexbuffer.h"
#include "Render/layers.h"
#include "Render/material.h"
#include "Render/render_fixture.h"
#include "Render/render_state.h"
#include "Render/resources.h"
#include "Render/shader_cache.h"
#include "Render/shader_sources.h"
#include "Render/shader_variant.h"
#include "Render/state_blocks.h"

// One recorded draw of GUI quads.
struct drawn_quads_t {
    uint32_t quads = 0;
    std::vector<float2> corners;        // virtual pixels, four per quad
    std::vector<std::array<uint8_t, 4>> colors; // R, G, B, A per vertex
    std::vector<float2> uv;
    std::vector<gui_vertex_t> raw;      // as written
    uint64_t texture = 0;               // at stage 0
    uint64_t pixel_shader = 0;
    uint32_t offset = 0;                // in the dynamic buffer
    platform::rect_t scissor;
    uint32_t scissor_test = 0;
};

// What the GUI reads of the application: its virtual size and overlay list, and the picture's shape.
struct gui_application_t : render_state_t, gui_state_t {};

class GuiTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(start());
        qor3d::resources_init("render");
        app_ = std::make_unique<gui_application_t>();
        render_state = app_.get();
        gui_state = app_.get();
        use_shape(false);
        opaque = uint32_t(qor3d::layer_id("OPAQUE"));

        // A source name of the fixture's own: sources stay for the process and the first text of a
        // name wins, so a test that ran the default content earlier (its "gui.hlsl") would decide
        // which shader this material finds.
        source("gui_fixture.hlsl", gui_source);
        platform::shader_code_layout_t vs;
        vs.inputs = {{platform::gpu_declusage::position, 0, 0},
                     {platform::gpu_declusage::color, 0, 1},
                     {platform::gpu_declusage::texcoord, 0, 2}};
        folder_.write(qor3d::shader_cache_file_name("vs_3_0", gui_source, "vs_gui", 0), platform::shader_code_write(vs));
        platform::shader_code_layout_t ps;
        ps.vertex = false;
        ps.constants.push_back({"QOR_TEXTURE_DIFFUSE", platform::register_set::sampler, 0, 1,
                                platform::parameter_class::object, platform::parameter_type::sampler2d, 1, 1, 1, {}});
        folder_.write(qor3d::shader_cache_file_name("ps_3_0", gui_source, "ps_gui", 0), platform::shader_code_write(ps));
        document_entry("gui.rsb", R"({"RS_CULLMODE": "CULL_NONE"})", qor3d::load_renderstate_block);
        document_entry("guitexture.mtl", R"({"OPAQUE": {"RENDERSTATEBLOCK": "gui.rsb",
                                                        "VERTEXSHADER": ["gui_fixture.hlsl", "vs_gui"],
                                                        "PIXELSHADER": ["gui_fixture.hlsl", "ps_gui"]}})",
                       qor3d::load_material);
        material = qor3d::find_material("guitexture.mtl");
        ASSERT_TRUE(material && material->passes[opaque].complete());

        texture("white");
        texture("textures/gui/panel");
        ASSERT_TRUE(qorrender::begin_frame());
        gpu().start_recording();
    }

    void TearDown() override {
        trees_.clear();
        if (qorrender::device() && gpu().in_scene())
            qorrender::end_frame(false);
        app_.reset(); // clears `render_state` and `gui_state`
        qor3d::resources_shutdown();
        RenderTest::TearDown();
    }

    // The virtual GUI size of the 7:3 presentation (1280 x 544) or the other (1280 x 720).
    void use_shape(bool cinematic) {
        app_->cinematic = cinematic;
        app_->gui_width = 1280.0f;
        app_->gui_height = cinematic ? 544.0f : 720.0f;
        app_->gui_aspect = app_->gui_width / app_->gui_height;
    }

    static void texture(const char* name, uint32_t level = 1) {
        platform::dds_image_t image;
        image.width = image.height = 4;
        const std::vector<uint8_t> bytes = platform::dds_write(image);
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        stringhash h(name);
        qor3d::load_texture(h, stream, level);
    }
    static uint64_t texture_id(const char* name) {
        const qor3d::texture_record_t* t = qor3d::find_texture(name);
        return t && t->texture ? t->texture->id() : 0;
    }
    uint64_t gui_pixel_shader() const { return material->passes[opaque].pixel_shader->variants[0].shader->id(); }

    // The draws recorded so far, read back from the dynamic buffer.
    std::vector<drawn_quads_t> drawn() {
        std::vector<drawn_quads_t> out;
        const platform::gpu_vertex_buffer_t* dynamic = qorrender::dynamic_vertexbuffer()->buffer;
        const float w = gui_state->gui_width, h = gui_state->gui_height;
        for (const platform::gpu_draw_record_t& r : gpu().recorded_draws()) {
            drawn_quads_t d;
            d.quads = r.primitive_count / 2;
            d.texture = r.textures[0];
            d.pixel_shader = r.pixel_shader;
            d.offset = r.streams[0].offset;
            d.scissor = r.scissor;
            d.scissor_test = r.render_states[platform::gpu_rs::scissortestenable];
            EXPECT_EQ(r.streams[0].buffer, dynamic->id());
            EXPECT_EQ(r.streams[0].stride, sizeof(gui_vertex_t));
            for (uint32_t i = 0; i < d.quads * 4; ++i) {
                gui_vertex_t v;
                std::memcpy(&v, dynamic->bytes() + r.streams[0].offset + i * sizeof v, sizeof v);
                d.raw.push_back(v);
                d.corners.push_back({(v.x + 1.0f) * w / 2.0f, (1.0f - v.y) * h / 2.0f});
                d.colors.push_back({v.color[0], v.color[1], v.color[2], v.color[3]});
                d.uv.push_back({v.u, v.v});
            }
            out.push_back(d);
        }
        return out;
    }

    // Every entity of a tree is deleted at the end of the test.
    template <class T>
    T* own(T* root) {
        trees_.emplace_back(root);
        return root;
    }

    qor3d::material_t* material = nullptr;
    uint32_t opaque = 0;

private:
    struct tree_deleter {
        void operator()(entity_t* e) const { destroy_tree(e); }
    };

    static constexpr const char* gui_source = "float4 main() : COLOR { return 1; } // gui";
    static void source(const char* file, const char* text) {
        binary_stream_t stream;
        stream.open_memory(text, uint32_t(std::strlen(text)));
        stringhash name(file);
        qor3d::load_hlsl(name, stream);
    }
    static void document_entry(const char* name, const char* text, void (*loader)(stringhash&, binary_stream_t&)) {
        binary_stream_t stream;
        stream.open_memory(text, uint32_t(std::strlen(text)));
        stringhash h(name);
        loader(h, stream);
    }

    std::unique_ptr<gui_application_t> app_;

protected:
    std::vector<std::unique_ptr<entity_t, tree_deleter>> trees_;
};
