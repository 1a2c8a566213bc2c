#include "Game/Scene/player_fire_grid.h"

#include <algorithm>
#include <cmath>

#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Bullets/bullet_system.h"

namespace {

// Cells of half a playfield unit: a bullet's path of one frame mostly lies in one or two.
constexpr float cell_size = 0.5f;
constexpr int32_t max_columns = 128, max_rows = 64;

struct path_box_t {
    float min_x, min_y, max_x, max_y;
};

path_box_t box_of(const std::array<float, 4>& p) {
    return {std::min(p[0], p[2]), std::min(p[1], p[3]), std::max(p[0], p[2]), std::max(p[1], p[3])};
}

// How far ahead of the build the records are fetched: it reads the first line of each.
constexpr size_t prefetch_ahead = 16;

} // namespace

// Places and queries go through the same two functions, so a path and a box that share a point share
// a cell: any monotonic map of the coordinates would do. Truncation is the floor from 0 up.
int32_t player_fire_grid_t::column(float x) const {
    const float c = (x - x0) * per_cell;
    return !(c >= 0.0f) ? 0 : c >= float(columns) ? columns - 1 : int32_t(c);
}

int32_t player_fire_grid_t::row(float y) const {
    const float r = (y - y0) * per_cell;
    return !(r >= 0.0f) ? 0 : r >= float(rows) ? rows - 1 : int32_t(r);
}

void player_fire_grid_t::forget() {
    built = false;
    forgotten_at_pass = kdr_bullet_passes;
}

void player_fire_grid_t::reserve(size_t bullets) {
    cell_start.reserve(size_t(max_columns) * size_t(max_rows) + 1);
    entries.reserve(bullets * 4);
    unplaced.reserve(bullets);
    stamps.reserve(std::max(bullets, size_t(max_columns) * size_t(max_rows)));
    paths.reserve(bullets);
}

void player_fire_grid_t::build(const kdr_bullet_system_t& pool) {
    built_pool = &pool;
    built_revision = pool.revision;
    built_size = pool.bullets.size();
    built_records = pool.bullets.data();
    built = true;
    unplaced.clear();

    // The paths of the records, placeable ones (not anchored, numbers) as the exact test takes them, the
    // others marked, and the extent of the placed ones: those the pool's pass made since the last
    // forget() when nothing has moved since, else read from the records once. Dead records are placed
    // too (the stage skips them), so a record's state never makes the grid stale. The rest works on
    // these copies.
    const size_t count = pool.bullets.size();
    paths.resize(count);
    if (pool.fire_paths_current() && pool.fire_paths_pass > forgotten_at_pass) {
        std::copy(pool.fire_paths.begin(), pool.fire_paths.end(), paths.begin());
    } else {
        for (size_t i = 0; i < count; ++i) {
            if (i + prefetch_ahead < count)
                __builtin_prefetch(&pool.bullets[i + prefetch_ahead]);
            paths[i] = kdr_fire_path(pool.bullets[i]);
        }
    }
    path_box_t all{0.0f, 0.0f, 0.0f, 0.0f};
    bool any = false;
    for (const std::array<float, 4>& path : paths) {
        if (std::isnan(path[0]))
            continue;
        const path_box_t p = box_of(path);
        all = any ? path_box_t{std::min(all.min_x, p.min_x), std::min(all.min_y, p.min_y), std::max(all.max_x, p.max_x),
                               std::max(all.max_y, p.max_y)}
                  : p;
        any = true;
    }
    x0 = all.min_x;
    y0 = all.min_y;
    // Wide spreads take larger cells, so the grid stays bounded.
    const float span_x = all.max_x - all.min_x, span_y = all.max_y - all.min_y;
    if (std::isfinite(span_x) && std::isfinite(span_y)) {
        cell = std::max({cell_size, span_x / float(max_columns), span_y / float(max_rows)});
        columns = std::clamp(int32_t(span_x / cell) + 1, 1, max_columns);
        rows = std::clamp(int32_t(span_y / cell) + 1, 1, max_rows);
    } else { // spread past what a float spans: one cell, the whole pool
        cell = cell_size;
        columns = rows = 1;
    }
    per_cell = 1.0f / cell;

    // Counted, then filled in pool order, so each cell lists its bullets ascending. A path's box is
    // that of the record's ends: the copy adds 0, which changes no order.
    const size_t cells = size_t(columns) * size_t(rows);
    cell_start.assign(cells + 1, 0);
    auto for_each_cell = [this](const std::array<float, 4>& p, auto f) {
        const int32_t c0 = column(std::min(p[0], p[2])), c1 = column(std::max(p[0], p[2]));
        const int32_t r0 = row(std::min(p[1], p[3])), r1 = row(std::max(p[1], p[3]));
        for (int32_t r = r0; r <= r1; ++r)
            for (int32_t c = c0; c <= c1; ++c)
                f(size_t(r) * size_t(columns) + size_t(c));
    };
    for (const std::array<float, 4>& p : paths)
        if (!std::isnan(p[0]))
            for_each_cell(p, [this](size_t k) { ++cell_start[k + 1]; });
    for (size_t k = 0; k < cells; ++k)
        cell_start[k + 1] += cell_start[k];
    entries.resize(cell_start[cells]);
    std::vector<uint32_t>& fill = stamps; // the write positions, reused before the stamps start over
    fill.assign(cell_start.begin(), cell_start.end() - 1);
    for (uint32_t i = 0; i < uint32_t(paths.size()); ++i) {
        if (std::isnan(paths[i][0])) {
            unplaced.push_back(i);
            continue;
        }
        for_each_cell(paths[i], [this, i, &fill](size_t k) { entries[fill[k]++] = i; });
    }
    stamps.assign(pool.bullets.size(), 0);
    stamp = 0;
}

bool player_fire_grid_t::begin_query(const kdr_bullet_system_t& pool, float min_x, float min_y, float max_x,
                                     float max_y, int32_t& c0, int32_t& c1, int32_t& r0, int32_t& r1) {
    if (pool.bullets.size() < min_bullets || !(std::isfinite(min_x) && std::isfinite(min_y) &&
                                               std::isfinite(max_x) && std::isfinite(max_y)))
        return false;
    if (!built || built_pool != &pool || built_revision != pool.revision || built_size != pool.bullets.size() ||
        built_records != pool.bullets.data())
        build(pool);
    c0 = column(min_x);
    c1 = column(max_x);
    r0 = row(min_y);
    r1 = row(max_y);
    if (int64_t(c1 - c0 + 1) * int64_t(r1 - r0 + 1) * 2 > int64_t(columns) * int64_t(rows))
        return false;
    if (++stamp == dropped) {
        for (uint32_t& s : stamps)
            if (s != dropped)
                s = 0;
        stamp = 1;
    }
    return true;
}

bool player_fire_grid_t::candidates(const kdr_bullet_system_t& pool, float min_x, float min_y, float max_x,
                                    float max_y, std::vector<uint32_t>& out) {
    out.clear();
    if (!for_each_candidate(pool, min_x, min_y, max_x, max_y, [&out](uint32_t i) { out.push_back(i); }))
        return false;
    std::sort(out.begin(), out.end());
    return true;
}
