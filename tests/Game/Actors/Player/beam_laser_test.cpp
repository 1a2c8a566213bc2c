// The beam laser: its hit geometry, growth and flicker, and what an enemy beam does to the ships.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Core/random.h"
#include "Game/Actors/Bullets/beam_laser.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/gunners.h"
#include "Game/Scene/progress_data.h"
#include "player_fixture.h"

namespace {

// On a hit, t is the fraction of the sweep at which the circle is entered. Crossing from 0 to 10
// with the circle at 5 and radius 1 enters at 4, so t is 0.4; a start inside gives 0, and just
// touching the rim counts as a hit. Without a hit t is not checked.
TEST(BeamSweep, CircleCasesAsOneTable) {
    struct row_t {
        const char* what;
        float2 s, e, c;
        float q;
        bool hit;
        float t;
    };
    const row_t rows[] = {
        {"crossing", {0, 0}, {10, 0}, {5, 0}, 1, true, 0.4f},
        {"start inside", {0, 0}, {10, 0}, {0.5f, 0}, 1, true, 0.0f},
        {"short of it", {0, 0}, {3, 0}, {5, 0}, 1, false, 0.0f},
        {"behind", {0, 0}, {10, 0}, {-3, 0}, 1, false, 0.0f},
        {"a point outside", {0, 0}, {0, 0}, {3, 0}, 1, false, 0.0f},
        {"passing beside", {0, 0}, {10, 0}, {5, 2}, 1, false, 0.0f},
        {"grazing", {0, 0}, {10, 0}, {5, 1}, 1, true, 0.5f},
    };
    for (const row_t& r : rows) {
        float t = -1.0f;
        EXPECT_EQ(sweep_hits_circle(r.s, r.e, r.c, r.q, t), r.hit) << r.what;
        if (r.hit) {
            EXPECT_NEAR(t, r.t, 1e-5f) << r.what;
        }
    }
    float t = -1.0f;
    EXPECT_TRUE(sweep_hits_sphere({0, 0, 0}, {0, 0, 10}, {0, 0, 5}, 1, t));
    EXPECT_NEAR(t, 0.4f, 1e-5f);
    // A NaN radius must come out as a miss.
    EXPECT_FALSE(sweep_hits_circle({0, 0}, {10, 0}, {5, 0}, NAN, t));
}

// The tests share one layout: the beam starts at x = -200 and is at most 400 long, so unhindered
// it ends at x = 200 with the origin halfway. The speed of 100000 lets it reach full length in a
// single update, so one laser update is enough to see the result.
class BeamLaser : public PlayerTest {
protected:
    // The stage with a laser (given properties) and a dormant reflection shield beside the ship.
    kdr_laser_entity_t* make_laser(const std::string& properties) {
        // A document's first value of a key is the one taken: the given properties go first.
        make("", "", R"("kdr_laser_entity_t": {)" + (properties.empty() ? "" : properties + ", ") +
                         R"("name": "laser", "speed": 100000, "max_length": 400, "section_length": 50},
                         "kdr_reflection_shield_gunner_t": {"name": "shield", "activate_at_startup": false})");
        auto* laser = fixture->find<kdr_laser_entity_t>("laser");
        EXPECT_NE(laser, nullptr);
        return laser;
    }
    // From (-200, 0, 0) along +x.
    static void aim(kdr_laser_entity_t* laser, const float3& from = {-200, 0, 0}) {
        // The beam runs along its local z, so that axis is turned to +x. Sending local x to -z and
        // leaving y alone keeps the matrix a plain rotation rather than a mirror image.
        float4x4 m = float4x4::identity_matrix();
        m.axis(0) = {0, 0, -1};
        m.axis(2) = {1, 0, 0};
        m.translation() = from;
        laser->set_local_matrix(m);
    }
    // Ship 0's hit circle around the world origin.
    void ship_at_origin(float radius = 0.3f) {
        // The ship has a hit circle in playfield coordinates and a hit sphere in world space. Both
        // are moved, as is its screen position, so that they describe the same place; the radius
        // applies to the circle alone.
        ship()->hit_circle.center = camera->world_to_playfield({0, 0, 0});
        ship()->hit_circle.radius = radius;
        ship()->hit_sphere_world = {0, 0, 0};
        ship()->screen_pos = ship()->hit_circle.center;
    }
};

// Equal steps along a beam in 3D are not equal steps on the playfield when its ends differ in
// depth. Straight lines stay straight under the projection, so a ratio of lengths gives the 2D
// fraction, and the function must turn that back into the 3D one with the two depths.
TEST_F(BeamLaser, PerspectiveCorrectParameterMatchesTheBeamIn3D) {
    make();
    const float3 s{-100, 20, 20}, e{150, -30, 400};
    const float2 ps = camera->world_to_playfield(s), pe = camera->world_to_playfield(e);
    const float zs = camera->world_to_virtual3d(s).z, ze = camera->world_to_virtual3d(e).z;
    for (float t3 : {0.0f, 0.1f, 0.3f, 0.5f, 0.9f, 1.0f}) {
        const float2 p = camera->world_to_playfield(s + (e - s) * t3);
        const float t2 = std::hypot(p.x - ps.x, p.y - ps.y) / std::hypot(pe.x - ps.x, pe.y - ps.y);
        EXPECT_NEAR(perspective_correct(t2, zs, ze, camera->focus_distance), t3, 1e-4f) << t3;
    }
    // Level beams need no correction.
    EXPECT_EQ(perspective_correct(0.25f, 3.0f, 3.0005f, 10.5f), 0.25f);
}

TEST_F(BeamLaser, AnEnemyBeamHurtsKillsOrEndsAtTheShield) {
    struct row_t {
        float damage;
        bool shield;
        size_t hits;
        uint32_t kills;
        bool stopped;
    };
    // With 50 on the clock, 10 damage registers a hit and leaves 40. Damage of 1000 exceeds the
    // clock, so it empties it and counts as a kill, not a hit. A raised shield stops the beam at
    // either strength without loss, and a beam with no damage passes through the ship to its full
    // length.
    const row_t rows[] = {
        {10, false, 1, 0, true}, {1000, false, 0, 1, true}, {1000, true, 0, 0, true},
        {10, true, 0, 0, true},  {0, false, 0, 0, false},
    };
    for (const row_t& r : rows) {
        kdr_laser_entity_t* laser = make_laser("\"damage\": " + std::to_string(r.damage));
        ASSERT_NE(laser, nullptr);
        aim(laser);
        ship_at_origin();
        auto* shield = fixture->find<kdr_reflection_shield_gunner_t>("shield");
        // The shield was loaded dormant, so it is raised by hand: the ship must refer to it as its
        // gunner, its state must be 1, and it must stand where the ship is.
        if (r.shield) {
            ship()->gunner = entity_ref_t<entity_t>(shield);
            shield->gunner_state = 1;
            shield->set_world_position({0, 0, 0});
        }
        fixture->arm_hits(50.0f);
        // Read before the beam acts, to show below that an ordinary hit leaves this counter alone.
        const uint32_t crashes = progress_data().counter(3);
        laser->update();
        SCOPED_TRACE(testing::Message() << r.damage << (r.shield ? " shielded" : ""));
        EXPECT_EQ(fixture->was_hit(0) ? 1u : 0u, r.hits);
        EXPECT_FALSE(fixture->was_hit(1));
        if (r.hits) {
            EXPECT_FLOAT_EQ(stage->time_left, 50.0f - r.damage);
            EXPECT_EQ(progress_data().counter(3), crashes) << "no crash";
        }
        EXPECT_EQ(stage->time_left == 0.0f ? 1u : 0u, r.kills) << "\"kill_player\" empties the clock";
        EXPECT_EQ(laser->hit, r.stopped);
        // The tracer's newest point is the tip of the beam as drawn.
        const float end_x = laser->tracer.newest().position.x;
        if (r.stopped) {
            EXPECT_LT(end_x, 0.0f); // short of the ship's centre
        } else {
            EXPECT_NEAR(end_x, 200.0f, 1e-3f);
        }
    }
}

// Ship 0 at x = -100 is nearer to the beam's start at -200 than ship 1 at x = 100, yet only ship 1
// is hit and the beam reaches past x = 90. The sphere test does not keep the nearest hit: a later
// ship's replaces an earlier one's.
TEST_F(BeamLaser, WithSphereTestsTheLaterShipWinsNotTheNearer) {
    make("", "", R"("kdr_laser_entity_t": {"name": "laser", "speed": 100000, "max_length": 400,
        "_3d_collision": true})", 2);
    auto* laser = fixture->find<kdr_laser_entity_t>("laser");
    ASSERT_NE(laser, nullptr);
    aim(laser);
    ship(0)->hit_sphere_world = {-100, 0, 0};
    ship(1)->hit_sphere_world = {100, 0, 0};
    fixture->arm_hits();
    laser->update();
    EXPECT_FALSE(fixture->was_hit(0));
    EXPECT_TRUE(fixture->was_hit(1));
    EXPECT_GT(laser->tracer.newest().position.x, 90.0f);
}

