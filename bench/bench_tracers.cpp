// Tracer ribbons on the headless device.
//
// BM_TracerDraw: 1,000 screen-relative ribbons of 8 nodes each, as the bullet controller's slots hold
// them in a busy stage. Each iteration times the update of all of them (a point laid and the nodes aged,
// "update_us") and their draws, each ribbon one fill of the shared dynamic buffer and one strip
// ("draw_us"); the baseline is memcpy of the same 896,000 bytes of vertices in the same iterations
// ("memcpy_us", "x_memcpy" the draws over it). "pct_of_frame" is the draws as a share of a 16.7 ms frame
// (budget: the pools' fills and the tracer draws under 0.5 ms, 3 %); "bytes_per_frame" what a steady frame
// allocates (budget 0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "App/application.h"
#include "Game/Actors/Bullets/tracer.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_device.h"
#include "Render/camera_state.h"
#include "Render/dynamic_vertexbuffer.h"
#include "Render/layers.h"
#include "Render/material.h"
#include "Render/resources.h"
#include "support/allocation_counter.h"
#include "support/bench_device.h"
#include "support/bench_entries.h"
#include "support/bench_report.h"

namespace {

constexpr size_t ribbon_count = 1000;
constexpr uint32_t ribbon_nodes = 8;
constexpr const char* tracer_source = "float4 main() : COLOR { return 1; } // bench tracers";

// A device with "tracer.mtl" (a TRANSPARENT pass over a vertex shader reading the ribbon's four
// elements), the ribbon texture, an application, a camera, and 1,000 listed ribbons of 8 nodes.
class bench_tracers_t {
    bench_device_t device_{true}; // first member: made first and released last

public:
    bench_tracers_t() {
        ok = device_.ok;
        if (!ok)
            return;
        app = std::make_unique<application_t>();
        application = app.get();
        transparent = uint32_t(qor3d::layer_id("TRANSPARENT"));

        load_entry("bench_tracer.hlsl", tracer_source, qor3d::load_hlsl);
        platform::shader_code_layout_t vs;
        vs.inputs = {{platform::gpu_declusage::position, 0, 0}, {platform::gpu_declusage::texcoord, 0, 1},
                     {platform::gpu_declusage::texcoord, 1, 2}, {platform::gpu_declusage::texcoord, 2, 3}};
        write_file(qor3d::shader_cache_file_name("vs_3_0", tracer_source, "vs_tracer", 0), platform::shader_code_write(vs));
        platform::shader_code_layout_t ps;
        ps.vertex = false;
        ps.constants.push_back({"QOR_TEXTURE_DIFFUSE", platform::register_set::sampler, 0, 1,
                                platform::parameter_class::object, platform::parameter_type::sampler2d, 1, 1, 1, {}});
        write_file(qor3d::shader_cache_file_name("ps_3_0", tracer_source, "ps_tracer", 0), platform::shader_code_write(ps));
        load_entry("bench_tracer.rsb", R"({"RS_ALPHABLENDENABLE": "TRUE"})", qor3d::load_renderstate_block);
        load_entry("tracer.mtl", R"({"TRANSPARENT": {"RENDERSTATEBLOCK": "bench_tracer.rsb",
                                                     "VERTEXSHADER": ["bench_tracer.hlsl", "vs_tracer", 1],
                                                     "PIXELSHADER": ["bench_tracer.hlsl", "ps_tracer", 1]}})",
                   qor3d::load_material);

        platform::dds_image_t image;
        image.width = image.height = 64;
        const std::vector<uint8_t> bytes = platform::dds_write(image);
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        stringhash texture("textures/line_bullet");
        qor3d::load_texture(texture, stream, 1);

        camera = std::make_unique<kelodrav_camera_t>();
        current_camera = camera.get();
        float4x4 v = float4x4::identity_matrix();
        v.translation() = {0, 0, 50};
        camera->set_virtual3d_to_world(v);

        // The bullet controller's block: screen relative, 3D material; nodes a section apart, living long
        // enough that every ribbon keeps its 8.
        kdr_tracer_params_t p;
        p.section_length = 0.5f;
        p.width = 0.5f;
        p.node_lifespan = 1000.0f;
        p.tiles_per_section = 1.0f;
        p.texture = texture;
        p.screen_relative = 1;
        p.frame_count = 4;
        p.anim_speed = 8.0f;
        p.loop_start_frame = 1;
        p.material_3d = 1;
        ribbons.resize(ribbon_count);
        for (size_t i = 0; i < ribbon_count; ++i) {
            kdr_tracer_t& t = ribbons[i];
            t.init(p);
            t.add_to_render_world();
            for (uint32_t k = 0; k < ribbon_nodes; ++k)
                t.add_point(point(i, k));
            keep_newest(t);
        }
        step = ribbon_nodes;
        ok = ribbons[0].node_count() == ribbon_nodes && ribbons[0].material &&
             ribbons[0].material->passes[transparent].complete();
    }
    ~bench_tracers_t() {
        ribbons.clear();
        camera.reset();
        current_camera = nullptr;
        app.reset();
        application = nullptr;
    }

    // Point k of ribbon i: a bullet flying straight, one section per frame.
    static float3 point(size_t i, uint32_t k) {
        const float a = float(i) * 0.37f;
        const float x = -10.0f + float(i % 40) * 0.5f, y = -4.0f + float(i / 40) * 0.3f;
        return {x + std::cos(a) * 0.5f * float(k), y + std::sin(a) * 0.5f * float(k), 0.0f};
    }
    // One frame of the slots: a point each, ageing by 1/60 s; the ring keeps 8 by dropping the oldest.
    void update() {
        for (size_t i = 0; i < ribbon_count; ++i) {
            kdr_tracer_t& t = ribbons[i];
            t.add_point(point(i, step));
            t.update(1.0f / 60.0f);
            keep_newest(t);
        }
        ++step;
    }
    // The newest 8 nodes, as a ribbon whose older nodes have aged away.
    static void keep_newest(kdr_tracer_t& t) {
        if (t.node_count() > ribbon_nodes) {
            t.ring.head += t.ring.count - ribbon_nodes;
            t.ring.count = ribbon_nodes;
        }
    }
    void draw() {
        for (kdr_tracer_t& t : ribbons)
            t.draw(transparent);
    }

    bool ok = false;
    uint32_t transparent = 0;
    uint32_t step = 0;
    std::unique_ptr<application_t> app;
    std::unique_ptr<kelodrav_camera_t> camera;
    std::vector<kdr_tracer_t> ribbons;
};

