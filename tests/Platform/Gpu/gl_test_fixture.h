#pragma once
// The graphics stand-in with the OpenGL backend behind it, on an off-screen context (Mesa's llvmpipe
// under scripts/test): each test gets a fresh context, backend and device, and small render targets to
// draw into and read back. Shaders are written here as the content build writes them (GLSL in the
// platform's conventions, in the program block of compiled code), so the pixels each test expects are
// worked out from the platform's rules alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Gpu/gl_context.h"
#include "Platform/Gpu/gl_executor.h"
#include "Platform/Gpu/gpu_backend.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/shader_program.h"
#include "Platform/Gpu/sm3_assemble.h"
#include "gpu_test_fixture.h"

// A float as the platform's render states hold it.
inline uint32_t float_bits(float f) { return std::bit_cast<uint32_t>(f); }

class GlTest : public GpuTest {
protected:
    void SetUp() override {
        std::string error;
        context_ = platform::gl_context_create_offscreen(debug_context, error);
        ASSERT_NE(context_, nullptr) << error;
        gl_options.debug_output = debug_context;
        executor = std::make_unique<platform::gl_executor_t>(gl_options);
        platform::set_gpu_backend(executor.get());
        GpuTest::SetUp();
    }

    void TearDown() override {
        for (platform::gpu_object_t* o : held_)
            o->release();
        held_.clear();
        if (executor) {
            EXPECT_EQ(executor->counters().errors, expected_errors) << "OpenGL reported errors";
        }
        GpuTest::TearDown();
        platform::set_gpu_backend(nullptr);
        executor.reset();
        context_.reset();
        if (!pictures_.empty())
            std::filesystem::remove_all(pictures_);
    }

    // The device released and the backend made again from gl_options as the test has set them (a show,
    // pictures); the test makes its device next.
    void restart_backend() {
        if (device)
            device->release();
        device = nullptr;
        platform::set_gpu_backend(nullptr);
        executor.reset();
        executor = std::make_unique<platform::gl_executor_t>(gl_options);
        platform::set_gpu_backend(executor.get());
    }

    // The backend made again writing every second frame presented as a picture into a folder of the
    // test's own (`name` and the process), made empty here and removed after the test; returns the folder.
    std::string restart_backend_with_pictures(const std::string& name) {
        pictures_ = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()));
        std::filesystem::remove_all(pictures_);
        std::filesystem::create_directories(pictures_);
        gl_options.pictures = pictures_.string();
        gl_options.picture_every = 2;
        restart_backend();
        return pictures_.string();
    }

    // One GL error inside a colour fill: the framebuffer the backend made for a target is deleted behind
    // its back (the device accepts nothing GL refuses), so the fill clears the context's framebuffer,
    // which an off-screen context lacks.
    void provoke_gl_error() {
        platform::gpu_surface_t* t = nullptr;
        ASSERT_EQ(device->create_render_target(4, 4, platform::gpu_fmt::a8r8g8b8, 0, 0, 0, &t), platform::gpu_ok);
        hold(t);
        ASSERT_EQ(device->color_fill(t, nullptr, 0xFF000000), platform::gpu_ok);
        GLint framebuffer = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
        ASSERT_NE(framebuffer, 0);
        const GLuint name = GLuint(framebuffer);
        glDeleteFramebuffers(1, &name);
        ASSERT_EQ(device->color_fill(t, nullptr, 0xFFFFFFFF), platform::gpu_ok);
    }

    // Released at the end of the test.
    template <class T>
    T* hold(T* object) {
        held_.push_back(object);
        return object;
    }

    // Compiled code carrying `glsl` as its program; vertex shaders read POSITION (location 0), then
    // TEXCOORD0 (1) and COLOR0 (2).
    std::vector<uint8_t> code(bool vertex, const std::string& glsl,
                              std::vector<platform::shader_layout_constant_t> constants = {}) {
        platform::shader_code_layout_t layout;
        layout.vertex = vertex;
        layout.constants = std::move(constants);
        platform::shader_program_t program;
        program.vertex = vertex;
        program.text = glsl;
        if (vertex) {
            layout.inputs = {{platform::gpu_declusage::position, 0, 0},
                             {platform::gpu_declusage::texcoord, 0, 1},
                             {platform::gpu_declusage::color, 0, 2}};
            program.attributes = {{0, platform::gpu_declusage::position, 0},
                                  {1, platform::gpu_declusage::texcoord, 0},
                                  {2, platform::gpu_declusage::color, 0}};
        }
        layout.program_tag = platform::shader_program_fourcc;
        layout.program = platform::shader_program_write(program);
        return platform::shader_code_write(layout);
    }

    // Assembly of a vertex shader passing the position and the texture coordinates (u, v, 0, 1) on.
    static constexpr const char* assembled_pass_vs = R"(vs_3_0