// At a speed of 60, a player's beam takes the unscaled 1/60 second and grows 1 unit an update, 2
// in all. A world beam takes the scaled 1/180 and grows 1/3 an update, 2/3 in all. Only the laser
// is stepped, so the time values set by hand stay in force.
TEST_F(BeamLaser, GrowthFollowsThePlayersOrTheWorldsStep) {
    for (bool player : {true, false}) {
        kdr_laser_entity_t* laser = make_laser(std::string(R"("speed": 60, "damage": 0, "player_laser": )") +
                                               (player ? "true" : "false"));
        ASSERT_NE(laser, nullptr);
        aim(laser, {0, 500, 0}); // well away from everything
        stage->time_scale = 1.0f / 3.0f;
        stage->scaled_dt = 1.0f / 180.0f;
        stage->replay_speed = 1.0f;
        laser->update();
        laser->update();
        EXPECT_NEAR(laser->beam_length, player ? 2.0f : 2.0f / 3.0f, 1e-5f) << player;
    }
}

TEST_F(BeamLaser, FlickerDrawsOnceAFrameWithinItsRate) {
    kdr_laser_entity_t* laser = make_laser(R"("remeges_rate": 0.2, "width": 10, "damage": 0)");
    ASSERT_NE(laser, nullptr);
    aim(laser, {0, 500, 0});
    float lo = 100.0f, hi = 0.0f;
    for (int i = 0; i < 300; ++i) {
        const uint32_t before = random_seed;
        laser->update();
        EXPECT_EQ(uint32_t(random_seed), random_step(before));
        lo = std::min(lo, laser->tracer.params.width);
        hi = std::max(hi, laser->tracer.params.width);
    }
    EXPECT_GE(lo, 8.0f);
    EXPECT_LE(hi, 12.0f);
    EXPECT_LT(lo, 8.3f);
    EXPECT_GT(hi, 11.7f);
}

} // namespace

