/*
 * Sorts boxes into grid cells by their x and y ranges and stores the result as bits. A build first
 * fits each axis to the finite ends of the boxes, then sets each box's bit in the cells it covers,
 * and last merges the occupancy of each run of rows. Cells come from the same function the queries
 * use, so overlapping ranges share a cell.
 */
#include "Game/World/Collision/box_grid.h"

#include <cmath>

namespace {

// The grid along one axis from the finite ends of the boxes: one cell when they hold no width.
void fit_axis(float lo, float hi, int& count, float& origin, float& scale) {
    count = 1;
    origin = 0.0f;
    scale = 0.0f;
    // Also catches an empty list, whose lo is still infinity and hi minus infinity.
    if (!(hi > lo))
        return;
    // An extent from 0 to 32 gives 0.5, which puts 9 in cell 4. A tiny width can overflow to
    // infinity, hence the test that follows.
    const float s = float(box_grid_t::side) / (hi - lo);
    if (!std::isfinite(s) || !(s > 0.0f))
        return;
    count = box_grid_t::side;
    origin = lo;
    scale = s;
}

void widen(float v, float& lo, float& hi) {
    if (!std::isfinite(v))
        return;
    lo = v < lo ? v : lo;
    hi = v > hi ? v : hi;
}

} // namespace

void box_grid_t::build(const std::vector<aabb_t>& boxes) {
    float lo_x = INFINITY, hi_x = -INFINITY, lo_y = INFINITY, hi_y = -INFINITY;
    for (const aabb_t& b : boxes) {
        widen(b.min.x, lo_x, hi_x);
        widen(b.max.x, lo_x, hi_x);
        widen(b.min.y, lo_y, hi_y);
        widen(b.max.y, lo_y, hi_y);
    }
    fit_axis(lo_x, hi_x, cells_x, origin_x, scale_x);
    fit_axis(lo_y, hi_y, cells_y, origin_y, scale_y);
    words = uint32_t((boxes.size() + 63) / 64);
    bits.assign(size_t(cells_x) * size_t(cells_y) * words, 0);
    uint32_t occupied[side] = {}; // per row, bit x: cell x holds a box
    for (size_t k = 0; k < boxes.size(); ++k) {
        const aabb_t& b = boxes[k];
        int x0 = cell(b.min.x, origin_x, scale_x, cells_x), x1 = cell(b.max.x, origin_x, scale_x, cells_x);
        int y0 = cell(b.min.y, origin_y, scale_y, cells_y), y1 = cell(b.max.y, origin_y, scale_y, cells_y);
        order(x0, x1);
        order(y0, y1);
        const uint64_t bit = uint64_t(1) << (k % 64);
        for (int y = y0; y <= y1; ++y) {
            // Sets bits x0 to x1: for 2 and 4, 32 - 4 = 28, which is bits 2, 3 and 4.
            occupied[y] |= (2u << x1) - (1u << x0);
            for (int x = x0; x <= x1; ++x)
                bits[(size_t(y) * size_t(cells_x) + size_t(x)) * words + k / 64] |= bit;
        }
    }
    for (int y0 = 0; y0 < side; ++y0) {
        uint32_t rows = 0;
        // Entries with y1 below y0 are not filled; queries order their rows first.
        for (int y1 = y0; y1 < side; ++y1) {
            rows |= occupied[y1];
            occupied_rows[y0][y1] = rows;
        }
    }
}
