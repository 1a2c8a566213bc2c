// A stage frame drawn through OpenGL beside the same frame drawn into the headless device: the default
// content's arcade stage, from a second before its busiest moment (found by flying it once, headless),
// its pilot holding fire and weaving as the stage test flies it, one pass of the main loop a frame,
// two seconds of frames, at 640 x 360 (a window of that size) and at the desktop's 1920 x 1080.
//
// BM_StageFrameDrawn: "main_cpu_us" the main thread's processor time a frame drawing through GL (Mesa's
// llvmpipe on the benchmark's machine: its rasteriser threads are the driver's own and not counted;
// what the driver does on the calling thread is), "headless_us" the same frames headless, "x_headless"
// the one over the other (goal: at most 1.5). Of the backend's time on the main thread, "in_gl_us" is
// spent inside GL calls (a software driver's front end: vertex shading, binning, copies, and its
// waits) and "translate_us" in the backend's own code outside them (reading the device's state,
// choosing what changed, copying written bytes);
// "x_headless_translated" is the headless frame with the translation added, over the headless frame:
// what the backend itself costs the main thread. "wall_us" a GL frame's wall time, the driver's
// threads' work included (a finish per frame, as a present waits for the picture); "gl_calls" and
// "gl_state_changes" a frame's GL calls and the pieces of GL state they set anew, "draws" its draws,
// "uploads" and "upload_kb" the writes into buffers and textures and their bytes, as the backend
// counts them.
//
// The same frames played again on a context of their own, every GL call seen as the driver sees it
// (support/gl_calls.h) and checked against a model of the context's state: "gl_redundant_state_changes"
// the calls a frame that set a piece of state to what GL held already (goal: 0), "buffer_allocations"
// the buffers' storage made anew a frame (goal: 0), "storage_allocations" the textures' and
// renderbuffers' likewise, "gl_error_reads" the errors read a frame, "gl_calls_seen" the calls.
// "storage_allocations_rewritten" the textures' and renderbuffers' storage made anew a frame when the
// frames also sample the ocean's height and normal textures, written every frame (one more draw a
// frame reads the set the frame wrote, as a material that reads them does) (goal: 0).
//
// BM_StageFrameTranslatedShaders: the same GL frames with every shader drawn from its translated token
// stream (the backend's translated_shaders, as KELODRAV_SHADERS=translated asks) beside the frames
// drawn with the content's own programs, the same run each: "main_cpu_us" translated,
// "programs_main_cpu_us" with the programs, "x_programs" the one over the other (goal: 1 within noise,
// the translation being done once a shader before the timed frames), "shaders_translated" the shaders
// made from their token streams, "skipped_draws" draws the backend could not carry out.
//
// BM_TranslateShader/N: translating the Nth of the default content's shaders (content/render/asm, in
// the order of their names, assembled once) to GLSL, as the backend does once a shader object: the
// time a translation, "glsl_bytes" the text it gives.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"
#include "Platform/Gpu/gl_api.h"
#include "Platform/Gpu/gl_context.h"
#include "Platform/Gpu/gl_executor.h"
#include "Platform/Gpu/gpu_backend.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Gpu/shader_program.h"
#include "Render/device.h"
#include "Render/render_state.h"
#include "Platform/Input/pads.h"
#include "Program/main_loop.h"
#include "support/arcade_run.h"
#include "support/counted_since.h"
#include "support/gl_calls.h"
#include "support/bench_report.h"
#include "Platform/Gpu/sm3_assemble.h"
#include "Platform/Gpu/sm3_translate.h"

