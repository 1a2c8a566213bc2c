// The worst compiled shader code the translator takes, drawn once through OpenGL from a cold start:
// each iteration makes new shader objects of new code (a literal of its own), so GL compiles and links
// it and llvmpipe makes its machine code at the first draw, with Mesa's shader cache off
// (MESA_SHADER_CACHE_DISABLE, set before the context is made), then draws it into a 32 x 32 float
// target and reads it back. The goal: every case within two seconds of wall time.
//
// BM_WorstShaderFirstDraw/0 "nesting": loops and reps four deep and if blocks 24 deep, through calls
// four deep (every level the platform allows), every loop of 255 rounds, so that each pixel runs
// until the executed-instruction bound stops it.
// BM_WorstShaderFirstDraw/1 "executed": four reps of 255 rounds around a few instructions: 65,535
// executed instructions a pixel, then the loops stop.
// BM_WorstShaderFirstDraw/2 "written": a subroutine of what llvmpipe compiles slowest (pow, log, cube,
// 2D and volume reads, predicated and dependent arithmetic) called as often as the compile bound
// takes, in the pixel shader and in the vertex shader; /3 "written_mad" dependent multiply-adds and
// dot products, /4 "written_pow" pows, /5 "written_cube" dependent cube reads, in the pixel shader;
// /6 "nested_written" /2's pixel subroutine and /7 "nested_written_relative" one that also reads c[aL],
// each called as often as the bound takes from inside loops four deep; /8 "written_lit" lits (each a
// pow GL compiles, in the three slots the platform gives lit).
//
// Counters: "wall_ms" and "main_cpu_ms" (the calling thread's processor time: GL's compile and
// llvmpipe's code generation run there, its rasteriser threads do not) a first draw; the pair's
// "compile_units" (the translator's measure of GL's compile time, sm3_slots.h) and "slots"; "loops",
// the loop nesting through calls; "rounds" the innermost rounds a pixel ran, read back from the
// target (each adds 1/65536 to red), which shows the executed bound at work.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Gpu/gl_context.h"
#include "Platform/Gpu/gl_executor.h"
#include "Platform/Gpu/gpu_backend.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Gpu/sm3_analyse.h"
#include "Platform/Gpu/sm3_assemble.h"
#include "Platform/Gpu/sm3_decode.h"
#include "Platform/Window/window.h"
#include "support/bench_report.h"

namespace {

using namespace platform;

constexpr uint32_t size = 32;

std::string repeated(const std::string& line, int times) {
    std::string text;
    for (int k = 0; k < times; ++k)
        text += line + "\n";
    return text;
}

// Passes the position and the texture coordinates.
const char* const pass_vs = R"(vs_3_0
dcl_position v0
dcl_texcoord v1
dcl_position o0
dcl_texcoord o1
mov o0, v0
mov o1, v1
)";

// The pixel shader's common head: c0 (0, 1/65536, 0.5, 1) counts rounds into r1.x.
std::string pixel_head(uint32_t tag) {
    return "ps_3_0\ndcl_texcoord0 v0\ndcl_2d s0\ndcl_cube s1\ndcl_volume s2\ndefi i0, 255, 0, 1, 0\ndefb b0, true\n"
           "def c0, 0, 0.0000152587890625, 0.5, 1\ndef c20, " + std::to_string(tag) +
           ", 0, 0, 0\nmov r0, v0\nmov r1, c0.x\nmov r2, v0.yxzw\nmov r3, c0.w\nsetp_ge p0, v0, c0.z\n";
}

// Everything computed reaches the colour (red keeps the rounds), so that none of it is dropped.
const char* const pixel_tail = "add r4, r0, r2\nadd r4, r4, r3\nmov r1.yzw, r4.xxyz\nmov oC0, r1\n";

// Loops and reps four deep, ifs 24 deep, calls four deep, each level as deep as the platform allows.
std::string nesting_ps(uint32_t tag) {
    std::string t = pixel_head(tag);
    t += "loop aL, i0\nrep i0\ncall l0\nendrep\nendloop\n" + std::string(pixel_tail) + "ret\n";
    t += "label l0\nrep i0\ncall l1\nendrep\nret\n";
    t += "label l1\nrep i0\n" + repeated("if_ge r3.x, c0.x", 6) + "call l2\n" + repeated("endif", 6) + "endrep\nret\n";
    t += "label l2\n" + repeated("if_ge r3.y, c0.x", 9) + "call l3\n" + repeated("endif", 9) + "ret\n";
    t += "label l3\n" + repeated("if b0", 9) + "add r1.x, r1.x, c0.y\nmad r0, r0, r2, c0.z\nfrc r0, r0\n" +
         repeated("endif", 9) + "ret\n";
    return t;
}

