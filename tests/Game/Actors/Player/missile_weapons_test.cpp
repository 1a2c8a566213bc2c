/*
 * Launches missiles from the two secondary weapons into a small stage and checks the fan, the
 * flight, the hits, the homing and the trail, then tests the sweep of a moving point against a
 * circle by itself. Weapon tests call on_start and inspect the queued clones. Flight tests use
 * launch, which spawns one missile, sets its fields and lets the stage's upkeep take the first
 * step; after that a test steps the missile itself. Missiles are tracked by id because a step may
 * end them. Hits show in the enemies' hit points and the number of explosion clones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Core/utility.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Core/random.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/tracer_entity.h"
#include "Game/Actors/Player/missile_weapons.h"
#include "Game/World/GlobalData/logic_entities.h"
#include "Render/particles.h"
#include "player_fixture.h"

namespace {

constexpr float degrees = 3.14159265f / 180.0f;

// std::to_string yields plain decimals, which JSON accepts as numbers. With z fixed at 0 the
// enemies stand in one plane.
std::string at(float x, float y) {
    return R"("initial_local_matrix": {"pos": [)" + std::to_string(x) + ", " + std::to_string(y) +
           R"(, 0], "rot": [0, 0, 0], "scale": [1, 1, 1]})";
}

// Ship, stage, camera and enemies come from the base fixture and are built anew by arm, so
// pointers taken before another call of arm must not be used after it.
class MissileWeapons : public PlayerTest {
protected:
    // Player 0 armed with the weapon "w"; the stage has the missile prototypes "straight" and "homing",
    // the explosion "explosion_missile_01", the enemies "e0".."e2" (1000 hit points, a hit sphere of
    // radius 1) at world x = 0, 4 and -4, and the children given.
    void arm(const std::string& weapon_class, const std::string& members = "", const std::string& children = "") {
        // Each piece starts with a comma because the list is appended straight after the
        // prototypes in the stage's JSON. The hit point members are all 1000, so the difficulty
        // does not change the numbers that tests expect.
        std::string enemies;
        const float xs[3] = {0.0f, 4.0f, -4.0f};
        for (int i = 0; i < 3; ++i)
            enemies += R"(, "kelodrav_enemy_t": {"name": "e)" + std::to_string(i) +
                       R"(", "hp": 1000, "hp_easy": 1000, "hp_normal": 1000,
                       "hit_spheres": [{"center": [0, 0, 0], "radius": 1}], )" + at(xs[i], 0) + "}";
        // The missile and explosion prototypes are inactive at startup: they are models to clone,
        // and the clones are what the tests count and step.
        make(R"("child": {"folder_t": {"name": "secondary", "child": {"folder_t": {"name": "holder", "child": {
                ")" + weapon_class + R"(": {"name": "w")" + (members.empty() ? "" : ", " + members) + "}}}}}}",
             "",
             R"("kdr_normal_missile_t": {"name": "straight", "activate_at_startup": false},
                "kdr_homing_missile_t": {"name": "homing", "activate_at_startup": false},
                "folder_t": {"name": "explosion_missile_01", "activate_at_startup": false})" +
                 enemies + (children.empty() ? "" : ", " + children));
    }
    kelodrav_enemy_t* enemy(int i) const { return fixture->find<kelodrav_enemy_t>(format_to_temp("e%d", i)); }
    // The clones of that class queued or listed by the stage, in order.
    template <class T>
    std::vector<T*> clones() const {
        // Both lists are read because a clone waits in pending_spawns until the stage's upkeep
        // takes it over, and right after on_start the missiles are still there. The exact class
        // match makes the cast valid and leaves out classes derived from T.
        std::vector<T*> out;
        for (spawned_list_t* list : {&stage->spawned, &stage->pending_spawns})
            for (const spawned_entity_t& s : list->entries)
                if (s.entity->class_index() == T::static_class_index())
                    out.push_back(static_cast<T*>(s.entity));
        return out;
    }
    // Clones carry their prototype's name, so explosions are recognised by it in either list.
    size_t explosions() const {
        size_t n = 0;
        for (spawned_list_t* list : {&stage->spawned, &stage->pending_spawns})
            for (const spawned_entity_t& s : list->entries)
                n += s.entity->name == stringhash("explosion_missile_01");
        return n;
    }
    float heading() const {
        // The ship's Z axis becomes a playfield angle by projecting two points, the origin and the
        // point one axis further, and taking the angle of their difference. Missile directions are
        // angles in that same plane, so the fans are measured from this.
        const float4x4& m = ship()->get_world_matrix();
        const float2 p = camera->world_to_playfield(m.translation());
        const float2 f = camera->world_to_playfield(m.translation() + m.axis(2));
        return std::atan2(f.y - p.y, f.x - p.x);
    }
    // A straight or homing missile spawned at the playfield point, set up by `set`, then activated and
    // stepped once by the stage's upkeep; its id.
    template <class T, class F>
    uint32_t launch(const char* proto, float2 pos, F set) {
        // set runs between the spawn and the upkeep pass, so the fields are in place before the
        // first step. When launch returns the missile has already moved once, which counts in the
        // positions and frame counters that tests expect.
        float4x4 m = float4x4::identity_matrix();
        m.translation() = camera->playfield_to_world(pos);
        auto* c = static_cast<T*>(stage->spawn_clone(fixture->find<entity_t>(proto), m));
        set(*c);
        // Read before the upkeep pass, since a missile that hits something in its first step may
        // be gone afterwards.
        const uint32_t id = c->id;
        stage->update_spawned();
        return id;
    }
    template <class T>
    static T* live(uint32_t id) {
        // Null for an entity that is gone as well as for one that is merely inactive. The cast is
        // not checked, so T has to be the class that was launched or a base of it.
        entity_t* e = entity_id_map_lookup(id);
        return e && e->is_active() ? static_cast<T*>(e) : nullptr;
    }
};

TEST_F(MissileWeapons, TheStraightFanOpensEvenlyWithTheMiddleFastest) {
    arm("kdr_many_missiles_weapon_t", R"("object_proto": "straight", "minspeed": 10, "maxspeed": 30)");
    auto* w = fixture->find<kdr_many_missiles_weapon_t>("w");
    w->update();
    w->on_start();
    const std::vector<kdr_normal_missile_t*> m = clones<kdr_normal_missile_t>();
    ASSERT_EQ(m.size(), 30u);
    const float a = heading();
    // The fan's 120 degrees are split into 30 steps of 4: missile 0 flies at -60, missile 15
    // straight ahead and missile 29 at +56, so the far edge itself is not taken.
    for (size_t i = 0; i < m.size(); ++i) {
        EXPECT_NEAR(m[i]->missile_direction, a + (-60.0f + 4.0f * float(i)) * degrees, 1e-4f) << i;
        EXPECT_EQ(m[i]->launcher.get(), w);
    }
    EXPECT_NEAR(m[0]->missile_speed, 10.0f, 1e-4f) << "the edge";
    EXPECT_FLOAT_EQ(m[15]->missile_speed, 30.0f) << "the middle";
    // Ten places from the middle out of fifteen is two thirds of a quarter turn, 60 degrees, with
    // a cosine of 0.5: 30 - 0.5 * 20 = 20. In the middle the cosine is 1 and gives maxspeed, at
    // missile 0 it is 0 and gives minspeed.
    EXPECT_NEAR(m[5]->missile_speed, 30.0f - (1.0f - std::cos(10.0f / 15.0f * 1.5707963f)) * 20.0f, 1e-4f);
    EXPECT_FALSE(w->on_hold());
}

TEST_F(MissileWeapons, EqualSpeedsFlyEvenlyAFanOfOneAtFullSpeedAndNoPrototypeNoMissiles) {
    // The missile of a fan of one gets maxspeed, 9 and not 3. The speed in the rows with a count
    // of 0 is not compared, as their loop has nothing to run over.
    struct row_t {
        const char* members;
        size_t count;
        float speed;
    } rows[] = {{R"("object_proto": "straight", "minspeed": 7, "maxspeed": 7)", 30, 7.0f},
                {R"("object_proto": "straight", "missile_count": 1, "minspeed": 3, "maxspeed": 9)", 1, 9.0f},
                {R"("object_proto": "nothing")", 0, 0.0f},
                {R"("object_proto": "straight", "missile_count": 0)", 0, 0.0f}};
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.members);
        arm("kdr_many_missiles_weapon_t", row.members);
        fixture->find<kdr_many_missiles_weapon_t>("w")->on_start();
        const std::vector<kdr_normal_missile_t*> m = clones<kdr_normal_missile_t>();
        ASSERT_EQ(m.size(), row.count);
        for (kdr_normal_missile_t* x : m)
            EXPECT_FLOAT_EQ(x->missile_speed, row.speed);
    }
}

TEST_F(MissileWeapons, OneStartLaunchesAtMostTheCeilingOfClones) {
    for (const char* weapon : {"kdr_many_missiles_weapon_t", "kdr_homing_missiles_weapon_t"}) {
        SCOPED_TRACE(weapon);
        // The homing weapon fires the straight prototype here too, because the test counts the
        // queue's entries whatever their class.
        arm(weapon, R"("object_proto": "straight", "missile_count": 70000, "angle": 40)");
        auto* w = fixture->find<kdr_secondary_weapon_t>("w");
        w->on_start();
        EXPECT_EQ(stage->pending_spawns.entries.size(), size_t(kdr_secondary_weapon_t::max_clones_per_start));
        // Empties the long queue before the next weapon is armed, without a pass of the stage's
        // upkeep over all those clones.
        drop_queued_clones();
    }
}

TEST_F(MissileWeapons, TheHomingFanNumbersItsMissiles) {
    arm("kdr_homing_missiles_weapon_t", R"("object_proto": "homing", "missile_count": 4, "angle": 40)");
    auto* w = fixture->find<kdr_homing_missiles_weapon_t>("w");
    w->update();
    w->on_start();
    const std::vector<kdr_homing_missile_t*> m = clones<kdr_homing_missile_t>();
    ASSERT_EQ(m.size(), 4u);
    // With 4 missiles over 40 degrees the step is 40 / 4 = 10, giving -20, -10, 0 and +10. The
    // index matters later, when it picks the missile's target from the list.
    for (size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(m[i]->missile_index, int32_t(i));
        EXPECT_NEAR(m[i]->missile_direction, heading() + (-20.0f + 10.0f * float(i)) * degrees, 1e-4f);
    }
    // A loss of control ends the homing of every homing missile for good.
    w->on_abort();
    for (kdr_homing_missile_t* x : m)
        EXPECT_EQ(x->homing_frames, 0);
}

TEST_F(MissileWeapons, AStraightMissilesOffScreenFramesNeverGoBackAndThirtyEndIt) {
    arm("kdr_many_missiles_weapon_t");
    const float2 v = camera->vanishing_point;
    // A unit a frame, back toward the screen.
    const uint32_t id = launch<kdr_normal_missile_t>("straight", {v.x + 20.0f, v.y}, [](kdr_normal_missile_t& m) {
        // Pi points toward smaller x, and 60 units a second is one unit a frame, so the launch
        // step takes the missile from 20 to 19 units beyond the vanishing point.
        m.missile_direction = 3.14159265f;
        m.missile_speed = 60.0f;
    });
    auto* m = live<kdr_normal_missile_t>(id);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->missile_pos.x, v.x + 19.0f, 1e-3f);
    // The launch step has already counted one frame off screen, and four more make 5.
    for (int i = 0; i < 4; ++i)
        m->update();
    EXPECT_EQ(m->offscreen_frames, 5);
    m->missile_pos = {v.x, v.y};
    m->update();
    EXPECT_EQ(m->offscreen_frames, 5) << "on screen again, the count stays";
    // Far off screen and flying further away, so the steps below all count: 5 + 25 = 30. The
    // missile survives the step that reaches 30 and is ended by the one after it.
    m->missile_pos = {v.x + 40.0f, v.y};
    m->missile_direction = 0.0f;
    for (int i = 0; i < 25; ++i)
        m->update();
    EXPECT_EQ(m->offscreen_frames, 30);
    EXPECT_TRUE(m->is_active());
    m->update();
    EXPECT_FALSE(m->is_active());
    EXPECT_EQ(explosions(), 0u) << "it goes without exploding";
}

TEST_F(MissileWeapons, AMissileStrikesTheFirstEnemySphereOnItsPathAndExplodes) {
    arm("kdr_many_missiles_weapon_t", R"("damage": 6)");
    // A hit takes the weapon's damage times this multiplier: 6 * 2 = 12, which leaves 988 of the
    // 1000 hit points.
    data().secondaryweapon_damage_multiplier = 2.0f;
    // Filled by hand, which keeps the test to the one enemy in the line of flight.
    stage->targetable_enemies = {entity_ref_t<kelodrav_enemy_t>(enemy(0))};
    auto* w = fixture->find<kdr_many_missiles_weapon_t>("w");
    const float2 e = camera->world_to_playfield(enemy(0)->get_world_matrix().translation());
    const uint32_t id = launch<kdr_normal_missile_t>("straight", {e.x - 5.0f, e.y}, [w](kdr_normal_missile_t& m) {
        // Set by hand because this missile was not fired by on_start, which otherwise fills it in;
        // the damage of 6 belongs to the weapon.
        m.launcher = entity_ref_t<kdr_many_missiles_weapon_t>(w);
        m.missile_speed = 60.0f;
    });
    auto* m = live<kdr_normal_missile_t>(id);
    ASSERT_NE(m, nullptr);
    // Oriented along the flight: Z the camera's X axis, X level.
    const float4x4& mw = m->get_world_matrix();
    const float3 x3 = camera->virtual3d_to_world_matrix.axis(0);
    // Dividing by the axis's length leaves the cosine of the angle between the two directions, so
    // 1 means that they point the same way.
    EXPECT_NEAR(dot(mw.axis(2), x3) / length(x3), 1.0f, 1e-4f);
    EXPECT_NEAR(mw.axis(0).y, 0.0f, 1e-5f);
    // Starts at 1 for the step taken in launch. The missile is looked up before each update
    // because it is gone after its hit, and the limit of 20 ends the loop should it miss.
    int frames = 1;
    for (; live<kdr_normal_missile_t>(id) && frames < 20; ++frames)
        m->update();
    EXPECT_EQ(frames, 5) << "it reaches the sphere's edge in its fifth step";
    EXPECT_EQ(enemy(0)->current_hp, 1000.0f - 12.0f);
    EXPECT_EQ(explosions(), 1u);
}

TEST_F(MissileWeapons, AColliderWithoutVulnerabilityOrMessageStillStopsAMissile) {
    arm("kdr_many_missiles_weapon_t", "",
        R"("kdr_sphere_collider_t": {"name": "rock", "_3d": true, "spheres": [{"center": [0, 0, 0], "radius": 5}]})");
    stage->targetable_enemies = {entity_ref_t<kelodrav_enemy_t>(enemy(0))};
    const float2 v = camera->vanishing_point;
    // 120 units a second is 2 a frame, so the launch step alone would carry the missile from one
    // unit before the vanishing point to one unit past it. It has ended by the time launch
    // returns, and just the id is left to ask about.
    const uint32_t id = launch<kdr_normal_missile_t>("straight", {v.x - 1.0f, v.y},
                                                     [](kdr_normal_missile_t& m) { m.missile_speed = 120.0f; });
    EXPECT_EQ(live<kdr_normal_missile_t>(id), nullptr);
    EXPECT_EQ(explosions(), 1u);
    EXPECT_EQ(enemy(0)->current_hp, 1000.0f) << "the rock came first";
}

TEST_F(MissileWeapons, AHomingMissileTakesItsIndexModTheListAndRepicksWhenTheTargetDies) {
    arm("kdr_homing_missiles_weapon_t");
    stage->targetable_enemies = {entity_ref_t<kelodrav_enemy_t>(enemy(0)), entity_ref_t<kelodrav_enemy_t>(enemy(1)),
                                 entity_ref_t<kelodrav_enemy_t>(enemy(2))};
    const float2 v = camera->vanishing_point;
    // Index 4 in a list of three picks entry 4 mod 3 = 1, which is enemy 1. The launch step uses
    // up one of the 120 homing frames, hence the 119 below.
    const uint32_t id =
        launch<kdr_homing_missile_t>("homing", {v.x, v.y + 3.0f}, [](kdr_homing_missile_t& m) { m.missile_index = 4; });
    auto* m = live<kdr_homing_missile_t>(id);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->target_id, enemy(1)->id);
    EXPECT_EQ(m->homing_frames, 119);
    EXPECT_GT(m->homing_blend, 0.0f);
    // The enemy is flagged dead and taken off the list by hand, which leaves enemies 0 and 2. The
    // next update has to give up its target and pick from the shorter list.
    enemy(1)->set_flag(kelodrav_enemy_t::dead, true);
    stage->targetable_enemies.erase(stage->targetable_enemies.begin() + 1);
    m->update();
    EXPECT_EQ(m->target_id, enemy(0)->id) << "4 mod 2";
    // It stops homing after its 120 frames.
    m->homing_frames = 1;
    m->update();
    EXPECT_EQ(m->target_id, 0u);
    EXPECT_EQ(m->homing_blend, 0.0f);
}

TEST_F(MissileWeapons, AHomingMissileOffScreenWithoutATargetExplodesAfterFifteenFrames) {
    arm("kdr_homing_missiles_weapon_t");
    const float2 v = camera->vanishing_point;
    const uint32_t id = launch<kdr_homing_missile_t>("homing", {v.x + 40.0f, v.y}, [](kdr_homing_missile_t&) {});
    auto* m = live<kdr_homing_missile_t>(id);
    ASSERT_NE(m, nullptr);
    // No enemy is listed, so the missile has no target and its frames off screen count: one in
    // launch and 14 here make 15. As with the straight missile the step after the limit ends it,
    // but the limit is 15 instead of 30 and it explodes.
    for (int i = 0; i < 14; ++i)
        m->update();
    EXPECT_EQ(m->offscreen_frames, 15);
    EXPECT_TRUE(m->is_active());
    m->update();
    EXPECT_FALSE(m->is_active());
    EXPECT_EQ(explosions(), 1u);
}

TEST_F(MissileWeapons, AnOffScreenTargetIsDroppedAndPickedAgainOnlyWhileTheMissileIsOnScreen) {
    arm("kdr_homing_missiles_weapon_t");
    const float2 v = camera->vanishing_point;
    stage->targetable_enemies = {entity_ref_t<kelodrav_enemy_t>(enemy(1))};
    // The second launch runs the stage's upkeep again, so this first missile has taken two steps
    // when the checks begin.
    const uint32_t on = launch<kdr_homing_missile_t>("homing", {v.x, v.y}, [](kdr_homing_missile_t&) {});
    const uint32_t off = launch<kdr_homing_missile_t>("homing", {v.x + 40.0f, v.y}, [](kdr_homing_missile_t&) {});
    auto* a = live<kdr_homing_missile_t>(on);
    auto* b = live<kdr_homing_missile_t>(off);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->target_id, enemy(1)->id);
    EXPECT_EQ(b->target_id, enemy(1)->id) << "a target held keeps the count at 0";
    EXPECT_EQ(b->offscreen_frames, 0);
    // Far outside the screen, yet still in the targetable list, so a new pick can find it again.
    enemy(1)->set_world_position({5000.0f, 0.0f, 0.0f});
    a->update();
    b->update();
    EXPECT_EQ(a->target_id, enemy(1)->id) << "picked again at once";
    // The id alone cannot show that the target was dropped, since the one enemy on the list is
    // picked again; the blend, back at 0, does.
    EXPECT_EQ(a->homing_blend, 0.0f);
    EXPECT_EQ(a->offscreen_frames, 0);
    EXPECT_EQ(b->target_id, 0u) << "dropped, not picked again off screen";
    EXPECT_EQ(b->offscreen_frames, 1);
}

TEST_F(MissileWeapons, TheLaunchRestartsTheFirstChildsClonerOrTheSecondUnderWater) {
    for (const bool underwater : {false, true}) {
        SCOPED_TRACE(underwater);
        // The place among the weapon's children decides, so the order of the two cloners in this
        // text matters and not their names. Both start inactive, so one found active was restarted
        // by on_start.
        arm("kdr_many_missiles_weapon_t", R"("child": {"cloner_t": {"name": "flash", "activate_at_startup": false},
                                                     "cloner_t": {"name": "bubbles", "activate_at_startup": false}})");
        stage->underwater_effects = underwater;
        fixture->find<kdr_many_missiles_weapon_t>("w")->on_start();
        EXPECT_EQ(fixture->find<entity_t>("flash")->is_active(), !underwater);
        EXPECT_EQ(fixture->find<entity_t>("bubbles")->is_active(), underwater);
    }
}

TEST_F(MissileWeapons, RandomPropertiesStayCleanUnderTheSanitizers) {
    // There are no expectations on results: the test passes if odd values go through launch,
    // flight and homing without a crash or a sanitizer report. Besides ordinary numbers there are
    // a zero, negatives, huge magnitudes and a NaN, which makes ordered comparisons false.
    const float values[] = {0.0f, 1.0f, -1.0f, 30.0f, 1e30f, -1e30f, 0.5f, std::numeric_limits<float>::quiet_NaN()};
    const int32_t counts[] = {0, 1, -1, 2, 30};
    // A fixed seed, so the same choices are drawn in every run and a failing round can be
    // repeated.
    uint32_t s = 12345;
    auto pick = [&s](size_t n) {
        s = random_step(s);
        return size_t(s % n);
    };
    // 8 is the length of values, as 5 is that of counts in the calls below; these numbers have to
    // follow if a table grows or shrinks.
    auto value = [&]() { return values[pick(8)]; };
    for (int round = 0; round < 16; ++round) {
        // Odd rounds take the homing weapon, so each kind gets eight of the sixteen rounds.
        const bool homing = round % 2 == 1;
        SCOPED_TRACE(round);
        arm(homing ? "kdr_homing_missiles_weapon_t" : "kdr_many_missiles_weapon_t",
            homing ? R"("object_proto": "homing")" : R"("object_proto": "straight")");
        stage->targetable_enemies = {entity_ref_t<kelodrav_enemy_t>(enemy(0)), entity_ref_t<kelodrav_enemy_t>(enemy(1))};
        auto* w = fixture->find<kdr_secondary_weapon_t>("w");
        if (homing) {
            auto* h = static_cast<kdr_homing_missiles_weapon_t*>(w);
            h->missile_count = counts[pick(5)];
            h->damage = value();
            h->angle = value();
            h->speed = value();
            h->homing_speed = value();
        } else {
            auto* m = static_cast<kdr_many_missiles_weapon_t*>(w);
            m->missile_count = counts[pick(5)];
            m->damage = value();
            m->angle = value();
            m->minspeed = value();
            m->maxspeed = value();
        }
        w->update();
        w->on_start();
        for (int f = 0; f < 60; ++f) {
            // The abort comes while missiles may still be in flight, so the remaining 40 frames
            // run on after control was lost.
            if (f == 20)
                w->on_abort();
            // The condition draws a number at frame 30 alone. If it is odd, one of the two enemies
            // is flagged dead but stays in the targetable list, unlike in the test where the list
            // is shortened as well.
            if (f == 30 && pick(2))
                enemy(int(pick(2)))->set_flag(kelodrav_enemy_t::dead, true);
            stage->update_spawned();
        }
    }
}

TEST_F(MissileWeapons, TheTrailsMaterialsFollowTheBulletsThreeDMode) {
    // Each material draws in a layer of its own, so the masks tell them apart.
    uint32_t layer = 1;
    for (const char* m : {"particle.mtl", "particle2d.mtl", "tracer.mtl", "tracer2d.mtl"}) {
        add_material(m);
        // The shift happens before the assignment, so the four masks are 2, 4, 8 and 16, one bit
        // each.
        qor3d::find_material(stringhash(m))->layer_mask = layer <<= 1;
    }
    // The particles of both switch; the ribbons only for a homing missile.
    for (const bool homing : {true, false}) {
        SCOPED_TRACE(homing);
        // The missile's cloner names the trail as its prototype, so a particle system and a ribbon
        // arrive together in one clone. The two passes differ just in the missile's class.
        arm("kdr_homing_missiles_weapon_t", "",
            stage_fixture_t::bullet_controller() + R"(,
                "folder_t": {"name": "trail", "activate_at_startup": false, "child": {
                    "particle_system_t": {"name": "sparks"}, "kdr_tracer_entity_t": {"name": "ribbon"}}},
                ")" + (homing ? "kdr_homing_missile_t" : "kdr_normal_missile_t") + R"(": {"name": "with_trail",
                    "activate_at_startup": false, "child": {"cloner_t": {"name": "c", "prototype_names": ["trail"]}}})");
        auto* bullets = fixture->find<kdr_bullet_controller_t>("bullets");
        ASSERT_NE(bullets, nullptr);
        const float2 v = camera->vanishing_point;
        const uint32_t id = homing ? launch<kdr_homing_missile_t>("with_trail", {v.x, v.y}, [](kdr_homing_missile_t&) {})
                                   : launch<kdr_normal_missile_t>("with_trail", {v.x, v.y}, [](kdr_normal_missile_t&) {});
        stage->update_spawned();
        entity_t* m = live<entity_t>(id);
        ASSERT_NE(m, nullptr);
        // The cast relies on the cloner being the missile's first child, as written in the text
        // above; its clone_id leads to the trail.
        entity_t* trail = entity_id_map_lookup(static_cast<cloner_t*>(m->first_child)->clone_id);
        ASSERT_NE(trail, nullptr);
        auto* sparks = static_cast<particle_system_t*>(trail->find_by_class(particle_system_t::static_class_index()));
        auto* ribbon = static_cast<kdr_tracer_entity_t*>(trail->find_by_class(kdr_tracer_entity_t::static_class_index()));
        ASSERT_TRUE(sparks && ribbon);
        // Noted before the loop below switches modes: with a straight missile the ribbon has to
        // keep this very material in both of them.
        const qor3d::material_t* own_ribbon = ribbon->tracer.material;
        // Off, on and off again, so the switch is seen in both directions.
        for (const bool in_3d : {false, true, false}) {
            bullets->bullets_3d = in_3d;
            stage->update_spawned();
            ASSERT_NE(live<entity_t>(id), nullptr);
            const qor3d::material_t* particles =
                qor3d::find_material(stringhash(in_3d ? "particle.mtl" : "particle2d.mtl"));
            const qor3d::material_t* ribbons =
                homing ? qor3d::find_material(stringhash(in_3d ? "tracer.mtl" : "tracer2d.mtl")) : own_ribbon;
            // Name, pointer and layer mask are held in separate fields and have to change
            // together; a new material with the old mask would be drawn in the wrong layer.
            EXPECT_EQ(sparks->particle_desc.material, stringhash(in_3d ? "particle.mtl" : "particle2d.mtl"));
            EXPECT_EQ(sparks->object.material, particles);
            EXPECT_EQ(sparks->object.layer_mask, particles->layer_mask);
            EXPECT_EQ(ribbon->tracer.material, ribbons);
            // For a straight missile this is whatever the ribbon came with, so a null has to stop
            // the test before the mask is read through it.
            ASSERT_NE(ribbons, nullptr);
            EXPECT_EQ(ribbon->tracer.layer_mask, ribbons->layer_mask);
        }
    }
}

TEST(MissileSweep, PointCrossingStartInsideShortAndBehind) {
    // The circle lies at the origin with radius 1. Standing on the edge is no hit. From -5 to -2
    // the edge at -1 would be reached at 4/3 of the step, past its end; from 2 to 5 both crossings
    // lie before the start, at -1 and -1/3.
    struct row_t {
        const char* name;
        float2 p, q;
        bool hit;
    } rows[] = {
        {"still inside", {0.5f, 0}, {0.5f, 0}, true},     {"still outside", {1.5f, 0}, {1.5f, 0}, false},
        {"still on the edge", {1, 0}, {1, 0}, false},     {"crossing", {-3, 0}, {3, 0}, true},
        {"starts inside", {0.2f, 0}, {5, 0}, true},       {"short of it", {-5, 0}, {-2, 0}, false},
        {"behind it", {2, 0}, {5, 0}, false},             {"passes beside", {-3, 1.5f}, {3, 1.5f}, false},
        {"ends inside", {-3, 0}, {-0.5f, 0}, true},
    };
    for (const row_t& r : rows)
        EXPECT_EQ(missile_sweep_hits(r.p, r.q, {0, 0}, 1.0f), r.hit) << r.name;
}

// The swept test written out in full, without the early answer for far circles.
bool full_sweep(float2 p, float2 q, float2 c, float r) {
    // Points on the step are p + t * s with t from 0 to 1. Put into the circle's equation they
    // give a * t * t + b * t + k = 0, whose roots are the crossings; k is negative when the start
    // is inside.
    const float2 s{q.x - p.x, q.y - p.y}, pc{p.x - c.x, p.y - c.y};
    const float a = s.x * s.x + s.y * s.y;
    const float k = pc.x * pc.x + pc.y * pc.y - r * r;
    // A step shorter than 0.001 counts as standing still, which also keeps a step of zero away
    // from the divisions by 2 * a below.
    if (a < 0.000001f)
        return k < 0.0f;
    const float b = 2.0f * (pc.x * s.x + pc.y * s.y);
    const float disc = b * b - 4.0f * a * k;
    // No real root means that the whole line passes beside the circle, as at a height of 1.5 past
    // a radius of 1.
    if (disc < 0.0f)
        return false;
    const float t1 = (-b - std::sqrt(disc)) / (2.0f * a), t2 = (std::sqrt(disc) - b) / (2.0f * a);
    // t1 is the entry and t2 the exit: the entry must come by the end of the step, and the exit
    // must not lie before its start. From (-3, 0) to (3, 0) with radius 1, a = 36, b = -36 and k =
    // 8 give disc = 144, t1 = 1/3 and t2 = 2/3, a hit.
    return t1 <= 1.0f && (t1 >= 0.0f || t2 >= 0.0f);
}

TEST(MissileSweep, TheEarlyAnswerForFarCirclesAgreesWithTheFullTest) {
    uint32_t s = 777;
    auto unit = [&s]() {
        // The remainder runs from 0 to 100000, so the result covers -1 to 1 in steps of 1/50000.
        s = random_step(s);
        return float(s % 100001u) / 50000.0f - 1.0f;
    };
    // Scales from a missile's step to the whole playfield, circles near the edge of the early answer.
    const float scales[] = {0.01f, 0.2f, 1.0f, 20.0f};
    for (int i = 0; i < 200000; ++i) {
        // The two indices run through all 16 pairs of step and spread, 12500 rounds for each pair.
        const float step = scales[i % 4], spread = scales[(i / 4) % 4];
        // Braced initialisers are evaluated from left to right, so the draws fall to the same
        // coordinates with any compiler.
        const float2 p{unit() * spread, unit() * spread};
        const float2 q{p.x + unit() * step, p.y + unit() * step};
        const float2 c{unit() * spread, unit() * spread};
        // The radius may come out negative. The full test squares it, and the function under test
        // has to agree there too.
        const float r = unit() * spread;
        // ASSERT stops at the first disagreement, so the output holds one set of numbers to
        // replay.
        ASSERT_EQ(missile_sweep_hits(p, q, c, r), full_sweep(p, q, c, r))
            << p.x << "," << p.y << " -> " << q.x << "," << q.y << " circle " << c.x << "," << c.y << " r " << r;
    }
}

} // namespace
