// The grid over the player pool: what it offers for a box is a superset of the records whose path
// box meets it, ascending and without repeats; it steps aside for small pools and boxes it cannot
// narrow, and it is built again when the pool moves or is forgotten.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "Game/Actors/Bullets/bullet_system.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/player_fire_grid.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"

namespace {

kdr_bullet_t bullet(float x0, float y0, float x1, float y1) {
    kdr_bullet_t b;
    b.prev_pos = {x0, y0};
    b.pos = {x1, y1};
    return b;
}

bool meets(const kdr_bullet_t& b, float min_x, float min_y, float max_x, float max_y) {
    return std::min(b.prev_pos.x, b.pos.x) <= max_x && std::max(b.prev_pos.x, b.pos.x) >= min_x &&
           std::min(b.prev_pos.y, b.pos.y) <= max_y && std::max(b.prev_pos.y, b.pos.y) >= min_y;
}

// A seeded spread of short and long paths over the playfield, a few dead, one of no number.
void fill(kdr_bullet_system_t& pool, size_t n) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (size_t i = 0; i < n; ++i) {
        const float x = -10.0f + 20.0f * next(), y = -5.0f + 10.0f * next();
        const float len = i % 17 == 0 ? 6.0f : 0.3f;
        pool.bullets.push_back(bullet(x, y, x + len * (next() - 0.5f), y + len * (next() - 0.5f)));
        pool.bullets.back().vanish = i % 11 == 0 ? 1 : 0;
    }
    pool.bullets[7].pos.x = std::numeric_limits<float>::quiet_NaN();
    pool.touch();
}

TEST(PlayerFireGrid, OffersEveryRecordWhosePathMeetsTheBoxInPoolOrder) {
    kdr_bullet_system_t pool;
    fill(pool, 2000);
    player_fire_grid_t grid;
    std::vector<uint32_t> out;
    int narrowed = 0;
    for (float cx = -11.0f; cx <= 11.0f; cx += 0.7f)
        for (float cy = -6.0f; cy <= 6.0f; cy += 0.9f) {
            const float r = 0.05f + 0.3f * std::fabs(std::sin(cx * cy));
            if (!grid.candidates(pool, cx - r, cy - r, cx + r, cy + r, out))
                continue;
            ++narrowed;
            ASSERT_TRUE(std::is_sorted(out.begin(), out.end()));
            ASSERT_EQ(std::adjacent_find(out.begin(), out.end()), out.end());
            ASSERT_TRUE(std::binary_search(out.begin(), out.end(), 7u)) << "a path of no number is always offered";
            for (uint32_t i = 0; i < pool.bullets.size(); ++i) {
                if (meets(pool.bullets[i], cx - r, cy - r, cx + r, cy + r)) {
                    ASSERT_TRUE(std::binary_search(out.begin(), out.end(), i)) << i << " at " << cx << ", " << cy;
                }
            }
            EXPECT_LT(out.size(), pool.bullets.size() / 4);
        }
    EXPECT_GT(narrowed, 400);
}

TEST(PlayerFireGrid, StepsAsideWhereItCannotNarrow) {
    kdr_bullet_system_t pool;
    player_fire_grid_t grid;
    std::vector<uint32_t> out{1, 2};
    fill(pool, 63);
    EXPECT_FALSE(grid.candidates(pool, 0, 0, 0.1f, 0.1f, out)) << "a small pool is walked whole";
    EXPECT_TRUE(out.empty());
    pool.bullets.clear();
    fill(pool, 500);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(grid.candidates(pool, nan, 0, 0.1f, 0.1f, out));
    EXPECT_FALSE(grid.candidates(pool, -inf, 0, 0.1f, 0.1f, out));
    EXPECT_FALSE(grid.candidates(pool, -20, -20, 20, 20, out)) << "a box over the whole field";
    EXPECT_TRUE(grid.candidates(pool, 0, 0, 0.1f, 0.1f, out));
    // Paths at the ends of what a float holds make one cell: every record is offered, nothing breaks.
    pool.bullets[3] = bullet(-3e38f, -3e38f, 3e38f, 3e38f);
    pool.touch();
    EXPECT_FALSE(grid.candidates(pool, 0, 0, 0.1f, 0.1f, out));
}

TEST(PlayerFireGrid, IsBuiltAgainWhenThePoolMovesOrIsForgotten) {
    kdr_bullet_system_t pool;
    fill(pool, 300);
    player_fire_grid_t grid;
    std::vector<uint32_t> out;
    const float box[4] = {30, 30, 30.5f, 30.5f}; // beyond every path
    auto offered = [&](uint32_t i) {
        return grid.candidates(pool, box[0], box[1], box[2], box[3], out) &&
               std::binary_search(out.begin(), out.end(), i);
    };
    EXPECT_FALSE(offered(0));
    pool.append(bullet(30.2f, 30.2f, 30.3f, 30.3f));
    EXPECT_TRUE(offered(300)) << "an appended record";
    pool.bullets[5] = bullet(30.2f, 30.2f, 30.2f, 30.2f); // written in place, unannounced
    EXPECT_FALSE(offered(5));
    grid.forget();
    EXPECT_TRUE(offered(5)) << "after the frame's forget";
    pool.remove_at(5);
    EXPECT_TRUE(offered(5)) << "the last record moved into the place";
    EXPECT_FALSE(offered(300));
}

