// One whole frame, application_t::render_frame, on the headless device at render width 1920 (the
// desktop's 1920 x 1080 back buffer, so the present copies without scaling), with the frame's
// materials, blocks and textures loaded and the ocean job on a worker. The device counts draws per
// target and keeps its pixels; it records nothing.
//
// BM_FrameSkeleton: no scene: every pass, the bloom chain, the composite and the present around
// nothing (budget: under 0.5 ms, 3% of a 16.7 ms frame).
// BM_FrameScene: 100 instances of a 20-node model (2,000 nodes, each a mesh part of 12 triangles in
// the OPAQUE, ALPHATEST, TRANSPARENT, SOFT, POSTOPAQUE and SHADOWMAP layers) and 100 point lights
// among them (budget: under 5 ms, 30%).
// BM_FrameSkeletonReadBack: the skeleton frame, then one pixel of the back buffer read, as a
// screenshot or a test reads it: the stand-in does the pixel work it put off for that surface (the
// frame's fills and copies of 8 MB surfaces), in the timed frame.
//
// Each frame is timed directly: "ms" is per frame, "draws" the device's draw calls per frame,
// "pixel_mb" the megabytes of surface memory the stand-in's clears, fills and copies wrote per frame
// (none unless the pixels are read), "pct_of_frame" the frame over 16.7 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/binary_stream.h"
#include "Core/job_system.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Render/device.h"
#include "Render/light.h"
#include "Render/material.h"
#include "Render/model_data.h"
#include "Render/model_file.h"
#include "Render/render_targets.h"
#include "Render/shader_cache.h"
#include "Render/shader_sources.h"
#include "Render/state_blocks.h"
#include "support/bench_device.h"
#include "support/model_load.h"

namespace {

constexpr const char* frame_source = "float4 main() : COLOR { return 1; } // frame";
constexpr const char* scene_source = "float4 main() : COLOR { return 1; } // scene";
const char* const scene_layers[] = {"OPAQUE", "ALPHATEST", "TRANSPARENT", "SOFT", "POSTOPAQUE", "SHADOWMAP"};

void entry(const char* name, const std::string& text, void (*loader)(stringhash&, binary_stream_t&)) {
    binary_stream_t stream;
    stream.open_memory(text.data(), uint32_t(text.size()));
    stringhash h(name);
    loader(h, stream);
}

void cache_file(const char* profile, const char* source, const char* entry_point,
                const platform::shader_code_layout_t& code_layout) {
    const std::filesystem::path p = qor3d::shader_cache_file_name(profile, source, entry_point, 0);
    std::filesystem::create_directories(p.parent_path());
    const std::vector<uint8_t> code = platform::shader_code_write(code_layout);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(code.data()), std::streamsize(code.size()));
}

void load_texture_named(const char* name) {
    const std::vector<uint8_t> bytes = platform::dds_write(platform::dds_image_t{});
    binary_stream_t stream;
    stream.open_memory(bytes.data(), uint32_t(bytes.size()));
    stringhash h(name);
    qor3d::load_texture(h, stream, 0);
}

