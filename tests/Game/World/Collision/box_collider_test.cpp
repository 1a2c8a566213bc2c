#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "App/application.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/World/Collision/box_collider.h"
#include "Game/World/GlobalData/global_data.h"
#include "collision_fixture.h"

namespace {

// A stage with the box collider "b" (extent 30 unless the test says otherwise) inside the enemy
// "hull", and the receivers "r1" and "r2" of its message.
class BoxCollider : public ::testing::Test {
protected:
    void make(const std::string& properties = "") {
        stage.reset();
        stage = std::make_unique<collision_stage_t>(
            R"("kelodrav_enemy_t": {"name": "hull", "child": {"kdr_box_collider_t": {"name": "b", "message": "pause",
                "receivers": ["r1", "r2"])" + (properties.empty() ? "" : ", " + properties) +
            R"(}}}, "message_counter_t": {"name": "r1"}, "message_counter_t": {"name": "r2"},
               )" + stage_fixture_t::effect("bullet_explosion"));
        b = stage->find<kdr_box_collider_t>("b");
        r1 = stage->find<message_counter_t>("r1");
        hull = stage->find<kelodrav_enemy_t>("hull");
        ASSERT_NE(b, nullptr);
        ASSERT_NE(r1, nullptr);
        stage->place_ship(0, {1000, 1000, 0});
        stage->place_ship(1, {-1000, 1000, 0});
        for (int i = 0; i < 2; ++i) {
            stage->player(i)->model_bounds[0] = {0, 0, -1, 0};
            stage->player(i)->model_bounds[1] = {0, 0, 1, 0};
        }
    }
    void place_box(const float3& at) {
        float4x4 m = float4x4::identity_matrix();
        m.translation() = at;
        b->set_local_matrix(m);
    }
    void TearDown() override {
        if (kdr_global_data)
            kdr_global_data->extra_time = 0.0f;
    }
    kelodrav_scene_t& scene() { return *stage->stage; }
    kelodrav_player_t& ship(int i) { return *stage->player(i); }

    std::unique_ptr<collision_stage_t> stage;
    kdr_box_collider_t* b = nullptr;
    message_counter_t* r1 = nullptr;
    kelodrav_enemy_t* hull = nullptr;
};

TEST_F(BoxCollider, APushPastTheLeftLimitCrushesTheShipAndARightPushOnlyClamps) {
    struct row_t {
        float side; // -1: the box pushes the ship left; +1: right
        bool crushed;
    } rows[] = {{-1.0f, true}, {1.0f, false}};
    for (const row_t& r : rows) {
        make();
        // At the camera's 60-degree field of view, 50 units back and a ship 2 long: the limits are
        // +-(50 x tan(30) x 7/3 - 1) / 50, about 1.327.
        const float limit = (50.0f * std::tan(application->fov / 2.0f) * 2.3333333f - 1.0f) / 50.0f;
        ensure_global_data().extra_time = 5.0f;
        scene().time_left = 30.0f;
        // The ship 4 units outside the box's inner face, 40 up (above the screen): pushed by 1 to
        // 67 units out, past the limit of about 66.4.
        stage->place_ship(0, {r.side * 66.0f, 40, 0});
        place_box({r.side * 32.0f, 40, 0});
        b->update();
        expect_near3(ship(0).world_pos, {r.side * 67.0f, 40, 0}, 1e-4f);
        EXPECT_NEAR(ship(0).playfield_pos.x, r.side * limit, 1e-5f) << r.side;
        EXPECT_NEAR(ship(0).playfield_pos.y, 0.8f, 1e-6f) << "y is not limited";
        EXPECT_EQ(scene().time_left, r.crushed ? 0.0f : 30.0f) << r.side;
        EXPECT_EQ(kdr_global_data->extra_time, r.crushed ? 0.0f : 5.0f) << "even with extra time held";
        EXPECT_TRUE(b->contact);
        EXPECT_EQ(r1->count, 1);
    }
}

TEST_F(BoxCollider, AShipInsideLeavesThroughTheNearestFace) {
    make(R"("damage": 4)");
    stage->place_ship(1, {0, 25, 10});
    const float clock = scene().time_left;
    b->update();
    expect_near3(ship(1).world_pos, {0, 35, 10}, 1e-4f);
    EXPECT_FALSE(stage->hurt(0));
    EXPECT_TRUE(stage->hurt(1));
    EXPECT_FLOAT_EQ(scene().time_left, clock - 4.0f * 0.5f) << "the second player's share on easy";
}