// A dropped record is offered by no query until the grid is built again; every other record is offered
// as before, in order, placed or not.
TEST(PlayerFireGrid, ADroppedRecordIsNotOfferedAgainUntilTheGridIsBuilt) {
    kdr_bullet_system_t pool;
    fill(pool, 500);
    pool.bullets[9] = bullet(0.1f, 0.1f, 0.2f, 0.2f);
    pool.bullets[10] = bullet(0.2f, 0.2f, 0.3f, 0.1f);
    pool.touch();
    player_fire_grid_t grid;
    std::vector<uint32_t> before, after;
    ASSERT_TRUE(grid.candidates(pool, 0, 0, 0.4f, 0.4f, before));
    ASSERT_TRUE(std::binary_search(before.begin(), before.end(), 9u));
    ASSERT_TRUE(std::binary_search(before.begin(), before.end(), 10u));
    ASSERT_TRUE(std::binary_search(before.begin(), before.end(), 7u)); // unplaced
    grid.drop(9);
    grid.drop(7);
    std::vector<uint32_t> expected = before;
    std::erase(expected, 9u);
    std::erase(expected, 7u);
    for (int query = 0; query < 3; ++query) {
        ASSERT_TRUE(grid.candidates(pool, 0, 0, 0.4f, 0.4f, after));
        EXPECT_EQ(after, expected) << query;
    }
    grid.forget();
    ASSERT_TRUE(grid.candidates(pool, 0, 0, 0.4f, 0.4f, after));
    EXPECT_EQ(after, before) << "built again";
    grid.drop(10);
    pool.append(bullet(5, 5, 5, 5));
    ASSERT_TRUE(grid.candidates(pool, 0, 0, 0.4f, 0.4f, after));
    EXPECT_EQ(after, before) << "built again for the moved pool";
}

// The pool's pass leaves the paths the grid takes: a grid built from them after the frame's forget()
// offers what one built from the records offers; paths from a pass before the forget() are not taken
// (a record written in place since is seen), nor are they once the pool has moved (a record written in
// place and announced, one appended).
TEST(PlayerFireGrid, TakesThePathsOfThePoolsPassUntilThePoolMovesOrAForgetComesAfterIt) {
    kdr_bullet_system_t pool;
    fill(pool, 3000);
    for (size_t i = 0; i < pool.bullets.size(); ++i) {
        pool.bullets[i].speed = 0.05f * float(i % 5);
        pool.bullets[i].direction = float(i) * 0.37f;
        pool.bullets[i].vanish = 0;
    }
    pool.bullets[11].pos.y = std::numeric_limits<float>::quiet_NaN();
    current_stage = nullptr;
    current_camera = nullptr;
    player_fire_grid_t from_pass, from_records;
    from_pass.forget();
    pool.update(true); // no stage and no camera: the records move, none leaves
    ASSERT_EQ(pool.bullets.size(), 3000u);
    ASSERT_TRUE(pool.fire_paths_current());
    from_records.forget(); // after the pass: the records are read
    std::vector<uint32_t> a, b;
    int narrowed = 0;
    for (float cx = -11.0f; cx <= 11.0f; cx += 0.9f)
        for (float cy = -6.0f; cy <= 6.0f; cy += 0.8f) {
            const bool na = from_pass.candidates(pool, cx - 0.3f, cy - 0.3f, cx + 0.3f, cy + 0.3f, a);
            const bool nb = from_records.candidates(pool, cx - 0.3f, cy - 0.3f, cx + 0.3f, cy + 0.3f, b);
            ASSERT_EQ(na, nb);
            ASSERT_EQ(a, b) << cx << ", " << cy;
            narrowed += na;
        }
    EXPECT_GT(narrowed, 200);
    for (uint32_t i = 0; i < pool.bullets.size(); ++i) {
        const std::array<float, 4> made = kdr_fire_path(pool.bullets[i]);
        ASSERT_EQ(std::memcmp(pool.fire_paths[i].data(), made.data(), sizeof made), 0) << i; // NaNs alike
    }

    auto offered = [&](player_fire_grid_t& grid, uint32_t i) {
        return grid.candidates(pool, 30, 30, 30.5f, 30.5f, a) && std::binary_search(a.begin(), a.end(), i);
    };
    pool.bullets[5] = bullet(30.2f, 30.2f, 30.2f, 30.2f); // written in place, unannounced
    from_pass.forget();
    EXPECT_TRUE(offered(from_pass, 5)) << "a pass before the frame's forget is not taken";
    // A pass after the forget, then the pool moved with its size kept or grown: the records are read.
    from_pass.forget();
    pool.update(true);
    ASSERT_TRUE(pool.fire_paths_current());
    pool.bullets[6] = bullet(30.1f, 30.1f, 30.1f, 30.1f);
    pool.touch();
    EXPECT_FALSE(pool.fire_paths_current());
    EXPECT_TRUE(offered(from_pass, 6)) << "a record written in place and announced, read from the records";
    from_pass.forget();
    pool.update(true);
    pool.append(bullet(30.2f, 30.2f, 30.3f, 30.3f));
    EXPECT_FALSE(pool.fire_paths_current());
    EXPECT_TRUE(offered(from_pass, 3000)) << "an appended record, read from the records";
}

} // namespace
