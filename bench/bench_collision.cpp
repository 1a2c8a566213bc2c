// Collision queries' share of a frame.
//
// BM_SegmentsThroughGeometry: 2,000 bullet segments (1,000 crossing the surface, 1,000 in open space
// above it, inside the part's box) through kelodrav_scene_t::segment_hits_geometry against one mesh
// collider whose part is a 20,000-triangle hilly floor ("geometry_us", budget 1 ms, 6 % of a 16.7 ms
// frame: "pct_of_frame"); after the timed loop, in the same run, the brute force over every triangle of
// the same segments in mesh space ("brute_us" a pass, warmed by one untimed pass), checked to give the
// same answers ("mismatches", 0), and the ratio "x_faster" (brute over tree).
//
// BM_RaycastColliders: 20 kelodrav_scene_t::raycast_colliders rays across the playfield over 50
// playfield sphere colliders of 8 spheres each and 50 box colliders ("raycast_us", budget 0.25 ms, 1.5 %
// of a frame).
//
// BM_TreeBuild: appending a 65,536-vertex grid (130,050 triangles) to a part and building its tree, the
// one-time work of a mesh collider's first activation ("build_ms", reported).
#include <benchmark/benchmark.h>

#include <cfloat>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/scene_loader.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/Collision/collider.h"
#include "Game/World/Collision/collision_geometry.h"
#include "Game/World/Collision/trianglemesh_collider.h"
#include "support/bench_camera.h"
#include "support/bench_device.h"

namespace {

class lcg_t {
public:
    float next() {
        seed_ = seed_ * 1664525u + 1013904223u;
        return float(seed_ >> 8) / float(1u << 24);
    }
    float in(float lo, float hi) { return lo + (hi - lo) * next(); }

private:
    uint32_t seed_ = 12345;
};

// Heights of the floor: hills of +-20 over x in [-500, 500], z in [-100, 100].
float floor_height(float x, float z) { return 12.0f * std::sin(x * 0.02f) + 8.0f * std::cos(z * 0.05f + x * 0.01f); }

// A grid of (nx + 1) x (nz + 1) vertices over the floor, two triangles per cell facing up.
void floor_grid(int nx, int nz, float width, float depth, std::vector<float3>& positions,
                std::vector<uint16_t>& indices) {
    positions.clear();
    indices.clear();
    for (int j = 0; j <= nz; ++j)
        for (int i = 0; i <= nx; ++i) {
            const float x = -width / 2 + width * float(i) / float(nx);
            const float z = -depth / 2 + depth * float(j) / float(nz);
            positions.push_back({x, floor_height(x, z), z});
        }
    for (int j = 0; j < nz; ++j)
        for (int i = 0; i < nx; ++i) {
            const uint16_t a = uint16_t(j * (nx + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + nx + 1),
                           d = uint16_t(c + 1);
            // Counter-clockwise seen from above: normals up, so bullets from above meet front faces.
            indices.insert(indices.end(), {a, c, b, b, c, d});
        }
}

trimesh_part_t part_from(const std::vector<float3>& positions, const std::vector<uint16_t>& indices) {
    trimesh_part_t part;
    part.append_piece(reinterpret_cast<const uint8_t*>(positions.data()), positions.size() * sizeof(float3),
                      uint32_t(positions.size()), sizeof(float3), indices.data(), indices.size());
    part.build_tree();
    return part;
}

class bench_stage_t {
public:
    bench_stage_t() {
        current_stage = nullptr;
        current_camera = nullptr;
        app = std::make_unique<application_t>();
        application = app.get();
        stage.reset(static_cast<kelodrav_scene_t*>(create_from_text(R"({"kelodrav_scene_t": {"name": "stage"}})")));
        current_stage = stage.get();
    }
    ~bench_stage_t() {
        stage.reset();
        current_stage = nullptr;
        current_camera = nullptr;
        app.reset();
        application = nullptr;
    }

    struct tree_deleter {
        void operator()(entity_t* e) const { destroy_tree(e); }
    };
    std::unique_ptr<application_t> app;
    std::unique_ptr<kelodrav_scene_t, tree_deleter> stage;
};

void BM_SegmentsThroughGeometry(benchmark::State& state) {
    bench_stage_t b;
    auto* collider = new kdr_trianglemesh_collider_t;
    std::vector<float3> positions;
    std::vector<uint16_t> indices;
    floor_grid(200, 50, 1000.0f, 200.0f, positions, indices); // 20,000 triangles
    collider->parts.push_back(part_from(positions, indices));
    trimesh_part_t& part = collider->parts.back();
    part.collider = collider;
    part.bounds_min = {-500, -20, -100, 0};
    part.bounds_max = {500, 20, 100, 0};
    collider->built = true;
    float4x4 placed = float4x4::identity_matrix();
    placed.translation() = {300, -40, 0};
    collider->initial_local_matrix = placed;
    b.stage->add_child(collider);
    b.stage->activate(true);

    // Bullets 12 units long: half crossing the surface downward at a slant, half flying level a little
    // above it.
    constexpr int segment_count = 2000;
    lcg_t rng;
    std::vector<float3> from(segment_count), to(segment_count);
    for (int i = 0; i < segment_count; ++i) {
        const float x = rng.in(-480, 480), z = rng.in(-90, 90);
        const float h = floor_height(x, z);
        const float3 origin = placed.translation();
        if (i % 2 == 0) {
            from[i] = origin + float3{x - 3, h + 6, z};
            to[i] = origin + float3{x + 3, h - 4, z + 1};
        } else {
            const float lift = rng.in(6, 15);
            from[i] = origin + float3{x - 6, h + lift, z};
            to[i] = origin + float3{x + 6, h + lift, z};
        }
    }
    std::vector<uint8_t> tree_hit(segment_count), brute_hit(segment_count);
    std::vector<float> tree_y(segment_count), brute_t(segment_count);

    double tree_total = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < segment_count; ++i) {
            float3 point, normal;
            tree_hit[i] = b.stage->segment_hits_geometry(point, normal, from[i], to[i]);
            tree_y[i] = point.y;
        }
        benchmark::DoNotOptimize(tree_hit.data());
        const double tree = seconds_since(start);
        tree_total += tree;
        state.SetIterationTime(tree);
    }

