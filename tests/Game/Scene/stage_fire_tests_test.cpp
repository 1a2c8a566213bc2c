// The stage's fire and bullet tests: bullet paths against circles, the damage they carry and its flags,
// the hit effects, the destroyable enemy bullets, the player-on-player pass, the box tests and the
// bullet explosion's pace; and a steady frame of them that allocates nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/World/GlobalData/global_data.h"
#include "support/allocation_counter.h"
#include "support/stage_fixture.h"

namespace {

constexpr int enemy_pool = kdr_bullet_controller_t::enemy_pool;
constexpr int player_pool = kdr_bullet_controller_t::player_pool;

// A camera 50 units behind the origin looking along +z: the focus plane is z = 0.
constexpr const char* still_camera = R"("kelodrav_camera_t": {"name": "camera", "vel": 0,
    "path": {"keys": [{"pos": [0, 0, 0], "time": 0}, {"pos": [1000, 0, 0], "time": 10}], "closed": false},
    "camera_keys": {"keys": [{"pos": [50, 0, 0], "time": 0, "rot": [0, 0, 0]},
                             {"pos": [50, 0, 0], "time": 100, "rot": [0, 0, 0]}], "closed": false}})";

// The stage with the camera, the bullet controller (descriptors "sub" of the secondary weapon and
// "armoured" of 3 hits that explodes as "shot_down"), the effects "bullet_hit", "bullet_explosion" and
// "shot_down", and ship 0 holding the emitter "gun"; activated, the ships held.
class StageFire : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_global_data().game_mode = 0;
        kdr_global_data->difficulty = 1;
        fixture = std::make_unique<stage_fixture_t>(
            std::string(still_camera) + R"(, "kdr_bullet_controller_t": {"name": "bullets", "child": {
                "kdr_bullet_descriptor_t": {"name": "sub", "secondary_weapon": true},
                "kdr_bullet_descriptor_t": {"name": "armoured", "hp": 3, "hit_size": [0.5, 0.5],
                                            "explosion_effect": "shot_down"},
                "kdr_bullet_descriptor_t": {"name": "wide", "hit_size": [1, 1]}}}, )" +
                stage_fixture_t::effect("bullet_hit") + ", " + stage_fixture_t::effect("bullet_explosion") + ", " +
                stage_fixture_t::effect("shot_down"),
            "", R"("child": {"kdr_bullet_emitter_t": {"name": "gun", "activate_at_startup": false}})");
        stage = fixture->stage;
        ASSERT_NE(stage, nullptr);
        fixture->activate();
        fixture->hold_ships();
        fixture->arm_hits(50.0f);
        camera = fixture->find<kelodrav_camera_t>("camera");
        ASSERT_NE(camera, nullptr);
        for (int i = 0; i < 2; ++i)
            fixture->player(i)->hit_circle = {{100.0f, 100.0f}, 0.1f};
    }
    void TearDown() override {
        fixture.reset();
        delete kdr_global_data;
        kdr_global_data = nullptr;
    }
    const kdr_bullet_descriptor_t* descriptor(const char* name) const {
        return fixture->find<kdr_bullet_descriptor_t>(name);
    }
    kdr_bullet_system_t& pool(int i) { return stage->get_bullet_controller()->pools[i]; }
    static void data_multiplier(float m) { kdr_global_data->playerbullet_damage_multiplier = m; }
    void clear_pools() {
        pool(enemy_pool).bullets.clear();
        pool(player_pool).bullets.clear();
    }

    std::unique_ptr<stage_fixture_t> fixture;
    kelodrav_scene_t* stage = nullptr;
    kelodrav_camera_t* camera = nullptr;
};