// Four reps of 255 rounds around a few instructions.
std::string executed_ps(uint32_t tag) {
    return pixel_head(tag) + repeated("rep i0", 4) + "add r1.x, r1.x, c0.y\nmad r0, r0, r2, c0.z\nfrc r0, r0\n" +
           repeated("endrep", 4) + pixel_tail;
}

// Subroutines llvmpipe compiles slowly, each called as often as the compile bound takes: a mix of
// what it compiles slowest, dependent multiply-adds (what the bound lets most of), pows, cube reads.
const char* const slow_bodies[] = {
    "pow r0.x, r0.x, r2.y\nlog r0.y, r2.x\ntexld r2, r0, s1\ntexld r3, r2, s0\ntexld r0, r3, s2\n"
    "(p0) mad r2, r0, r3, r2\ndp4 r0.z, r2, r3\ndp4 r3.w, r0, r2\nnrm r0, r3\n",
    "mad r0, r3, r2, c0.z\nmad r1.yzw, r0, r3, r2\nmad r2, r1, r0, r3\nmad r3, r2, r1, r0\n"
    "dp4 r0, r3, r2\ndp4 r2, r0, r3\nmad r0, r3, r2, c0.z\nmad r3, r0, r2, r0\n",
    "pow r0.x, r0.x, r2.y\npow r2.y, r0.x, r3.z\npow r3.z, r2.y, r0.x\npow r0.w, r3.z, r2.y\n",
    "texld r2, r0, s1\ntexld r3, r2, s1\ntexld r0, r3, s1\n",
    "lit r0, r2\nlit r2, r0\nlit r3, r2\n",
    "pow r0.x, r0.x, r2.y\nlog r0.y, r2.x\ntexld r2, r0, s1\ntexld r3, r2, s0\ntexld r0, r3, s2\n"
    "(p0) mad r2, r0, c[aL + 1], r2\ndp4 r0.z, r2, r3\ndp4 r3.w, r0, r2\nnrm r0, r3\n",
};

std::string written_ps(uint32_t tag, int calls, int body) {
    return pixel_head(tag) + repeated("call l0", calls) + pixel_tail + "ret\nlabel l0\n" + slow_bodies[body] + "ret\n";
}

// The same, called from inside loops four deep (the innermost a loop, whose aL the subroutine reads).
std::string nested_written_ps(uint32_t tag, int calls, int body) {
    return pixel_head(tag) + "rep i0\nrep i0\nrep i0\nloop aL, i0\n" + repeated("call l0", calls) +
           "endloop\nendrep\nendrep\nendrep\n" + pixel_tail + "ret\nlabel l0\n" + slow_bodies[body] + "ret\n";
}

std::string written_vs(uint32_t tag, int calls) {
    std::string t = "vs_3_0\ndcl_position v0\ndcl_texcoord v1\ndcl_2d s0\ndcl_position o0\ndcl_texcoord o1\n"
                    "def c20, " + std::to_string(tag) + ", 0, 0, 0\nmov o0, v0\nmov r0, v1\nmov r2, v1.yxzw\n"
                    "setp_ge p0, v1, c0.z\n" + repeated("call l0", calls) + "add r0, r0, r2\nadd o1, r0, r3\nret\nlabel l0\n";
    t += "pow r0.x, r0.x, r2.y\nlog r0.y, r2.x\ntexldl r2, r0, s0\n(p0) mad r2, r0, r2, r0\nlit r3, r2\n"
         "dp4 r0.z, r2, r3\nnrm r0, r3\nsincos r2.xy, r0.x\n";
    return t + "ret\n";
}

struct analysed_t {
    bool ok = false;
    sm3::analysis_t analysis;
    std::string why;
};

