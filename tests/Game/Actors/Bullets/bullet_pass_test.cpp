// A pool's pass: appends during it, removal, the screen, anchored bullets, the ships' hit and graze, the
// time scales, the animation; the walls and the kill queries.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Game/Actors/Bullets/tracer.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/Collision/trianglemesh_collider.h"
#include "Game/World/Collision/trimesh_part.h"
#include "bullet_fixture.h"

namespace {

constexpr int enemy = kdr_bullet_controller_t::enemy_pool;
constexpr int player = kdr_bullet_controller_t::player_pool;

class BulletPass : public ::testing::Test {
protected:
    void make(const std::string& descriptors = "", float camera_vel = 0.0f, const std::string& children = "") {
        s.reset();
        s = std::make_unique<bullet_stage_t>(descriptors, camera_vel, children);
        ASSERT_NE(s->stage, nullptr);
        ASSERT_NE(s->controller, nullptr);
    }
    std::vector<kdr_bullet_t>& bullets(int pool) { return s->pool(pool).bullets; }
    static kdr_global_data_t& data() { return *kdr_global_data; }

    std::unique_ptr<bullet_stage_t> s;
};

TEST_F(BulletPass, BulletsFiredDuringThePassRunInItEvenWhenTheArrayMustGrow) {
    make();
    test_fire_action_t fire;
    fire.shot = bullet_stage_t::bullet({}, 0.0f, 0.5f);
    fire.shots = 2;
    // The array is full: the shot's append would move every record under the step that fires it.
    std::vector<kdr_bullet_t>& pool = bullets(enemy);
    kdr_bullet_t firing = bullet_stage_t::bullet({-1.0f, 1.0f}, 0.0f, 0.25f);
    firing.action = &fire;
    s->add(enemy, firing);
    while (pool.size() < pool.capacity())
        s->add(enemy, bullet_stage_t::bullet({0.0f, -1.0f}));
    const size_t full = pool.size();
    s->frame();
    ASSERT_EQ(pool.size(), full + 1);
    // The firing record finished its own step: it moved and keeps its action.
    EXPECT_EQ(pool[0].pos, float2(-0.75f, 1.0f));
    EXPECT_EQ(pool[0].action, &fire);
    // The shot left from where the record stood when its action ran, and took its first step in the
    // same pass.
    EXPECT_EQ(pool.back().prev_pos, float2(-1.0f, 1.0f));
    EXPECT_EQ(pool.back().pos, float2(-0.5f, 1.0f));
    EXPECT_EQ(pool.back().pool, &s->enemy());
    s->frame();
    EXPECT_EQ(pool.size(), full + 2);
    EXPECT_EQ(pool.back().pos, float2(-0.25f, 1.0f));
    EXPECT_EQ(fire.fired, 2);
}

TEST_F(BulletPass, ARemovalMovesTheLastRecordInAndRunsThatSlotAgain) {
    make();
    kdr_bullet_t dead = bullet_stage_t::bullet({0, 0}, 0.0f, 0.1f);
    dead.vanish = 1;
    s->add(enemy, dead);
    s->add(enemy, bullet_stage_t::bullet({0, 1}, 0.0f, 0.1f));
    s->add(enemy, bullet_stage_t::bullet({0, 2}, 0.0f, 0.1f));
    kdr_bullet_t dead_too = dead;
    dead_too.pos = {0, 3};
    s->add(enemy, dead_too);
    s->frame();
    // Slot 0 goes: the last (dead too) comes in and goes, then the third comes in and runs.
    ASSERT_EQ(bullets(enemy).size(), 2u);
    EXPECT_EQ(bullets(enemy)[0].prev_pos, float2(0, 2));
    EXPECT_FLOAT_EQ(bullets(enemy)[0].pos.x, 0.1f);
    EXPECT_EQ(bullets(enemy)[1].prev_pos, float2(0, 1));
}

TEST_F(BulletPass, LeavingTheScreenRemovesUnlessTheKindStaysOffScreen) {
    make(R"("kdr_bullet_descriptor_t": {"name": "plain"},
            "kdr_bullet_descriptor_t": {"name": "stays", "kepernyo_szeletol_nem_megijedo": true})");
    const kdr_bullet_descriptor_t* plain = s->descriptor("plain");
    const kdr_bullet_descriptor_t* stays = s->descriptor("stays");
    const float2 v = s->camera->vanishing_point;
    struct case_t {
        float2 at; // from the vanishing point
        const kdr_bullet_descriptor_t* kind;
        bool kept;
    } cases[] = {
        {{10.4f, 0}, plain, true},   {{10.5f, 0}, plain, false},  {{-10.5f, 0}, plain, false},
        {{0, 5.3f}, plain, true},    {{0, -5.3f}, plain, true},   // the vertical margin: 1.2 x 4.5
        {{0, 5.5f}, plain, false},   {{0, 5.5f}, nullptr, false}, {{0, 5.5f}, stays, true},
        {{50, -80}, stays, true},
    };
    for (const case_t& c : cases) {
        s->add(player, bullet_stage_t::bullet({v.x + c.at.x, v.y + c.at.y}, 0.0f, 0.0f, c.kind));
        s->frame();
        EXPECT_EQ(bullets(player).size(), c.kept ? 1u : 0u) << c.at.x << ", " << c.at.y;
        bullets(player).clear();
    }
}

TEST_F(BulletPass, AnchoredBulletsStayWithTheWorldAsTheCameraRides) {
    make(R"("kdr_bullet_descriptor_t": {"name": "anchored", "_3d": true})", 60.0f);
    s->frame(); // the camera is under way
    const kdr_bullet_descriptor_t* anchored = s->descriptor("anchored");
    kdr_bullet_t a = bullet_stage_t::bullet({1.0f, 0.5f}, 0.0f, 0.0f, anchored);
    a.anchor = s->camera->virtual3d_to_world_matrix.translation(); // fired from the eye point
    s->add(enemy, a);
    s->add(enemy, bullet_stage_t::bullet({1.0f, 0.5f}));
    s->frame();
    const float3 anchored_world = bullets(enemy)[0].world;
    const float3 screen_world = bullets(enemy)[1].world;
    s->frame(10);
    const kdr_bullet_t& b = bullets(enemy)[0];
    const kdr_bullet_t& plain = bullets(enemy)[1];
    // The anchored one is where the world put it; the other one rode along with the camera.
    EXPECT_NEAR(b.world.x, anchored_world.x, 1e-3f);
    EXPECT_NEAR(b.world.y, anchored_world.y, 1e-3f);
    EXPECT_NEAR(b.world.z, anchored_world.z, 1e-3f);
    EXPECT_NEAR(b.prev_world.x, anchored_world.x, 1e-3f);
    EXPECT_GT(plain.world.x - screen_world.x, 5.0f);
    // Its pos is its own; the anchor's x and y in the camera's space give where it is.
    EXPECT_EQ(b.pos, float2(1.0f, 0.5f));
    const float3 v = s->camera->world_to_virtual3d(b.anchor);
    EXPECT_EQ(b.effective_position(s->camera), float2(1.0f + v.x, 0.5f + v.y));
    EXPECT_LT(v.x, -0.05f);
    EXPECT_NEAR(b.world.x, s->camera->virtual3d_to_world({1.0f + v.x, 0.5f + v.y, 0.0f}).x, 1e-3f);
}

// The enemy pool against ship 0: hit circle at the origin with radius 0.25, bullets of hit size 0.5
// (so R = 0.5), graze circle of radius 1 at the origin.
class BulletHits : public BulletPass {
protected:
    void SetUp() override {
        make(R"("kdr_bullet_descriptor_t": {"name": "shot", "hit_size": [0.5, 0.5], "damage": 2,
                                             "damage_rank_multiplier": 0.5})");
        shot = s->descriptor("shot");
        ship(0)->hit_circle = {{0, 0}, 0.25f};
        ship(0)->graze_circle = {{0, 0}, 1.0f};
        data().rank_system_properties.bullet_scratching_rank_decrease = 100.0f;
        data().rank_system_properties.bullet_scratching_score = 7;
        data().game_mode = 0; // arcade: the rank has levels
        data().rank = 1500.0f; // level 2
    }
    kelodrav_player_t* ship(int i) { return s->stage->players[i]; }
    // A bullet of the shot kind from `from` moving by d in its next step.
    kdr_bullet_t& fire(float2 from, float2 d) {
        kdr_bullet_t b = bullet_stage_t::bullet(from, std::atan2(d.y, d.x), std::sqrt(d.x * d.x + d.y * d.y), shot);
        return s->add(enemy, b);
    }
    // What one pass of a single bullet did: the hits it made and whether it grazed.
    struct outcome_t {
        size_t hits;
        bool grazed;
        bool removed;
    };
    outcome_t pass_one(float2 from, float2 d, uint8_t vanish = 0) {
        s->fixture->arm_hits();
        bullets(enemy).clear();
        data().rank = 1500.0f;
        const int32_t score = data().score;
        fire(from, d).vanish = vanish;
        s->frame();
        return {hits(), data().score != score, bullets(enemy).empty()};
    }
    // The ships hit since arm_hits (they are held: a hit's invulnerability stays).
    size_t hits() const { return size_t(s->fixture->hurt(0)) + size_t(s->fixture->hurt(1)); }