TEST_F(StageFire, BulletPathsAgainstACircleHitAtTheStartOrTheEntry) {
    struct row_t {
        const char* what;
        float2 from, to;
        bool hit;
        float2 at;
    } rows[] = {
        {"starting inside", {0.5f, 0}, {3, 0}, true, {0.5f, 0}},
        {"passing through", {-3, 0}, {3, 0}, true, {-1, 0}},
        {"tangent", {-3, 1}, {3, 1}, true, {0, 1}},
        {"ending on the edge", {-3, 0}, {-1, 0}, true, {-1, 0}},
        {"short of it", {-3, 0}, {-1.5f, 0}, false, {}},
        {"leaving from outside", {2, 0}, {3, 0}, false, {}},
        {"passing beside", {-3, 1.01f}, {3, 1.01f}, false, {}},
        {"standing inside", {0.5f, 0.5f}, {0.5f, 0.5f}, true, {0.5f, 0.5f}},
        {"standing on the edge", {1, 0}, {1, 0}, false, {}},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        clear_pools();
        fixture->add_bullet(player_pool, r.from, r.to, 2.0f);
        float2 at{-99, -99};
        int32_t player = -1, flags = -1;
        const float damage = stage->player_fire_damage_at({0, 0}, 1.0f, &at, player, flags);
        EXPECT_EQ(damage, r.hit ? 2.0f : 0.0f);
        EXPECT_EQ(flags, 0);
        EXPECT_EQ(pool(player_pool).bullets[0].vanish, r.hit ? 1 : 0);
        if (r.hit) {
            EXPECT_NEAR(at.x, r.at.x, 1e-5f);
            EXPECT_NEAR(at.y, r.at.y, 1e-5f);
            EXPECT_EQ(player, 0);
        } else {
            EXPECT_EQ(at, float2(-99, -99));
            EXPECT_EQ(player, -1);
        }
    }
}

TEST_F(StageFire, EveryBulletOfTheCircleCountsWithItsFlagsTimesTheMultiplier) {
    data_multiplier(1.5f);
    kdr_bullet_t* sub = fixture->add_bullet(player_pool, {-3, 0}, {3, 0}, 2.0f);
    sub->descriptor = descriptor("sub");
    kdr_bullet_t* reflected = fixture->add_bullet(player_pool, {0, -3}, {0, 3}, 4.0f);
    reflected->reflected = 1;
    fixture->add_bullet(player_pool, {5, 5}, {5, 5}, 8.0f);
    int32_t player = -1, flags = 0;
    EXPECT_FLOAT_EQ(stage->player_fire_damage_at({0, 0}, 1.0f, nullptr, player, flags), 9.0f);
    EXPECT_EQ(flags, 3);
    EXPECT_EQ(fixture->live_bullets(player_pool), 1u);
    // One hit effect a bullet, where it met the circle, stop-requested.
    ASSERT_EQ(fixture->clones_of("bullet_hit"), 2);
    entity_t* effect = fixture->last_clone_of("bullet_hit");
    EXPECT_EQ(effect->initial_local_matrix.translation(), camera->playfield_to_world({0, -1}));
    EXPECT_NE(effect->flags & entity_flag_stop_requested, 0u);
    // Dead bullets are not taken again.
    flags = 0;
    EXPECT_EQ(stage->player_fire_damage_at({0, 0}, 1.0f, nullptr, player, flags), 0.0f);

    // The world form takes the sphere into the playfield.
    fixture->add_player_bullet(camera->world_to_playfield({3, 2, 0}), 1.0f);
    EXPECT_EQ(stage->player_fire_damage_at_world({0, 0, 0}, 3.5f), 0.0f) << "out of reach";
    EXPECT_FLOAT_EQ(stage->player_fire_damage_at_world({0, 0, 0}, 3.7f), 1.5f);
}

