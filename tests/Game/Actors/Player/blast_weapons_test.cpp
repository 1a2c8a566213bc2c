/*
 * Drives the bomb, the sweeping band and the cluster bomb by calling their start, hold, update and
 * finish operations directly, one hold standing for one frame of 1/60 second. A test first builds
 * a fresh stage around player 0 from JSON text, then fires the weapon and reads the result from
 * shared stage state: the vanish value of bullets in the enemy pool, the hit points of enemies and
 * the queue of pending spawns. Arming has to come first, because the lookups by name and the enemy
 * pool depend on the stage it builds. Bomblets need one step more, since a thrown clone starts to
 * act when the stage's upkeep runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Core/random.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/tracer.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/blast_weapons.h"
#include "player_fixture.h"

namespace {

// Arms one blast weapon and gives tests handles on what it can affect. In the enemy pool a vanish
// of 0 is a live bullet, 1 is one just cancelled, and a higher value is one already fading.
class BlastWeapons : public PlayerTest {
protected:
    // Player 0 armed with the weapon "w" of that class and members; the stage has a bullet controller,
    // the enemy "e" (1000 hit points, a hit sphere of radius 1 at its origin) and the children given.
    void arm(const std::string& weapon_class, const std::string& members = "", const std::string& children = "",
             const float3& enemy_at = {0, 0, 0}) {
        // The three hit point values are equal, so the enemy starts with 1000 whichever of them
        // applies. Damage can then be checked as a plain difference from 1000.
        const std::string target = R"("kelodrav_enemy_t": {"name": "e", "hp": 1000, "hp_easy": 1000, "hp_normal": 1000,
            "hit_spheres": [{"center": [0, 0, 0], "radius": 1}],
            "initial_local_matrix": {"pos": [)" + std::to_string(enemy_at.x) + ", " + std::to_string(enemy_at.y) +
                                  ", " + std::to_string(enemy_at.z) + R"(], "rot": [0, 0, 0], "scale": [1, 1, 1]}})";
        // The weapon's object is opened here and closed by the first of the six braces; the other
        // five close the child and folder objects around it. Members and children are joined with
        // a comma only when not empty, which keeps the JSON valid.
        make(R"("child": {"folder_t": {"name": "secondary", "child": {"folder_t": {"name": "holder", "child": {
                ")" + weapon_class + R"(": {"name": "w")" + (members.empty() ? "" : ", " + members) + "}}}}}}",
             "", stage_fixture_t::bullet_controller() + ", " + target + (children.empty() ? "" : ", " + children));
        // A fatal assertion leaves only this helper, not the test that called it, so tests still
        // check the weapon pointer they look up.
        ASSERT_NE(bullets(), nullptr);
        ASSERT_NE(enemy(), nullptr);
    }
    // Player 0 faces along the camera's virtual3d X axis (sign 1) or against it.
    void face(float sign) {
        float4x4 m = float4x4::identity_matrix();
        // Axis 2 is the heading. The other two axes are rebuilt from it and world up, so the
        // heading must not be vertical or the cross product is zero. A heading of (1, 0, 0) gives
        // axis 0 = (0, 0, -1) and axis 1 = (0, 1, 0).
        m.axis(2) = camera->virtual3d_to_world_matrix.axis(0) * sign;
        m.axis(0) = cross(float3{0, 1, 0}, m.axis(2));
        m.axis(1) = cross(m.axis(2), m.axis(0));
        m.translation() = ship()->get_world_matrix().translation();
        ship()->set_world_matrix(m);
    }
    template <class T>
    T* weapon() const {
        return fixture->find<T>("w");
    }
    kdr_bullet_controller_t* bullets() const { return fixture->find<kdr_bullet_controller_t>("bullets"); }
    // Dereferences the controller without a check, so arm() must have succeeded before this is
    // used.
    kdr_bullet_system_t& pool() { return bullets()->pools[kdr_bullet_controller_t::enemy_pool]; }
    kelodrav_enemy_t* enemy() const { return fixture->find<kelodrav_enemy_t>("e"); }
    // Replaces the whole list, leaving "e" as the one targetable enemy. It needs repeating after
    // each arm(), which builds a new stage and a new enemy.
    void target_enemy() { stage->targetable_enemies = {entity_ref_t<kelodrav_enemy_t>(enemy())}; }
    kdr_bullet_t& add_bullet(float2 pos, uint8_t vanish = 0) {
        kdr_bullet_t b;
        b.pos = pos;
        b.vanish = vanish;
        pool().append(b);
        // Refers to the stored bullet and not to the local b, so a tracer set through it reaches
        // the pool. Tests later index the pool in the order of these calls.
        return pool().bullets.back();
    }
};

// With the default members the radius is 80 world units times the root of blast_time / 0.5. At
// 0.125 seconds that is the root of 0.25, or half the full radius.
TEST_F(BlastWeapons, TheBombGrowsAsTheRootOfTimeAndCancelsLiveBulletsStrictlyInside) {
    arm("kdr_bomb_weapon_t");
    auto* w = weapon<kdr_bomb_weapon_t>();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->damage_at({0, 0}, 100.0f), 0.0f) << "not fired";
    w->on_start();
    float2 c;
    float full = 0.0f, quarter = 0.0f;
    // The time is written directly, so the radius is compared at an exact moment and not after a
    // number of holds.
    w->blast_time = 0.5f;
    ASSERT_TRUE(w->blast_circle(c, full));
    EXPECT_NEAR(full, camera->world_size_to_playfield(ship()->get_world_matrix().translation(), 80.0f), 1e-5f);
    w->blast_time = 0.125f;
    ASSERT_TRUE(w->blast_circle(c, quarter));
    EXPECT_NEAR(quarter, 0.5f * full, 1e-5f) << "half the radius at a quarter of the time";
    EXPECT_EQ(c, camera->world_to_playfield(ship()->get_world_matrix().translation()));

    // Held up to a quarter of the time less one step: the next hold reaches the quarter.
    w->blast_time = 0.125f - 1.0f / 60.0f;
    kdr_tracer_t tracer;
    const float r = quarter;
    add_bullet({c.x + 0.5f * r, c.y}).set_tracer(&tracer);
    add_bullet({c.x, c.y + r}); // exactly on the radius
    add_bullet({c.x + 0.1f, c.y}, 5); // already fading
    add_bullet({c.x + 2.0f * r, c.y});
    // Proves that adding r to c.y lost nothing to rounding. Otherwise the second bullet could lie
    // slightly inside or outside the circle, and the strict comparison would not be what is
    // tested.
    ASSERT_EQ(c.y + r - c.y, r);
    EXPECT_TRUE(w->on_hold());
    EXPECT_NEAR(w->blast_time, 0.125f, 1e-6f);
    ASSERT_EQ(pool().bullets.size(), 4u);
    EXPECT_EQ(pool().bullets[0].vanish, 1);
    // Cancelling a bullet also starts the fade of the tracer attached to it.
    EXPECT_EQ(tracer.ring.fade, 1.0f);
    EXPECT_EQ(pool().bullets[1].vanish, 0) << "on the radius";
    EXPECT_EQ(pool().bullets[2].vanish, 5) << "a fading bullet is left alone";
    EXPECT_EQ(pool().bullets[3].vanish, 0);
    // The tracer is a local of this test while the bullet belongs to the stage, so it is detached
    // before it goes out of scope.
    pool().bullets[0].set_tracer(nullptr);

    // The fire query: inside r + radius the damage over the bullet multiplier, which it multiplies back.
    data().secondaryweapon_damage_multiplier = 2.0f;
    data().playerbullet_damage_multiplier = 4.0f;
    // A query radius of 1 placed 0.9 beyond the circle still overlaps, as r + 0.9 is less than r +
    // 1. The default damage of 50 gives 50 * 2 / 4 = 25; at 1.1 beyond there is no overlap and the
    // answer is 0.
    EXPECT_FLOAT_EQ(w->damage_at({c.x + r + 0.9f, c.y}, 1.0f), 50.0f * 2.0f / 4.0f);
    EXPECT_EQ(w->damage_at({c.x + r + 1.1f, c.y}, 1.0f), 0.0f);
    // A zero multiplier would be a division by zero, so the query has to answer 0 there even at
    // the centre of the blast.
    data().playerbullet_damage_multiplier = 0.0f;
    EXPECT_EQ(w->damage_at({c.x, c.y}, 1.0f), 0.0f) << "no NaN damage";

    // It runs out once the time passes growth_time and goes back to 0.
    int held = 1;
    while (w->on_hold() && held < 100)
        ++held;
    EXPECT_NEAR(held, 23, 1) << "from a quarter of the time to its end";
    w->on_finish();
    EXPECT_EQ(w->blast_time, 0.0f);
    EXPECT_EQ(w->damage_at({c.x, c.y}, 1.0f), 0.0f);
}

TEST_F(BlastWeapons, TheBlastStaysWhereItWasFiredAndItsEffectRunsWithIt) {
    arm("kdr_bomb_weapon_t", R"("child": {"folder_t": {"name": "effect", "activate_at_startup": false}})");
    auto* w = weapon<kdr_bomb_weapon_t>();
    entity_t* effect = fixture->find<entity_t>("effect");
    ASSERT_NE(effect, nullptr);
    const float3 fired = ship()->get_world_matrix().translation();
    w->on_start();
    EXPECT_TRUE(effect->is_active());
    // Moves the ship after firing, far beyond the tolerance below. A blast that followed the ship
    // would be off by 100 in x and 30 in y.
    ship()->set_world_position(fired + float3{100, 30, 0});
    w->update();
    const float3 at = w->get_world_matrix().translation();
    EXPECT_NEAR(at.x, fired.x, 1e-3f);
    EXPECT_NEAR(at.y, fired.y, 1e-3f);
    EXPECT_NEAR(at.z, fired.z, 1e-3f);
    w->on_finish();
    EXPECT_FALSE(effect->is_active());
}

// Runs the full cycle once per facing: sweep_phase 0 is the wait, 1 the sweep and 2 the ending.
// Everything placed along x is multiplied by the facing, so both runs expect the same counts.
TEST_F(BlastWeapons, TheBandWaitsSweepsBothWaysHurtsWhatItOverlapsAndClearsBehindIt) {
    for (const float facing : {1.0f, -1.0f}) {
        SCOPED_TRACE(facing);
        arm("kdr_ud_bomb_weapon_t", R"("delay": 0.5, "end_delay": 0.25)");
        auto* w = weapon<kdr_ud_bomb_weapon_t>();
        ASSERT_NE(w, nullptr);
        target_enemy();
        // Has to precede on_start(), which fixes the sweep direction and the starting edge from
        // the way the ship faces.
        face(facing);
        w->on_start();
        EXPECT_EQ(w->sweep_direction, facing);
        EXPECT_EQ(w->sweep_x, -10.5f * facing) << "from the edge behind the ship";

        const float2 v = camera->vanishing_point;
        add_bullet({v.x - 3.0f * facing, v.y});
        add_bullet({v.x + 3.0f * facing, v.y});
        int waited = 0;
        // The hold runs before the phase is read, so the hold that ends the wait is not counted:
        // 30 holds in half a second give 29.
        for (; waited < 100 && w->on_hold() && w->sweep_phase == 0; ++waited) {
        }
        EXPECT_NEAR(waited, 29, 1) << "half a second";
        // Sweep to the enemy's far side: 5 a frame while the band overlaps it.
        int frames = 1, damaged = 0;
        float hp = enemy()->current_hp;
        EXPECT_EQ(hp, 1000.0f);
        while (w->sweep_phase == 1 && frames < 200) {
            // Compares with the hit points from before the previous hold, so each drop is the
            // damage of a single frame and not a running total.
            if (enemy()->current_hp < hp) {
                EXPECT_FLOAT_EQ(hp - enemy()->current_hp, 5.0f);
                ++damaged;
            }
            hp = enemy()->current_hp;
            EXPECT_TRUE(w->on_hold());
            ++frames;
        }
        EXPECT_NEAR(frames, 120, 1) << "21 units at 0.175 a frame";
        EXPECT_GT(damaged, 0);
        EXPECT_EQ(pool().bullets[0].vanish, 1);
        EXPECT_EQ(pool().bullets[1].vanish, 1);
        // The ending phase clears the whole screen for a quarter second.
        add_bullet({v.x, v.y + 4.0f});
        EXPECT_EQ(pool().bullets.back().vanish, 0);
        int ending = 0;
        while (w->on_hold() && ending < 100)
            ++ending;
        // A quarter second is 15 holds, and the last one returns false without being counted,
        // which leaves 14.
        EXPECT_NEAR(ending, 14, 1);
        EXPECT_EQ(pool().bullets.back().vanish, 1);
        w->on_finish();
    }
}

TEST_F(BlastWeapons, TheBandHasNotReachedTheFarSideBulletsYet) {
    arm("kdr_ud_bomb_weapon_t", R"("delay": 0)");
    auto* w = weapon<kdr_ud_bomb_weapon_t>();
    w->on_start();
    const float2 v = camera->vanishing_point;
    // The ship is not turned here, so the weapon's own direction tells which side is behind the
    // band and which is ahead. Sixty frames of 0.175 cover 10.5 units and bring the band about to
    // the centre, past the bullet at -8 and short of the one at +8.
    const float d = w->sweep_direction;
    add_bullet({v.x - 8.0f * d, v.y});
    add_bullet({v.x + 8.0f * d, v.y});
    for (int i = 0; i < 60; ++i) // half way
        ASSERT_TRUE(w->on_hold());
    EXPECT_EQ(pool().bullets[0].vanish, 1);
    EXPECT_EQ(pool().bullets[1].vanish, 0);
}

// The boss has no hit spheres, just a child collider with a vulnerability multiplier of 2.
// target_enemy() is left out on purpose, so damage has to arrive through the collider.
TEST_F(BlastWeapons, TheBandHurtsThroughVulnerableColliders) {
    arm("kdr_ud_bomb_weapon_t", R"("delay": 0)", R"("kelodrav_enemy_t": {"name": "boss", "hp": 1000, "hp_easy": 1000,
        "hp_normal": 1000, "child": {"kdr_sphere_collider_t": {"name": "plate", "_3d": true,
            "vulnerability_multiplier": 2, "spheres": [{"center": [0, 0, 0], "radius": 1}]}}})");
    data().secondaryweapon_damage_multiplier = 1.5f;
    auto* boss = fixture->find<kelodrav_enemy_t>("boss");
    ASSERT_NE(boss, nullptr);
    auto* w = weapon<kdr_ud_bomb_weapon_t>();
    w->on_start();
    int hits = 0;
    float hp = boss->current_hp;
    // A sweep takes about 120 frames, so 130 leaves a small margin, and the loop stops earlier
    // when the ending phase begins.
    for (int f = 0; f < 130 && w->sweep_phase < 2; ++f) {
        w->on_hold();
        if (boss->current_hp < hp) {
            // Weapon multiplier 1.5 times 5 a frame times the collider's 2 makes 15 per hit.
            EXPECT_FLOAT_EQ(hp - boss->current_hp, 1.5f * 5.0f * 2.0f);
            ++hits;
        }
        hp = boss->current_hp;
    }
    EXPECT_GT(hits, 0);
    EXPECT_EQ(enemy()->current_hp, 1000.0f) << "not targetable: the band hurts only through colliders";
}

TEST_F(BlastWeapons, TheClusterBombThrowsBombNumClonesOfEachBombletChild) {
    arm("kdr_cluster_bomb_t", R"("child": {"kdr_cluster_bombica_t": {"name": "a", "bomb_num": 3},
                                           "folder_t": {"name": "not_a_bomblet"},
                                           "kdr_cluster_bombica_t": {"name": "b", "bomb_num": 2}})");
    auto* w = weapon<kdr_cluster_bomb_t>();
    ASSERT_NE(w, nullptr);
    // The throw only queues clones, so it is measured as growth of the queue, whatever was in it
    // before. Here that is 3 + 2 = 5, with the plain folder between the bomblets passed over.
    const size_t before = stage->pending_spawns.entries.size();
    w->on_start();
    EXPECT_EQ(stage->pending_spawns.entries.size() - before, 5u);
    EXPECT_FALSE(w->on_hold()) << "over at once";
}

TEST_F(BlastWeapons, OneStartThrowsAtMostTheCeilingOfClonesOverAllItsBomblets) {
    // The last count is the largest 32-bit signed value, so a plain 32-bit sum of the three would
    // overflow. For the last queued clone to come from "b", the ceiling has to lie between 60001
    // and 70000.
    arm("kdr_cluster_bomb_t", R"("child": {"kdr_cluster_bombica_t": {"name": "a", "bomb_num": 60000},
                                           "kdr_cluster_bombica_t": {"name": "b", "bomb_num": 10000},
                                           "kdr_cluster_bombica_t": {"name": "c", "bomb_num": 2147483647}})");
    auto* w = weapon<kdr_cluster_bomb_t>();
    ASSERT_NE(w, nullptr);
    const size_t before = stage->pending_spawns.entries.size();
    w->on_start();
    const std::vector<spawned_entity_t>& queued = stage->pending_spawns.entries;
    ASSERT_EQ(queued.size() - before, size_t(kdr_secondary_weapon_t::max_clones_per_start));
    EXPECT_EQ(queued.back().prototype.get(), fixture->find<entity_t>("b")) << "in child order, the first ones whole";
    drop_queued_clones();
}

TEST_F(BlastWeapons, AClusterBombWithoutBombletsThrowsNothingAndStillCostsItsCharge) {
    arm("kdr_cluster_bomb_t");
    data().secondary_pool = 2;
    const size_t before = stage->pending_spawns.entries.size();
    // Starts from the ship's state and runs a whole frame instead of calling on_start(), because
    // the charge and the return to state 0 are what is checked.
    ship()->secondary_state = 1;
    frame();
    EXPECT_EQ(data().secondary_pool, 1);
    EXPECT_EQ(ship()->secondary_state, 0);
    EXPECT_EQ(stage->pending_spawns.entries.size(), before);
}

// Sets no expectations on results: it passes when extreme values, NaN among them, get through
// every operation without a crash or a sanitizer report.
TEST_F(BlastWeapons, RandomPropertiesStayCleanUnderTheSanitizers) {
    const float values[] = {0.0f, 1.0f, -1.0f, 0.05f, 1e30f, -1e30f, 0.5f, std::numeric_limits<float>::quiet_NaN()};
    // A fixed seed makes each run draw the same values, so a failing round can be repeated. The 18
    // rounds give each of the three weapons six.
    uint32_t s = 4242;
    auto pick = [&s](size_t n) {
        s = random_step(s);
        return size_t(s % n);
    };
    auto value = [&]() { return values[pick(8)]; };
    for (int round = 0; round < 18; ++round) {
        SCOPED_TRACE(round);
        const int kind = round % 3;
        const char* classes[] = {"kdr_bomb_weapon_t", "kdr_ud_bomb_weapon_t", "kdr_cluster_bomb_t"};
        arm(classes[kind], kind == 2 ? R"("child": {"kdr_cluster_bombica_t": {"name": "a"}})" : "");
        target_enemy();
        const float2 v = camera->vanishing_point;
        // The vanish values cycle through 0, 1 and 2, so the weapons meet live bullets and fading
        // ones, spread from 10 units left of the vanishing point to 9 right.
        for (int i = 0; i < 20; ++i)
            add_bullet({v.x + float(i) - 10.0f, v.y}, uint8_t(i % 3));
        auto* w = weapon<kdr_secondary_weapon_t>();
        if (kind == 0) {
            auto* b = static_cast<kdr_bomb_weapon_t*>(w);
            b->max_radius = value();
            b->growth_time = value();
            b->damage = value();
        } else if (kind == 1) {
            auto* u = static_cast<kdr_ud_bomb_weapon_t*>(w);
            u->delay = value();
            u->end_delay = value();
            u->rect_width = value();
            u->damage_per_frame = value();
        } else {
            auto* a = fixture->find<kdr_cluster_bombica_t>("a");
            a->smooth_rate = {value(), value()};
            a->target_dist_to_explode = value();
            a->radius = value();
            a->damage = value();
            // Covers -1 to 2, so a negative count and zero are thrown as well.
            a->bomb_num = int32_t(pick(4)) - 1;
            a->min_angle = value();
            a->max_angle = value();
            a->min_dist = value();
            a->max_dist = value();
        }
        w->update();
        w->on_start();
        // The cap matters because a drawn duration such as 1e30 may not run out within the loop.
        for (int f = 0; f < 200 && w->on_hold(); ++f) {
            w->update();
            (void)w->damage_at({v.x, v.y}, value());
        }
        w->on_finish();
        // Bomblets thrown by the start are still queued at this point; these upkeeps activate and
        // step them with the drawn members.
        for (int f = 0; f < 200; ++f)
            stage->update_spawned();
    }
}

class Bomblets : public BlastWeapons {
protected:
    // The cluster bomb with the bomblet child "a", player 0 facing along the camera's X axis.
    void arm_bomblet(const std::string& members) {
        // The members follow a comma, so the text given must not be empty.
        arm("kdr_cluster_bomb_t", R"("child": {"kdr_cluster_bombica_t": {"name": "a", )" + members + "}}");
        face(1.0f);
        // Comes after the turn, so the weapon has stepped with the new facing before throw_one()
        // and forward() read its matrix.
        weapon<kdr_cluster_bomb_t>()->update();
    }
    // A clone of "a" thrown along the weapon, activated (and stepped once) by the stage's upkeep with the
    // generator at that seed; its id.
    uint32_t throw_one(uint32_t seed = 1) {
        auto* w = weapon<kdr_cluster_bomb_t>();
        entity_t* clone = stage->spawn_clone(fixture->find<kdr_cluster_bombica_t>("a"), w->get_world_matrix());
        // The id is kept instead of the pointer, because the bomblet may already explode during
        // the upkeep below.
        const uint32_t id = clone->id;
        // Set right before the upkeep, so that the bomblet's own draws are the first taken from
        // this seed.
        random_seed = seed;
        stage->update_spawned();
        return id;
    }
    static kdr_cluster_bombica_t* live(uint32_t id) {
        entity_t* e = entity_id_map_lookup(id);
        // Gives null both for an id no longer mapped and for an inactive entity, so null reads as
        // exploded. The cast relies on the id coming from throw_one().
        return e && e->is_active() ? static_cast<kdr_cluster_bombica_t*>(e) : nullptr;
    }
    // The playfield direction the weapon throws toward.
    float forward() {
        const float4x4& m = weapon<kdr_cluster_bomb_t>()->get_world_matrix();
        const float2 p = camera->world_to_playfield(m.translation());
        // The camera maps points and not directions, so a second point one unit along the heading
        // is mapped too and the angle is taken between the two, in radians.
        const float2 ahead = camera->world_to_playfield(m.translation() + m.axis(2));
        return std::atan2(ahead.y - p.y, ahead.x - p.x);
    }
};

TEST_F(Bomblets, DrawRateAngleAndDistanceInThatOrder) {
    arm_bomblet(R"("smooth_rate": [0.02, 0.06], "min_angle": -30, "max_angle": 30, "min_dist": 2, "max_dist": 6)");
    auto* b = live(throw_one(777));
    ASSERT_NE(b, nullptr);
    uint32_t s = 777;
    // Repeats the expected draw: the low 16 bits over 65535 give a fraction from 0 to 1, both ends
    // included, scaled into the range. The calls below must keep the order rate, angle, distance,
    // as each one advances the generator.
    auto draw = [&s](float lo, float hi) {
        s = random_step(s);
        return lo + float(s & 0xFFFF) / 65535.0f * (hi - lo);
    };
    const float rate = draw(0.02f, 0.06f);
    // The members are in degrees and the throw works in radians: 30 degrees is 0.5235988.
    const float spread = draw(-0.5235988f, 0.5235988f);
    const float dist = draw(2.0f, 6.0f);
    EXPECT_FLOAT_EQ(b->bomblet_rate, rate);
    // One drift step has been taken: the rest of the way is (1 - rate) of the throw.
    const float2 d{b->bomblet_target.x - b->bomblet_pos.x, b->bomblet_target.y - b->bomblet_pos.y};
    EXPECT_NEAR(std::sqrt(d.x * d.x + d.y * d.y), (1.0f - rate) * dist, 1e-4f);
    // The remainder by a full turn brings the difference into -pi to pi, so equal directions on
    // either side of the atan2 seam still compare as equal.
    EXPECT_NEAR(std::remainder(std::atan2(d.y, d.x) - forward() - spread, 6.2831853f), 0.0f, 1e-4f);
}

TEST_F(Bomblets, WithoutASpreadTheyFlyStraightAhead) {
    arm_bomblet(R"("min_angle": 0, "max_angle": 0)");
    for (uint32_t seed : {1u, 99u, 12345u}) {
        auto* b = live(throw_one(seed));
        ASSERT_NE(b, nullptr);
        const float2 d{b->bomblet_target.x - b->bomblet_pos.x, b->bomblet_target.y - b->bomblet_pos.y};
        EXPECT_NEAR(std::remainder(std::atan2(d.y, d.x) - forward(), 6.2831853f), 0.0f, 1e-5f);
    }
}

TEST_F(Bomblets, TheyExplodeWhenTheDriftHasCoveredAllButTheThreshold) {
    struct row_t {
        float rate, dist;
        // The step at which the rest of the way, dist * (1 - rate)^n, falls below 0.1. For the
        // first row 4 * 0.95^71 is about 0.105 and 4 * 0.95^72 about 0.0996, hence 72. The last
        // row has 0.048 left after one step.
        int frames;
    } rows[] = {{0.05f, 4.0f, 72}, {0.03f, 5.0f, 129}, {0.04f, 0.05f, 1}};
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.frames);
        // Equal lower and upper bounds pin the rate and the distance, so the seed has no influence
        // on the count.
        arm_bomblet(R"("smooth_rate": [)" + std::to_string(row.rate) + ", " + std::to_string(row.rate) +
                    R"(], "min_dist": )" + std::to_string(row.dist) + R"(, "max_dist": )" + std::to_string(row.dist));
        const uint32_t id = throw_one();
        int frames = 1; // the upkeep's
        // Looked up again on each turn, since the update may have ended the bomblet.
        while (kdr_cluster_bombica_t* b = live(id)) {
            if (frames > 400)
                break;
            b->update();
            ++frames;
        }
        EXPECT_EQ(frames, row.frames);
    }
}

TEST_F(Bomblets, TheExplosionCancelsBulletsAndHurtsEnemiesInItsCircle) {
    // The throw is short: the bomblet explodes in its first step, where it was thrown.
    arm_bomblet(R"("min_dist": 0.01, "max_dist": 0.01, "damage": 7, "radius": 10,
                   "child": {"folder_t": {"name": "explosion", "activate_at_startup": false}})");
    // The target and the bullets must be in place before the throw, because the explosion happens
    // inside throw_one().
    target_enemy();
    const float3 p = weapon<kdr_cluster_bomb_t>()->get_world_matrix().translation();
    const float2 c = camera->world_to_playfield(p);
    // The radius is converted at the playfield point's own place in the world, because the scale
    // is asked for at a position. Half of it is then clearly inside the circle and one and a half
    // clearly outside.
    const float r = camera->world_size_to_playfield(camera->playfield_to_world(c), 10.0f);
    add_bullet({c.x + 0.5f * r, c.y});
    add_bullet({c.x + 1.5f * r, c.y});
    EXPECT_EQ(live(throw_one()), nullptr);
    EXPECT_EQ(pool().bullets[0].vanish, 1);
    EXPECT_EQ(pool().bullets[1].vanish, 0);
    EXPECT_EQ(enemy()->current_hp, 993.0f) << "the enemy stands where the ship does";
}

} // namespace
