// The whole frame of the default content's stage, as the program runs it: one pass of the main loop
// (input, the stage update with its collision passes and the rewind's snapshot wait and submit, the
// render passes into the headless device, the HUD when the content has one) over the arcade stage that
// the build's default content holds, its pilot holding fire and weaving as the stage test flies it.
//
// BM_GameFrameBusiest: two seconds of play from a second before the stage's busiest moment (found by
// flying the stage once in the set-up: the most enemies and bullets at once); each iteration a whole
// frame ("frame_us", the time reported) and then, as the next frame of play, one update of the stage
// alone ("stage_us", its update_tree, as the application's update calls it). Budget: a frame under 4 ms, a quarter of a 60 Hz frame ("pct_of_frame").
// "allocs" counts the allocations of all the timed frames and stage updates (clones spawned by kills,
// drops and effects allocate; a frame that spawns none allocates nothing).
//
// BM_GameFrameStress: the same stage at the same moment with both bullet pools filled to 5,000 before
// every iteration (outside the timing) and 200 more enemies, clones of a wave's flyer flying at once;
// the same counters.
//
// BM_GameFramePlayed/WAIT: what a player's frame takes: consecutive passes of the main loop over the
// same two seconds of play, each timed whole (the update, the draw and every wait, the ocean's step and
// the rewind's snapshot included wherever they run), with the device's draw stand-in waiting WAIT
// microseconds at each present as a real device's draw would (0, 2 ms, 8 ms). "wall_us_median" and
// "wall_us_p99" over the frames; "beside_draw_us" and "beside_draw_us_p99" the same of a frame's time
// outside the draw's wait as the device measured it (so without the sleep's overshoot): the main
// thread's critical path beside the draw; "main_cpu_us" and "worker_cpu_us" the main thread's and the
// workers' processor time a frame.
//
// BM_GameFrameScaling: the stress frame over both pools filled to 0, 500, 1,000, 2,500, 5,000, 10,000
// and 20,000 bullets each, the counts taking turns so that all see the same stretch of the stage: two
// frames a turn, the second timed (it waits for the snapshot the first submitted, of the same size);
// before each frame (outside the timing) the pools are filled to (or cut to) the count and the 200
// flyers get their hit points back. The flyers hold still on a grid over the playfield's right three
// quarters, among the filled pools' bullets, with hit points no frame's fire takes: all stay alive
// ("enemies_alive_min") and are hit ("flyers_hit_N", the flyers hit a frame at N a pool, and
// "damage_N", the damage they took; the ship's own fire is cut with the pools). "frame_us_N" is the
// median frame at N a pool, "step_ns_N" the cost of a bullet over the step from the count before
// (frame time added over bullets added, both pools), "x_step_N" that over the step to 5,000. Budget: every
// step within 1.3x of the one to 5,000, and the frame at 2 x 20,000 under 4 ms ("frame_us_20000").
//
// BM_GameFrameBullets: the bullets' frame against the machine's memory bandwidth. The stress frame of
// BM_GameFrameScaling (the 200 flyers held among the bullets) with both pools at 20,000 records, and in
// the same rounds the same frame with both pools empty and a copy of 128 MB (far past the caches) into a
// kept buffer of that size; each frame is the second of two at its count, as in the scaling rounds.
// "bandwidth_gbs" the copy's bytes read and written a second; "record_bytes" the size of a bullet
// record; "bytes_us" the time to read and write the 40,000 records once at that bandwidth, the least a
// frame that touches every record can take; "frame_us_20000" and "frame_us_0" the frames (medians),
// "bullets_us" what the bullets add, the one less the other; "main_cpu_us_20000" the main thread's
// processor time in the frame at 20,000 (the rest it waits: for the processor, and for the rewind's
// snapshot of the frame before). "x_bandwidth_bullets" the bullets' part over its bytes' time and
// "x_bandwidth" the whole frame at 20,000 over it: medians of the rounds' ratios, with "_min" and "_max".
// Budget: the bullets' part within 3x its bytes' time.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/job_system.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Enemies/spline_enemy.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Input/pads.h"
#include "Program/main_loop.h"
#include "Render/device.h"
#include "support/arcade_run.h"
#include "support/allocation_counter.h"
#include "support/bench_report.h"