TEST_F(StageFire, TheFirstBulletOfTheCircleOnlyAndDestroyableBulletsDieAtTheirLastHit) {
    fixture->add_bullet(player_pool, {-3, 0}, {3, 0});
    fixture->add_bullet(player_pool, {0, -3}, {0, 3});
    EXPECT_TRUE(stage->player_bullets_hit_circle({0, 0}, 1.0f));
    EXPECT_EQ(pool(player_pool).bullets[0].vanish, 1);
    EXPECT_EQ(pool(player_pool).bullets[1].vanish, 0);
    EXPECT_EQ(fixture->clones_of("bullet_hit"), 1);
    EXPECT_TRUE(stage->player_bullets_hit_circle({0, 0}, 1.0f));
    EXPECT_FALSE(stage->player_bullets_hit_circle({0, 0}, 1.0f));

    // An enemy bullet of 3 hits: each pass with a player bullet on it costs one; the third kills it,
    // and only then does its explosion show, at its world position.
    clear_pools();
    kdr_bullet_t* armoured = fixture->add_bullet(enemy_pool, {5, 0}, {5, 0});
    armoured->descriptor = descriptor("armoured");
    armoured->hits_left = 3;
    armoured->world = {1, 2, 3};
    fixture->add_bullet(enemy_pool, {5, 0}, {5, 0}); // no hit points: not destroyable
    for (int hit = 1; hit <= 3; ++hit) {
        fixture->add_player_bullet({5.4f, 0}); // within the hit size
        fixture->add_player_bullet({5.6f, 0}); // beyond it
        stage->destroy_shot_bullets();
        kdr_bullet_t& b = pool(enemy_pool).bullets[0];
        EXPECT_EQ(b.hits_left, 3 - hit) << hit;
        EXPECT_EQ(b.vanish, hit == 3 ? 1 : 0) << hit;
        EXPECT_EQ(fixture->clones_of("shot_down"), hit == 3 ? 1 : 0) << hit;
        EXPECT_EQ(pool(enemy_pool).bullets[1].vanish, 0);
    }
    EXPECT_EQ(fixture->last_clone_of("shot_down")->initial_local_matrix.translation(), (float3{1, 2, 3}));
    EXPECT_EQ(fixture->live_bullets(player_pool), 3u) << "one player bullet spent on each pass";
    stage->destroy_shot_bullets();
    EXPECT_EQ(fixture->live_bullets(player_pool), 3u) << "a dead bullet takes none";
}

// With no kind that has hit points no enemy bullet is read; a kind given hit points in play is shot
// down from then on.
TEST_F(StageFire, AKindGivenHitPointsInPlayIsShotDown) {
    clear_pools();
    auto* armoured = fixture->find<kdr_bullet_descriptor_t>("armoured");
    auto* wide = fixture->find<kdr_bullet_descriptor_t>("wide");
    armoured->hp = 0.0f;
    kdr_bullet_t* b = fixture->add_bullet(enemy_pool, {5, 0}, {5, 0});
    b->descriptor = wide;
    b->hits_left = 1;
    fixture->add_player_bullet({5.2f, 0});
    stage->destroy_shot_bullets();
    EXPECT_EQ(pool(enemy_pool).bullets[0].vanish, 0);
    EXPECT_EQ(fixture->live_bullets(player_pool), 1u);
    wide->hp = 1.0f;
    stage->destroy_shot_bullets();
    EXPECT_EQ(pool(enemy_pool).bullets[0].vanish, 1);
    EXPECT_EQ(fixture->live_bullets(player_pool), 0u);
}

// A seeded crowd of short paths over the playfield, of damage 1 to 7.
std::vector<kdr_bullet_t> crowd_of_bullets(size_t n) {
    std::vector<kdr_bullet_t> crowd;
    uint32_t seed = 99;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (size_t i = 0; i < n; ++i) {
        const float x = -10.0f + 20.0f * next(), y = -5.0f + 10.0f * next();
        kdr_bullet_t b;
        b.prev_pos = {x, y};
        b.pos = {x + 0.6f * next(), y + 0.2f * (next() - 0.5f)};
        b.damage = 1.0f + float(i % 7);
        crowd.push_back(b);
    }
    return crowd;
}

