// Particle systems on the headless device.
//
// BM_Particles: one system of 10,000 live particles (smoke-like: a cone, gravity, damping, a sprite
// sheet, size and colour animation). Each iteration starts from the same 10,000 particles and times
// one update (an emission step of 50 particles and the simulation step of all of them), the draw
// that writes the quads into the dynamic buffer in array order ("unsorted_us") and the draw sorted
// back to front ("sorted_us"); the baseline is memcpy of the same 1.92 MB of quads in the same
// iterations ("memcpy_us"). "x_memcpy" is the sorted draw over the baseline; "pct_of_frame" is the
// update plus the sorted draw as a share of a 16.7 ms frame (budget: 1.5 ms, 9 %).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/binary_stream.h"
#include "Core/entity.h"
#include "Core/random.h"
#include "Core/scene_loader.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Render/camera_state.h"
#include "Render/layers.h"
#include "Render/material.h"
#include "Render/particle_draw.h"
#include "Render/particles.h"
#include "Render/shader_cache.h"
#include "Render/shader_sources.h"
#include "Render/state_blocks.h"
#include "support/bench_device.h"
#include "support/bench_entries.h"

namespace {

constexpr size_t live_particles = 10000;
constexpr const char* particle_source = "float4 main() : COLOR { return 1; } // bench particles";

// A device with "particle.mtl" (a TRANSPARENT pass with the two vertex and pixel variants), an
// application, a camera looking down +z, and the system, active, with 10,000 particles.
class bench_particles_t {
    bench_device_t device_{true}; // first member: made first and released last

public:
    bench_particles_t() {
        ok = device_.ok;
        if (!ok)
            return;
        app = std::make_unique<application_t>();
        application = app.get();
        app->cinematic = false;
        transparent = uint32_t(qor3d::layer_id("TRANSPARENT"));

        load_entry("bench_particles.hlsl", particle_source, qor3d::load_hlsl);
        for (uint32_t n = 0; n < 2; ++n) {
            platform::shader_code_layout_t vs;
            vs.inputs = {{platform::gpu_declusage::position, 0, 0}, {platform::gpu_declusage::texcoord, 0, 1},
                         {platform::gpu_declusage::texcoord, 1, 2}, {platform::gpu_declusage::texcoord, 2, 3},
                         {platform::gpu_declusage::color, 0, 4}};
            if (n == 1)
                vs.inputs.push_back({platform::gpu_declusage::texcoord, 3, 5});
            write_file(qor3d::shader_cache_file_name("vs_3_0", particle_source, "vs_particle", n),
                       platform::shader_code_write(vs));
            platform::shader_code_layout_t ps;
            ps.vertex = false;
            ps.constants.push_back({"QOR_TEXTURE_DIFFUSE", platform::register_set::sampler, 0, 1,
                                    platform::parameter_class::object, platform::parameter_type::sampler2d, 1, 1, 1, {}});
            write_file(qor3d::shader_cache_file_name("ps_3_0", particle_source, "ps_particle", n),
                       platform::shader_code_write(ps));
        }
        load_entry("bench_particles.rsb", R"({"RS_ALPHABLENDENABLE": "TRUE"})", qor3d::load_renderstate_block);
        load_entry("particle.mtl", R"({"TRANSPARENT": {"RENDERSTATEBLOCK": "bench_particles.rsb",
                                                       "VERTEXSHADER": ["bench_particles.hlsl", "vs_particle", 2],
                                                       "PIXELSHADER": ["bench_particles.hlsl", "ps_particle", 2]}})",
                   qor3d::load_material);

        float4x4 camera = float4x4::identity_matrix();
        camera.translation() = {0, 0, -300};
        float4x4 projection;
        const float zn = 5, zf = 50000, q = zf / (zf - zn);
        projection.m[0][0] = projection.m[1][1] = 1;
        projection.m[2][2] = q;
        projection.m[2][3] = 1;
        projection.m[3][2] = -q * zn;
        qor3d::set_camera(&camera, nullptr, &projection, nullptr);
        qor3d::store_camera_snapshot();

        random_seed = 12345;
        entity_t* e = create_from_text(R"({"particle_system_t": {"particle_desc.spawn_freq": 50,
            "particle_desc.emitter_lifespan": -1, "particle_desc.emitterbox_size": [20, 5, 20],
            "particle_desc.spawn_angle": 40, "particle_desc.velocity_min": 20, "particle_desc.velocity_max": 80,
            "particle_desc.velocity_damping": 0.8, "particle_desc.gravity": 9.8, "particle_desc.wind": [3, 0, 1],
            "particle_desc.particle_size_velocity": 2, "particle_desc.particle_size_damping": 0.9,
            "particle_desc.rotation_speed_damping": 0.95, "particle_desc.tilecount_horizontal": 4,
            "particle_desc.tilecount_vertical": 4, "particle_desc.anim_speed": 16, "particle_desc.anim_default_max": 1,
            "particle_desc.size_anim_speed": 0.5, "particle_desc.size_anim_loop": 2, "particle_desc.size_anim_end": [2, 2],
            "particle_desc.color_random_min": [0.6, 0.6, 0.6, 0.5], "particle_desc.color_anim_end": [0.2, 0.2, 0.2, 0],
            "particle_desc.fadein_time": 30, "particle_desc.fadeout_time": 30, "particle_desc.maradjonugy_time": 30,
            "particle_desc.lifetime_randomness": 0.5}})");
        if (!e) {
            ok = false;
            return;
        }
        system.reset(static_cast<particle_system_t*>(e));
        system->activate(false);
        // Ten seconds of emission at 1,000 a step; then the 10,000 are the snapshot every iteration starts from.
        system->particle_desc.spawn_freq = 1000;
        for (int i = 0; i < 10; ++i)
            system->update_tree();
        system->particle_desc.spawn_freq = 50;
        ok = system->object.particles.size() >= live_particles;
        system->object.particles.resize(live_particles);
        snapshot = system->object.particles;
        ok = ok && system->object.material &&
             system->object.material->passes[transparent].complete();
    }
    ~bench_particles_t() {
        system.reset();
        app.reset();
    }

    struct deleter {
        void operator()(particle_system_t* e) const { destroy_tree(e); }
    };

    bool ok = false;
    uint32_t transparent = 0;
    std::unique_ptr<application_t> app;
    std::unique_ptr<particle_system_t, deleter> system;
    std::vector<particle_t> snapshot;
};

