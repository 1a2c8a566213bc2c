// The run-time name hash, the 4x4 product and the entity id table.
#include <benchmark/benchmark.h>

#include <string>

#include "Core/Math/matrix.h"
#include "Core/entity_id_table.h"
#include "Json/stringhash.h"

static void BM_HashName32(benchmark::State& state) {
    std::string name = "scenes/stage01/enemy_wave_0042xy";
    for (auto _ : state)
        benchmark::DoNotOptimize(stringhash(name.c_str()));
}
BENCHMARK(BM_HashName32);

static void BM_MatrixMul(benchmark::State& state) {
    float4x4 a, b, r;
    a.from_scale_rotation_translation({1, 2, 3}, {0, 0, 0.7071f, 0.7071f}, {4, 5, 6});
    b.from_scale_rotation_translation({3, 2, 1}, {0.5f, 0.5f, 0.5f, 0.5f}, {-1, 0, 1});
    for (auto _ : state) {
        benchmark::DoNotOptimize(&a);
        r.mul(a, b);
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_MatrixMul);

// Clones are made in one block and deleted oldest first, as when a stage stops.
static void BM_EntityIdsDeletedOldestFirst(benchmark::State& state) {
    const auto n = uint32_t(state.range(0));
    for (auto _ : state) {
        entity_id_table_t table;
        for (uint32_t id = 1; id <= n; ++id)
            table.assign(id, nullptr);
        for (uint32_t id = 1; id <= n; ++id)
            table.erase(id);
        benchmark::DoNotOptimize(table.find(1));
    }
}
BENCHMARK(BM_EntityIdsDeletedOldestFirst)->Arg(4096)->Arg(65536);
