#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/World/Collision/sphere_collider.h"
#include "collision_fixture.h"

namespace {

float4x4 moved(const float3& t, float scale = 1.0f) {
    float4x4 m = float4x4::identity_matrix();
    m.axis(0) = {scale, 0, 0};
    m.axis(1) = {0, scale, 0};
    m.axis(2) = {0, 0, scale};
    m.translation() = t;
    return m;
}

// A stage with the sphere collider "s" (spheres at the origin and at (0, 4, 0), radius 10, unless the
// test gives its own), the receivers "r1" and "r2" of its message, and what the test adds.
class SphereCollider : public ::testing::Test {
protected:
    void make(const std::string& properties, const std::string& more = "") {
        std::string collider = R"("kdr_sphere_collider_t": {"name": "s", "message": "pause",
            "receivers": ["r1", "nobody", "r2"])";
        if (properties.find("\"spheres\"") == std::string::npos)
            collider += R"(, "spheres": [{"center": [0, 0, 0], "radius": 10}, {"center": [0, 4, 0], "radius": 10}])";
        if (!properties.empty())
            collider += ", " + properties;
        collider += "}";
        std::string children = more.empty() ? collider : more + ", " + collider;
        children = wrap_collider ? wrap_collider(children) : children;
        stage.reset(); // the fixture owns the process-wide stage, camera and application
        stage = std::make_unique<collision_stage_t>(
            children + R"(, "message_counter_t": {"name": "r1"}, "message_counter_t": {"name": "r2"})");
        s = stage->find<kdr_sphere_collider_t>("s");
        r1 = stage->find<message_counter_t>("r1");
        r2 = stage->find<message_counter_t>("r2");
        ASSERT_NE(s, nullptr);
        ASSERT_NE(r1, nullptr);
        // Both ships far away unless the test places them.
        stage->place_ship(0, {1000, 1000, 0});
        stage->place_ship(1, {-1000, 1000, 0});
    }
    kelodrav_scene_t& scene() { return *stage->stage; }
    kelodrav_player_t& ship(int i) { return *stage->player(i); }

    std::function<std::string(const std::string&)> wrap_collider;
    std::unique_ptr<collision_stage_t> stage;
    kdr_sphere_collider_t* s = nullptr;
    message_counter_t* r1 = nullptr;
    message_counter_t* r2 = nullptr;
};

TEST_F(SphereCollider, TouchingDistanceIsNoContactInBothModes) {
    for (bool world : {true, false}) {
        make(std::string(R"("damage": 3, "spheres": [{"center": [0, 0, 0], "radius": 10}], "_3d": )") +
             (world ? "true" : "false"));
        kelodrav_player_t& p = ship(0);
        if (world) {
            stage->place_ship(0, {15, 0, 0});
        } else {
            // The circle exactly the sum of the radii away from the projected sphere.
            const float2 c = stage->camera->world_to_playfield({0, 0, 0});
            const float reach = stage->camera->world_size_to_playfield({0, 0, 0}, 10.0f) + 0.5f;
            p.background_circle = {{c.x + reach, c.y}, 0.5f};
            p.world_pos = {40, 0, 0};
        }
        const float3 before = p.world_pos;
        const float clock = scene().time_left;
        s->update();
        EXPECT_FALSE(s->contact) << world;
        EXPECT_EQ(p.world_pos, before) << world;
        EXPECT_FALSE(stage->hurt(0)) << world;
        EXPECT_EQ(r1->count, 0) << world;

        // A hair closer touches.
        if (world)
            stage->place_ship(0, {14.99f, 0, 0});
        else
            p.background_circle.center.x -= 0.001f;
        const float3 touching = p.world_pos;
        s->update();
        EXPECT_TRUE(s->contact) << world;
        EXPECT_GT(p.world_pos.x, touching.x) << world;
        EXPECT_TRUE(stage->hurt(0)) << world;
        EXPECT_FALSE(stage->hurt(1)) << world;
        EXPECT_FLOAT_EQ(scene().time_left, clock - 3.0f) << world;
        EXPECT_EQ(r1->count, 1) << world;
        EXPECT_EQ(r2->count, 1) << world;
        EXPECT_EQ(r1->last, stringhash("pause"));
    }
}