TEST_F(BoxCollider, WithoutPlayerColliderATouchHurtsWithoutAMessage) {
    make(R"("player_collider": false, "damage": 4)");
    stage->place_ship(0, {0, 25, 10});
    b->update();
    EXPECT_EQ(ship(0).world_pos, (float3{0, 25, 10}));
    EXPECT_TRUE(stage->hurt(0));
    EXPECT_FALSE(b->contact);
    EXPECT_EQ(r1->count, 0);
}

TEST_F(BoxCollider, BulletsDieOnTheBoxFireReachesTheHullAndEnemyBulletsNeverMakeContact) {
    make(R"("kellebulletmessage": true, "enemybullet_collider": true, "vulnerability_multiplier": 0.5,
            "extent": [1, 2, 3])");
    place_box({5, 0, 0});
    stage->shoot({5, 1.9f, 0}, 8.0f); // inside the box, which reaches 2 up
    stage->shoot({5, 2.1f, 0}, 8.0f);
    hull->current_hp = 4.5f;
    b->update();
    EXPECT_EQ(stage->live_player_bullets(), 1u);
    EXPECT_EQ(hull->current_hp, 0.5f) << "8 x 0.5 taken";
    EXPECT_EQ(r1->count, 1);

    // An enemy bullet crossing the box dies with a bullet explosion where it entered.
    scene().last_explosion_time = -1.0f;
    kdr_bullet_t* shot = stage->add_bullet(kdr_bullet_controller_t::enemy_pool, {0, 0}, {0, 0});
    ASSERT_NE(shot, nullptr);
    shot->prev_world = {0, 0, 0};
    shot->world = {10, 0, 0};
    b->update();
    EXPECT_EQ(shot->vanish, 1);
    ASSERT_EQ(stage->clones_of("bullet_explosion"), 1);
    expect_near3(stage->last_clone_of("bullet_explosion")->initial_local_matrix.translation(), {4, 0, 0}, 1e-5f);
    EXPECT_FALSE(b->contact) << "enemy bullets set no contact";
    EXPECT_EQ(r1->count, 1);
}

TEST_F(BoxCollider, DuringTheTimeOutShipsPassThroughWhileBulletsStillDie) {
    make(R"("damage": 4)");
    stage->place_ship(0, {0, 25, 10});
    scene().game_over = 1;
    stage->shoot({0, 0, 0}, 1.0f);
    b->update();
    EXPECT_EQ(ship(0).world_pos, (float3{0, 25, 10}));
    EXPECT_FALSE(stage->hurt(0));
    EXPECT_EQ(stage->live_player_bullets(), 0u);
    scene().play_active = false;
    stage->shoot({0, 0, 0}, 1.0f);
    b->update();
    EXPECT_EQ(stage->live_player_bullets(), 1u) << "nothing while play is inactive";
}

TEST_F(BoxCollider, TheThreeTests) {
    make(R"("extent": [40, 2, 2])");
    EXPECT_TRUE(b->touches_sphere({0, 6, 0}, 4.5f));
    EXPECT_FALSE(b->touches_sphere({0, 6, 0}, 3.5f));
    // A segment starting inside enters at 0 whatever the radius; the radius never widens the line.
    for (float radius : {0.0f, 1.0f, 100.0f}) {
        EXPECT_EQ(b->cast_segment({10, 0, 0}, {10, 50, 0}, radius), 0.0f) << radius;
        EXPECT_EQ(b->cast_segment({0, 10, 0}, {0, 30, 0}, radius), -1.0f) << radius;
    }
    EXPECT_NEAR(b->cast_segment({-60, 0, 0}, {60, 0, 0}, 0), 20.0f / 120.0f, 1e-6f);
    // The footprint is square: the half side is the playfield size of the longest half extent.
    const float r = stage->camera->world_size_to_playfield({0, 0, 0}, 40.0f);
    EXPECT_TRUE(b->overlaps_playfield_rect({-0.1f, 0.9f * r}, {0.1f, 0.9f * r + 1}));
    EXPECT_TRUE(b->overlaps_playfield_rect({-0.1f, r}, {0.1f, r + 1})) << "touching edges count";
    EXPECT_FALSE(b->overlaps_playfield_rect({-0.1f, 1.01f * r}, {0.1f, r + 1}));
    b->bullet_collider = 0;
    EXPECT_EQ(b->cast_segment({10, 0, 0}, {10, 50, 0}, 0), -1.0f);
}

} // namespace
