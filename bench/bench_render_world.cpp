// Free render objects in and out of the render world, as bullets, tracers and effects come and go.
//
// BM_ObjectsInAndOut/N: N objects added, then removed in a shuffled order; "per_object" is one add
// and one remove, in seconds. BM_ObjectsInAndOutGrowth: in the same iterations, 2,000 and 20,000 objects in and
// out; "per_object_ratio" is the per-object time at 20,000 over that at 2,000 (about 1 when removal
// takes constant time, about 10 when it searches the list).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "Render/render_world.h"

namespace {

struct bench_object_t : qor3d::renderobject_t {
    void draw(uint32_t) override {}
};

// Objects side by side, as a pool keeps its bullets, removed in a shuffled order.
struct object_set_t {
    std::vector<bench_object_t> owned;
    std::vector<qor3d::renderobject_t*> removal_order;

    explicit object_set_t(size_t n) : owned(n) {
        for (bench_object_t& o : owned)
            removal_order.push_back(&o);
        std::shuffle(removal_order.begin(), removal_order.end(), std::mt19937(1234));
    }
};

// Adds every object, then removes them in the set's order; the world ends empty.
void in_and_out(render_world_t& world, object_set_t& set) {
    for (bench_object_t& o : set.owned)
        world.add_object(&o);
    for (qor3d::renderobject_t* o : set.removal_order)
        world.remove_object(o);
    benchmark::DoNotOptimize(world.objects.data());
}

double seconds_of(render_world_t& world, object_set_t& set) {
    const auto start = std::chrono::steady_clock::now();
    in_and_out(world, set);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ObjectsInAndOut(benchmark::State& state) {
    object_set_t set(size_t(state.range(0)));
    render_world_t world;
    in_and_out(world, set); // warm: the list has its room
    for (auto _ : state)
        in_and_out(world, set);
    // Seconds per object (one add and one remove), printed with its prefix ("n" for nanoseconds).
    state.counters["per_object"] = benchmark::Counter(
        double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ObjectsInAndOut)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);

void BM_ObjectsInAndOutGrowth(benchmark::State& state) {
    object_set_t small(2000), large(20000);
    render_world_t world;
    in_and_out(world, small);
    in_and_out(world, large);
    double small_seconds = 0, large_seconds = 0;
    for (auto _ : state) {
        small_seconds += seconds_of(world, small);
        large_seconds += seconds_of(world, large);
    }
    const double small_each = small_seconds / 2000.0, large_each = large_seconds / 20000.0;
    const double iterations = double(state.iterations());
    state.counters["ns_per_object_2000"] = small_each / iterations * 1e9;
    state.counters["ns_per_object_20000"] = large_each / iterations * 1e9;
    state.counters["per_object_ratio"] = large_each / small_each;
}
BENCHMARK(BM_ObjectsInAndOutGrowth)->Unit(benchmark::kMillisecond);

} // namespace
