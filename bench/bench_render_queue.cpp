// The render queue.
//
// BM_BuildMainQueue: render_world_t::build_queue of the frame's main set (ten layers: OPAQUE, ALPHATEST,
// TRANSPARENT, BACKTRANSPARENT, SOFT, POSTOPAQUE, HIGHLIGHT, POSTPOSTOPAQUE, POSTPOSTPOSTOPAQUE and
// SHADOWMAP; lit: OPAQUE, ALPHATEST, TRANSPARENT, POSTPOSTPOSTOPAQUE; back to front: TRANSPARENT,
// BACKTRANSPARENT, SOFT) over 5,000 queued things: 200 model instances of 20 nodes (4,000 nodes) and
// 1,000 free objects, all inside a perspective frustum, with 100 point lights among them; culling,
// light selection and the sort included. In the same iterations the baseline sorts the same lists alone:
// every list's 32-byte draw items as the build appends them, put in order by key with std::stable_sort
// (the order the build gives: ascending keys, equal keys as appended). "build_us" and "sort_us" are per
// build, "x_sort" the build over the sort alone, "items" the list entries of one build, "pct_of_frame"
// the build over a 16.7 ms frame (budget: under 6, 1 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <unordered_map>
#include <vector>

#include "Render/camera_state.h"
#include "Render/layers.h"
#include "Render/mesh.h"
#include "Render/model_data.h"
#include "Render/render_world.h"
#include "support/bench_device.h"

namespace {

static_assert(sizeof(draw_item_t) == 32, "the baseline sorts the build's 32-byte items");

struct bench_object_t : qor3d::renderobject_t {
    void draw(uint32_t) override {}
};

uint32_t bit(const char* layer) { return 1u << qor3d::layer_id(layer); }

// A left-handed perspective of 90 degrees from the origin along +z, near 5 and far 50000.
qor3d::frustum_t main_frustum() {
    const float near_z = 5, far_z = 50000, q = far_z / (far_z - near_z);
    float4x4 p;
    p.m[0][0] = 1;
    p.m[1][1] = 1;
    p.m[2][2] = q;
    p.m[2][3] = 1;
    p.m[3][2] = -near_z * q;
    return qor3d::frustum_from_matrix(p);
}

aabb_t box_at(float3 centre, float3 half) {
    aabb_t b;
    b.min = centre - half;
    b.max = centre + half;
    return b;
}

struct main_set_t {
    uint32_t wanted = 0, back_to_front = 0, lit = 0;
    std::vector<std::shared_ptr<qor3d::mesh_t>> meshes;
    std::vector<std::unique_ptr<model_data_t>> models;
    std::vector<std::unique_ptr<bench_object_t>> objects;
    std::vector<float4> lights;
    render_world_t world;
    qor3d::frustum_t frustum = main_frustum();

    main_set_t() {
        const uint32_t opaque = bit("OPAQUE"), alphatest = bit("ALPHATEST"), transparent = bit("TRANSPARENT"),
                       back = bit("BACKTRANSPARENT"), soft = bit("SOFT"), post = bit("POSTOPAQUE"),
                       highlight = bit("HIGHLIGHT"), postpost = bit("POSTPOSTOPAQUE"),
                       postpostpost = bit("POSTPOSTPOSTOPAQUE"), shadow = bit("SHADOWMAP");
        wanted = opaque | alphatest | transparent | back | soft | post | highlight | postpost | postpostpost | shadow;
        back_to_front = transparent | back | soft;
        lit = opaque | alphatest | transparent | postpostpost;

        // Node meshes as a stage has them: mostly opaque casters, some alpha-tested, a few glowing or
        // transparent parts.
        const uint32_t node_layers[] = {opaque | shadow, opaque | shadow, opaque | shadow, opaque | shadow,
                                        opaque | shadow, opaque | shadow, alphatest | shadow, alphatest,
                                        transparent, post | postpost, postpostpost, opaque | highlight};
        for (uint32_t layers : node_layers) {
            meshes.push_back(std::make_shared<qor3d::mesh_t>());
            meshes.back()->layer_mask = layers;
        }
        std::mt19937 random(17);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        render_world_t& w = world;
        for (int i = 0; i < 200; ++i) {
            auto m = std::make_unique<model_data_t>();
            const float3 at{-600 + 60.0f * float(i % 20), -150 + 30.0f * float(i / 20 % 10), 900 + 25.0f * float(i)};
            m->nodes.resize(20);
            for (uint32_t n = 0; n < 20; ++n) {
                model_node_t& node = m->nodes[n];
                node.node_index = n;
                node.subtree = 1;
                node.parent = n ? 0 : -1;
                node.layer_mask = 0xFFFFFFFF;
                node.mesh = meshes[(n + uint32_t(i)) % meshes.size()];
                const float3 offset{unit(random) * 40 - 20, unit(random) * 40 - 20, unit(random) * 40 - 20};
                node.bounds = box_at(at + offset, {4 + unit(random) * 6, 4, 4});
                m->bounds.merge(node.bounds);
            }
            m->update_mesh_flags();
            m->set_render_list(&w.models);
            models.push_back(std::move(m));
        }
        // Free objects: particle systems, bullet pools, tracers.
        const uint32_t object_layers[] = {soft, soft, transparent, back, opaque, postpost};
        for (int i = 0; i < 1000; ++i) {
            auto o = std::make_unique<bench_object_t>();
            const float z = 600 + 6.0f * float(i);
            o->bounds = box_at({unit(random) * 0.8f * z - 0.4f * z, unit(random) * 0.6f * z - 0.3f * z, z},
                               {5 + unit(random) * 30, 5 + unit(random) * 30, 10});
            o->sort_value = z + unit(random);
            o->layer_mask = object_layers[i % 6];
            w.add_object(o.get());
            objects.push_back(std::move(o));
        }
        // Point lights of radius 40 to 120 among the instances.
        for (int i = 0; i < 100; ++i) {
            const float3& at = models[size_t(i * 2)]->nodes[0].bounds.min;
            const float r = 40 + unit(random) * 80;
            lights.push_back({at.x + unit(random) * 50, at.y, at.z, r * r});
        }
    }