namespace {

// Both enemies lie on the beam, at x = 0 and x = 100, but only the nearer loses the 7 points.
// `atm1_rajtad` changes just how far the beam is drawn: to its full 200, or to the near sphere's
// edge at about x = -5. The laser reports a hit either way.
TEST_F(BeamLaser, APlayerBeamDamagesOnlyTheNearestEnemyDrawnShortOrThrough) {
    for (bool through : {false, true}) {
        const std::string enemies = R"(, "kelodrav_enemy_t": {"name": "near", "hp": 100, "hp_normal": 100, "hp_easy": 100, "collision_type": 0,
            "initial_local_matrix": {"p": [0, 0, 0], "r": [0, 0, 0], "s": [1, 1, 1]},
            "hit_spheres": [{"center": [0, 0, 0], "radius": 5}]},
          "kelodrav_enemy_t": {"name": "far", "hp": 100, "hp_normal": 100, "hp_easy": 100, "collision_type": 0,
            "initial_local_matrix": {"p": [100, 0, 0], "r": [0, 0, 0], "s": [1, 1, 1]},
            "hit_spheres": [{"center": [0, 0, 0], "radius": 5}]})";
        make("", "", R"("kdr_laser_entity_t": {"name": "laser", "player_laser": true, "damage": 7, "speed": 100000,
            "max_length": 400, "section_length": 50, "atm1_rajtad": )" +
                         std::string(through ? "true" : "false") + "}" + enemies);
        auto* laser = fixture->find<kdr_laser_entity_t>("laser");
        auto* near_enemy = fixture->find<kelodrav_enemy_t>("near");
        auto* far_enemy = fixture->find<kelodrav_enemy_t>("far");
        ASSERT_TRUE(laser && near_enemy && far_enemy);
        near_enemy->update(); // an enemy joins the stage's list in its first step
        far_enemy->update();
        ASSERT_EQ(stage->enemies.size(), 2u);
        aim(laser);
        const float near_hp = near_enemy->current_hp, far_hp = far_enemy->current_hp;
        laser->update();
        EXPECT_TRUE(laser->hit);
        EXPECT_FLOAT_EQ(near_enemy->current_hp, near_hp - 7.0f) << through;
        EXPECT_EQ(far_enemy->current_hp, far_hp) << through;
        const float end_x = laser->tracer.newest().position.x;
        if (through) {
            EXPECT_NEAR(end_x, 200.0f, 1e-3f);
        } else {
            EXPECT_LT(end_x, -4.0f);
            EXPECT_GT(end_x, -8.0f);
        }
    }
}

