#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Game/World/Collision/box_grid.h"

namespace {

aabb_t box(float x0, float y0, float x1, float y1) {
    aabb_t b;
    b.min = {x0, y0, 0.0f};
    b.max = {x1, y1, 0.0f};
    return b;
}

bool overlap_xy(const aabb_t& a, const aabb_t& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// Every box overlapping the query is a candidate, candidates come in ascending order, and stopping
// stops; a query whose rows reach no box has no candidate.
void expect_conservative(const box_grid_t& grid, const std::vector<aabb_t>& boxes, const aabb_t& q) {
    std::vector<size_t> seen;
    grid.for_candidates(q, [&](size_t k) {
        seen.push_back(k);
        return false;
    });
    for (size_t i = 1; i < seen.size(); ++i)
        ASSERT_LT(seen[i - 1], seen[i]);
    if (!grid.rows_reached(q.min.y, q.max.y)) {
        ASSERT_TRUE(seen.empty()) << "rows reached none, yet " << seen.size() << " candidates";
    }
    for (size_t k = 0; k < boxes.size(); ++k) {
        if (overlap_xy(q, boxes[k])) {
            ASSERT_NE(std::find(seen.begin(), seen.end(), k), seen.end())
                << k << " query " << q.min.x << ' ' << q.min.y << ' ' << q.max.x << ' ' << q.max.y;
        }
    }
}

TEST(BoxGrid, FindsEveryOverlappingBoxAcrossCellEdgesInOrder) {
    // 100 boxes (two words a cell) on a lattice whose edges fall on cell edges, queried by boxes and points
    // on those edges and between them.
    std::vector<aabb_t> boxes;
    for (int k = 0; k < 100; ++k) {
        const float x = float(k % 10) * 1.6f, y = float(k / 10) * 0.8f;
        boxes.push_back(box(x, y, x + 1.6f * float(1 + k % 3), y + 0.8f));
    }
    box_grid_t grid;
    grid.build(boxes);
    std::mt19937 rng(41);
    std::uniform_int_distribution<int> edge(-4, 130);
    std::uniform_real_distribution<float> any(-2.0f, 22.0f), size(0.0f, 0.5f);
    for (int n = 0; n < 4000; ++n) {
        const bool on_edges = n % 2 == 0;
        const float x = on_edges ? float(edge(rng)) * 0.2f : any(rng), y = on_edges ? float(edge(rng)) * 0.1f : any(rng);
        const float w = n % 3 == 0 ? 0.0f : size(rng);
        expect_conservative(grid, boxes, box(x, y, x + w, y + w));
    }
    int stops = 0;
    EXPECT_TRUE(grid.for_candidates(box(0.0f, 0.0f, 20.0f, 20.0f), [&](size_t) { return ++stops == 3; }));
    EXPECT_EQ(stops, 3);
}

TEST(BoxGrid, StaysConservativeForFlatHugeAndDamagedBoxes) {
    const float inf = INFINITY, nan = NAN, big = 3.0e38f;
    const std::vector<std::vector<aabb_t>> cases = {
        {box(5, 5, 5, 5), box(5, 5, 5, 5)},                       // no width at all
        {box(0, 0, 1, 1), box(-inf, -inf, inf, inf)},            // an endless box
        {box(-big, 0, big, 1), box(0, -big, 1, big)},            // an extent beyond the float range
        {box(0, 0, 1, 1), box(nan, nan, nan, nan), box(2, 2, 3, 3)},
        {box(3, 3, 1, 1), box(0, 0, 4, 4)},                      // inside out
        {},
    };
    const aabb_t queries[] = {box(0, 0, 0, 0),         box(5, 5, 5, 5),          box(-inf, -inf, -inf, -inf),
                              box(inf, inf, inf, inf), box(0.5f, 0.5f, 2.5f, 2.5f), box(-big, -big, big, big),
                              box(2, 2, 0, 0),         box(1e30f, 0, 1e30f, 0)};
    for (const std::vector<aabb_t>& boxes : cases) {
        box_grid_t grid;
        grid.build(boxes);
        for (const aabb_t& q : queries)
            expect_conservative(grid, boxes, q);
    }
}

} // namespace