// The render package the frame names, as the data would bring it.
void load_frame_resources() {
    for (const char* block : {"clamp_bilinear.ssb", "quality.ssb", "wrap_trilinear.ssb", "clamp_point.ssb",
                              "wrap_point.ssb"})
        entry(block, R"({"SAMP_MINFILTER": "TEXF_LINEAR"})", qor3d::load_samplerstate_block);
    entry("fullscreen.rsb", R"({"RS_CULLMODE": "CULL_NONE", "RS_ZENABLE": "ZB_FALSE"})", qor3d::load_renderstate_block);
    entry("scene.rsb", R"({"RS_CULLMODE": "CULL_CCW"})", qor3d::load_renderstate_block);
    entry("frame.hlsl", frame_source, qor3d::load_hlsl);
    entry("scene.hlsl", scene_source, qor3d::load_hlsl);

    platform::shader_code_layout_t vs;
    vs.inputs = {{platform::gpu_declusage::position, 0, 0}, {platform::gpu_declusage::texcoord, 0, 1}};
    cache_file("vs_3_0", frame_source, "vs_fullscreen", vs);
    vs.inputs = {{platform::gpu_declusage::position, 0, 0}};
    vs.constants = {{"worldMtx", platform::register_set::float4, 0, 4, platform::parameter_class::matrix_columns,
                     platform::parameter_type::float_, 4, 4, 1, {}},
                    {"viewProjMtx", platform::register_set::float4, 4, 4, platform::parameter_class::matrix_columns,
                     platform::parameter_type::float_, 4, 4, 1, {}}};
    cache_file("vs_3_0", scene_source, "vs_scene", vs);
    platform::shader_code_layout_t ps;
    ps.vertex = false;
    ps.constants = {{"point_light_pos", platform::register_set::float4, 0, 8, platform::parameter_class::vector,
                     platform::parameter_type::float_, 1, 4, 8, {}},
                    {"point_light_col", platform::register_set::float4, 8, 8, platform::parameter_class::vector,
                     platform::parameter_type::float_, 1, 4, 8, {}},
                    {"QOR_TEXTURE_SHADOWMAP", platform::register_set::sampler, 0, 1, platform::parameter_class::object,
                     platform::parameter_type::sampler2d, 1, 1, 1, {}}};
    cache_file("ps_3_0", scene_source, "ps_scene", ps);
    ps.constants = {{"QOR_TEXTURE_BLOOM", platform::register_set::sampler, 0, 1, platform::parameter_class::object,
                     platform::parameter_type::sampler2d, 1, 1, 1, {}},
                    {"fsquad_uv_transform", platform::register_set::float4, 0, 1, platform::parameter_class::vector,
                     platform::parameter_type::float_, 1, 4, 1, {}}};
    for (const char* m : {"depthtolinear", "upscale", "bloomcut", "gaussian", "fsquad"}) {
        ps.filler_instructions += 1;
        cache_file("ps_3_0", frame_source, (std::string("ps_") + m).c_str(), ps);
        entry((std::string(m) + ".mtl").c_str(),
              R"({"OPAQUE": {"RENDERSTATEBLOCK": "fullscreen.rsb", "VERTEXSHADER": ["frame.hlsl", "vs_fullscreen"], "PIXELSHADER": ["frame.hlsl", "ps_)" +
                  std::string(m) + "\"]}}",
              qor3d::load_material);
    }
    std::string scene = "{";
    for (const char* layer : scene_layers)
        scene += std::string(scene.size() > 1 ? ", " : "") + "\"" + layer +
                 R"(": {"RENDERSTATEBLOCK": "scene.rsb", "VERTEXSHADER": ["scene.hlsl", "vs_scene"], "PIXELSHADER": ["scene.hlsl", "ps_scene"]})";
    entry("scene.mtl", scene + "}", qor3d::load_material);
    for (const char* t : {"textures/texturewire", "textures/texturewire2", "foam", "textures/c64_0", "textures/c64_1",
                          "textures/dither4x4", "black", "white", "spot"})
        load_texture_named(t);
}

// A model of 20 nodes in a row, each a mesh of 12 triangles of the scene material.
void load_bench_model(const char* name) {
    model_file_t model;
    model.nodes.resize(20);
    model.nodes[0].subtree = 20;
    for (uint32_t n = 0; n < 20; ++n) {
        model_file_node_t& node = model.nodes[n];
        node.name = "node" + std::to_string(n);
        if (n > 0)
            node.parent = 0;
        node.local.translation() = {float(n % 5) * 12.0f - 24.0f, float(n / 5) * 12.0f - 18.0f, 0.0f};
        node.mesh.emplace();
        node.mesh->bounds = {{-5, -5, -5}, {5, 5, 5}};
        model_file_part_t part;
        part.vertex_count = 8;
        part.format = 0x02; // position float3
        const float corners[8][3] = {{-5, -5, -5}, {5, -5, -5}, {5, 5, -5}, {-5, 5, -5},
                                     {-5, -5, 5},  {5, -5, 5},  {5, 5, 5},  {-5, 5, 5}};
        part.vertex_data.resize(sizeof corners);
        std::memcpy(part.vertex_data.data(), corners, sizeof corners);
        part.indices = {0, 1, 2, 0, 2, 3, 4, 6, 5, 4, 7, 6, 0, 4, 5, 0, 5, 1,
                        1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3, 3, 7, 4, 3, 4, 0};
        part.material = "scene.mtl";
        node.mesh->parts.push_back(part);
    }
    load_model_file(stringhash(name), model);
}