analysed_t analyse_text(const std::string& text) {
    analysed_t out;
    std::vector<uint8_t> code;
    sm3_assembly_error_t error;
    sm3::program_t program;
    if (!sm3_assemble(text, code, &error)) {
        out.why = "line " + std::to_string(error.line) + ": " + error.reason;
        return out;
    }
    out.ok = sm3::decode(code.data(), code.size(), program) && sm3::analyse(program, out.analysis, out.why);
    return out;
}

// The most calls the compile bound takes.
template <class make_t>
int most_calls(make_t make) {
    int calls = 1;
    while (analyse_text(make(0, calls + 1)).ok)
        ++calls;
    return calls;
}

intptr_t window_procedure(window_t* w, window_message m, uintptr_t wp, intptr_t lp) {
    return default_window_procedure(w, m, wp, lp);
}

// An off-screen context, the GL backend and a device on it, for one benchmark.
struct gl_device_t {
    std::unique_ptr<gl_context_t> context;
    std::unique_ptr<gl_executor_t> executor;
    gpu_t* adapter = nullptr;
    gpu_device_t* device = nullptr;
    gpu_surface_t* target = nullptr;
    gpu_vertex_buffer_t* vertices = nullptr;
    gpu_vertex_declaration_t* declaration = nullptr;
    gpu_texture_t* texture = nullptr;
    gpu_cube_texture_t* cube = nullptr;
    gpu_volume_texture_t* volume = nullptr;
    std::string error;

    gl_device_t() {
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        context = gl_context_create_offscreen(false, error);
        if (!context)
            return;
        executor = std::make_unique<gl_executor_t>(gl_options_t{});
        set_gpu_backend(executor.get());
        reset_window_system();
        reset_gpu_system();
        register_window_class({"bench", window_procedure});
        window_t* window = create_window({"bench", "bench", 0, 0, 0, 640, 480});
        adapter = gpu_create(gpu_sdk_version);
        gpu_present_parameters_t p;
        p.back_buffer_format = gpu_fmt::a8r8g8b8;
        p.swap_effect = gpu_swap::discard;
        p.device_window = window;
        p.windowed = 1;
        if (!adapter || adapter->create_device(0, gpu_devtype::hal, window, gpu_behavior::hardware_vertex_processing,
                                               &p, &device) != gpu_ok) {
            error = "no device";
            return;
        }
        const float quad[4][8] = {{-1, 1, 0, 1, 0, 0, 0, 1}, {1, 1, 0, 1, 1, 0, 0, 1},
                                  {-1, -1, 0, 1, 0, 1, 0, 1}, {1, -1, 0, 1, 1, 1, 0, 1}};
        const gpu_vertex_element_t elements[] = {{0, 0, gpu_decltype::float4, 0, gpu_declusage::position, 0},
                                                 {0, 16, gpu_decltype::float4, 0, gpu_declusage::texcoord, 0},
                                                 gpu_decl_end};
        void* bytes = nullptr;
        if (device->create_render_target(size, size, gpu_fmt::a32b32g32r32f, 0, 0, 0, &target) != gpu_ok ||
            device->create_vertex_declaration(elements, &declaration) != gpu_ok ||
            device->create_vertex_buffer(sizeof quad, gpu_usage::write_only, 0, gpu_pool::managed, &vertices) !=
                gpu_ok ||
            vertices->lock(0, 0, &bytes, 0) != gpu_ok ||
            device->create_texture(4, 4, 1, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &texture) != gpu_ok ||
            device->create_cube_texture(4, 1, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &cube) != gpu_ok ||
            device->create_volume_texture(4, 4, 4, 1, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &volume) != gpu_ok) {
            error = "no target, vertices or textures";
            return;
        }
        std::memcpy(bytes, quad, sizeof quad);
        vertices->unlock();
        device->set_render_target(0, target);
        device->set_vertex_declaration(declaration);
        device->set_stream_source(0, vertices, 0, 32);
        device->set_render_state(gpu_rs::cullmode, 1);
        device->set_render_state(gpu_rs::zenable, 0);
        device->set_texture(0, texture);
        device->set_texture(1, cube);
        device->set_texture(2, volume);
        device->set_texture(gpu_vertex_texture_sampler0, texture);
    }

    ~gl_device_t() {
        for (gpu_object_t* o : std::initializer_list<gpu_object_t*>{target, vertices, declaration, texture, cube, volume})
            if (o)
                o->release();
        if (device)
            device->release();
        if (adapter)
            adapter->release();
        set_gpu_backend(nullptr);
        executor.reset();
        context.reset();
        reset_gpu_system();
        reset_window_system();
    }