namespace {

constexpr int timed_frames = 120;

struct timed_t {
    double main_cpu = 0, wall = 0; // seconds over the timed frames
    std::vector<double> translate; // each frame's, seconds
    bool ok = false;
};

// Plays to a second before the busiest frame (updates alone, then half a second drawn, so that the
// driver has made its shader variants and storage), then times `timed_frames` frames. `counted`: the
// backend's counters over the timed frames (its skipped draws over the whole run).
timed_t time_frames(int busiest, int width, int height, platform::gl_executor_t* gl,
                    platform::gl_counters_t& counted) {
    timed_t t;
    arcade_run_t run{"kd_bench_gl_frame", width, height};
    if (!run.ok())
        return t;
    while (run.frames() < std::max(1, busiest - 90))
        if (!run.update())
            return t;
    for (int i = 0; i < 30; ++i)
        if (!run.frame())
            return t;
    if (gl)
        glFinish();
    const platform::gl_counters_t before = gl ? gl->counters() : platform::gl_counters_t{};
    for (int i = 0; i < timed_frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const uint64_t cpu = thread_cpu_ns();
        const uint64_t backend = gl ? gl->counters().backend_ns - gl->counters().driver_ns : 0;
        if (!run.frame())
            return t;
        t.main_cpu += double(thread_cpu_ns() - cpu) * 1e-9;
        if (gl)
            t.translate.push_back(double(gl->counters().backend_ns - gl->counters().driver_ns - backend) * 1e-9);
        if (gl)
            glFinish(); // the frame's picture done, as a present to the screen waits for it
        t.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (gl) {
        using c = platform::gl_counters_t;
        counted = counted_since(before, gl->counters(), &c::calls, &c::state_changes, &c::draws, &c::backend_ns,
                                &c::upload_bytes, &c::uploads, &c::driver_ns);
    }
    t.ok = true;
    return t;
}

// time_frames through a GL backend of its own, made with `options`.
timed_t time_gl_frames(int busiest, int width, int height, const platform::gl_options_t& options,
                       platform::gl_counters_t& counted) {
    auto executor = std::make_unique<platform::gl_executor_t>(options);
    platform::set_gpu_backend(executor.get());
    const timed_t t = time_frames(busiest, width, height, executor.get(), counted);
    platform::set_gpu_backend(nullptr);
    return t;
}

// The off-screen context the frames draw on; none, the benchmark skipped with the reason, where it
// cannot be made.
std::unique_ptr<platform::gl_context_t> offscreen_context(benchmark::State& state) {
    std::string error;
    std::unique_ptr<platform::gl_context_t> context = platform::gl_context_create_offscreen(false, error);
    if (!context)
        state.SkipWithError(error.c_str());
    return context;
}

// One more draw after a frame that samples the ocean's height and normal textures the frame wrote, as
// a material that reads them does: a triangle of one point (no pixel drawn) with shaders of its own.
// The device's state it changes is put back, so the engine's view of it stays true.
class ocean_sampler_t {
public:
    explicit ocean_sampler_t(platform::gpu_device_t& device) : device_(device) {
        using namespace platform;
        const auto code = [](bool vertex, const char* glsl) {
            shader_code_layout_t layout;
            layout.vertex = vertex;
            shader_program_t program;
            program.vertex = vertex;
            program.text = glsl;
            if (vertex) {
                layout.inputs = {{gpu_declusage::position, 0, 0}};
                program.attributes = {{0, gpu_declusage::position, 0}};
            } else {
                for (uint16_t reg = 0; reg < 2; ++reg) {
                    shader_layout_constant_t c;
                    c.name = reg ? "QOR_TEXTURE_OCEANNORMAL" : "QOR_TEXTURE_OCEAN";
                    c.register_set = register_set::sampler;
                    c.register_index = reg;
                    c.parameter_class = parameter_class::object;
                    c.parameter_type = parameter_type::sampler2d;
                    c.columns = 1;
                    layout.constants.push_back(c);
                }
            }
            layout.program_tag = shader_program_fourcc;
            layout.program = shader_program_write(program);
            return shader_code_write(layout);
        };
        const std::vector<uint8_t> vs = code(true, R"(#version 330
layout(location = 0) in vec4 position;
void main()
{
    gl_Position = position;
}
)");
        const std::vector<uint8_t> ps = code(false, R"(#version 330
uniform sampler2D QOR_TEXTURE_OCEAN;
uniform sampler2D QOR_TEXTURE_OCEANNORMAL;
layout(location = 0) out vec4 kd_color0;
void main()
{
    kd_color0 = texture(QOR_TEXTURE_OCEAN, vec2(0.5)) + texture(QOR_TEXTURE_OCEANNORMAL, vec2(0.5));
}
)");
        ok_ = device_.create_vertex_shader(vs.data(), vs.size(), &vs_) == gpu_ok &&
              device_.create_pixel_shader(ps.data(), ps.size(), &ps_) == gpu_ok;
        const gpu_vertex_element_t elements[] = {{0, 0, gpu_decltype::float4, 0, gpu_declusage::position, 0},
                                                 gpu_decl_end};
        ok_ = ok_ && device_.create_vertex_declaration(elements, &declaration_) == gpu_ok;
        ok_ = ok_ &&
              device_.create_vertex_buffer(48, gpu_usage::write_only, 0, gpu_pool::managed, &vertices_) == gpu_ok;
        void* to = nullptr;
        if (ok_ && vertices_->lock(0, 48, &to, 0) == gpu_ok) {
            std::memset(to, 0, 48);
            vertices_->unlock();
        }
    }
    ~ocean_sampler_t() {
        const std::initializer_list<platform::gpu_object_t*> made{vs_, ps_, declaration_, vertices_};
        for (platform::gpu_object_t* o : made)
            if (o)
                o->release();
    }
    ocean_sampler_t(const ocean_sampler_t&) = delete;
    ocean_sampler_t& operator=(const ocean_sampler_t&) = delete;

    bool draw() {
        const render_state_t* app = render_state;
        if (!ok_ || !app)
            return false;
        const int32_t set = app->ocean_set_index;
        const platform::gpu_device_state_t was = device_.state();
        device_.set_vertex_shader(vs_);
        device_.set_pixel_shader(ps_);
        device_.set_vertex_declaration(declaration_);
        device_.set_stream_source(0, vertices_, 0, 16);
        device_.set_texture(0, app->ocean_height_textures[set]);
        device_.set_texture(1, app->ocean_normal_textures[set]);
        const bool drawn = device_.begin_scene() == platform::gpu_ok &&
                           device_.draw_primitive(platform::gpu_pt::triangle_list, 0, 1) == platform::gpu_ok &&
                           device_.end_scene() == platform::gpu_ok;
        device_.set_vertex_shader(was.vertex_shader);
        device_.set_pixel_shader(was.pixel_shader);
        device_.set_vertex_declaration(was.declaration);
        device_.set_stream_source(0, was.streams[0].buffer, was.streams[0].offset, was.streams[0].stride);
        device_.set_texture(0, was.textures[0]);
        device_.set_texture(1, was.textures[1]);
        return drawn;
    }

private:
    platform::gpu_device_t& device_;
    platform::gpu_vertex_shader_t* vs_ = nullptr;
    platform::gpu_pixel_shader_t* ps_ = nullptr;
    platform::gpu_vertex_declaration_t* declaration_ = nullptr;
    platform::gpu_vertex_buffer_t* vertices_ = nullptr;
    bool ok_ = false;
};

// The frames played on a context of their own with every GL call checked (not timed): what they
// call, per frame; with `ocean_sampled` each frame also samples the ocean's textures it wrote.
bool count_calls(int busiest, int width, int height, gl_calls::counts_t& counted, std::string& redundant,
                 bool ocean_sampled = false) {
    std::string error;
    std::unique_ptr<platform::gl_context_t> context = platform::gl_context_create_offscreen(false, error);
    if (!context)
        return false;
    gl_calls::track_new_context();
    gl_calls::set_mode(gl_calls::mode::track);
    platform::gl_options_t options;
    auto executor = std::make_unique<platform::gl_executor_t>(options);
    platform::set_gpu_backend(executor.get());
    bool ok = false;
    {
        arcade_run_t run{"kd_bench_gl_frame", width, height};
        ok = run.ok();
        std::unique_ptr<ocean_sampler_t> sampler;
        if (ok && ocean_sampled && qorrender::device())
            sampler = std::make_unique<ocean_sampler_t>(*qorrender::device());
        const auto frame = [&] { return run.frame() && (!ocean_sampled || (sampler && sampler->draw())); };
        while (ok && run.frames() < std::max(1, busiest - 90))
            ok = run.update();
        for (int i = 0; ok && i < 30; ++i)
            ok = frame();
        const gl_calls::counts_t before = gl_calls::counts();
        const auto redundant_before = gl_calls::redundant_by_function();
        for (int i = 0; ok && i < timed_frames; ++i)
            ok = frame();
        counted = gl_calls::counts() - before;
        redundant = gl_calls::redundant_since(redundant_before, timed_frames); // which, a frame
    }
    platform::set_gpu_backend(nullptr);
    executor.reset();
    gl_calls::set_mode(gl_calls::mode::pass);
    return ok;
}

void BM_StageFrameDrawn(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const int busiest = arcade_busiest_frame("kd_bench_gl_frame");
    std::unique_ptr<platform::gl_context_t> context = offscreen_context(state);
    if (!context)
        return;
    gl_calls::counts_t seen;
    std::string redundant;
    double headless = 0, drawn = 0, wall = 0;
    std::vector<double> translate_frames;
    uint64_t calls = 0, changes = 0, draws = 0, frames = 0, backend_ns = 0, driver_ns = 0, upload_bytes = 0, uploads = 0;
    for (auto _ : state) {
        platform::gl_counters_t unused, counted;
        const timed_t plain = time_frames(busiest, width, height, nullptr, unused);
        platform::gl_options_t options;
        options.measure = true;
        const timed_t gl = time_gl_frames(busiest, width, height, options, counted);
        if (!plain.ok || !gl.ok) {
            state.SkipWithError("the stage did not play its frames");
            return;
        }
        headless += plain.main_cpu;
        translate_frames.insert(translate_frames.end(), gl.translate.begin(), gl.translate.end());
        drawn += gl.main_cpu;
        wall += gl.wall;
        calls += counted.calls;
        changes += counted.state_changes;
        draws += counted.draws;
        backend_ns += counted.backend_ns;
        driver_ns += counted.driver_ns;
        upload_bytes += counted.upload_bytes;
        uploads += counted.uploads;
        frames += timed_frames;
        state.SetIterationTime(gl.main_cpu);
    }
    context.reset();
    gl_calls::counts_t rewritten;
    std::string unused;
    if (!count_calls(busiest, width, height, seen, redundant) ||
        !count_calls(busiest, width, height, rewritten, unused, true)) {
        state.SkipWithError("the stage did not play its frames with its calls counted");
        return;
    }
    const double n = double(frames);
    state.counters["main_cpu_us"] = drawn / n * 1e6;
    state.counters["headless_us"] = headless / n * 1e6;
    state.counters["x_headless"] = headless > 0 ? drawn / headless : 0.0;
    const double translate = double(backend_ns - driver_ns) * 1e-9;
    state.counters["in_gl_us"] = double(driver_ns) * 1e-9 / n * 1e6;
    state.counters["translate_us"] = translate / n * 1e6;
    state.counters["x_headless_translated"] = headless > 0 ? (headless + translate) / headless : 0.0;
    std::sort(translate_frames.begin(), translate_frames.end());
    state.counters["translate_us_median"] =
        translate_frames.empty() ? 0.0 : translate_frames[translate_frames.size() / 2] * 1e6;
    state.counters["wall_us"] = wall / n * 1e6;
    state.counters["gl_calls"] = double(calls) / n;
    state.counters["gl_state_changes"] = double(changes) / n;
    state.counters["draws"] = double(draws) / n;
    state.counters["uploads"] = double(uploads) / n;
    state.counters["upload_kb"] = double(upload_bytes) / n / 1024.0;
    const double counted_frames = double(timed_frames);
    state.counters["gl_redundant_state_changes"] = double(seen.redundant) / counted_frames;
    state.counters["buffer_allocations"] = double(seen.buffer_allocations) / counted_frames;
    state.counters["storage_allocations"] = double(seen.storage_allocations) / counted_frames;
    state.counters["storage_allocations_rewritten"] = double(rewritten.storage_allocations) / counted_frames;
    state.counters["gl_error_reads"] = double(seen.error_reads) / counted_frames;
    state.counters["gl_calls_seen"] = double(seen.calls) / counted_frames;
    state.SetLabel(redundant);
}
BENCHMARK(BM_StageFrameDrawn)
    ->Args({640, 360})
    ->Args({1920, 1080})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_StageFrameTranslatedShaders(benchmark::State& state) {
    const int busiest = arcade_busiest_frame("kd_bench_gl_frame");
    std::unique_ptr<platform::gl_context_t> context = offscreen_context(state);
    if (!context)
        return;
    double programs = 0, translated = 0;
    uint64_t frames = 0, skipped = 0, made = 0;
    for (auto _ : state) {
        double cpu[2] = {};
        for (int variant = 0; variant < 2; ++variant) {
            platform::gl_counters_t counted;
            platform::gl_options_t options;
            options.translated_shaders = variant == 1;
            const timed_t t = time_gl_frames(busiest, 1920, 1080, options, counted);
            if (!t.ok) {
                state.SkipWithError("the stage did not play its frames");
                return;
            }
            cpu[variant] = t.main_cpu;
            skipped += counted.skipped_draws;
            if (variant == 1)
                made = counted.shaders_translated;
        }
        programs += cpu[0];
        translated += cpu[1];
        frames += timed_frames;
        state.SetIterationTime(cpu[1]);
    }
    const double n = double(frames);
    state.counters["main_cpu_us"] = translated / n * 1e6;
    state.counters["programs_main_cpu_us"] = programs / n * 1e6;
    state.counters["x_programs"] = programs > 0 ? translated / programs : 0.0;
    state.counters["shaders_translated"] = double(made);
    state.counters["skipped_draws"] = double(skipped);
}
BENCHMARK(BM_StageFrameTranslatedShaders)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The default content's shaders as written, by name.
std::vector<std::filesystem::path> shader_assembly() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KD_SOURCE_DIR) + "/content/render/asm"))
        if (entry.path().extension() == ".asm")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

void BM_TranslateShader(benchmark::State& state) {
    const std::vector<std::filesystem::path> files = shader_assembly();
    if (size_t(state.range(0)) >= files.size()) {
        state.SkipWithError("no such shader");
        return;
    }
    const std::filesystem::path& file = files[size_t(state.range(0))];
    state.SetLabel(file.stem().string());
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> code;
    platform::sm3_assembly_error_t error;
    if (!platform::sm3_assemble(text, code, &error)) {
        state.SkipWithError((file.string() + ":" + std::to_string(error.line) + ": " + error.reason).c_str());
        return;
    }
    platform::sm3_translation_t translation;
    std::string why;
    for (auto _ : state) {
        if (!platform::sm3_translate(code.data(), code.size(), translation, why)) {
            state.SkipWithError(why.c_str());
            return;
        }
        benchmark::DoNotOptimize(translation.program.text.data());
    }
    state.counters["glsl_bytes"] = double(translation.program.text.size());
}
BENCHMARK(BM_TranslateShader)->DenseRange(0, 19)->Unit(benchmark::kMicrosecond);

} // namespace