// A crowded pool is searched through the fire grid; the hits must be those of pools small enough to be
// walked whole, bullet by bullet, with the same damage and the same last hit point.
TEST_F(StageFire, ACrowdedPoolGivesTheHitsOfAWalkOverEveryBullet) {
    const std::vector<kdr_bullet_t> crowd = crowd_of_bullets(1500);
    const float2 circles[] = {{0, 0}, {-9.5f, 4.5f}, {3.3f, -1.7f}, {7, 2}, {-2.2f, -4.9f}};
    auto place = [&](size_t from, size_t to) {
        pool(player_pool).bullets.clear();
        for (size_t i = from; i < to; ++i)
            pool(player_pool).append(crowd[i]);
    };
    for (const float2& c : circles)
        for (float r : {0.1f, 0.4f, 1.2f}) {
            SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " r " << r);
            place(0, crowd.size());
            int32_t player = -1, flags = 0;
            float2 at{-99, -99};
            const float damage = stage->player_fire_damage_at(c, r, &at, player, flags);
            std::vector<uint8_t> dead;
            for (const kdr_bullet_t& b : pool(player_pool).bullets)
                dead.push_back(b.vanish);

            float expected = 0.0f;
            float2 expected_at{-99, -99};
            std::vector<uint8_t> expected_dead;
            for (size_t from = 0; from < crowd.size(); from += 50) {
                place(from, std::min(from + 50, crowd.size()));
                expected += stage->player_fire_damage_at(c, r, &expected_at, player, flags);
                for (const kdr_bullet_t& b : pool(player_pool).bullets)
                    expected_dead.push_back(b.vanish);
            }
            EXPECT_EQ(dead, expected_dead);
            EXPECT_FLOAT_EQ(damage, expected);
            EXPECT_EQ(at, expected_at);
            if (r > 1.0f) {
                EXPECT_GT(damage, 0.0f);
            }
        }
}

// Circles one after another in a frame, overlapping as the spheres of a crowd of enemies do: each takes
// what the ones before it left, as a walk over every bullet gives it (bullets the pool kills between
// the circles included), whichever bullets the grid stops offering.
TEST_F(StageFire, OverlappingCirclesInAFrameTakeWhatTheCirclesBeforeThemLeft) {
    // The crowd, and a band of 600 more where the circles go, so that most bullets a circle meets are
    // met by the next one too.
    std::vector<kdr_bullet_t> crowd = crowd_of_bullets(1500);
    for (size_t i = 0; i < 600; ++i) {
        kdr_bullet_t b = crowd[i];
        b.prev_pos = {-3.5f + 7.0f * float((i * 37) % 600) / 600.0f, -0.5f + 1.5f * float((i * 53) % 600) / 600.0f};
        b.pos = {b.prev_pos.x + 0.3f, b.prev_pos.y};
        crowd.push_back(b);
    }
    struct circle_t {
        float2 centre;
        float radius;
        bool first_only; // the destroyable bullets' test: the first bullet only
    };
    std::vector<circle_t> circles;
    for (int i = 0; i < 24; ++i)
        circles.push_back({{-3.0f + 0.25f * float(i), 0.1f * float(i % 5)}, 0.3f + 0.1f * float(i % 4), i % 6 == 5});
    // Killed between the circles by the rest of the frame (a box, the other player): dead to both.
    const size_t killed_between[] = {40, 1700, 1900, 2050};
    struct taken_t {
        float damage = 0;
        float2 at{-99, -99};
        bool met = false;
    };
    auto take = [&](const circle_t& c, taken_t& t) {
        int32_t player = -1, flags = 0;
        if (c.first_only)
            t.met = stage->player_bullets_hit_circle(c.centre, c.radius) || t.met;
        else
            t.damage += stage->player_fire_damage_at(c.centre, c.radius, &t.at, player, flags);
    };

    kdr_bullet_system_t& bullets = pool(player_pool);
    bullets.bullets.clear();
    for (const kdr_bullet_t& b : crowd)
        bullets.append(b);
    std::vector<taken_t> taken(circles.size());
    for (size_t k = 0; k < circles.size(); ++k) {
        take(circles[k], taken[k]);
        bullets.bullets[killed_between[k % 4]].vanish = 1;
    }
    std::vector<uint8_t> dead;
    for (const kdr_bullet_t& b : bullets.bullets)
        dead.push_back(b.vanish);
    ASSERT_EQ(dead.size(), crowd.size());

    // The same circles over the crowd in runs of 50, each walked whole, the runs' records kept between
    // the circles.
    std::vector<taken_t> expected(circles.size());
    for (size_t k = 0; k < circles.size(); ++k) {
        for (size_t from = 0; from < crowd.size() && !(circles[k].first_only && expected[k].met); from += 50) {
            const size_t to = std::min(from + 50, crowd.size());
            bullets.bullets.clear();
            for (size_t i = from; i < to; ++i)
                bullets.append(crowd[i]);
            take(circles[k], expected[k]);
            for (size_t i = from; i < to; ++i)
                crowd[i].vanish = bullets.bullets[i - from].vanish;
        }
        crowd[killed_between[k % 4]].vanish = 1;
    }
    std::vector<uint8_t> expected_dead;
    for (const kdr_bullet_t& b : crowd)
        expected_dead.push_back(b.vanish);
    int hit = 0;
    for (size_t k = 0; k < circles.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(taken[k].damage, expected[k].damage);
        EXPECT_EQ(taken[k].at, expected[k].at);
        EXPECT_EQ(taken[k].met, expected[k].met);
        hit += taken[k].damage > 0.0f;
    }
    EXPECT_EQ(dead, expected_dead);
    EXPECT_GT(hit, 16);
}