    bool ok() const { return context && device && error.empty(); }

    // One first draw of the pair: false when it was not drawn.
    bool draw(const std::string& vs, const std::string& ps, std::vector<float>& pixels) {
        std::vector<uint8_t> vs_code, ps_code;
        gpu_vertex_shader_t* v = nullptr;
        gpu_pixel_shader_t* p = nullptr;
        if (!sm3_assemble(vs, vs_code) || !sm3_assemble(ps, ps_code) ||
            device->create_vertex_shader(vs_code.data(), vs_code.size(), &v) != gpu_ok ||
            device->create_pixel_shader(ps_code.data(), ps_code.size(), &p) != gpu_ok)
            return false;
        const uint64_t skipped = executor->counters().skipped_draws;
        device->set_vertex_shader(v);
        device->set_pixel_shader(p);
        device->begin_scene();
        device->draw_primitive(gpu_pt::triangle_strip, 0, 2);
        device->end_scene();
        pixels = executor->read_float_pixels(*target);
        device->set_vertex_shader(nullptr);
        device->set_pixel_shader(nullptr);
        v->release();
        p->release();
        return executor->counters().skipped_draws == skipped && pixels.size() == size * size * 4;
    }
};

void BM_WorstShaderFirstDraw(benchmark::State& state) {
    gl_device_t gl;
    if (!gl.ok()) {
        state.SkipWithError(gl.error.c_str());
        return;
    }
    const int which = int(state.range(0));
    // The subroutine's body (slow_bodies) of each case; /6 and /7 call it from inside the deepest nesting.
    const int bodies[] = {0, 0, 0, 1, 2, 3, 0, 5, 4};
    const int body = bodies[which];
    const auto make_ps = [&](uint32_t tag, int calls) {
        return which == 6 || which == 7 ? nested_written_ps(tag, calls, body) : written_ps(tag, calls, body);
    };
    const int ps_calls = which >= 2 ? most_calls(make_ps) : 0;
    const int vs_calls = which == 2 ? most_calls(written_vs) : 0;
    const auto pair = [&](uint32_t tag) -> std::pair<std::string, std::string> {
        switch (which) {
        case 0:
            return {pass_vs, nesting_ps(tag)};
        case 1:
            return {pass_vs, executed_ps(tag)};
        case 2:
            return {written_vs(tag, vs_calls), make_ps(tag, ps_calls)};
        default:
            return {pass_vs, make_ps(tag, ps_calls)};
        }
    };
    const char* const labels[] = {"nesting",      "executed",    "written",        "written_mad",
                                  "written_pow",  "written_cube", "nested_written", "nested_written_relative",
                                  "written_lit"};
    state.SetLabel(labels[which]);
    const analysed_t vs = analyse_text(pair(0).first), ps = analyse_text(pair(0).second);
    if (!vs.ok || !ps.ok) {
        state.SkipWithError(("the translator refuses the case: " + vs.why + ps.why).c_str());
        return;
    }
    double wall = 0, cpu = 0, rounds = 0;
    uint32_t tag = 1;
    for (auto _ : state) {
        const auto [vs_text, ps_text] = pair(tag++);
        std::vector<float> pixels;
        const auto start = std::chrono::steady_clock::now();
        const uint64_t cpu_start = thread_cpu_ns();
        const bool drawn = gl.draw(vs_text, ps_text, pixels);
        cpu += double(thread_cpu_ns() - cpu_start) * 1e-9;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!drawn) {
            state.SkipWithError("the first draw drew nothing");
            return;
        }
        rounds = double(pixels[0]) * 65536.0;
    }
    const double n = double(state.iterations());
    state.counters["wall_ms"] = wall / n * 1e3;
    state.counters["main_cpu_ms"] = cpu / n * 1e3;
    state.counters["compile_units"] = double(vs.analysis.compile_units + ps.analysis.compile_units);
    state.counters["slots"] = double(vs.analysis.slots + ps.analysis.slots);
    state.counters["loops"] = double(ps.analysis.deepest_loop);
    state.counters["rounds"] = rounds;
}
BENCHMARK(BM_WorstShaderFirstDraw)->DenseRange(0, 8)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