    const kdr_bullet_descriptor_t* shot = nullptr;
};

TEST_F(BulletHits, HitAndGrazeTable) {
    struct case_t {
        const char* what;
        float2 from, d;
        bool hit, grazed;
    } cases[] = {
        {"standing inside", {0.1f, 0}, {0, 0}, false, false},
        {"creeping inside", {0.1f, 0}, {0.0005f, 0}, false, false},
        {"starting inside, moving away", {0.3f, 0}, {0.3f, 0}, true, true},
        {"through the middle", {-2, 0}, {4, 0}, true, false},
        {"tangent", {-2, 0.5f}, {4, 0}, true, false},
        {"just past the tangent", {-2, 0.5001f}, {4, 0}, false, false},
        {"moving away from outside", {2, 0}, {1, 0}, false, false},
        {"stopping short", {-2, 0}, {1, 0}, false, false},
        {"stopping short in the graze circle", {-2, 0}, {1.2f, 0}, false, true},
        {"ending inside", {-1, 0}, {0.6f, 0}, true, true},
        {"ending on the graze circle", {-3, 0}, {2, 0}, false, false}, // strict
        {"passing inside the graze circle only", {-2, 0.9f}, {2, 0}, false, true},
    };
    for (const case_t& c : cases) {
        const outcome_t o = pass_one(c.from, c.d);
        EXPECT_EQ(o.hits, c.hit ? 1u : 0u) << c.what;
        EXPECT_EQ(o.removed, c.hit) << c.what;
        EXPECT_EQ(o.grazed, c.grazed) << c.what;
    }
}