    // The brute force, after the timed loop (interleaved, its long passes would leave every tree
    // iteration cold): the same segments in mesh space against every triangle, nearest first. The
    // first pass warms it as the loop warmed the tree.
    const float4x4 m = part.world_matrix();
    constexpr int brute_passes = 3;
    double brute_total = 0;
    for (int pass = 0; pass <= brute_passes; ++pass) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < segment_count; ++i) {
            const float3 p = box_space_point(from[i], m), q = box_space_point(to[i], m);
            float best = FLT_MAX;
            for (const trimesh_part_t::triangle_t& t : part.triangles) {
                const std::vector<float3>& v = part.vertices;
                float u;
                if (segment_triangle_intersection(p, q, v[t[0]], v[t[1]], v[t[2]], u) && u < best)
                    best = u;
            }
            brute_hit[i] = best < FLT_MAX;
            brute_t[i] = best;
        }
        benchmark::DoNotOptimize(brute_hit.data());
        if (pass > 0)
            brute_total += seconds_since(start);
    }

    int mismatches = 0, hits = 0;
    for (int i = 0; i < segment_count; ++i) {
        hits += tree_hit[i];
        const float brute_y = from[i].y + (to[i].y - from[i].y) * brute_t[i];
        if (tree_hit[i] != brute_hit[i] || (tree_hit[i] && std::fabs(tree_y[i] - brute_y) > 1e-3f))
            ++mismatches;
    }
    const double tree_pass = tree_total / double(state.iterations());
    const double brute_pass = brute_total / brute_passes;
    state.counters["geometry_us"] = tree_pass * 1e6;
    state.counters["brute_us"] = brute_pass * 1e6;
    state.counters["x_faster"] = brute_pass / tree_pass;
    state.counters["pct_of_frame"] = tree_pass / bench_frame_seconds * 100.0;
    state.counters["hits"] = hits;
    state.counters["mismatches"] = mismatches;
}
BENCHMARK(BM_SegmentsThroughGeometry)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RaycastColliders(benchmark::State& state) {
    bench_stage_t b;
    // A still camera 50 units behind the focus plane z = 0, and the colliders spread over the playfield.
    std::string children = BENCH_FIXED_CAMERA;
    lcg_t rng;
    for (int c = 0; c < 50; ++c) {
        std::string spheres;
        for (int s = 0; s < 8; ++s)
            spheres += (s ? ", " : "") + std::string("{\"center\": [") + std::to_string(rng.in(-6, 6)) + ", " +
                       std::to_string(rng.in(-6, 6)) + ", " + std::to_string(rng.in(-3, 3)) +
                       "], \"radius\": " + std::to_string(rng.in(0.5f, 3)) + "}";
        children += R"(, "kdr_sphere_collider_t": {"_3d": false, "spheres": [)" + spheres + "]}";
        children += R"(, "kdr_box_collider_t": {"extent": [)" + std::to_string(rng.in(1, 6)) + ", " +
                    std::to_string(rng.in(1, 6)) + ", " + std::to_string(rng.in(1, 6)) + "]}";
    }
    entity_t* root = create_from_text(R"({"folder_t": {"name": "colliders", "child": {)" + children + "}}}");
    b.stage->add_child(root);
    b.stage->activate(true);
    for (entity_t* e = root->first_child; e; e = e->next_sibling) {
        if (!e->is_kind_of(kdr_collider_t::static_class_index()))
            continue;
        float4x4 m = float4x4::identity_matrix();
        m.translation() = {rng.in(-60, 60), rng.in(-25, 25), rng.in(-10, 10)};
        e->set_local_matrix(m);
    }
    if (b.stage->colliders.size() != 100)
        state.SkipWithError("the colliders did not register");

    constexpr int ray_count = 20;
    std::vector<float3> from(ray_count), to(ray_count);
    for (int i = 0; i < ray_count; ++i) {
        from[i] = {rng.in(-70, -40), rng.in(-25, 25), 0};
        to[i] = {rng.in(40, 70), rng.in(-25, 25), rng.in(-2, 2)};
    }
    double total = 0;
    int hits = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        hits = 0;
        for (int i = 0; i < ray_count; ++i) {
            float t;
            hits += b.stage->raycast_colliders(from[i], to[i], 0.5f, t) != nullptr;
        }
        benchmark::DoNotOptimize(hits);
        const double elapsed = seconds_since(start);
        total += elapsed;
        state.SetIterationTime(elapsed);
    }
    const double n = double(state.iterations());
    state.counters["raycast_us"] = total / n * 1e6;
    state.counters["pct_of_frame"] = total / n / bench_frame_seconds * 100.0;
    state.counters["hits"] = hits;
}
BENCHMARK(BM_RaycastColliders)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_TreeBuild(benchmark::State& state) {
    std::vector<float3> positions;
    std::vector<uint16_t> indices;
    floor_grid(255, 255, 1000.0f, 1000.0f, positions, indices); // 65,536 vertices, 130,050 triangles
    double total = 0;
    size_t nodes = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        trimesh_part_t part = part_from(positions, indices);
        const double elapsed = seconds_since(start);
        nodes = part.nodes.size();
        benchmark::DoNotOptimize(part.nodes.data());
        total += elapsed;
        state.SetIterationTime(elapsed);
    }
    state.counters["build_ms"] = total / double(state.iterations()) * 1e3;
    state.counters["vertices"] = double(positions.size());
    state.counters["triangles"] = double(indices.size() / 3);
    state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_TreeBuild)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
