#pragma once
// A grid over the player pool's bullet paths of this frame, so that the fire tests of a hundred enemies
// look at the few bullets near each circle instead of the whole pool. It only narrows the search: the
// stage still tests each candidate's path exactly, in pool order, so the hits, their order and the
// effects they spawn are those of a walk over the whole pool. Built again whenever the pool's revision
// has moved and after forget() (the stage calls it once a frame, so records written in place between
// frames are never looked up stale), from the paths the pool's pass made after that forget() while
// nothing has moved since, else from the records; its vectors keep their room, so a steady frame
// allocates nothing.
#include <cstddef>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

class kdr_bullet_system_t;
class kelodrav_camera_t;

class player_fire_grid_t {
public:
    // Pools this small are walked whole.
    static constexpr size_t min_bullets = 64;

    // The indices, ascending, of the records of the pool whose path this frame may meet the box
    // [min_x, max_x] x [min_y, max_y] of the playfield (a superset: the records the grid cannot place,
    // anchored bullets and paths that are no numbers, are always among them; dead ones may be). False
    // when the pool is to be walked whole instead (small, or a box that is no number or covers most of
    // the grid); `out` is then empty.
    bool candidates(const kdr_bullet_system_t& pool, float min_x, float min_y, float max_x, float max_y,
                    std::vector<uint32_t>& out);
    // Calls visit(i) once for each record candidates() would list, in no set order (sorting them costs
    // more than testing them, where most miss); false, calling nothing, where candidates() is false.
    template <class Visit>
    bool for_each_candidate(const kdr_bullet_system_t& pool, float min_x, float min_y, float max_x, float max_y,
                            Visit visit);
    // The next query builds the grid again, from paths a pool's pass makes after this call or from its
    // records.
    void forget();
    // Record i of the pool of the last query that answered true is dead (nothing brings a dead record
    // back but a fire or a restore, which move the revision or come before a forget()): no query
    // offers it until the grid is built again, so the circles after the one that killed it neither
    // test its path nor read its record.
    void drop(uint32_t i) {
        if (built && i < stamps.size())
            stamps[i] = dropped;
    }
    // Bullet i's path this frame as the grid took it (start x, y, end x, y; the anchor offset of a
    // placed bullet is 0, added as the exact test adds it), or null for a bullet the grid could not
    // place. Valid for the pool of the last query that answered true, until the pool's revision moves.
    const float* placed_path(uint32_t i) const { return std::isnan(paths[i][0]) ? nullptr : paths[i].data(); }
    // Room for a pool of this many records (each path over up to four cells), taken before play so
    // that no frame grows it.
    void reserve(size_t bullets);

private:
    // The cells of the box, the grid built for the pool and a new stamp taken; false as candidates().
    bool begin_query(const kdr_bullet_system_t& pool, float min_x, float min_y, float max_x, float max_y,
                     int32_t& c0, int32_t& c1, int32_t& r0, int32_t& r1);
    void build(const kdr_bullet_system_t& pool);
    int32_t column(float x) const;
    int32_t row(float y) const;

    const kdr_bullet_system_t* built_pool = nullptr;
    uint32_t built_revision = 0;
    size_t built_size = 0;
    const void* built_records = nullptr;
    bool built = false;
    uint32_t forgotten_at_pass = 0; // kdr_bullet_passes at the last forget()

    float x0 = 0.0f, y0 = 0.0f, cell = 1.0f, per_cell = 1.0f;
    int32_t columns = 0, rows = 0;
    std::vector<uint32_t> cell_start; // columns x rows + 1 offsets into entries
    std::vector<uint32_t> entries;    // bullet indices, ascending within a cell
    std::vector<uint32_t> unplaced;   // tested by every query
    // Per bullet: the query that took it last, or `dropped`, above every query's.
    std::vector<uint32_t> stamps;
    static constexpr uint32_t dropped = UINT32_MAX;
    std::vector<std::array<float, 4>> paths; // per bullet: its path, NaN for one the grid could not place
    uint32_t stamp = 0;
};

template <class Visit>
bool player_fire_grid_t::for_each_candidate(const kdr_bullet_system_t& pool, float min_x, float min_y, float max_x,
                                            float max_y, Visit visit) {
    int32_t c0, c1, r0, r1;
    if (!begin_query(pool, min_x, min_y, max_x, max_y, c0, c1, r0, r1))
        return false;
    const uint32_t* start = cell_start.data();
    const uint32_t* listed = entries.data();
    uint32_t* taken = stamps.data();
    for (int32_t r = r0; r <= r1; ++r) {
        const size_t row_start = size_t(r) * size_t(columns);
        for (uint32_t e = start[row_start + size_t(c0)]; e < start[row_start + size_t(c1) + 1]; ++e) {
            const uint32_t i = listed[e];
            if (taken[i] < stamp) {
                taken[i] = stamp;
                visit(i);
            }
        }
    }
    for (const uint32_t i : unplaced)
        if (taken[i] != dropped)
            visit(i);
    return true;
}