TEST_F(BulletHits, DamageIsRankLevelTimesTheMultiplierPlusTheBulletsAndAHitBulletDiesWhateverTheShip) {
    s->fixture->arm_hits(50.0f);
    fire({-2, 0}, {4, 0}).damage = 3.0f; // the record's damage counts, not the kind's
    s->frame();
    EXPECT_TRUE(s->fixture->hurt(0));
    EXPECT_FALSE(s->fixture->hurt(1));
    EXPECT_NEAR(50.0f - s->stage->time_left, 2 * 0.5f + 3.0f + s->stage->scaled_dt, 1e-4f)
        << "the hit, and the frame's clock";
    EXPECT_EQ(progress_data().counter(3), 0u) << "no crash";
    EXPECT_TRUE(bullets(enemy).empty());

    // One bullet across both ships hits both and dies.
    s->fixture->arm_hits(50.0f);
    ship(1)->hit_circle = {{1, 0}, 0.25f};
    fire({-2, 0}, {4, 0});
    s->frame();
    EXPECT_EQ(hits(), 2u);
    EXPECT_TRUE(bullets(enemy).empty());

    // Player bullets neither hit nor graze.
    s->fixture->arm_hits(50.0f);
    data().rank = 1500.0f;
    s->add(player, bullet_stage_t::bullet({-2, 0}, 0.0f, 4.0f, shot));
    s->frame();
    EXPECT_EQ(hits(), 0u);
    EXPECT_EQ(data().rank, 1500.0f);
}

