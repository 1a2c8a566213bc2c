#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/missile_weapons.h"
#include "player_fixture.h"

namespace {

constexpr float degrees = 3.14159265f / 180.0f;

std::string at(float x, float y) {
    return R"("initial_local_matrix": {"pos": [)" + std::to_string(x) + ", " + std::to_string(y) +
           R"(, 0], "rot": [0, 0, 0], "scale": [1, 1, 1]})";
}

class MissileWeapons : public PlayerTest {
protected:
    // Player 0 armed with the weapon "w"; the stage has the missile prototypes "straight" and "homing",
    // the explosion "explosion_missile_01", the enemies "e0".."e2" (1000 hit points, a hit sphere of
    // radius 1) at world x = 0, 4 and -4, and the children given.
    void arm(const std::string& weapon_class, const std::string& members = "", const std::string& children = "") {
        std::string enemies;
        const float xs[3] = {0.0f, 4.0f, -4.0f};
        for (int i = 0; i < 3; ++i)
            enemies += R"(, "kelodrav_enemy_t": {"name": "e)" + std::to_string(i) +
                       R"(", "hp": 1000, "hp_easy": 1000, "hp_normal": 1000,
                       "hit_spheres": [{"center": [0, 0, 0], "radius": 1}], )" + at(xs[i], 0) + "}";
        make(R"("child": {"folder_t": {"name": "secondary", "child": {"folder_t": {"name": "holder", "child": {
                ")" + weapon_class + R"(": {"name": "w")" + (members.empty() ? "" : ", " + members) + "}}}}}}",
             "",
             R"("kdr_normal_missile_t": {"name": "straight", "activate_at_startup": false},
                "kdr_homing_missile_t": {"name": "homing", "activate_at_startup": false},
                "folder_t": {"name": "explosion_missile_01", "activate_at_startup": false})" +
                 enemies + (children.empty() ? "" : ", " + children));
    }
    kelodrav_enemy_t* enemy(int i) const { return fixture->find<kelodrav_enemy_t>(("e" + std::to_string(i)).c_str()); }
    // The clones of that class queued or listed by the stage, in order.
    template <class T>
    std::vector<T*> clones() const {
        std::vector<T*> out;
        for (spawned_list_t* list : {&stage->spawned, &stage->pending_spawns})
            for (const spawned_entity_t& s : list->entries)
                if (s.entity->class_index() == T::static_class_index())
                    out.push_back(static_cast<T*>(s.entity));
        return out;
    }
    size_t explosions() const {
        size_t n = 0;
        for (spawned_list_t* list : {&stage->spawned, &stage->pending_spawns})
            for (const spawned_entity_t& s : list->entries)
                n += s.entity->name == stringhash("explosion_missile_01");
        return n;
    }
    float heading() const {
        const float4x4& m = ship()->get_world_matrix();
        const float2 p = camera->world_to_playfield(m.translation());
        const float2 f = camera->world_to_playfield(m.translation() + m.axis(2));
        return std::atan2(f.y - p.y, f.x - p.x);
    }
    // A straight or homing missile spawned at the playfield point, set up by `set`, then activated and
    // stepped once by the stage's upkeep; its id.
    template <class T, class F>
    uint32_t launch(const char* proto, float2 pos, F set) {
        float4x4 m = float4x4::identity_matrix();
        m.translation() = camera->playfield_to_world(pos);
        auto* c = static_cast<T*>(stage->spawn_clone(fixture->find<entity_t>(proto), m));
        set(*c);
        const uint32_t id = c->id;
        stage->update_spawned();
        return id;
    }
    template <class T>
    static T* live(uint32_t id) {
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
    for (size_t i = 0; i < m.size(); ++i) {
        EXPECT_NEAR(m[i]->missile_direction, a + (-60.0f + 4.0f * float(i)) * degrees, 1e-4f) << i;
        EXPECT_EQ(m[i]->launcher.get(), w);
    }
    EXPECT_NEAR(m[0]->missile_speed, 10.0f, 1e-4f) << "the edge";
    EXPECT_FLOAT_EQ(m[15]->missile_speed, 30.0f) << "the middle";
    EXPECT_NEAR(m[5]->missile_speed, 30.0f - (1.0f - std::cos(10.0f / 15.0f * 1.5707963f)) * 20.0f, 1e-4f);
    EXPECT_FALSE(w->on_hold());
}

TEST_F(MissileWeapons, EqualSpeedsFlyEvenlyAFanOfOneAtFullSpeedAndNoPrototypeNoMissiles) {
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

TEST_F(MissileWeapons, TheHomingFanNumbersItsMissiles) {
    arm("kdr_homing_missiles_weapon_t", R"("object_proto": "homing", "missile_count": 4, "angle": 40)");
    auto* w = fixture->find<kdr_homing_missiles_weapon_t>("w");
    w->update();
    w->on_start();
    const std::vector<kdr_homing_missile_t*> m = clones<kdr_homing_missile_t>();
    ASSERT_EQ(m.size(), 4u);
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
        m.missile_direction = 3.14159265f;
        m.missile_speed = 60.0f;
    });
    auto* m = live<kdr_normal_missile_t>(id);
    ASSERT_NE(m, nullptr);
    EXPECT_NEAR(m->missile_pos.x, v.x + 19.0f, 1e-3f);
    for (int i = 0; i < 4; ++i)
        m->update();
    EXPECT_EQ(m->offscreen_frames, 5);
    m->missile_pos = {v.x, v.y};
    m->update();
    EXPECT_EQ(m->offscreen_frames, 5) << "on screen again, the count stays";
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
    data().secondaryweapon_damage_multiplier = 2.0f;
    stage->targetable_enemies = {entity_ref_t<kelodrav_enemy_t>(enemy(0))};
    auto* w = fixture->find<kdr_many_missiles_weapon_t>("w");
    const float2 e = camera->world_to_playfield(enemy(0)->get_world_matrix().translation());
    const uint32_t id = launch<kdr_normal_missile_t>("straight", {e.x - 5.0f, e.y}, [w](kdr_normal_missile_t& m) {
        m.launcher = entity_ref_t<kdr_many_missiles_weapon_t>(w);
        m.missile_speed = 60.0f;
    });
    auto* m = live<kdr_normal_missile_t>(id);
    ASSERT_NE(m, nullptr);
    // Oriented along the flight: Z the camera's X axis, X level.
    const float4x4& mw = m->get_world_matrix();
    const float3 x3 = camera->virtual3d_to_world_matrix.axis(0);
    EXPECT_NEAR(dot(mw.axis(2), x3) / length(x3), 1.0f, 1e-4f);
    EXPECT_NEAR(mw.axis(0).y, 0.0f, 1e-5f);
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
    const uint32_t id =
        launch<kdr_homing_missile_t>("homing", {v.x, v.y + 3.0f}, [](kdr_homing_missile_t& m) { m.missile_index = 4; });
    auto* m = live<kdr_homing_missile_t>(id);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->target_id, enemy(1)->id);
    EXPECT_EQ(m->homing_frames, 119);
    EXPECT_GT(m->homing_blend, 0.0f);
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
    for (int i = 0; i < 14; ++i)
        m->update();
    EXPECT_EQ(m->offscreen_frames, 15);
    EXPECT_TRUE(m->is_active());
    m->update();
    EXPECT_FALSE(m->is_active());
    EXPECT_EQ(explosions(), 1u);
}

TEST(MissileSweep, PointCrossingStartInsideShortAndBehind) {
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

} // namespace