// The second message shows that the stage's handler still passes other messages on: the pause flag
// is set and the clock stays at 50.
TEST_F(BeamLaser, KillPlayerEmptiesTheClockAndOtherMessagesPassOn) {
    make("", "", R"("entity_t": {"name": "x"})");
    stage->time_left = 50.0f;
    stage->handle_message(stringhash("kill_player"), nullptr);
    EXPECT_EQ(stage->time_left, 0.0f);
    stage->time_left = 50.0f;
    stage->handle_message(stringhash("pause"), nullptr);
    EXPECT_EQ(stage->time_left, 50.0f);
    EXPECT_TRUE(stage->flags & entity_flag_paused);
}

TEST_F(BeamLaser, AColliderStopsTheBeamAndOnlyAPlayerBeamHurtsOrSignalsThroughIt) {
    struct row_t {
        bool player;
        float factor;
        bool message;
        float boss_loss; // of its 100 hit points
        bool gate_killed;
    } rows[] = {
        {true, 2, true, 14, true}, {true, 0, false, 0, false}, {true, 0.5f, false, 3.5f, false},
        {false, 2, true, 0, false}, // an enemy beam just ends on it
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(testing::Message() << (r.player ? "player" : "enemy") << " factor " << r.factor);
        // The plate sits at x = -50 on the beam, the ship at the origin behind it; the gate hears the plate.
        make("", "", std::string(R"("kdr_laser_entity_t": {"name": "laser", "damage": 7, "speed": 100000,
            "max_length": 400, "section_length": 50, "player_laser": )") + (r.player ? "true" : "false") + R"(},
            "kelodrav_enemy_t": {"name": "boss", "hp": 100, "hp_normal": 100, "hp_easy": 100,
                "initial_local_matrix": {"pos": [-50, 0, 0], "rot": [0, 0, 0], "scale": [1, 1, 1]},
                "child": {"kdr_sphere_collider_t": {"name": "plate", "_3d": true, "message": "kill",
                    "receivers": ["gate"], "kellebulletmessage": )" + (r.message ? "true" : "false") +
                               R"(, "vulnerability_multiplier": )" + std::to_string(r.factor) + R"(,
                    "spheres": [{"center": [0, 0, 0], "radius": 5}]}}},
            "kelodrav_enemy_t": {"name": "gate", "hp": 100, "hp_normal": 100, "hp_easy": 100,
                "initial_local_matrix": {"pos": [0, 500, 0], "rot": [0, 0, 0], "scale": [1, 1, 1]}})");
        auto* laser = fixture->find<kdr_laser_entity_t>("laser");
        auto* boss = fixture->find<kelodrav_enemy_t>("boss");
        auto* gate = fixture->find<kelodrav_enemy_t>("gate");
        ASSERT_TRUE(laser && boss && gate);
        aim(laser);
        ship_at_origin();
        const float hp = boss->current_hp;
        fixture->arm_hits();
        laser->update();
        EXPECT_TRUE(laser->hit);
        const float end_x = laser->tracer.newest().position.x;
        // The plate's sphere has radius 5 around x = -50, so the beam meets its surface at about x
        // = -55.
        EXPECT_LT(end_x, -54.0f);
        EXPECT_GT(end_x, -57.0f) << "it ends on the plate";
        EXPECT_FALSE(fixture->was_hit(0)) << "the ship behind it is safe";
        EXPECT_FLOAT_EQ(hp - boss->current_hp, r.boss_loss);
        EXPECT_EQ(gate->has_flag(kelodrav_enemy_t::killed_by_message), r.gate_killed);
    }
}