TEST_F(SphereCollider, TwoTouchedSpheresPushTwiceAndTheSecondHitFindsTheShipInvulnerable) {
    make(R"("damage": 2)");
    stage->place_ship(1, {12, 0, 0});
    const float clock = scene().time_left;
    s->update();
    // Each push starts from the sphere centre the ship had at its last placement.
    const float3 d1{12, 0, 0}, d2{12, -4, 0};
    const float3 expected = float3{12, 0, 0} + d1 * (15.0f / length(d1) - 1.0f) + d2 * (15.0f / length(d2) - 1.0f);
    expect_near3(ship(1).world_pos, expected, 1e-4f);
    // The flight-plane position follows, unclamped: the eye point is the origin, the distance 50.
    EXPECT_NEAR(ship(1).playfield_pos.x, expected.x / 50.0f, 1e-6f);
    EXPECT_NEAR(ship(1).playfield_pos.y, expected.y / 50.0f, 1e-6f);
    EXPECT_TRUE(stage->hurt(1));
    EXPECT_FLOAT_EQ(scene().time_left, clock - 2.0f * 0.5f) << "once, the second player's share on easy";
    EXPECT_EQ(r1->count, 1) << "one message however many spheres touched";
}

TEST_F(SphereCollider, WithoutPushOrDamageATouchStillSendsTheMessage) {
    make(R"("player_collider": false, "damage": 0)");
    stage->place_ship(0, {3, 3, 0});
    s->update();
    EXPECT_EQ(ship(0).world_pos, (float3{3, 3, 0}));
    EXPECT_FALSE(stage->hurt(0));
    EXPECT_TRUE(s->contact);
    EXPECT_EQ(r1->count, 1);
    EXPECT_EQ(r2->count, 1) << "a receiver that names nothing is skipped";
}

TEST_F(SphereCollider, AShipAtTheCentreLeavesUpTheFlightPlane) {
    make("");
    stage->place_ship(0, {0, 0, 0}, 5.0f);
    s->update();
    // First sphere: straight up to 15; the second (centre (0, 4, 0)) then pushes along (0, -4, 0).
    const float3 d2{0, -4, 0};
    expect_near3(ship(0).world_pos, float3{0, 15, 0} + d2 * (15.0f / 4.0f - 1.0f), 1e-4f);
    EXPECT_TRUE(std::isfinite(ship(0).playfield_pos.y));
}

TEST_F(SphereCollider, FireCountsAsContactOncePerFrameOnlyWithKellebulletmessage) {
    for (bool message : {false, true}) {
        make(std::string(R"("kellebulletmessage": )") + (message ? "true" : "false"));
        s->set_local_matrix(moved({100, 0, 0}, 2.0f));
        // Each sphere is asked at its world centre, with its own radius (not scaled): the second, at
        // (100, 8, 0), takes a bullet 9.9 above it and leaves one 10.1 above it.
        for (int frame = 0; frame < 2; ++frame) {
            stage->shoot({100, 17.9f, 0}, 5.0f);
            stage->shoot({100, 18.1f, 0}, 5.0f);
            s->update();
        }
        EXPECT_EQ(r1->count, message ? 2 : 0) << message;
        EXPECT_EQ(s->contact, message);
        EXPECT_EQ(stage->live_player_bullets(), 2u);
    }
}

TEST_F(SphereCollider, FireDamageGoesToTheFirstEnemyAncestorTimesTheMultiplier) {
    wrap_collider = [](const std::string& c) {
        return R"("kelodrav_enemy_t": {"name": "outer", "child": {"kelodrav_enemy_t": {"name": "boss", "child": {
                  "folder_t": {"name": "mount", "child": {)" + c + "}}}}}}";
    };
    struct row_t {
        float multiplier;
        float taken;
    } rows[] = {{2.0f, 13.0f}, {0.0f, 0.0f}};
    for (const row_t& r : rows) {
        make(R"("vulnerability_multiplier": )" + std::to_string(r.multiplier));
        auto* boss = stage->find<kelodrav_enemy_t>("boss");
        auto* outer = stage->find<kelodrav_enemy_t>("outer");
        ASSERT_NE(boss, nullptr);
        boss->current_hp = outer->current_hp = 100.0f;
        stage->shoot({0, -9, 0}, 1.5f); // within the first sphere only
        stage->shoot({0, 13, 0}, 5.0f); // within the second only
        s->update();
        EXPECT_EQ(stage->live_player_bullets(), 0u) << "the fire is taken even as armour";
        EXPECT_EQ(boss->current_hp, 100.0f - r.taken) << r.multiplier; // 1.5 x 2, then 5 x 2
        EXPECT_EQ(outer->current_hp, 100.0f);
    }
    // The hit is player fire with kill bit 1 (not silent, cause 0): the one that kills leaves the bits.
    make(R"("vulnerability_multiplier": 2)");
    auto* boss = stage->find<kelodrav_enemy_t>("boss");
    boss->current_hp = 3.0f;
    scene().last_kill_hit_flags = 0;
    stage->shoot({0, -9, 0}, 1.5f);
    s->update();
    EXPECT_EQ(boss->current_hp, 0.0f);
    EXPECT_TRUE(boss->has_flag(kelodrav_enemy_t::killed));
    EXPECT_EQ(scene().last_kill_hit_flags, 1);
    EXPECT_TRUE(boss->has_flag(kelodrav_enemy_t::counted));
    // No enemy above: the fire is taken and the damage dropped.
    wrap_collider = nullptr;
    make(R"("vulnerability_multiplier": 2)");
    stage->shoot({0, -9, 0}, 5.0f);
    stage->shoot({0, 13, 0}, 5.0f);
    s->update();
    EXPECT_EQ(stage->live_player_bullets(), 0u);
}

