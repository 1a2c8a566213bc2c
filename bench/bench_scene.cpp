// Building a generated scene of 10,000 nodes from .bson: reading the document and building the tree apart.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "Core/entity.h"
#include "Core/scene_loader.h"
#include "Core/utility.h"
#include "Json/bson_writer.h"
#include "Json/json_bson.h"

namespace {

// The root is the one node outside these two counts: 100 folders and 100 * 99 = 9,900 leaves make
// 10,000 with it.
constexpr int groups = 100, per_group = 99; // with the root: 10,000 nodes

// A node's properties as a level document gives them: a name, a placement and a flag.
void fill_node(json_object_t& properties, const char* name) {
    properties.get_or_add(name_hash("name")).set_string(name);
    json_object_t& matrix = properties.get_or_add(name_hash("initial_local_matrix")).make_object();
    const float rows[3][3] = {{1, 2, 3}, {0, 90, 0}, {1, 1, 1}};
    for (const char* key : {"position", "rotation", "scale"}) {
        json_array_t& a = matrix.get_or_add(stringhash(key)).make_array();
        // The key was added on the line above, so the size is already 1, 2 or 3 and picks row 0, 1
        // or 2: "rotation" makes it 2 and takes {0, 90, 0}. This needs a matrix object that starts
        // empty and three different keys.
        const float* row = rows[matrix.size() - 1];
        for (int k = 0; k < 3; ++k) {
            a.elements.emplace_back();
            a.elements.back().set_float(row[k]);
        }
    }
    properties.get_or_add(name_hash("activate_at_startup")).set_bool(true);
}

const std::vector<uint8_t>& scene_bytes() {
    // Built on the first call only and then shared by the benchmarks, which call this before their
    // loops so that generating the scene is not timed.
    static const std::vector<uint8_t> bytes = [] {
        json_object_t doc;
        json_object_t& root = doc.get_or_add(name_hash("scene_t")).make_object();
        fill_node(root, "root");
        json_object_t& folders = root.get_or_add(name_hash("child")).make_object();
        for (int g = 0; g < groups; ++g) {
            // Appended directly because all 100 siblings have the same key; get_or_add would keep
            // finding the first folder_t. The reference taken next is used only until the
            // following push_back.
            folders.members.push_back({name_hash("folder_t"), {}});
            json_object_t& folder = folders.members.back().value.make_object();
            fill_node(folder, format_to_temp("group_%d", g));
            json_object_t& leaves = folder.get_or_add(name_hash("child")).make_object();
            for (int i = 0; i < per_group; ++i) {
                leaves.members.push_back({name_hash("entity_t"), {}});
                fill_node(leaves.members.back().value.make_object(), format_to_temp("node_%d_%d", g, i));
            }
        }
        std::vector<uint8_t> out;
        json_write_bson(doc, out);
        return out;
    }();
    return bytes;
}

constexpr int nodes = 1 + groups * (1 + per_group);

void BM_SceneRead10k(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = scene_bytes();
    // The returned document is a temporary that dies within the statement, so the time includes
    // freeing it.
    for (auto _ : state)
        benchmark::DoNotOptimize(json_read_bson(bytes.data(), bytes.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * nodes);
    state.SetBytesProcessed(int64_t(state.iterations() * bytes.size()));
}
BENCHMARK(BM_SceneRead10k)->Unit(benchmark::kMillisecond);

void BM_SceneBuild10k(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = scene_bytes();
    // One document serves the sample and every timed build, which keeps reading out of this
    // measurement.
    std::unique_ptr<json_object_t> doc = json_read_bson(bytes.data(), bytes.size());
    entity_t* sample = create_from_document(*doc);
    int built = 0;
    // Counts the sample tree, root included, since the item rate below assumes exactly that many
    // nodes per build.
    for (entity_t* e = sample; e; e = e->next_in_tree(sample))
        ++built;
    destroy_tree(sample);
    if (built != nodes) {
        state.SkipWithError("the generated scene does not build to 10,000 nodes");
        return;
    }
    for (auto _ : state) {
        entity_t* root = create_from_document(*doc);
        // Teardown stays off the clock, and each build starts with the previous tree gone.
        state.PauseTiming();
        destroy_tree(root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * nodes);
}
BENCHMARK(BM_SceneBuild10k)->Unit(benchmark::kMillisecond);

// As load_scene does it: read, build, free the document.
void BM_SceneReadAndBuild10k(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = scene_bytes();
    for (auto _ : state) {
        // The document lives until the end of this full expression, so it outlasts the build and
        // is freed while the clock still runs.
        entity_t* root = create_from_document(*json_read_bson(bytes.data(), bytes.size()));
        state.PauseTiming();
        destroy_tree(root);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * nodes);
}
BENCHMARK(BM_SceneReadAndBuild10k)->Unit(benchmark::kMillisecond);

} // namespace