TEST_F(BulletHits, FadingAndJustKilledBulletsAreSteppedAndTestedOnceMore) {
    EXPECT_EQ(pass_one({-2, 0}, {4, 0}, 12).hits, 1u); // fading: still hits (and dies)
    // Marked dead between two passes, by a kill query: this pass still steps and tests it, then it goes.
    bullets(enemy).clear();
    s->fixture->arm_hits();
    kdr_bullet_t& b = fire({-2, 0}, {4, 0});
    s->enemy().kill_in_circle({-2, 0}, 0.1f);
    EXPECT_EQ(b.vanish, 1);
    s->frame();
    EXPECT_EQ(hits(), 1u);
    EXPECT_TRUE(bullets(enemy).empty());
}

TEST_F(BulletHits, GrazingLowersTheRankEveryFrameInEveryModeFlooredAtZero) {
    data().game_mode = 1; // story
    data().rank = 250.0f;
    s->fixture->arm_hits();
    const int32_t score = data().score;
    // Circling inside the graze circle, outside the hit circle.
    kdr_bullet_t& b = fire({0.8f, 0}, {0, 0.1f});
    b.direction_lerp_on = 1;
    b.direction_from = 1.5707964f;
    b.direction_to = 1.5707964f + 6.2831855f;
    b.direction_duration = 50.0f;
    s->frame();
    EXPECT_EQ(data().rank, 150.0f);
    s->frame();
    EXPECT_EQ(data().rank, 50.0f);
    s->frame();
    EXPECT_EQ(data().rank, 0.0f); // floored, not capped
    EXPECT_GT(data().score, score);
    const int32_t before = data().score;
    data().add_score(7, true);
    const int32_t one_graze = data().score - before;
    data().score = before;
    s->frame();
    EXPECT_EQ(data().score, before + one_graze);
    EXPECT_EQ(hits(), 0u);
}

TEST_F(BulletPass, TheEnemyPoolRunsAtTheWorldsTimeScaleAndThePlayerPoolAtFullSpeed) {
    make();
    s->fixture->set_time_scale(1.0f / 3.0f);
    test_hold_action_t enemy_action, player_action;
    kdr_bullet_t e = bullet_stage_t::bullet({0, 0}, 0.0f, 0.3f);
    e.action = &enemy_action;
    s->add(enemy, e);
    kdr_bullet_t p = e;
    p.action = &player_action;
    s->add(player, p);
    s->frame();
    EXPECT_EQ(enemy_action.last_dt, 1.0f / 3.0f);
    EXPECT_EQ(player_action.last_dt, 1.0f);
    EXPECT_FLOAT_EQ(bullets(enemy)[0].pos.x, 0.1f);
    EXPECT_FLOAT_EQ(bullets(player)[0].pos.x, 0.3f);
}