TEST_F(StageFire, PlayersHurtEachOtherWithMovingBulletsOfTheirOwnEmittersOnly) {
    stage->players_hurt_each_other = 1;
    fixture->player(1)->hit_circle = {{2, 0}, 0.5f};
    const entity_t* gun = fixture->find<entity_t>("gun");
    ASSERT_NE(gun, nullptr);
    auto shot = [&](float2 from, float2 to, const entity_t* owner) {
        kdr_bullet_t* b = fixture->add_bullet(player_pool, from, to, 2.0f);
        b->owner = entity_ref_t<entity_t>(owner);
        return b;
    };
    kdr_bullet_t* standing = shot({2, 0}, {2, 0}, gun);
    kdr_bullet_t* stray = shot({0, 0}, {4, 0}, fixture->find<entity_t>("camera")); // no ship's emitter
    stage->player_bullets_hit_players();
    EXPECT_FALSE(fixture->hurt(1));
    EXPECT_EQ(standing->vanish, 0) << "a standing bullet never hits the other player";
    EXPECT_EQ(stray->vanish, 0);

    // A wide bullet reaches half its hit size further.
    kdr_bullet_t* wide = shot({0, 0.95f}, {4, 0.95f}, gun);
    wide->descriptor = descriptor("wide");
    stage->player_bullets_hit_players();
    EXPECT_TRUE(fixture->hurt(1));
    EXPECT_FALSE(fixture->hurt(0));
    EXPECT_EQ(wide->vanish, 1);
    EXPECT_FLOAT_EQ(stage->time_left, 50.0f - 2.0f * 0.75f) << "player 2's share on normal";

    stage->players_hurt_each_other = 0;
    fixture->arm_hits(50.0f);
    shot({0, 0}, {4, 0}, gun);
    stage->player_bullets_hit_players();
    EXPECT_FALSE(fixture->hurt(1)) << "off without the switch";
}