void BM_Particles(benchmark::State& state) {
    bench_particles_t b;
    if (!b.ok) {
        state.SkipWithError("no device, material or particles");
        return;
    }
    platform::gpu_device_t& d = *qorrender::device();
    particle_system_t& s = *b.system;
    const size_t quad_bytes = live_particles * 4 * sizeof(particle_vertex_t); // 1.92 MB
    std::vector<uint8_t> source(quad_bytes, 0x5A), target(quad_bytes);

    double step_total = 0, unsorted_total = 0, sorted_total = 0, copy_total = 0;
    for (auto _ : state) {
        s.object.particles = b.snapshot;
        qorrender::begin_frame();

        auto start = std::chrono::steady_clock::now();
        s.update_tree();
        const double step = seconds_since(start);
        s.object.particles.resize(live_particles); // the draws write exactly 10,000 quads

        s.particle_desc.sorting = 0;
        start = std::chrono::steady_clock::now();
        s.object.draw(b.transparent);
        const double unsorted = seconds_since(start);

        s.particle_desc.sorting = 1;
        start = std::chrono::steady_clock::now();
        s.object.draw(b.transparent);
        const double sorted = seconds_since(start);

        start = std::chrono::steady_clock::now();
        std::memcpy(target.data(), source.data(), quad_bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        const double copy = seconds_since(start);
        qorrender::end_frame(true);

        step_total += step;
        unsorted_total += unsorted;
        sorted_total += sorted;
        copy_total += copy;
        state.SetIterationTime(step + sorted);
    }
    const double n = double(state.iterations());
    state.counters["step_us"] = step_total / n * 1e6;
    state.counters["unsorted_us"] = unsorted_total / n * 1e6;
    state.counters["sorted_us"] = sorted_total / n * 1e6;
    state.counters["memcpy_us"] = copy_total / n * 1e6;
    state.counters["x_memcpy"] = sorted_total / copy_total;
    state.counters["x_memcpy_unsorted"] = unsorted_total / copy_total;
    state.counters["pct_of_frame"] = (step_total + sorted_total) / n / bench_frame_seconds * 100.0;
    if (d.counters().refused != 0 || d.counters().misuses != 0)
        state.SkipWithError("the device refused a call");
}
BENCHMARK(BM_Particles)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