    void build(render_queue_t& queue) const {
        world.build_queue(queue, wanted, back_to_front, lit, uint32_t(lights.size()), lights.data(), frustum);
    }
};

void BM_BuildMainQueue(benchmark::State& state) {
    main_set_t set;
    render_queue_t queue;
    set.build(queue);

    // The same items in the order the build appends them (nodes by instance and node, then free
    // objects, as the world lists them), for the sort alone.
    std::unordered_map<const void*, size_t> appended;
    for (const model_data_t* m : set.world.models)
        for (const model_node_t& n : m->nodes)
            appended.emplace(&n, appended.size());
    const size_t node_count = appended.size();
    for (const qor3d::renderobject_t* o : set.world.objects)
        appended.emplace(o, appended.size());
    std::vector<std::vector<draw_item_t>> unsorted;
    size_t items = 0;
    std::vector<bool> queued(appended.size());
    for (const std::vector<draw_item_t>& list : queue.layers) {
        std::vector<draw_item_t> order(list);
        for (const draw_item_t& item : list)
            queued[appended.at(item.object)] = true;
        std::sort(order.begin(), order.end(), [&](const draw_item_t& a, const draw_item_t& b) {
            return appended.at(a.object) < appended.at(b.object);
        });
        items += order.size();
        unsorted.push_back(std::move(order));
    }
    std::vector<std::vector<draw_item_t>> sorting = unsorted;
    auto sort_alone = [&] {
        for (std::vector<draw_item_t>& list : sorting)
            std::stable_sort(list.begin(), list.end(),
                             [](const draw_item_t& a, const draw_item_t& b) { return a.key < b.key; });
    };
    // The sort alone gives the build's lists.
    sort_alone();
    auto same = [](const draw_item_t& a, const draw_item_t& b) { return a.key == b.key && a.object == b.object; };
    for (size_t i = 0; i < sorting.size(); ++i)
        if (!std::equal(sorting[i].begin(), sorting[i].end(), queue.layers[i].begin(), queue.layers[i].end(), same))
            state.SkipWithError("the sort alone does not give the build's order");
    const size_t queued_nodes = size_t(std::count(queued.begin(), queued.begin() + long(node_count), true));
    const size_t queued_objects = size_t(std::count(queued.begin() + long(node_count), queued.end(), true));
    if (queued_nodes != 4000 || queued_objects != 1000)
        state.SkipWithError("not every node and object was queued");

    double build_total = 0, sort_total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        set.build(queue);
        benchmark::ClobberMemory();
        const double build_seconds = seconds_since(start);

        state.PauseTiming();
        for (size_t i = 0; i < sorting.size(); ++i)
            std::copy(unsorted[i].begin(), unsorted[i].end(), sorting[i].begin());
        state.ResumeTiming();
        start = std::chrono::steady_clock::now();
        sort_alone();
        benchmark::ClobberMemory();
        sort_total += seconds_since(start);
        build_total += build_seconds;
        state.SetIterationTime(build_seconds);
    }
    const double per_build = build_total / double(state.iterations());
    const double per_sort = sort_total / double(state.iterations());
    state.counters["items"] = double(items);
    state.counters["build_us"] = per_build * 1e6;
    state.counters["sort_us"] = per_sort * 1e6;
    state.counters["x_sort"] = per_build / per_sort;
    state.counters["pct_of_frame"] = per_build / bench_frame_seconds * 100.0;
}

} // namespace

BENCHMARK(BM_BuildMainQueue)->UseManualTime()->Unit(benchmark::kMicrosecond);
