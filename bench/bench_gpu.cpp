// The graphics stand-in's hot paths. A frame of 2,000 indexed draws, each after a render-state and a
// texture change, with counters only (no recording): "frame_share_pct" is its time as a share of a
// 60 Hz frame (16.7 ms). A 1024 x 1024 A8R8G8B8 DDS texture with 11 levels made from memory, beside a
// memcpy of the same bytes in the same run: "x_memcpy" is the texture's time over the copy's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Gpu/image_file.h"
#include "Platform/Window/window.h"

namespace {

using namespace platform;

intptr_t procedure(window_t* w, window_message m, uintptr_t wp, intptr_t lp) {
    return default_window_procedure(w, m, wp, lp);
}

// Owns a window, an adapter and a device for the length of one benchmark. Whatever a benchmark
// creates on the device has to be released before this goes out of scope.
struct bench_device {
    gpu_t* adapter = nullptr;
    gpu_device_t* device = nullptr;

    bench_device() {
        // Both systems are reset first, so a case starts without the windows or graphics state of
        // the one before. The class must be registered before the window that names it.
        reset_window_system();
        reset_gpu_system();
        register_window_class({"bench gpu", procedure});
        window_t* window = create_window({"bench gpu", "bench", 0, 0, 0, 1280, 720});
        adapter = gpu_create(gpu_sdk_version);
        gpu_present_parameters_t p;
        p.back_buffer_format = gpu_fmt::a8r8g8b8;
        p.swap_effect = gpu_swap::discard;
        p.device_window = window;
        p.windowed = 1;
        adapter->create_device(0, gpu_devtype::hal, window, gpu_behavior::hardware_vertex_processing, &p, &device);
    }
    ~bench_device() {
        // Teardown runs backwards: the device goes before the adapter that made it, and the window
        // system last, since the device presents to its window.
        device->release();
        adapter->release();
        reset_window_system();
    }
};

// Uses the steady clock, which does not jump when the system time is set, so a difference is never
// negative.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_DrawFrame2000(benchmark::State& state) {
    bench_device b;
    gpu_device_t* d = b.device;
    gpu_vertex_buffer_t* vb = nullptr;
    gpu_index_buffer_t* ib = nullptr;
    gpu_vertex_declaration_t* decl = nullptr;
    gpu_texture_t* textures[2] = {};
    // Four vertices of 24 bytes (two float3 of 12 each) and six 16-bit indices, enough for two
    // triangles. Nothing is written into them, as only the cost of the calls is measured.
    d->create_vertex_buffer(4 * 24, 0, 0, gpu_pool::managed, &vb);
    d->create_index_buffer(6 * 2, 0, gpu_fmt::index16, gpu_pool::managed, &ib);
    const gpu_vertex_element_t elements[] = {
        {0, 0, gpu_decltype::float3, 0, gpu_declusage::position, 0},
        {0, 12, gpu_decltype::float3, 0, gpu_declusage::texcoord, 0},
        gpu_decl_end,
    };
    d->create_vertex_declaration(elements, &decl);
    for (gpu_texture_t*& t : textures)
        d->create_texture(64, 64, 1, 0, gpu_fmt::a8r8g8b8, gpu_pool::managed, &t);
    d->set_stream_source(0, vb, 0, 24);
    d->set_indices(ib);
    d->set_vertex_declaration(decl);