namespace {

constexpr int timed_frames = 120;
constexpr size_t bullets_per_pool = 5000;
constexpr int extra_enemies = 200;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fills the pool to `count` records, none running a pattern, spread evenly over the playfield (20 x 8
// units about the centre) whatever the count: record i goes to the i-th point of a two-dimensional
// low-discrepancy sequence, so the first n of them cover the whole field about evenly for every n, and
// each count meets the enemies and the level's floor in the same proportion (filled row by row, the
// bullets added between two counts would lie in rows of their own, some over the floor, some not).
void fill_pool(kdr_bullet_system_t& pool, const kdr_bullet_descriptor_t* kind, size_t count) {
    kdr_bullet_t b{};
    b.init();
    b.descriptor = kind;
    b.pool = &pool;
    b.speed = 0.05f;
    b.damage = kind->damage; // as fired
    for (size_t i = pool.bullets.size(); i < count; ++i) {
        // The plastic-number sequence: steps of 1 / p and 1 / p^2 along the two axes, taken modulo 1.
        const double u = std::fmod(0.5 + double(i) * 0.7548776662466927, 1.0);
        const double v = std::fmod(0.5 + double(i) * 0.5698402909980532, 1.0);
        b.pos = b.prev_pos = {-10.0f + float(u) * 20.0f, -4.0f + float(v) * 8.0f};
        b.direction = float(i % 628) * 0.01f;
        pool.append(b);
    }
    pool.touch();
}

// The frame the timed frames start from: a second before the busiest.
int lead_in_frame(int busiest) { return std::max(1, busiest - 60); }

// Starts the stage and plays it to the lead-in frame; what went wrong, or null.
const char* play_to_lead_in(arcade_run_t& run, int busiest) {
    if (!run.ok())
        return "the default stage did not start";
    while (run.frames() < lead_in_frame(busiest))
        if (!run.frame())
            return "the loop ended early";
    return nullptr;
}

void run_frames(benchmark::State& state, bool stress) {
    const int busiest = arcade_busiest_frame("kd_bench_game_frame");
    arcade_run_t run{"kd_bench_game_frame"};
    if (const char* error = play_to_lead_in(run, busiest)) {
        state.SkipWithError(error);
        return;
    }
    kelodrav_scene_t* stage = current_stage;
    kdr_bullet_controller_t* controller = stage->get_bullet_controller();
    if (stress) {
        // 200 more flyers, clones of a wave's, flying from their first frame on.
        entity_t* prototype = stage->find_by_name("w3_flyer0");
        if (!prototype || !controller) {
            state.SkipWithError("the stage lacks its flyer or its bullets");
            return;
        }
        for (int i = 0; i < extra_enemies; ++i)
            if (entity_t* clone = stage->spawn_clone(prototype, float4x4::identity_matrix()))
                static_cast<spline_enemy_t*>(clone)->spawn_time = -1.0f;
        run.frame(); // the upkeep activates them
    }
    auto refill = [&] {
        if (!stress)
            return;
        for (int p : {kdr_bullet_controller_t::enemy_pool, kdr_bullet_controller_t::player_pool}) {
            kdr_bullet_system_t& pool = controller->pools[p];
            if (!pool.descriptors.empty())
                fill_pool(pool, pool.descriptors[0], bullets_per_pool);
        }
    };

    const platform::gpu_counters_t& gpu = qorrender::device()->counters();
    const uint64_t draws_before = gpu.draw_calls();
    double frame_total = 0, stage_total = 0;
    size_t allocations = 0, most_enemies = 0, most_bullets = 0;
    for (auto _ : state) {
        refill();
        size_t allocated = 0;
        double frame_seconds = 0, stage_seconds = 0;
        {
            allocation_counter_t counter;
            auto start = std::chrono::steady_clock::now();
            const bool going = run.frame();
            frame_seconds = seconds_since(start);
            refill();
            start = std::chrono::steady_clock::now();
            run.stage_update();
            stage_seconds = seconds_since(start);
            allocated = counter.allocations();
            if (!going || current_stage != stage) {
                state.SkipWithError("the stage ended while timed");
                break;
            }
        }
        allocations += allocated;
        most_enemies = std::max(most_enemies, stage->enemies.size());
        if (controller)
            most_bullets = std::max(most_bullets, controller->pools[0].bullets.size() + controller->pools[1].bullets.size());
        frame_total += frame_seconds;
        stage_total += stage_seconds;
        state.SetIterationTime(frame_seconds);
    }
    report_beside(state, "frame", frame_total, "stage", stage_total);
    state.counters["allocs"] = double(allocations);
    state.counters["at_second"] = double(lead_in_frame(busiest)) / 60.0;
    state.counters["enemies"] = double(most_enemies);
    state.counters["bullets"] = double(most_bullets);
    state.counters["draws_per_frame"] = double(gpu.draw_calls() - draws_before) / double(std::max<int64_t>(state.iterations(), 1));
    state.counters["misuses"] = double(gpu.misuses + gpu.refused);
}

// Hit points no frame's fire takes away: the scaling frame's flyers are hit and hurt, never killed.
constexpr float flyer_hp = 1e6f;

// The run at its busiest moment (found before: only one engine lives at a time) with the 200 more
// flyers of the stress frame, ready to time.
struct stress_run_t {
    arcade_run_t run{"kd_bench_game_frame"};
    kelodrav_scene_t* stage = nullptr;
    kdr_bullet_controller_t* controller = nullptr;
    std::vector<kelodrav_enemy_t*> flyers;
    const char* error = nullptr;

    explicit stress_run_t(int busiest) {
        if ((error = play_to_lead_in(run, busiest)))
            return;
        stage = current_stage;
        controller = stage->get_bullet_controller();
        entity_t* prototype = stage->find_by_name("w3_flyer0");
        if (!prototype || !controller) {
            error = "the stage lacks its flyer or its bullets";
            return;
        }
        for (int i = 0; i < extra_enemies; ++i)
            if (entity_t* clone = stage->spawn_clone(prototype, float4x4::identity_matrix())) {
                auto* flyer = static_cast<spline_enemy_t*>(clone);
                flyer->spawn_time = -1.0f;
                hold_at(*flyer, i);
                flyers.push_back(flyer);
            }
        run.frame(); // the upkeep activates them
    }
    // Flyer i holds still at the i-th point of a 20 x 10 grid over the playfield's right three quarters
    // (its spline relative to the camera, in playfield units), vulnerable all the time: the flyers are
    // spread through the player's fire and the filled pools and stay on screen for the whole span.
    static void hold_at(spline_enemy_t& flyer, int i) {
        const float3 at{-4.5f + 14.0f * float(i % 20) / 19.0f, -3.6f + 7.2f * float(i / 20 % 10) / 9.0f, 0.0f};
        const float3 positions[] = {at, at};
        const float3 rotation = flyer.natural_spline.evaluate_rotation(0.0f);
        const float3 rotations[] = {rotation, rotation};
        const float times[] = {0.0f, 1e6f};
        flyer.natural_spline.set_keys(2, positions, rotations, times, false);
        flyer.camera_relative = 1;
        flyer.move_on_ground = 0;
        flyer.screen_enter_time = -1.0f;
        flyer.screen_leave_time = 2e6f;
        flyer.hp = flyer.hp_easy = flyer.hp_normal = flyer_hp;
    }
    // Both pools at `count` records and every flyer at its full hit points.
    void prepare(size_t count) {
        for (int p : {kdr_bullet_controller_t::enemy_pool, kdr_bullet_controller_t::player_pool}) {
            kdr_bullet_system_t& pool = controller->pools[p];
            while (pool.bullets.size() > count)
                pool.remove_at(pool.bullets.size() - 1);
            if (!pool.descriptors.empty())
                fill_pool(pool, pool.descriptors[0], count);
        }
        for (kelodrav_enemy_t* e : flyers)
            e->current_hp = flyer_hp;
    }
    size_t alive() const {
        size_t n = 0;
        for (const kelodrav_enemy_t* e : flyers)
            n += e->current_hp > 0.0f && !e->has_flag(kelodrav_enemy_t::dead);
        return n;
    }
    // The flyers hit since prepare() gave them their hit points back, and the damage they took.
    size_t hit() const {
        size_t n = 0;
        for (const kelodrav_enemy_t* e : flyers)
            n += e->current_hp < flyer_hp;
        return n;
    }
    double damage() const {
        double d = 0;
        for (const kelodrav_enemy_t* e : flyers)
            d += double(flyer_hp) - double(e->current_hp);
        return d;
    }
};

// The middle of the values (the upper of the two middle ones for an even count).
double median_of(std::vector<double> v) {
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void BM_GameFrameScaling(benchmark::State& state) {
    const size_t counts[] = {0, 500, 1000, 2500, 5000, 10000, 20000};
    constexpr size_t steps = std::size(counts);
    const int busiest = arcade_busiest_frame("kd_bench_game_frame");
    stress_run_t s(busiest);
    if (s.error) {
        state.SkipWithError(s.error);
        return;
    }
    std::vector<double> seconds[steps];
    double hits[steps] = {}, damage[steps] = {};
    size_t fewest_alive = s.flyers.size();
    for (auto _ : state) {
        double round = 0;
        for (size_t k = 0; k < steps; ++k) {
            // A frame waits for the snapshot the frame before it submitted: one untimed frame at the same
            // count first, so the timed frame waits for a snapshot of its own size.
            s.prepare(counts[k]);
            bool going = s.run.frame();
            s.prepare(counts[k]);
            const auto start = std::chrono::steady_clock::now();
            going = going && s.run.frame();
            const double elapsed = seconds_since(start);
            if (!going || current_stage != s.stage) {
                state.SkipWithError("the stage ended while timed");
                return;
            }
            fewest_alive = std::min(fewest_alive, s.alive());
            hits[k] += double(s.hit());
            damage[k] += s.damage();
            seconds[k].push_back(elapsed);
            round += elapsed;
        }
        state.SetIterationTime(round);
    }
    // Medians: a frame that spawns a burst of clones or meets a busy machine says nothing of the count.
    double median[steps];
    for (size_t k = 0; k < steps; ++k) {
        const std::vector<double>& v = seconds[k];
        median[k] = median_of(v);
        state.counters["frame_us_" + std::to_string(counts[k])] = median[k] * 1e6;
        state.counters["flyers_hit_" + std::to_string(counts[k])] = hits[k] / double(v.size());
        state.counters["damage_" + std::to_string(counts[k])] = damage[k] / double(v.size());
    }
    auto step_ns = [&](size_t k) { return (median[k] - median[k - 1]) / double(2 * (counts[k] - counts[k - 1])) * 1e9; };
    const double at_5000 = step_ns(4);
    for (size_t k = 1; k < steps; ++k) {
        state.counters["step_ns_" + std::to_string(counts[k])] = step_ns(k);
        state.counters["x_step_" + std::to_string(counts[k])] = step_ns(k) / at_5000;
    }
    state.counters["enemies_alive_min"] = double(fewest_alive);
}

void BM_GameFrameBullets(benchmark::State& state) {
    constexpr size_t count = 20000;
    const int busiest = arcade_busiest_frame("kd_bench_game_frame");
    stress_run_t s(busiest);
    if (s.error) {
        state.SkipWithError(s.error);
        return;
    }
    // The copy's buffers, made and touched once: a copy into fresh memory would time its page faults.
    constexpr size_t copy_bytes = size_t(128) << 20;
    std::vector<uint8_t> from(copy_bytes, 0x5A), to(copy_bytes, 0xA5);
    // The second of two frames at the count, as a frame waits for the snapshot the one before it took.
    auto frame_at = [&](size_t n, double& seconds, double& cpu) {
        s.prepare(n);
        if (!s.run.frame())
            return false;
        s.prepare(n);
        const uint64_t cpu_start = thread_cpu_ns();
        const auto start = std::chrono::steady_clock::now();
        const bool going = s.run.frame();
        seconds = seconds_since(start);
        cpu = double(thread_cpu_ns() - cpu_start) * 1e-9;
        return going && current_stage == s.stage;
    };
    const double record_bytes = double(sizeof(kdr_bullet_t));
    const double bytes = 2.0 * 2.0 * double(count) * record_bytes; // two pools, read and written once
    std::vector<double> full, empty, full_cpu, bandwidth, ratio, bullets_ratio;
    for (auto _ : state) {
        double at_count = 0, at_zero = 0, cpu = 0, unused = 0;
        if (!frame_at(count, at_count, cpu) || !frame_at(0, at_zero, unused)) {
            state.SkipWithError("the stage ended while timed");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), copy_bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const double copied = seconds_since(start);
        const double per_second = 2.0 * double(copy_bytes) / copied;
        const double bytes_seconds = bytes / per_second;
        full.push_back(at_count);
        full_cpu.push_back(cpu);
        empty.push_back(at_zero);
        bandwidth.push_back(per_second);
        ratio.push_back(at_count / bytes_seconds);
        bullets_ratio.push_back((at_count - at_zero) / bytes_seconds);
        state.SetIterationTime(at_count);
    }
    const double per_second = median_of(bandwidth);
    state.counters["bandwidth_gbs"] = per_second / 1e9;
    state.counters["record_bytes"] = record_bytes;
    state.counters["bytes_us"] = bytes / per_second * 1e6;
    state.counters["frame_us_20000"] = median_of(full) * 1e6;
    state.counters["main_cpu_us_20000"] = median_of(full_cpu) * 1e6;
    state.counters["frame_us_0"] = median_of(empty) * 1e6;
    state.counters["bullets_us"] = (median_of(full) - median_of(empty)) * 1e6;
    const std::pair<const char*, const std::vector<double>*> ratios[] = {{"x_bandwidth", &ratio},
                                                                          {"x_bandwidth_bullets", &bullets_ratio}};
    for (const auto& [name, values] : ratios) {
        state.counters[name] = median_of(*values);
        state.counters[std::string(name) + "_min"] = *std::min_element(values->begin(), values->end());
        state.counters[std::string(name) + "_max"] = *std::max_element(values->begin(), values->end());
    }
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, size_t(double(v.size()) * p))];
}

void BM_GameFramePlayed(benchmark::State& state) {
    const int busiest = arcade_busiest_frame("kd_bench_game_frame");
    arcade_run_t run{"kd_bench_game_frame"};
    if (const char* error = play_to_lead_in(run, busiest)) {
        state.SkipWithError(error);
        return;
    }
    const kelodrav_scene_t* stage = current_stage;
    platform::gpu_device_t* device = qorrender::device();
    device->draw_wait_us = uint32_t(state.range(0));
    std::vector<double> wall, beside, main_cpu, worker_cpu;
    for (auto _ : state) {
        const uint64_t cpu = thread_cpu_ns(), workers = job_system_worker_cpu_ns(), waited = device->draw_waited_ns;
        const auto start = std::chrono::steady_clock::now();
        const bool going = run.frame();
        const double seconds = seconds_since(start);
        main_cpu.push_back(double(thread_cpu_ns() - cpu) / 1e3);
        worker_cpu.push_back(double(job_system_worker_cpu_ns() - workers) / 1e3);
        wall.push_back(seconds * 1e6);
        beside.push_back(seconds * 1e6 - double(device->draw_waited_ns - waited) / 1e3);
        if (!going || current_stage != stage) {
            state.SkipWithError("the stage ended while timed");
            break;
        }
        state.SetIterationTime(seconds);
    }
    device->draw_wait_us = 0;
    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return v.empty() ? 0.0 : sum / double(v.size());
    };
    state.counters["wall_us_median"] = percentile(wall, 0.5);
    state.counters["wall_us_p99"] = percentile(wall, 0.99);
    state.counters["beside_draw_us"] = percentile(beside, 0.5);
    state.counters["beside_draw_us_p99"] = percentile(beside, 0.99);
    state.counters["main_cpu_us"] = mean(main_cpu);
    state.counters["worker_cpu_us"] = mean(worker_cpu);
    state.counters["at_second"] = double(lead_in_frame(busiest)) / 60.0;
}

void BM_GameFrameBusiest(benchmark::State& state) { run_frames(state, false); }
void BM_GameFrameStress(benchmark::State& state) { run_frames(state, true); }

BENCHMARK(BM_GameFrameBusiest)->UseManualTime()->Iterations(timed_frames / 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameFrameStress)->UseManualTime()->Iterations(timed_frames / 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameFramePlayed)->Arg(0)->Arg(2000)->Arg(8000)->UseManualTime()->Iterations(4 * timed_frames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GameFrameScaling)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GameFrameBullets)->UseManualTime()->Iterations(30)->Unit(benchmark::kMicrosecond);

} // namespace