// The beam's damage is 0 here, so cutting bullets does not depend on it. Bullets are stored in
// playfield coordinates, so each world position is projected before the bullet is added.
TEST_F(BeamLaser, APlayerBeamCutsTheEnemyBulletsOnItsPathAndAnEnemyBeamNone) {
    for (const bool player : {true, false}) {
        SCOPED_TRACE(player);
        make("", "", stage_fixture_t::bullet_controller() + R"(, "kdr_laser_entity_t": {"name": "laser", "damage": 0,
            "speed": 100000, "max_length": 400, "section_length": 50, "hit_width": 2, "player_laser": )" +
                         (player ? "true" : "false") + "}");
        auto* laser = fixture->find<kdr_laser_entity_t>("laser");
        auto* bullets = fixture->find<kdr_bullet_controller_t>("bullets");
        ASSERT_TRUE(laser && bullets);
        aim(laser);
        kdr_bullet_system_t& enemy = bullets->pools[kdr_bullet_controller_t::enemy_pool];
        kdr_bullet_system_t& own = bullets->pools[kdr_bullet_controller_t::player_pool];
        // On the beam at x = 0 and x = 150, beside it, past its end at x = 200, and a player bullet on it.
        const float3 at[] = {{0, 0, 0}, {150, 0, 0}, {0, 30, 0}, {260, 0, 0}};
        for (const float3& p : at) {
            kdr_bullet_t b;
            b.pos = camera->world_to_playfield(p);
            enemy.append(b);
        }
        kdr_bullet_t mine;
        mine.pos = camera->world_to_playfield({0, 0, 0});
        own.append(mine);
        laser->update();
        // A cut bullet is marked through `vanish` and stays in the pool for now, so the size is
        // still 4 and the indices still follow the order in which the bullets were added.
        ASSERT_EQ(enemy.bullets.size(), 4u);
        EXPECT_EQ(enemy.bullets[0].vanish, player ? 1 : 0);
        EXPECT_EQ(enemy.bullets[1].vanish, player ? 1 : 0);
        EXPECT_EQ(enemy.bullets[2].vanish, 0) << "beside the beam";
        EXPECT_EQ(enemy.bullets[3].vanish, 0) << "past its end";
        EXPECT_EQ(own.bullets.back().vanish, 0) << "the player's own bullets are not cut";
    }
}

} // namespace