dcl_position v0
dcl_texcoord v1
dcl_position o0
dcl_texcoord o1
mov o0, v0
mov o1, v1
)";

    // Compiled code assembled from shader-model-3 assembly (sm3_assemble.h), drawn from its token stream.
    std::vector<uint8_t> assembled(const std::string& assembly) {
        std::vector<uint8_t> out;
        platform::sm3_assembly_error_t error;
        EXPECT_TRUE(platform::sm3_assemble(assembly, out, &error)) << "line " << error.line << ": " << error.reason;
        return out;
    }
    platform::gpu_vertex_shader_t* vertex_shader_code(const std::vector<uint8_t>& c) {
        platform::gpu_vertex_shader_t* s = nullptr;
        EXPECT_EQ(device->create_vertex_shader(c.data(), c.size(), &s), platform::gpu_ok);
        return hold(s);
    }
    platform::gpu_pixel_shader_t* pixel_shader_code(const std::vector<uint8_t>& c) {
        platform::gpu_pixel_shader_t* s = nullptr;
        EXPECT_EQ(device->create_pixel_shader(c.data(), c.size(), &s), platform::gpu_ok);
        return hold(s);
    }

    platform::gpu_vertex_shader_t* vertex_shader(const std::string& glsl) {
        const std::vector<uint8_t> c = code(true, glsl);
        platform::gpu_vertex_shader_t* s = nullptr;
        EXPECT_EQ(device->create_vertex_shader(c.data(), c.size(), &s), platform::gpu_ok);
        return hold(s);
    }

    platform::gpu_pixel_shader_t* pixel_shader(const std::string& glsl,
                                               std::vector<platform::shader_layout_constant_t> constants = {}) {
        const std::vector<uint8_t> c = code(false, glsl, std::move(constants));
        platform::gpu_pixel_shader_t* s = nullptr;
        EXPECT_EQ(device->create_pixel_shader(c.data(), c.size(), &s), platform::gpu_ok);
        return hold(s);
    }

    // Positions as given (x, y, z, w in clip space), texture coordinates and a colour per vertex.
    struct vertex_t {
        float x, y, z, w;
        float u, v;
        uint32_t color; // 0xAARRGGBB
    };

    // Binds a vertex buffer of the vertices with the declaration above (stream 0).
    void bind_vertices(const std::vector<vertex_t>& vertices) {
        platform::gpu_vertex_buffer_t* vb = nullptr;
        const uint32_t bytes = uint32_t(vertices.size() * sizeof(vertex_t));
        ASSERT_EQ(device->create_vertex_buffer(bytes, platform::gpu_usage::write_only, 0, platform::gpu_pool::managed,
                                               &vb),
                  platform::gpu_ok);
        hold(vb);
        void* to = nullptr;
        ASSERT_EQ(vb->lock(0, bytes, &to, 0), platform::gpu_ok);
        std::memcpy(to, vertices.data(), bytes);
        vb->unlock();
        if (!declaration_) {
            namespace t = platform::gpu_decltype;
            namespace u = platform::gpu_declusage;
            const platform::gpu_vertex_element_t elements[] = {{0, 0, t::float4, 0, u::position, 0},
                                                               {0, 16, t::float2, 0, u::texcoord, 0},
                                                               {0, 24, t::d3dcolor, 0, u::color, 0},
                                                               platform::gpu_decl_end};
            ASSERT_EQ(device->create_vertex_declaration(elements, &declaration_), platform::gpu_ok);
            hold(declaration_);
        }
        device->set_vertex_declaration(declaration_);
        device->set_stream_source(0, vb, 0, sizeof(vertex_t));
    }

    // A rectangle of two triangles (a strip's order) between two corners in window pixels of a target
    // of width x height, as the platform places them: pixel centres on whole coordinates.
    static std::vector<vertex_t> rectangle(float left, float top, float right, float bottom, uint32_t width,
                                           uint32_t height, uint32_t color = 0xFFFFFFFF, float z = 0.5f) {
        const auto x = [&](float px) { return px / float(width) * 2.0f - 1.0f; };
        const auto y = [&](float py) { return 1.0f - py / float(height) * 2.0f; };
        return {{x(left), y(top), z, 1, 0, 0, color},
                {x(right), y(top), z, 1, 1, 0, color},
                {x(left), y(bottom), z, 1, 0, 1, color},
                {x(right), y(bottom), z, 1, 1, 1, color}};
    }

    // A colour render target of its own, bound as target 0.
    platform::gpu_surface_t* target(uint32_t w, uint32_t h, uint32_t format = platform::gpu_fmt::a8r8g8b8,
                                    uint32_t samples = 0) {
        platform::gpu_surface_t* s = nullptr;
        EXPECT_EQ(device->create_render_target(w, h, format, samples, 0, 0, &s), platform::gpu_ok);
        hold(s);
        device->set_render_target(0, s);
        return s;
    }

    std::vector<uint32_t> pixels(platform::gpu_surface_t* s) { return executor->read_pixels(*s); }

    void draw_strip() {
        ASSERT_EQ(device->begin_scene(), platform::gpu_ok);
        ASSERT_EQ(device->draw_primitive(platform::gpu_pt::triangle_strip, 0, 2), platform::gpu_ok);
        ASSERT_EQ(device->end_scene(), platform::gpu_ok);
    }

    // Shaders of the common kind: position through, colour or texture to the pixel.
    static constexpr const char* pass_through = R"(#version 330