class frame_bench_t {
public:
    frame_bench_t() : device_(true) {
        if (!device_.ok)
            return;
        job_system_start();
        load_frame_resources();
        app_ = std::make_unique<application_t>();
        application = app_.get();
        app_->set_resolution(1920, false);
        static constexpr float triangle[3][4] = {{-3, 3, -1, -1}, {7, 3, 4, -1}, {-3, -7, -1, 4}};
        app_->fullscreen_triangle = std::make_unique<vertexbuffer_t>(3, fullscreen_triangle_format);
        std::memcpy(app_->fullscreen_triangle->lock(sizeof triangle), triangle, sizeof triangle);
        app_->fullscreen_triangle->unlock();
    }
    ~frame_bench_t() {
        for (auto& m : instances_)
            m->set_render_list(nullptr);
        for (auto& l : lights_)
            if (app_)
                app_->render_world.remove_object(l.get());
        instances_.clear();
        job_system_shutdown();
        app_.reset();
        qor3d::release_resources(1);
    }
    frame_bench_t(const frame_bench_t&) = delete;
    frame_bench_t& operator=(const frame_bench_t&) = delete;

    bool ok() const { return device_.ok && app_ && app_->render_targets[0].surface; }

    // 100 instances ahead of the camera (at the origin, looking along +z) and 100 point lights among them.
    bool add_scene() {
        load_bench_model("models/bench");
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (int i = 0; i < 100; ++i) {
            auto m = std::make_unique<model_data_t>();
            if (!qor3d::bind_model(*m, "models/bench"))
                return false;
            const float z = 150.0f + 15.0f * float(i);
            m->nodes[0].local_matrix.translation() = {(unit(random) - 0.5f) * z, (unit(random) - 0.5f) * 0.5f * z, z};
            m->update_transforms(false);
            m->set_render_list(&app_->render_world.models);
            instances_.push_back(std::move(m));
        }
        for (int i = 0; i < 100; ++i) {
            auto l = std::make_unique<qor3d::light_t>();
            l->light_layer = 0;
            l->world_matrix = float4x4::identity_matrix();
            l->world_matrix.m[0][0] = 60.0f;
            l->world_matrix.translation() = instances_[size_t(i)]->nodes[0].world_matrix.translation() + float3(0, 20, 0);
            l->colour = {1, 0.8f, 0.6f, 1};
            app_->render_world.add_object(l.get());
            lights_.push_back(std::move(l));
        }
        return true;
    }

    // read_back: one pixel of the back buffer is read after each frame, inside its time.
    void run(benchmark::State& state, bool read_back) {
        platform::gpu_device_t& d = *qorrender::device();
        app_->render_frame(); // first frame: the ocean's first step, shader variants bound once
        const uint64_t draws_before = d.counters().draw_calls();
        const uint64_t pixels_before = d.counters().pixel_bytes;
        double total = 0;
        uint32_t seen = 0;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now();
            const bool presented = app_->render_frame();
            if (read_back)
                seen += d.back_buffer()->pixel(960, 540);
            const double seconds = seconds_since(start);
            if (!presented) {
                state.SkipWithError("no frame");
                break;
            }
            total += seconds;
            state.SetIterationTime(seconds);
        }
        benchmark::DoNotOptimize(seen);
        const double frames = double(state.iterations());
        state.counters["ms"] = total / frames * 1e3;
        state.counters["draws"] = double(d.counters().draw_calls() - draws_before) / frames;
        state.counters["pixel_mb"] = double(d.counters().pixel_bytes - pixels_before) / frames / 1e6;
        state.counters["pct_of_frame"] = total / frames / bench_frame_seconds * 100.0;
    }

private:
    bench_device_t device_;
    std::unique_ptr<application_t> app_;
    std::vector<std::unique_ptr<model_data_t>> instances_;
    std::vector<std::unique_ptr<qor3d::light_t>> lights_;
};

void BM_FrameSkeleton(benchmark::State& state) {
    frame_bench_t bench;
    if (!bench.ok()) {
        state.SkipWithError("no device");
        return;
    }
    bench.run(state, false);
}

void BM_FrameScene(benchmark::State& state) {
    frame_bench_t bench;
    if (!bench.ok() || !bench.add_scene()) {
        state.SkipWithError("no device or no model");
        return;
    }
    bench.run(state, false);
}

void BM_FrameSkeletonReadBack(benchmark::State& state) {
    frame_bench_t bench;
    if (!bench.ok()) {
        state.SkipWithError("no device");
        return;
    }
    bench.run(state, true);
}

} // namespace

BENCHMARK(BM_FrameSkeleton)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameScene)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameSkeletonReadBack)->UseManualTime()->Unit(benchmark::kMillisecond);