void BM_TracerDraw(benchmark::State& state) {
    bench_tracers_t b;
    if (!b.ok) {
        state.SkipWithError("no device, material or ribbons");
        return;
    }
    platform::gpu_device_t& d = *qorrender::device();
    const size_t vertex_bytes = ribbon_count * ribbon_nodes * 2 * sizeof(kdr_tracer_vertex_t); // 896,000
    std::vector<uint8_t> source(vertex_bytes, 0x5A), target(vertex_bytes);

    // Warm-up: the state cache, vertex declaration and the buffer's records settle.
    for (int i = 0; i < 3; ++i) {
        qorrender::begin_frame();
        b.update();
        b.draw();
        qorrender::end_frame(true);
    }

    double update_total = 0, draw_total = 0, copy_total = 0;
    size_t allocated = 0;
    uint64_t draws = 0;
    for (auto _ : state) {
        qorrender::begin_frame();
        const uint64_t draws_before = d.counters().draw_primitive;
        allocation_counter_t counter;

        auto start = std::chrono::steady_clock::now();
        b.update();
        const double update = seconds_since(start);

        start = std::chrono::steady_clock::now();
        b.draw();
        const double draw = seconds_since(start);
        allocated += counter.bytes();
        draws += d.counters().draw_primitive - draws_before;

        start = std::chrono::steady_clock::now();
        std::memcpy(target.data(), source.data(), vertex_bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        const double copy = seconds_since(start);
        qorrender::end_frame(true);

        update_total += update;
        draw_total += draw;
        copy_total += copy;
        state.SetIterationTime(draw);
    }
    const double n = double(state.iterations());
    state.counters["update_us"] = update_total / n * 1e6;
    report_beside(state, "draw", draw_total, "memcpy", copy_total);
    state.counters["draws_per_frame"] = double(draws) / n;
    state.counters["bytes_per_frame"] = double(allocated) / n;
    if (d.counters().refused != 0 || d.counters().misuses != 0)
        state.SkipWithError("the device refused a call");
}
BENCHMARK(BM_TracerDraw)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