layout(location = 0) in vec4 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
out vec2 kd_v_TEXCOORD0;
out vec4 kd_v_COLOR0;
void main()
{
    gl_Position = position;
    kd_v_TEXCOORD0 = uv;
    kd_v_COLOR0 = color;
}
)";
    static constexpr const char* vertex_colour = R"(#version 330
in vec4 kd_v_COLOR0;
layout(location = 0) out vec4 kd_color0;
void main()
{
    kd_color0 = kd_v_COLOR0;
}
)";
    static constexpr const char* textured = R"(#version 330
uniform sampler2D QOR_TEXTURE_DIFFUSE;
in vec2 kd_v_TEXCOORD0;
layout(location = 0) out vec4 kd_color0;
void main()
{
    kd_color0 = texture(QOR_TEXTURE_DIFFUSE, kd_v_TEXCOORD0);
}
)";

    // A pixel shader of the texture on stage 0 and one vector, `vector` in register 0: its colour is
    // `colour`, GLSL over QOR_TEXTURE_DIFFUSE (of the GLSL type `sampler`) and kd_ps_c[0].
    platform::gpu_pixel_shader_t* sampling_shader(const char* sampler, const char* colour, const char* vector) {
        const std::string glsl = std::string("#version 330\n"
                                             "uniform vec4 kd_ps_c[1];\n"
                                             "uniform ") +
                                 sampler +
                                 " QOR_TEXTURE_DIFFUSE;\n"
                                 "layout(location = 0) out vec4 kd_color0;\n"
                                 "void main()\n"
                                 "{\n"
                                 "    kd_color0 = " +
                                 colour + ";\n}\n";
        return pixel_shader(glsl, {vector_constant(vector, 0), sampler_constant("QOR_TEXTURE_DIFFUSE", 0)});
    }

    static platform::shader_layout_constant_t vector_constant(const char* name, uint16_t reg) {
        platform::shader_layout_constant_t c;
        c.name = name;
        c.register_index = reg;
        return c;
    }

    static platform::shader_layout_constant_t sampler_constant(const char* name, uint16_t reg) {
        platform::shader_layout_constant_t c;
        c.name = name;
        c.register_set = platform::register_set::sampler;
        c.register_index = reg;
        c.parameter_class = platform::parameter_class::object;
        c.parameter_type = platform::parameter_type::sampler2d;
        c.columns = 1;
        return c;
    }

    std::unique_ptr<platform::gl_executor_t> executor;
    platform::gl_options_t gl_options; // what SetUp makes the backend with; a fixture may change it first
    uint64_t expected_errors = 0;      // GL errors a test provokes on purpose
    bool debug_context = true;         // a debug context, whose driver names each call's errors

private:
    std::unique_ptr<platform::gl_context_t> context_;
    std::vector<platform::gpu_object_t*> held_;
    platform::gpu_vertex_declaration_t* declaration_ = nullptr;
    std::filesystem::path pictures_; // restart_backend_with_pictures's folder
};