TEST_F(SphereCollider, PlayfieldPushesOnTheFocusPlaneAndLeavesThePositionUnclamped) {
    make(R"("_3d": false, "spheres": [{"center": [0, 0, 0], "radius": 2}])");
    kelodrav_camera_t& camera = *stage->camera;
    kelodrav_player_t& p = ship(0);
    p.background_circle = {{0.3f, 0.2f}, 0.5f};
    p.world_pos = {70, 10, 0}; // right of the screen edge
    s->update();
    const float reach = (camera.world_size_to_playfield({0, 0, 0}, 2.0f) + 0.5f) * camera.virtual3d_scale;
    const float3 d = camera.playfield_to_world({0.3f, 0.2f}) - camera.playfield_to_world({0, 0});
    const float3 expected = float3{70, 10, 0} + d * (reach / length(d) - 1.0f);
    expect_near3(p.world_pos, expected, 1e-4f);
    EXPECT_NEAR(p.playfield_pos.x, expected.x / 50.0f, 1e-6f);
    EXPECT_GT(p.playfield_pos.x, 1.4f) << "not held inside the screen";
}

TEST_F(SphereCollider, InactivePlayDoesNothingAndTheTimeOutSkipsOnlyShips) {
    make(R"("damage": 1, "kellebulletmessage": true)");
    stage->shoot({0, -9, 0}, 1.0f);
    stage->shoot({0, 13, 0}, 1.0f);
    stage->place_ship(0, {3, 3, 0});
    scene().play_active = false;
    s->update();
    EXPECT_EQ(stage->live_player_bullets(), 2u);
    EXPECT_FALSE(stage->hurt(0));
    EXPECT_EQ(ship(0).world_pos, (float3{3, 3, 0}));

    scene().play_active = true;
    scene().game_over = 1;
    s->update();
    EXPECT_EQ(ship(0).world_pos, (float3{3, 3, 0}));
    EXPECT_FALSE(stage->hurt(0));
    EXPECT_EQ(stage->live_player_bullets(), 0u) << "both spheres take their fire";
    EXPECT_EQ(r1->count, 1) << "fire still counts";
}

TEST_F(SphereCollider, TheThreeTestsInBothModes) {
    for (bool world : {true, false}) {
        make(std::string(R"("spheres": [{"center": [0, 0, 0], "radius": 10}], "_3d": )") + (world ? "true" : "false"));
        EXPECT_TRUE(s->touches_sphere({14, 0, 0}, 5)) << world;
        EXPECT_FALSE(s->touches_sphere({16, 0, 0}, 5)) << world;
        // Starting inside gives 0; along the focus plane (one depth) the sweep's own parameter.
        EXPECT_EQ(s->cast_segment({5, 0, 0}, {50, 0, 0}, 1), 0.0f) << world;
        EXPECT_NEAR(s->cast_segment({-100, 0, 0}, {100, 0, 0}, 0), 0.45f, 1e-4f) << world;
        EXPECT_EQ(s->cast_segment({-100, 30, 0}, {100, 30, 0}, 0), -1.0f) << world;
        // Toward the camera and away along the sight line through the centre: both reach it.
        const float toward = s->cast_segment({0, 0, 100}, {0, 0, -20}, 0);
        EXPECT_GE(toward, 0.0f) << world;
        EXPECT_LE(toward, 1.0f) << world;
        s->bullet_collider = 0;
        EXPECT_EQ(s->cast_segment({5, 0, 0}, {50, 0, 0}, 1), -1.0f) << world;
    }
    // The footprint square counts an edge that only touches the rectangle.
    const float r = stage->camera->world_size_to_playfield({0, 0, 0}, 10.0f);
    EXPECT_TRUE(s->overlaps_playfield_rect({r, -1}, {r + 1, 1}));
    EXPECT_TRUE(s->overlaps_playfield_rect({r, r}, {r + 1, r + 1})) << "the square's corner";
    EXPECT_FALSE(s->overlaps_playfield_rect({r * 1.001f, -1}, {r + 1, 1}));
}

} // namespace
