#include "Game/Actors/Bullets/wall_probes.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#include <xmmintrin.h>
#endif

namespace {

void sift_one(const wall_probe_t& w, const aabb_t& box, const trimesh_world_grid_t& grid, uint8_t& may) {
    may |= uint8_t(!wall_path_apart(w.from, w.to, box) && !grid.rules_out(w.from, w.to));
}

#if defined(__SSE2__)
// The grid's test of four probes, one to a lane, or'ed into *may_of[lane]: each lane's grid coordinates
// are the operations rules_out makes, in the same order, so its cells are those rules_out looks at, and
// a lane rules_out leaves in is left in.
void sift_four(const wall_probe_t* four, const aabb_t& box, const trimesh_world_grid_t& grid,
               uint8_t* const (&may_of)[4]) {
    const __m128 zero = _mm_setzero_ps(), low = _mm_set1_ps(-1e6f), high = _mm_set1_ps(1e6f);
    const float* p = reinterpret_cast<const float*>(four);
    __m128 fx = _mm_load_ps(p), fy = _mm_load_ps(p + 8), fz = _mm_load_ps(p + 16), f3 = _mm_load_ps(p + 24);
    __m128 tx = _mm_load_ps(p + 4), ty = _mm_load_ps(p + 12), tz = _mm_load_ps(p + 20), t3 = _mm_load_ps(p + 28);
    _MM_TRANSPOSE4_PS(fx, fy, fz, f3);
    _MM_TRANSPOSE4_PS(tx, ty, tz, t3);
    const __m128 from[3] = {fx, fy, fz}, to[3] = {tx, ty, tz};
    __m128 apart = zero, inside = _mm_castsi128_ps(_mm_set1_epi32(-1));
    __m128i first[3], last[3];
    for (int k = 0; k < 3; ++k) {
        const __m128 lo = _mm_min_ps(from[k], to[k]), hi = _mm_max_ps(from[k], to[k]);
        apart = _mm_or_ps(apart, _mm_or_ps(_mm_cmpgt_ps(lo, _mm_set1_ps(box.max[k])),
                                           _mm_cmpgt_ps(_mm_set1_ps(box.min[k]), hi)));
        const __m128 x = _mm_set1_ps(grid.x[k]), y = _mm_set1_ps(grid.y[k]), z = _mm_set1_ps(grid.z[k]),
                     offset = _mm_set1_ps(grid.offset[k]), pad = _mm_set1_ps(grid.pad[k]),
                     top = _mm_set1_ps(grid.top[k]);
        const __m128 gp =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(fx, x), _mm_mul_ps(fy, y)), _mm_add_ps(_mm_mul_ps(fz, z), offset));
        const __m128 gq =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(tx, x), _mm_mul_ps(ty, y)), _mm_add_ps(_mm_mul_ps(tz, z), offset));
        const __m128 glo = _mm_sub_ps(_mm_min_ps(gp, gq), pad);
        const __m128 ghi = _mm_add_ps(_mm_max_ps(gp, gq), pad);
        inside = _mm_and_ps(inside, _mm_and_ps(_mm_cmpge_ps(glo, low), _mm_cmple_ps(ghi, high)));
        first[k] = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(glo, zero), top));
        last[k] = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(ghi, zero), top));
    }
    uint32_t first_cells[3][4], last_cells[3][4];
    __m128i wide = _mm_setzero_si128(), same = _mm_set1_epi32(-1);
    for (int k = 0; k < 3; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(first_cells[k]), first[k]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(last_cells[k]), last[k]);
        same = _mm_and_si128(same, _mm_cmpeq_epi32(first[k], last[k]));
        wide = _mm_or_si128(wide, _mm_cmpgt_epi32(_mm_sub_epi32(last[k], first[k]), _mm_set1_epi32(1)));
    }
    const int in = _mm_movemask_ps(inside), near = ~_mm_movemask_ps(apart) & 0xF;
    const int one = _mm_movemask_ps(_mm_castsi128_ps(same)), pair = ~_mm_movemask_ps(_mm_castsi128_ps(wide));
    // Off the grid (no number, or far off) the grid says nothing: left in. Within one cell, that cell
    // decides; within two along each axis, the first cell's block (a few more are kept than rules_out
    // keeps, which the exact test sorts out); wider, every cell of the range. Both bits are read for
    // every lane, without a branch: only a wider range, which is rare, takes one.
    const uint64_t* blocks = grid.blocks ? grid.blocks : grid.bits;
    const int quick = one | (grid.blocks ? pair : 0); // the lanes one read decides
    for (int lane = 0; lane < 4; ++lane) {
        const uint32_t f[3] = {first_cells[0][lane], first_cells[1][lane], first_cells[2][lane]};
        const size_t cell = (size_t(f[2]) * grid.cells[1] + f[1]) * grid.cells[0] + f[0];
        const int exact = int(grid.bits[cell >> 6] >> (cell & 63) & 1u);
        const int block = int(blocks[cell >> 6] >> (cell & 63) & 1u);
        int left_in = (one >> lane) & 1 ? exact : block;
        if ((in & near & ~quick) >> lane & 1) {
            const uint32_t l[3] = {last_cells[0][lane], last_cells[1][lane], last_cells[2][lane]};
            left_in = trimesh_cells_any_set(grid.bits, grid.cells, f, l);
        }
        *may_of[lane] |= uint8_t((near >> lane) & ((~in >> lane) | left_in) & 1);
    }
}
#endif

} // namespace

