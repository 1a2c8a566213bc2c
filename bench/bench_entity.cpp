// The entity tree's hot paths: the per-frame update walk and name searches; deleting a block of clones.
//
// BM_IdTableDeleteBlock/N/order: the id table's part of deleting N clones made in a row (consecutive
// ids, as a wave of clones gets them) beside 3,000 entities that stay (a stage's tree), with the id
// counter past a multiple of the table's size as a long run leaves it: each id found and erased, oldest
// first (order 0) or newest first (order 1), after one untimed block alike. "ns_per_id" is the cost per
// id: linear time shows as about the same cost at 4,096 and 65,536 ids; "longest_probe" is the furthest
// any entry sat from its home slot with a block in the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include <chrono>

#include "Core/entity.h"
#include "Core/entity_id_table.h"
#include "Core/utility.h"

namespace {

// A scene-like shape: a root, `groups` folders, each with `per_group` leaves under them.
entity_t* make_tree(int groups, int per_group, bool active) {
    entity_t* root = new entity_t;
    for (int g = 0; g < groups; ++g) {
        entity_t* group = new entity_t;
        group->name = stringhash(format_to_temp("group_%d", g));
        root->add_child(group);
        for (int i = 0; i < per_group; ++i) {
            entity_t* leaf = new entity_t;
            leaf->name = stringhash(format_to_temp("node_%d_%d", g, i));
            group->add_child(leaf);
        }
    }
    if (active)
        for (entity_t* e = root; e; e = e->next_in_tree(root))
            e->flags |= entity_flag_pending;
    root->activate(false);
    return root;
}

int count(entity_t* root) {
    int n = 0;
    for (entity_t* e = root; e; e = e->next_in_tree(root))
        ++n;
    return n;
}

void per_entity(benchmark::State& state, int entities) {
    state.counters["per_entity"] =
        benchmark::Counter(double(state.iterations()) * entities, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// 10,000 active entities (1 + 99 groups of 100 + the 99 group nodes).
void BM_UpdateTree10k(benchmark::State& state) {
    entity_t* root = make_tree(99, 100, true);
    const int n = count(root);
    for (auto _ : state)
        root->update_tree();
    per_entity(state, n);
    state.counters["entities"] = n;
    destroy_tree(root);
}
BENCHMARK(BM_UpdateTree10k);

std::vector<std::string> search_names(int groups, int per_group) {
    std::vector<std::string> names;
    for (int k = 0; k < 64; ++k)
        names.push_back(format_to_temp("node_%d_%d", (k * 37) % groups, (k * 53) % per_group));
    return names;
}

// First search in a 5,000-entity subtree: the index is built, then looked up.
void BM_FindByNameCold5k(benchmark::State& state) {
    entity_t* root = make_tree(50, 99, false);
    const std::vector<std::string> names = search_names(50, 99);
    size_t k = 0;
    for (auto _ : state) {
        state.PauseTiming();
        root->name_index.clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(root->find_by_name(names[k++ % names.size()].c_str()));
    }
    state.counters["entities"] = count(root);
    destroy_tree(root);
}
BENCHMARK(BM_FindByNameCold5k)->Unit(benchmark::kMicrosecond);

// Later searches in the same subtree: one lookup in the built index.
void BM_FindByNameWarm5k(benchmark::State& state) {
    entity_t* root = make_tree(50, 99, false);
    const std::vector<std::string> names = search_names(50, 99);
    root->find_by_name("");
    size_t k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(root->find_by_name(names[k++ % names.size()].c_str()));
    state.counters["entities"] = count(root);
    destroy_tree(root);
}
BENCHMARK(BM_FindByNameWarm5k);

// Stands in for the entity an id names: the table only keeps it.
entity_t* entity_for(uint32_t id) { return reinterpret_cast<entity_t*>(uintptr_t(id) * 16 + 16); }

void BM_IdTableDeleteBlock(benchmark::State& state) {
    const uint32_t count = uint32_t(state.range(0));
    const bool oldest_first = state.range(1) == 0;
    entity_id_table_t table;
    for (uint32_t id = 1; id <= 3000; ++id)
        table.assign(id, entity_for(id));
    uint32_t counter = 3001;
    size_t longest_probe = 0;
    // One block made and deleted: returns the time of the deletion.
    auto round = [&] {
        // Every table size up to 2^20 divides 2^20: the block's ids run across a multiple of it.
        counter = ((counter >> 20) + 1) * (1u << 20) - 1000;
        const uint32_t first = counter;
        for (uint32_t k = 0; k < count; ++k, ++counter)
            table.assign(counter, entity_for(counter));
        longest_probe = std::max(longest_probe, table.longest_probe());
        const auto start = std::chrono::steady_clock::now();
        for (uint32_t k = 0; k < count; ++k) {
            // As an entity's release does: found, then erased.
            const uint32_t id = oldest_first ? first + k : first + count - 1 - k;
            benchmark::DoNotOptimize(table.find(id));
            table.erase(id);
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    round(); // warm: the table at its size, its slots and the code in cache, as in the timed rounds
    double seconds = 0;
    for (auto _ : state) {
        const double elapsed = round();
        seconds += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["ns_per_id"] = seconds / double(state.iterations()) / double(count) * 1e9;
    state.counters["longest_probe"] = double(longest_probe);
}
BENCHMARK(BM_IdTableDeleteBlock)
    ->Args({4096, 0})
    ->Args({65536, 0})
    ->Args({4096, 1})
    ->Args({65536, 1})
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond);

} // namespace