TEST_F(BulletPass, TheSpriteAnimationWrapsAtTheFrameCountAtTheTimeScale) {
    make(R"("kdr_bullet_descriptor_t": {"name": "three", "tile_count": [3, 1], "anim_speed": 1},
            "kdr_bullet_descriptor_t": {"name": "none", "tile_count": [0, -4], "anim_speed": 0.75})");
    s->add(player, bullet_stage_t::bullet({0, 0}, 0.0f, 0.0f, s->descriptor("three")));
    s->add(player, bullet_stage_t::bullet({0, 0}, 0.0f, 0.0f, s->descriptor("none")));
    s->add(enemy, bullet_stage_t::bullet({0, 0}, 0.0f, 0.0f, s->descriptor("three")));
    s->fixture->set_time_scale(0.5f);
    const float shown[] = {1, 2, 0, 1};
    const float none[] = {0.75f, 0.5f, 0.25f, 0.0f}; // one frame: counts below 1 act as 1
    const float slowed[] = {0.5f, 1, 1.5f, 2};
    for (int f = 0; f < 4; ++f) {
        s->frame();
        EXPECT_EQ(bullets(player)[0].anim_time, shown[f]) << f;
        EXPECT_EQ(bullets(player)[1].anim_time, none[f]) << f;
        EXPECT_EQ(bullets(enemy)[0].anim_time, slowed[f]) << f;
    }
}

// ---- walls

// A stage with a wall of level geometry: the plane x = wall_x (world) over the playfield.
class BulletWalls : public BulletPass {
protected:
    void SetUp() override {
        make(R"("kdr_bullet_descriptor_t": {"name": "shot"})", 0.0f,
             R"("kdr_trianglemesh_collider_t": {"name": "wall"}, "kdr_trianglemesh_collider_t": {"name": "wall2"},
                )" + stage_fixture_t::effect("bullet_explosion"));
        wall_x = s->camera->playfield_to_world({0.5f, 0}).x;
        s->stage->last_explosion_time = -1.0f; // explosions come at most every 0.2 s of stage time
        give_wall("wall", wall_x);
    }
    void give_wall(const char* name, float x0, float h = 500.0f) {
        auto* m = s->fixture->find<kdr_trianglemesh_collider_t>(name);
        ASSERT_NE(m, nullptr);
        m->deactivate();
        // Both windings, so the wall is solid from either side.
        const float3 corners[4] = {{x0, -h, -h}, {x0, h, -h}, {x0, h, h}, {x0, -h, h}};
        const uint16_t indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
        trimesh_part_t part;
        part.append_piece(reinterpret_cast<const uint8_t*>(corners), sizeof corners, 4, sizeof(float3), indices, 12);
        part.build_tree();
        part.bounds_min = {x0, -h, -h, 0};
        part.bounds_max = {x0, h, h, 0};
        part.collider = m;
        m->parts = {part};
        m->built = true;
        m->activate(false);
    }
    kdr_bullet_t& shoot(int pool, float x, float speed) {
        return s->add(pool, bullet_stage_t::bullet({x, 0}, 0.0f, speed, s->descriptor("shot")));
    }

    float wall_x = 0.0f;
};

TEST_F(BulletWalls, TheFirstWallOnTheLastTwoStepsKillsWithOneHitEffect) {
    give_wall("wall2", s->camera->playfield_to_world({0.55f, 0}).x);
    shoot(enemy, 0.45f, 0.1f); // 0.45 -> 0.55: crosses both walls
    shoot(enemy, 0.0f, 0.1f);  // -0.1 (a step behind) to 0.1: short of them
    // The step 0.51 -> 0.54 crosses nothing, but the step before it would have: from 0.48 it meets the
    // first wall.
    shoot(player, 0.51f, 0.03f);
    shoot(player, 0.45f, 0.1f).vanish = 10; // dying bullets are not tested again
    // The parts asked are those that the box of the bullets' current world positions overlaps.
    shoot(player, 0.0f, 0.1f);
    s->frame();
    ASSERT_EQ(bullets(enemy).size(), 2u);
    EXPECT_EQ(bullets(enemy)[0].vanish, 1);
    EXPECT_EQ(bullets(enemy)[1].vanish, 0);
    ASSERT_EQ(bullets(player).size(), 3u);
    EXPECT_EQ(bullets(player)[0].vanish, 1);
    EXPECT_EQ(bullets(player)[1].vanish, 9);
    // An effect at the crossing of the first wall listed; at most one per 0.2 s of stage time.
    ASSERT_EQ(s->fixture->clones_of("bullet_explosion"), 1);
    const float3 at = s->fixture->last_clone_of("bullet_explosion")->initial_local_matrix.translation();
    EXPECT_NEAR(at.x, wall_x, 1e-3f);
    EXPECT_NEAR(at.y, s->camera->playfield_to_world({0.5f, 0}).y, 1e-3f);
    // The dead go in the next pass.
    s->frame();
    EXPECT_EQ(bullets(enemy).size(), 1u);
    EXPECT_EQ(bullets(player).size(), 2u);
    EXPECT_EQ(s->fixture->clones_of("bullet_explosion"), 1);
}