void wall_probes_sift(const wall_probe_t* probes, size_t n, const aabb_t& box, const trimesh_world_grid_t& grid,
                      uint8_t* may) {
    size_t i = 0;
#if defined(__SSE2__)
    if (grid.bits) {
        // A probe apart from the box is ruled out by the box alone, and around half of a pool's are: a
        // block of probes is sifted by the box first, four at a time, and only those near it take the
        // grid's test, four at a time again.
        constexpr size_t block = 256;
        uint32_t near[block];
        alignas(16) wall_probe_t four[4];
        for (; i + 4 <= n;) {
            const size_t end = i + std::min(block, (n - i) / 4 * 4);
            size_t count = 0;
            for (; i < end; i += 4) {
                const float* p = reinterpret_cast<const float*>(probes + i);
                __m128 fx = _mm_load_ps(p), fy = _mm_load_ps(p + 8), fz = _mm_load_ps(p + 16),
                       f3 = _mm_load_ps(p + 24);
                __m128 tx = _mm_load_ps(p + 4), ty = _mm_load_ps(p + 12), tz = _mm_load_ps(p + 20),
                       t3 = _mm_load_ps(p + 28);
                _MM_TRANSPOSE4_PS(fx, fy, fz, f3);
                _MM_TRANSPOSE4_PS(tx, ty, tz, t3);
                const __m128 from[3] = {fx, fy, fz}, to[3] = {tx, ty, tz};
                __m128 apart = _mm_setzero_ps();
                for (int k = 0; k < 3; ++k) {
                    const __m128 lo = _mm_min_ps(from[k], to[k]), hi = _mm_max_ps(from[k], to[k]);
                    apart = _mm_or_ps(apart, _mm_or_ps(_mm_cmpgt_ps(lo, _mm_set1_ps(box.max[k])),
                                                       _mm_cmpgt_ps(_mm_set1_ps(box.min[k]), hi)));
                }
                const int apart_lanes = _mm_movemask_ps(apart);
                for (int lane = 0; lane < 4; ++lane) {
                    near[count] = uint32_t(i) + uint32_t(lane);
                    count += size_t(~apart_lanes >> lane & 1);
                }
            }
            // The near ones, four to a test; a last group of fewer repeats its last probe.
            for (size_t k = 0; k < count; k += 4) {
                uint8_t* may_of[4];
                for (size_t lane = 0; lane < 4; ++lane) {
                    const uint32_t at = near[std::min(k + lane, count - 1)];
                    four[lane] = probes[at];
                    may_of[lane] = may + at;
                }
                sift_four(four, box, grid, may_of);
            }
        }
    }
#endif
    for (; i < n; ++i)
        sift_one(probes[i], box, grid, may[i]);
}
