#pragma once
// A coarse grid over the x and y of a list of boxes, rebuilt whenever they move: each cell keeps the
// set of boxes whose x and y ranges reach it, so a small query box finds its candidates in a cell or
// two instead of testing every box. Conservative: every box that overlaps a query box (touching
// included) is among its candidates; the caller still tests the candidates themselves.
#include <bit>
#include <cstdint>
#include <vector>

#include "Core/Math/aabb.h"

class box_grid_t {
public:
    // Cells along each axis of the boxes' overall extent.
    static constexpr int side = 16;
    static_assert(side < 32, "a row's cells are bits of one word");

    // Keeps its storage: once grown, a rebuild allocates nothing.
    void build(const std::vector<aabb_t>& boxes);
    // Room for grids of up to this many boxes, so that building one allocates nothing.
    void reserve(size_t boxes) { bits.reserve(size_t(side) * size_t(side) * ((boxes + 63) / 64)); }

    // Whether a query box of this y range can have candidates at all, whatever its x: a query that
    // knows its y range first can skip the rest.
    bool rows_reached(float min_y, float max_y) const {
        int y0 = cell(min_y, origin_y, scale_y, cells_y), y1 = cell(max_y, origin_y, scale_y, cells_y);
        order(y0, y1);
        return occupied_rows[y0][y1] != 0;
    }

    // Calls f(k) for each candidate box index k in ascending order until f returns true; returns
    // whether it did.
    template <class F>
    bool for_candidates(const aabb_t& q, F&& f) const {
        // Most queries land in empty cells, and the bits of the occupied cells answer them: the rows
        // first, the cheaper half, which in a level scrolling sideways mostly decides alone.
        int y0 = cell(q.min.y, origin_y, scale_y, cells_y), y1 = cell(q.max.y, origin_y, scale_y, cells_y);
        order(y0, y1);
        const uint32_t in_rows = occupied_rows[y0][y1];
        if (in_rows == 0)
            return false;
        int x0 = cell(q.min.x, origin_x, scale_x, cells_x), x1 = cell(q.max.x, origin_x, scale_x, cells_x);
        order(x0, x1);
        // Cells x0 to x1 of a row; side is at most 31, so the shifts stay within the word.
        if ((in_rows & ((2u << x1) - (1u << x0))) == 0)
            return false;
        for (uint32_t w = 0; w < words; ++w) {
            uint64_t set = 0;
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x)
                    set |= bits[(size_t(y) * size_t(cells_x) + size_t(x)) * words + w];
            for (; set; set &= set - 1)
                if (f(size_t(w) * 64 + size_t(std::countr_zero(set))))
                    return true;
        }
        return false;
    }

    // The cell of coordinate v along an axis: monotone in v, so ranges that overlap share a cell.
    // Values below the extent (and a NaN) fall in the first cell, values beyond it in the last.
    // Clamped without branches: a query's cells are where its time goes.
    static int cell(float v, float origin, float scale, int count) {
        const float f = (v - origin) * scale;
        const float above = f > 0.0f ? f : 0.0f;
        const float last = float(count - 1);
        return int(above < last ? above : last);
    }

private:
    static void order(int& a, int& b) {
        const int lo = b < a ? b : a, hi = b < a ? a : b;
        a = lo;
        b = hi;
    }

    int cells_x = 1, cells_y = 1;
    float origin_x = 0.0f, origin_y = 0.0f, scale_x = 0.0f, scale_y = 0.0f;
    uint32_t words = 0; // 64-bit words of a cell's set
    std::vector<uint64_t> bits;
    // For rows y0 to y1, bit x: cell x of one of those rows holds a box.
    uint32_t occupied_rows[side][side] = {};
};