TEST_F(StageFire, BoxesStopBulletsSlabBySlab) {
    float4x4 box = float4x4::identity_matrix();
    const float3 half{1, 1, 1};
    struct row_t {
        const char* what;
        float3 from, to;
        bool hit;
        float3 at;
    } rows[] = {
        {"across", {-3, 0.5f, 0}, {3, 0.5f, 0}, true, {-1, 0.5f, 0}},
        {"along a face", {-3, 1, 0}, {3, 1, 0}, true, {-1, 1, 0}},
        {"just above", {-3, 1.0001f, 0}, {3, 1.0001f, 0}, false, {}},
        {"a slope below 1e-4 tests its start", {-3, 1.00005f, 0}, {3, 0.99996f, 0}, false, {}},
        {"starting inside", {0, 0, 0}, {5, 0, 0}, true, {0, 0, 0}},
        {"short of it", {-3, 0, 0}, {-1.5f, 0, 0}, false, {}},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        clear_pools();
        stage->stage_time += 1.0f; // every explosion may show
        kdr_bullet_t* b = fixture->add_bullet(enemy_pool, {}, {});
        b->prev_world = r.from;
        b->world = r.to;
        const int before = fixture->clones_of("bullet_explosion");
        stage->enemy_bullets_hit_box(box, half);
        EXPECT_EQ(b->vanish, r.hit ? 1 : 0);
        EXPECT_EQ(fixture->clones_of("bullet_explosion"), before + (r.hit ? 1 : 0));
        if (r.hit) {
            const float3 at = fixture->last_clone_of("bullet_explosion")->initial_local_matrix.translation();
            EXPECT_NEAR(at.x, r.at.x, 1e-5f);
            EXPECT_NEAR(at.y, r.at.y, 1e-5f);
        }
    }
    // A scaled basis scales the box.
    clear_pools();
    box.axis(1) = {0, 2, 0};
    kdr_bullet_t* b = fixture->add_bullet(enemy_pool, {}, {});
    b->prev_world = {-3, 1.5f, 0};
    b->world = {3, 1.5f, 0};
    stage->enemy_bullets_hit_box(box, half);
    EXPECT_EQ(b->vanish, 1);

    // Player bullets: their playfield path taken to the world; the sum, not scaled.
    data_multiplier(3.0f);
    clear_pools();
    fixture->add_player_bullet(camera->world_to_playfield({0.5f, 0.5f, 0}), 2.0f);
    fixture->add_player_bullet(camera->world_to_playfield({0.5f, 1.5f, 0}), 4.0f); // within the scaled Y
    fixture->add_player_bullet(camera->world_to_playfield({0.5f, 3.5f, 0}), 8.0f);
    EXPECT_FLOAT_EQ(stage->player_bullets_hit_box(box, half), 6.0f);
    EXPECT_EQ(fixture->live_bullets(player_pool), 1u);
}

TEST_F(StageFire, BulletExplosionsComeAtMostEveryFifthOfASecondOfStageTime) {
    stage->stage_time = 1.0f;
    stage->spawn_bullet_explosion({1, 0, 0});
    stage->stage_time = 1.1f;
    stage->spawn_bullet_explosion({2, 0, 0});
    EXPECT_EQ(fixture->clones_of("bullet_explosion"), 1);
    stage->stage_time = 1.25f;
    stage->spawn_bullet_explosion({3, 0, 0});
    EXPECT_EQ(fixture->clones_of("bullet_explosion"), 2);
    entity_t* last = fixture->last_clone_of("bullet_explosion");
    EXPECT_EQ(last->initial_local_matrix.translation(), (float3{3, 0, 0}));
    EXPECT_NE(last->flags & entity_flag_stop_requested, 0u);
    EXPECT_EQ(stage->last_explosion_time, 1.25f);
}

TEST_F(StageFire, ASteadyFrameOfFireTestsAllocatesNothing) {
    stage->players_hurt_each_other = 1;
    // Player bullets standing over the screen and enemy bullets with hit points, none meeting.
    for (int i = 0; i < 200; ++i) {
        fixture->add_player_bullet({-8.0f + 0.08f * float(i), 3.0f});
        kdr_bullet_t* b = fixture->add_bullet(enemy_pool, {-8.0f + 0.08f * float(i), -3.0f}, {-8.0f + 0.08f * float(i), -3.0f});
        b->descriptor = descriptor("armoured");
        b->hits_left = 3;
    }
    auto frame = [&] {
        fixture->update();
        int32_t player = 0, flags = 0;
        for (int k = 0; k < 50; ++k) {
            stage->player_fire_damage_at({0, 0}, 0.5f, nullptr, player, flags);
            stage->player_fire_damage_at_world({0, 0, 0}, 1.0f);
            stage->player_bullets_hit_box(float4x4::identity_matrix(), {0.5f, 0.5f, 0.5f});
            stage->enemy_bullets_hit_box(float4x4::identity_matrix(), {0.5f, 0.5f, 0.5f});
        }
    };
    for (int f = 0; f < 5; ++f)
        frame();
    const size_t live = fixture->live_bullets(player_pool);
    ASSERT_GT(live, 100u);
    allocation_counter_t counter;
    for (int f = 0; f < 20; ++f)
        frame();
    EXPECT_EQ(counter.bytes(), 0u);
    EXPECT_EQ(fixture->live_bullets(player_pool), live);
}

} // namespace