    constexpr int draws = 2000;
    // Started after the setup, so that creating and binding the resources stays out of the frame
    // time.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        d->begin_scene();
        for (int i = 0; i < draws; ++i) {
            // Cull mode and texture both follow the parity of i, so neither repeats from one draw
            // to the next: draw 0 sets 3 and texture 0, draw 1 sets 2 and texture 1. The count is
            // even, so the change also holds from draw 1999 to draw 0 of the next frame.
            d->set_render_state(gpu_rs::cullmode, (i & 1) ? 2 : 3);
            d->set_texture(0, textures[i & 1]);
            d->draw_indexed_primitive(gpu_pt::triangle_list, 0, 0, 4, 0, 2);
        }
        d->end_scene();
        d->present(nullptr, nullptr, nullptr, nullptr);
    }
    const double per_frame = seconds_since(start) / double(state.iterations());
    // The device is new, so its counter must equal 2,000 times the iterations, 6,000 after three.
    // An error does not return here: the releases below still have to run.
    if (d->counters().draw_calls() != uint64_t(draws) * state.iterations() || d->counters().misuses != 0)
        state.SkipWithError("draws were not all accepted");

    // Unbinds everything first, so the device holds no binding to an object released below.
    d->set_texture(0, nullptr);
    d->set_stream_source(0, nullptr, 0, 0);
    d->set_indices(nullptr);
    d->set_vertex_declaration(nullptr);
    for (gpu_texture_t* t : textures)
        t->release();
    vb->release();
    ib->release();
    decl->release();
    state.SetItemsProcessed(state.iterations() * draws);
    state.counters["frame_us"] = per_frame * 1e6;
    // A frame of 1.67 ms, for example, gives 10.
    state.counters["frame_share_pct"] = per_frame / 16.7e-3 * 100.0;
}

std::vector<uint8_t> big_dds() {
    dds_image_t image;
    image.width = image.height = 1024;
    // The full chain: 1024 halves ten times to reach 1, which makes 11 levels.
    image.levels = 11;
    image.format = gpu_fmt::a8r8g8b8;
    return dds_write(image);
}

void BM_DdsTexture1024(benchmark::State& state) {
    bench_device b;
    const std::vector<uint8_t> file = big_dds();
    // Allocated and zeroed once, outside the loop, so the copy's time includes no allocation.
    std::vector<uint8_t> copy(file.size());
    double texture_total = 0, copy_total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        image_info_t info;
        get_image_info_from_file_in_memory(file.data(), uint32_t(file.size()), &info);
        gpu_texture_t* t = nullptr;
        // Size, levels and format are those just read from the file, so no resize or conversion is
        // asked for.
        create_texture_from_file_in_memory_ex(b.device, file.data(), uint32_t(file.size()), info.width, info.height,
                                              info.mip_levels, 0, info.format, gpu_pool::managed, image_default,
                                              image_filter::box, 0, nullptr, nullptr, &t);
        // Level 10 is the last and smallest; using its bits keeps the result observable. The
        // release that follows is timed too.
        benchmark::DoNotOptimize(t->level(10)->bits());
        t->release();
        const double texture_seconds = seconds_since(start);

        start = std::chrono::steady_clock::now();
        std::memcpy(copy.data(), file.data(), file.size());
        // These two keep the compiler from dropping a copy that nobody reads.
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        copy_total += seconds_since(start);
        texture_total += texture_seconds;
        // Only the texture's time is reported, so the memcpy in the same iteration does not count
        // towards the result or the byte rate.
        state.SetIterationTime(texture_seconds);
    }
    const double per_texture = texture_total / double(state.iterations());
    const double per_copy = copy_total / double(state.iterations());
    state.SetBytesProcessed(int64_t(file.size()) * state.iterations());
    state.counters["memcpy_us"] = per_copy * 1e6;
    state.counters["x_memcpy"] = per_texture / per_copy;
}

// The baseline alone, timed by the library.
void BM_DdsMemcpy1024(benchmark::State& state) {
    const std::vector<uint8_t> file = big_dds();
    std::vector<uint8_t> copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(file.size()) * state.iterations());
}

} // namespace

BENCHMARK(BM_DrawFrame2000)->Unit(benchmark::kMicrosecond);
// UseManualTime has to stay paired with SetIterationTime in the loop; without it the library would
// time the memcpy as well.
BENCHMARK(BM_DdsTexture1024)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(BM_DdsMemcpy1024)->Unit(benchmark::kMicrosecond);
