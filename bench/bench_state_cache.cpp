// The state cache, constants and draws on the headless device.
//
// BM_ChangingDraws: a frame of 2,000 draws, each changing the shader pair, three textures and 16
// constant registers (set through the layer, committed and drawn), timed per iteration beside the
// same device calls made directly (both shaders, three textures, the declaration, the vertex and
// pixel constant uploads, the draw), measured in turn in the same iterations. "x_direct" is the
// layer's time over the direct calls'; "pct_of_frame" the layer's share of a 16.7 ms frame
// (budget: under 10).
//
// BM_IdenticalDraws: 2,000 draws that change nothing after the first; "pct_of_frame" as above
// (budget: under 1).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "Core/startup_values.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Gpu/shader_bytecode.h"
#include "Platform/Window/window.h"
#include "Render/device.h"
#include "Render/draw_calls.h"
#include "Render/indexbuffer.h"
#include "Render/quad_indices.h"
#include "Render/shader_constants.h"
#include "Render/shader_variant.h"
#include "Render/state_cache.h"
#include "Render/vertex_streams.h"
#include "Render/vertexbuffer.h"
#include "support/bench_device.h"

namespace {

// Times the rendering layer's draw path in two extremes: state that changes on each draw, and
// state that is merely repeated. Each benchmark builds its own scene, then per iteration opens a
// frame, times a loop of draws by hand and closes the frame outside the timed span. The changing
// case also replays matching calls straight on the device within the same frame, as its yardstick.
// Times are summed over the iterations and become counters at the end, where a refused device call
// turns the run into an error.
constexpr int draws_per_frame = 2000;
constexpr uint32_t constant_registers = 16;

// A device, two shader pairs that read 16 registers (12 in the vertex shader, 4 in the pixel shader) and sample
// three textures, six textures and a quad's vertices.
class bench_scene_t {
    bench_device_t device_; // first member: made first and released last

public:
    bench_scene_t() {
        ok = device_.ok;
        // Leaves the scene empty when there is no device, so the dereference below is reached only
        // with one; callers must check ok before using any member.
        if (!ok)
            return;
        platform::gpu_device_t& d = *qorrender::device();

        block = qorrender::register_constant("bench_state_block", constant_registers);
        for (uint32_t i = 0; i < 3; ++i)
            slots[i] = qorrender::register_sampler(i == 0 ? "bench_a" : i == 1 ? "bench_b" : "bench_c", 1);

        platform::shader_code_layout_t code_layout;
        const std::vector<uint8_t> vs_code = platform::shader_code_write(code_layout);
        code_layout.vertex = false;
        const std::vector<uint8_t> ps_code = platform::shader_code_write(code_layout);
        // Both pairs come from the same bytecode but are created separately, so switching pairs
        // hands over different shader objects while the work per draw stays alike.
        for (int pair = 0; pair < 2; ++pair) {
            qorrender::vertex_shader_variant_t v;
            d.create_vertex_shader(vs_code.data(), vs_code.size(), v.shader.put());
            // Registers 0 to 11 of the block go to vertex registers 4 to 15. The direct loop's
            // upload must use the same start and count to stay comparable.
            v.constant_ranges = {{block, 4, 12}};
            v.first_register = 4;
            v.register_count = 12;
            v.input_mask = qorrender::shader_input_flag(platform::gpu_declusage::position, 0) |
                           qorrender::shader_input_flag(platform::gpu_declusage::texcoord, 0);
            v.signature_id = 0;
            vertex[pair] = std::make_unique<qorrender::vertex_shader_t>();
            // Every variant gets the same contents, so whichever one the layer picks matches
            // variants[0], which the direct loop uses.
            vertex[pair]->variants.fill(v);

            qorrender::pixel_shader_variant_t p;
            d.create_pixel_shader(ps_code.data(), ps_code.size(), p.shader.put());
            // The pixel shader takes the last 4 of the block's 16 registers, 12 to 15, into its
            // registers 0 to 3.
            p.constant_ranges = {{block + 12, 0, 4}};
            p.first_register = 0;
            p.register_count = 4;
            // Slot i goes to sampler i, which is why the direct loop can pass its loop index as
            // the sampler number.
            p.sampler_bindings = {{slots[0], 0}, {slots[1], 1}, {slots[2], 2}};
            pixel[pair] = std::make_unique<qorrender::pixel_shader_t>();
            pixel[pair]->variants.fill(p);
        }
        for (auto& t : textures)
            d.create_texture(4, 4, 1, 0, platform::gpu_fmt::a8r8g8b8, platform::gpu_pool::managed, t.put());
        vb.create(4, 0x4203);
        for (uint32_t i = 0; i < constants.size(); ++i)
            constants[i] = float(i);
    }
    // The body runs before any member is destroyed, so these resources are let go while device_
    // still exists.
    ~bench_scene_t() {
        for (auto& v : vertex)
            v.reset();
        for (auto& p : pixel)
            p.reset();
        for (auto& t : textures)
            t.reset();
        vb.release();
    }

    // What a frame binds before its draws.
    void begin_frame() {
        qorrender::begin_frame();
        qorrender::reset_vertex_streams();
        qorrender::set_vertex_stream(vb);
        qorrender::set_index_buffer(qorrender::quad_indexbuffer());
    }

