// The entity tree's hot paths: the per-frame update walk and name searches.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Core/entity.h"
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

} // namespace
