// Compiled code drawn through OpenGL (an off-screen context, llvmpipe where Mesa runs without a GPU):
// what the translator takes GL compiles, links and draws, never refusing it (a translation fault), and
// no stream holds the process there: libFuzzer's time limit a case (scripts/fuzz) stops one that does.
// vs_3_0 code is drawn with a pixel shader that writes its first output, ps_3_0 code behind a vertex
// shader that passes a position and eight texture coordinates; every other stream is left to the
// translator's own target.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Gpu/gl_context.h"
#include "Platform/Gpu/gl_executor.h"
#include "Platform/Gpu/gpu_backend.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Gpu/sm3_assemble.h"
#include "Platform/Window/window.h"
#include "fuzz_target.h"

namespace {

using namespace platform;

const char* const pass_vs = "vs_3_0\ndcl_position v0\ndcl_texcoord v1\ndcl_position o0\n"
                            "dcl_texcoord0 o1\ndcl_texcoord1 o2\ndcl_texcoord2 o3\ndcl_texcoord3 o4\n"
                            "dcl_texcoord4 o5\ndcl_texcoord5 o6\ndcl_texcoord6 o7\ndcl_texcoord7 o8\n"
                            "mov o0, v0\nmov o1, v1\nmov o2, v1\nmov o3, v1\nmov o4, v1\nmov o5, v1\n"
                            "mov o6, v1\nmov o7, v1\nmov o8, v1\n";
const char* const pass_ps = "ps_3_0\ndcl_texcoord v0\nmov oC0, v0\n";

intptr_t window_procedure(window_t* w, window_message m, uintptr_t wp, intptr_t lp) {
    return default_window_procedure(w, m, wp, lp);
}

// One off-screen context, backend and device for the process, with a 4 x 4 float target and a quad
// of a position and a texture coordinate.
struct gl_t {
    std::unique_ptr<gl_context_t> context;
    std::unique_ptr<gl_executor_t> executor;
    gpu_device_t* device = nullptr;
    gpu_vertex_shader_t* vs = nullptr;
    gpu_pixel_shader_t* ps = nullptr;
    gpu_surface_t* target = nullptr;

    gl_t() {
        // Each case compiled as a player's first draw compiles it.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        std::string error;
        context = gl_context_create_offscreen(false, error);
        if (!context)
            return;
        executor = std::make_unique<gl_executor_t>(gl_options_t{});
        set_gpu_backend(executor.get());
        register_window_class({"fuzz", window_procedure});
        window_t* window = create_window({"fuzz", "fuzz", 0, 0, 0, 64, 64});
        gpu_t* adapter = gpu_create(gpu_sdk_version);
        gpu_present_parameters_t p;
        p.back_buffer_format = gpu_fmt::a8r8g8b8;
        p.swap_effect = gpu_swap::discard;
        p.device_window = window;
        p.windowed = 1;
        const float quad[4][8] = {{-1, 1, 0, 1, 0, 0, 0, 1}, {1, 1, 0, 1, 1, 0, 0, 1},
                                  {-1, -1, 0, 1, 0, 1, 0, 1}, {1, -1, 0, 1, 1, 1, 0, 1}};
        const gpu_vertex_element_t elements[] = {{0, 0, gpu_decltype::float4, 0, gpu_declusage::position, 0},
                                                 {0, 16, gpu_decltype::float4, 0, gpu_declusage::texcoord, 0},
                                                 gpu_decl_end};
        gpu_vertex_declaration_t* declaration = nullptr;
        gpu_vertex_buffer_t* vertices = nullptr;
        void* bytes = nullptr;
        std::vector<uint8_t> vs_code, ps_code;
        if (!adapter ||
            adapter->create_device(0, gpu_devtype::hal, window, gpu_behavior::hardware_vertex_processing, &p,
                                   &device) != gpu_ok ||
            device->create_render_target(4, 4, gpu_fmt::a32b32g32r32f, 0, 0, 0, &target) != gpu_ok ||
            device->create_vertex_declaration(elements, &declaration) != gpu_ok ||
            device->create_vertex_buffer(sizeof quad, gpu_usage::write_only, 0, gpu_pool::managed, &vertices) !=
                gpu_ok ||
            vertices->lock(0, 0, &bytes, 0) != gpu_ok || !sm3_assemble(pass_vs, vs_code) ||
            !sm3_assemble(pass_ps, ps_code) ||
            device->create_vertex_shader(vs_code.data(), vs_code.size(), &vs) != gpu_ok ||
            device->create_pixel_shader(ps_code.data(), ps_code.size(), &ps) != gpu_ok) {
            device = nullptr;
            return;
        }
        std::memcpy(bytes, quad, sizeof quad);
        vertices->unlock();
        device->set_render_target(0, target);
        device->set_vertex_declaration(declaration);
        device->set_stream_source(0, vertices, 0, 32);
        device->set_render_state(gpu_rs::cullmode, 1);
        device->set_render_state(gpu_rs::zenable, 0);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static gl_t gl;
    if (!gl.device)
        __builtin_trap(); // no context: nothing here could be drawn
    uint32_t version = 0;
    if (size < 4)
        return 0;
    std::memcpy(&version, data, 4);
    const bool vertex = version == 0xFFFE0300u, pixel = version == 0xFFFF0300u;
    if (!vertex && !pixel)
        return 0;
    const std::vector<uint8_t> bytes(data, data + size);
    gpu_vertex_shader_t* vs = nullptr;
    gpu_pixel_shader_t* ps = nullptr;
    if (vertex ? gl.device->create_vertex_shader(bytes.data(), bytes.size(), &vs) != gpu_ok
               : gl.device->create_pixel_shader(bytes.data(), bytes.size(), &ps) != gpu_ok)
        return 0; // damaged code the device refuses
    gl.device->set_vertex_shader(vertex ? vs : gl.vs);
    gl.device->set_pixel_shader(pixel ? ps : gl.ps);
    gl.device->begin_scene();
    gl.device->draw_primitive(gpu_pt::triangle_strip, 0, 2);
    gl.device->end_scene();
    gl.executor->read_float_pixels(*gl.target); // the draw run to its end
    gl.device->set_vertex_shader(nullptr);
    gl.device->set_pixel_shader(nullptr);
    if (vs)
        vs->release();
    if (ps)
        ps->release();
    // What the translator takes GL takes, and nothing went wrong in GL.
    if (gl.executor->counters().translation_faults || gl.executor->counters().errors)
        __builtin_trap();
    return 0;
}