TEST_F(BulletWalls, NothingIsAskedWithoutBulletsOrWithoutMeshColliders) {
    s->frame();
    EXPECT_EQ(s->fixture->clones_of("bullet_explosion"), 0);
    s->stage->mesh_colliders.clear();
    shoot(enemy, 0.45f, 0.1f);
    s->frame();
    EXPECT_EQ(s->fixture->clones_of("bullet_explosion"), 0);
    EXPECT_EQ(bullets(enemy)[0].vanish, 0);
}

// ---- kill queries

TEST_F(BulletPass, KillQueries) {
    make(R"("kdr_bullet_descriptor_t": {"name": "tracing", "tracer_params.tracer": true})");
    kdr_bullet_system_t& pool = s->enemy();
    auto reset = [&](std::initializer_list<float2> at) {
        pool.bullets.clear();
        for (const float2& p : at)
            pool.append(bullet_stage_t::bullet(p));
    };
    auto dead = [&] {
        std::vector<int> out;
        for (const kdr_bullet_t& b : pool.bullets)
            out.push_back(b.vanish);
        return out;
    };
    // Circle: strictly inside.
    reset({{0.5f, 0}, {1, 0}, {0, 0.99f}, {2, 2}});
    pool.kill_in_circle({0, 0}, 1.0f);
    EXPECT_EQ(dead(), (std::vector<int>{1, 0, 1, 0}));
    // Rectangle: edges included; the ribbon starts to fade.
    reset({{-1, -1}, {1, 1}, {1.01f, 0}, {0, 0}});
    kdr_tracer_t tracer;
    pool.bullets[1].set_tracer(&tracer);
    pool.kill_in_rect({-1, -1}, {1, 1});
    EXPECT_EQ(dead(), (std::vector<int>{1, 1, 0, 1}));
    EXPECT_EQ(tracer.ring.fade, 1.0f);
    // Sweep: the circle swept from (-2, 0) to (2, 0) with radius 0.5 touches what the ships' test would.
    reset({{0, 0.5f}, {0, 0.5001f}, {2.4f, 0}, {2.6f, 0}, {-2.3f, 0.3f}, {0, -0.2f}});
    pool.kill_along_sweep({-2, 0}, {2, 0}, 0.5f);
    EXPECT_EQ(dead(), (std::vector<int>{1, 0, 1, 0, 1, 1}));
    // Anchored bullets are tested where their anchor puts them.
    const kdr_bullet_descriptor_t* d = s->descriptor("tracing");
    kdr_bullet_descriptor_t anchored = *d;
    anchored._3d = 1;
    reset({{5, 5}});
    pool.bullets[0].descriptor = &anchored;
    pool.bullets[0].anchor = s->camera->virtual3d_to_world({-5, -5, 0});
    pool.kill_in_circle({0, 0}, 0.1f);
    EXPECT_EQ(dead(), (std::vector<int>{1}));
    pool.bullets.clear();
}

} // namespace