    bool ok = false;
    uint32_t block = 0;
    uint32_t slots[3] = {};
    std::unique_ptr<qorrender::vertex_shader_t> vertex[2];
    std::unique_ptr<qorrender::pixel_shader_t> pixel[2];
    // Pair 0 uses textures 0 to 2 and pair 1 uses 3 to 5, so consecutive draws share none.
    gpu_ref<platform::gpu_texture_t> textures[6];
    vertexbuffer_t vb;
    // Four floats per register, 64 in all.
    std::vector<float> constants = std::vector<float>(constant_registers * 4);
};

void BM_ChangingDraws(benchmark::State& state) {
    bench_scene_t scene;
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    platform::gpu_device_t& d = *qorrender::device();
    double layer_total = 0, direct_total = 0;
    for (auto _ : state) {
        scene.begin_frame();
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < draws_per_frame; ++i) {
            // Alternates 0, 1, 0, 1, so each draw differs from the one before in both shaders and
            // all three textures.
            const int pair = i & 1;
            // Gives the block new contents on each draw; only the first float differs, yet the
            // whole block is passed on.
            scene.constants[0] = float(i);
            qorrender::set_vertex_shader(scene.vertex[pair].get());
            qorrender::set_pixel_shader(scene.pixel[pair].get());
            for (int t = 0; t < 3; ++t)
                qorrender::set_texture(scene.slots[t], scene.textures[pair * 3 + t].get(), nullptr);
            qorrender::set_constants(scene.block, scene.constants.data(), constant_registers);
            // Two triangles over four vertices: one quad per draw.
            qorrender::draw_indexed(platform::gpu_pt::triangle_list, 0, 0, 4, 0, 2);
        }
        const double layer = seconds_since(start);

        // The same device calls, made directly.
        platform::gpu_vertex_declaration_t* declaration = d.state().declaration;
        // The clock restarts after the declaration is fetched, so that lookup is not charged to
        // the direct calls. The declaration is the one left bound by the layer's draws, so the
        // layer's loop has to run first.
        start = std::chrono::steady_clock::now();
        for (int i = 0; i < draws_per_frame; ++i) {
            const int pair = i & 1;
            scene.constants[0] = float(i);
            const qorrender::vertex_shader_variant_t& v = scene.vertex[pair]->variants[0];
            const qorrender::pixel_shader_variant_t& p = scene.pixel[pair]->variants[0];
            for (uint32_t t = 0; t < 3; ++t)
                d.set_texture(t, scene.textures[pair * 3 + t].get());
            d.set_vertex_declaration(declaration);
            d.set_vertex_shader(v.shader.get());
            d.set_pixel_shader(p.shader.get());
            d.set_vertex_shader_constant_f(4, scene.constants.data(), 12);
            // Skips the 12 vertex registers: 12 * 4 = 48 floats.
            d.set_pixel_shader_constant_f(0, scene.constants.data() + 48, 4);
            d.draw_indexed_primitive(platform::gpu_pt::triangle_list, 0, 0, 4, 0, 2);
        }
        const double direct = seconds_since(start);
        // Closes the frame after both loops, outside either timing. The last direct draw, i =
        // 1999, uses the same pair, textures and constants as the layer's last draw.
        qorrender::end_frame(true);

        layer_total += layer;
        direct_total += direct;
        // Reports the layer's time alone; the direct loop shows up only in the counters.
        state.SetIterationTime(layer);
    }
    const double per_frame = layer_total / double(state.iterations());
    state.counters["direct_us"] = direct_total / double(state.iterations()) * 1e6;
    state.counters["x_direct"] = layer_total / direct_total;
    state.counters["pct_of_frame"] = per_frame / bench_frame_seconds * 100.0;
    // Seconds per frame to nanoseconds per draw: a 1 ms frame gives 0.001 / 2000 * 1e9 = 500.
    state.counters["ns_per_draw"] = per_frame / draws_per_frame * 1e9;
    // Checked once after the loop, because the device's counters cover all iterations; timings
    // that include refused calls would not be comparable.
    if (d.counters().refused != 0 || d.counters().misuses != 0)
        state.SkipWithError("the device refused a call");
}
// Manual time makes the library use the value from SetIterationTime; otherwise the direct loop and
// the frame's opening and closing would count too.
BENCHMARK(BM_ChangingDraws)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_IdenticalDraws(benchmark::State& state) {
    bench_scene_t scene;
    if (!scene.ok) {
        state.SkipWithError("no device");
        return;
    }
    double total = 0;
    for (auto _ : state) {
        scene.begin_frame();
        // Sets the full state before the clock starts. No draw is issued here, so the first timed
        // draw is the first to use it.
        qorrender::set_vertex_shader(scene.vertex[0].get());
        qorrender::set_pixel_shader(scene.pixel[0].get());
        for (int t = 0; t < 3; ++t)
            qorrender::set_texture(scene.slots[t], scene.textures[t].get(), nullptr);
        qorrender::set_constants(scene.block, scene.constants.data(), constant_registers);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < draws_per_frame; ++i) {
            // Sets the same shaders again on purpose, so the cost of a repeated set is part of the
            // result. Textures and constants are not set again in this loop.
            qorrender::set_vertex_shader(scene.vertex[0].get());
            qorrender::set_pixel_shader(scene.pixel[0].get());
            qorrender::draw_indexed(platform::gpu_pt::triangle_list, 0, 0, 4, 0, 2);
        }
        const double t = seconds_since(start);
        qorrender::end_frame(true);
        total += t;
        state.SetIterationTime(t);
    }
    state.counters["pct_of_frame"] = total / double(state.iterations()) / bench_frame_seconds * 100.0;
    state.counters["ns_per_draw"] = total / double(state.iterations()) / draws_per_frame * 1e9;
    if (qorrender::device()->counters().refused != 0)
        state.SkipWithError("the device refused a call");
}
BENCHMARK(BM_IdenticalDraws)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
