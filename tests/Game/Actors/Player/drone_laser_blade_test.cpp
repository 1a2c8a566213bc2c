// The drone, laser and blade sub-weapons, driven through their operations as the ship's machine does.
#include <gtest/gtest.h>

#include <string>

#include "Game/Actors/Bullets/beam_laser.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/tracer_entity.h"
#include "Game/Actors/Player/drone_laser_blade.h"
#include "Game/World/GlobalData/logic_entities.h"
#include "player_fixture.h"

namespace {

// Builds a player with one sub-weapon named "w" and any stage entities the test needs. Weapons are
// then stepped by hand, so the expected frame counts follow from 60 frames a second.
class SubWeapons : public PlayerTest {
protected:
    // Player 0 holding the weapon (class and members given); the stage's children beside it.
    template <class W>
    W* arm(const std::string& weapon, const std::string& children = "") {
        // The weapon text is a complete entry with its own braces, so the five closing braces here
        // end just the child and folder objects around it.
        make(R"("child": {"folder_t": {"name": "secondary", "child": {"folder_t": {"name": "holder", "child": {)" +
                 weapon + "}}}}}",
             "", children);
        W* w = fixture->find<W>("w");
        // A fatal assertion cannot be used in a function that returns a value, so this one only
        // records the failure and the tests stop on a null pointer themselves.
        EXPECT_NE(w, nullptr);
        return w;
    }
    entity_t* named(const char* name) const { return fixture->find<entity_t>(name); }
    // The two ribbon materials, each in a layer of its own so the masks tell them apart.
    static void add_ribbon_materials() {
        uint32_t layer = 2;
        for (const char* m : {"tracer.mtl", "tracer2d.mtl"}) {
            add_material(m);
            // The shift happens before the store, so tracer.mtl gets mask 4 and tracer2d.mtl gets
            // 8. The material has to be added first for the lookup to find it.
            qor3d::find_material(stringhash(m))->layer_mask = layer <<= 1;
        }
    }
    static const qor3d::material_t* ribbon_material(bool in_3d) {
        return qor3d::find_material(stringhash(in_3d ? "tracer.mtl" : "tracer2d.mtl"));
    }
    // The ship's depth axis is its heading: along +x to the right, -x to the left.
    void place_ship(const float3& p, bool facing_right = true) {
        const float h = facing_right ? 1.0f : -1.0f;
        float4x4 m = float4x4::identity_matrix();
        // Axis 0 flips together with the heading, so that up stays +y on both sides: (h, 0, 0)
        // cross (0, 0, -h) is (0, 1, 0) for h of 1 or -1.
        m.axis(0) = {0, 0, -h};
        m.axis(2) = {h, 0, 0};
        m.translation() = p;
        ship()->set_world_matrix(m);
    }
};

// Entries for a child object, without the braces around them. Drones and their effects all start
// inactive, so an active one was switched on by the weapon.
constexpr const char* drone_pair = R"("entity_t": {"name": "d0", "activate_at_startup": false,
        "child": {"entity_t": {"name": "e0", "activate_at_startup": false}}},
    "entity_t": {"name": "d1", "activate_at_startup": false,
        "child": {"entity_t": {"name": "e1", "activate_at_startup": false}}})";

std::string drone_weapon(const std::string& members) {
    // The child entry follows the members directly, so they must be empty or end with a comma.
    return R"("kdr_drone_weapon_t": {"name": "w", )" + members + R"("child": {)" + drone_pair + "}}";
}

TEST_F(SubWeapons, DronesSitOnTheirTargetsAndSwapWhenTheShipFacesLeft) {
    for (bool right : {true, false}) {
        // A smooth rate of 1 puts a drone on its target in a single update, so its position can be
        // compared at once without waiting for it to drift there.
        auto* w = arm<kdr_drone_weapon_t>(drone_weapon(R"("smooth_rate": 1, "relpos": [0, 15, 0], )"));
        ASSERT_NE(w, nullptr);
        place_ship({0, 0, 0}, right);
        // The facing must be set before this call, which decides the drone in each slot. Slot 0 is
        // the upper one either way: d0 when facing right, d1 when facing left.
        w->on_start();
        ASSERT_EQ(w->drone_state, 1);
        EXPECT_EQ(w->drone(0), named(right ? "d0" : "d1"));
        EXPECT_EQ(w->drone(1), named(right ? "d1" : "d0"));
        EXPECT_TRUE(named("d0")->is_active() && named("d1")->is_active());
        for (int f = 0; f < 3; ++f) {
            // Moves the ship to x = 0, 10 and 20, so a drone left behind at an earlier target
            // would show.
            place_ship({float(f) * 10.0f, 0, 0}, right);
            w->update();
            const float3 above = w->drone(0)->get_world_matrix().translation();
            const float3 below = w->drone(1)->get_world_matrix().translation();
            EXPECT_NEAR(above.x, f * 10.0f, 1e-3f);
            EXPECT_NEAR(above.y, 15.0f, 1e-3f);
            EXPECT_NEAR(below.y, -15.0f, 1e-3f);
        }
        EXPECT_TRUE(w->on_hold());
        EXPECT_TRUE(named(right ? "e0" : "e1")->is_active());
        // Out of play the effects go off and the drones stay.
        stage->play_active = false;
        EXPECT_TRUE(w->on_hold());
        EXPECT_FALSE(named("e0")->is_active() || named("e1")->is_active());
        stage->play_active = true;
    }
}

TEST_F(SubWeapons, ADroneHittingAWallExplodesAndBothGoneEndTheWeapon) {
    auto* w = arm<kdr_drone_weapon_t>(drone_weapon(R"("smooth_rate": 1, )"),
                                      R"("kdr_trianglemesh_collider_t": {"name": "wall"},
                                         "entity_t": {"name": "explosion_missile_01", "activate_at_startup": false})");
    ASSERT_NE(w, nullptr);
    place_ship({0, 0, 0});
    w->on_start();
    w->update();
    // A hold before the wall exists shows that the drones last without it, so the crash below
    // comes from the wall.
    EXPECT_TRUE(w->on_hold());
    give_wall("wall", 2.0f); // both drones within 4 of it
    EXPECT_TRUE(w->on_hold()); // they crash this frame
    EXPECT_FALSE(named("d0")->is_active());
    EXPECT_FALSE(named("d1")->is_active());
    // One explosion is queued for each drone. The hold in which they crash still returns true, and
    // the next one finds both gone and ends the weapon.
    EXPECT_EQ(stage->pending_spawns.entries.size(), 2u);
    EXPECT_FALSE(w->on_hold());
}

TEST_F(SubWeapons, DronesReturnForASecondAndAnInterruptedUseResumes) {
    auto* w = arm<kdr_drone_weapon_t>(drone_weapon(R"("lifespan": 2, )"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->suspendable, 1);
    place_ship({0, 0, 0});
    w->on_start();
    EXPECT_FLOAT_EQ(w->drone_time, 2.0f);
    // Thirty frames use up half a second of the lifespan of 2, which leaves the 1.5 seconds that
    // on_finish() saves.
    for (int f = 0; f < 30; ++f) {
        w->update();
        ASSERT_TRUE(w->on_hold());
    }
    w->on_finish();
    // State 2 is the flight back after the finish, between 1 for drones in use and 0 for none out.
    EXPECT_EQ(w->drone_state, 2);
    EXPECT_NEAR(w->drone_saved_time, 1.5f, 1e-4f);
    // Sixty updates make the full second and still leave state 2; the next update passes it and
    // puts the drones away.
    for (int f = 0; f < 60; ++f)
        w->update();
    EXPECT_EQ(w->drone_state, 2);
    w->update();
    EXPECT_EQ(w->drone_state, 0);
    EXPECT_FALSE(named("d0")->is_active() || named("d1")->is_active());
    // Near the ship by then.
    w->interrupted = true;
    w->on_start();
    EXPECT_NEAR(w->drone_time, 1.5f, 1e-4f);
    w->interrupted = false;
    w->on_start();
    EXPECT_FLOAT_EQ(w->drone_time, 2.0f);
}

TEST_F(SubWeapons, ADronePairOnAPlaneWithoutOneFliesNoneAndEnds) {
    // The weapon carries a single pair, d0 and d1, and with index 3 no pair is found to fly.
    data().arcade_mode_player_plane_index = 3;
    auto* w = arm<kdr_drone_weapon_t>(drone_weapon(""));
    ASSERT_NE(w, nullptr);
    w->on_start();
    w->update();
    EXPECT_FALSE(w->on_hold());
    w->on_finish();
    // Seventy updates are more than the 61 a return takes, so a return begun without drones would
    // also have come to its end.
    for (int f = 0; f < 70; ++f)
        w->update();
    EXPECT_EQ(w->drone_state, 0);
}

TEST_F(SubWeapons, TheLaserTimeStopsWhilePlayIsOffAndAResumedLaserKeepsIt) {
    auto* w = arm<kdr_laser_weapon_t>(R"("kdr_laser_weapon_t": {"name": "w", "duration": 1, "child": {
        "folder_t": {"name": "beam", "activate_at_startup": false, "child": {
            "kdr_laser_entity_t": {"name": "laser", "damage": 0}}}}})");
    ASSERT_NE(w, nullptr);
    entity_t* beam = named("beam");
    w->on_start();
    EXPECT_TRUE(beam->is_active());
    EXPECT_FLOAT_EQ(w->laser_time, 1.0f);
    for (int f = 0; f < 30; ++f)
        ASSERT_TRUE(w->on_hold());
    // Kept to compare exactly and not within a tolerance: the holds with play off must not take
    // even a rounding step from the time.
    const float left = w->laser_time;
    EXPECT_NEAR(left, 0.5f, 1e-4f);
    stage->play_active = false;
    for (int f = 0; f < 100; ++f)
        ASSERT_TRUE(w->on_hold());
    EXPECT_FALSE(beam->is_active());
    EXPECT_EQ(w->laser_time, left);
    // Finishing while play is off must keep the remaining time, which the interrupted start below
    // takes up again.
    w->on_finish();
    stage->play_active = true;
    w->interrupted = true;
    w->on_start();
    EXPECT_EQ(w->laser_time, left);
    int frames = 0;
    while (w->on_hold())
        ++frames;
    // Half a second is 30 holds, and the last one returns false without being counted.
    EXPECT_NEAR(frames, 29, 1);
    // Running out of time does not switch the beam off; on_finish() does that.
    EXPECT_TRUE(beam->is_active());
    w->on_finish();
    EXPECT_FALSE(beam->is_active());
}

TEST_F(SubWeapons, TheBladeLastsItsLifespanAndFollowsTheShip) {
    auto* w = arm<kdr_sword_weapon_t>(R"("kdr_sword_weapon_t": {"name": "w", "sword_lifespan": 0.5, "child": {
        "entity_t": {"name": "a", "activate_at_startup": false}, "entity_t": {"name": "b", "activate_at_startup": false}}})");
    ASSERT_NE(w, nullptr);
    w->on_start();
    EXPECT_TRUE(named("a")->is_active() && named("b")->is_active());
    // Starts at 1 for the hold that returns false, so half a second counts as the full 30 holds.
    int frames = 1;
    while (w->on_hold())
        ++frames;
    EXPECT_NEAR(frames, 30, 1);
    // The ship moves after the blade was started, so matching its position needs update() to carry
    // the weapon along.
    place_ship({30, 40, 5});
    w->update();
    EXPECT_NEAR(w->get_world_matrix().translation().x, 30.0f, 1e-4f);
    EXPECT_NEAR(w->get_world_matrix().translation().y, 40.0f, 1e-4f);
    w->on_finish();
    EXPECT_FALSE(named("a")->is_active() || named("b")->is_active());
}

TEST_F(SubWeapons, TheLaserTakesTheRibbonOfTheBulletsModeAtItsStart) {
    add_ribbon_materials();
    for (const bool in_3d : {true, false}) {
        SCOPED_TRACE(in_3d);
        // The beam's own 3D flag is set opposite to the bullets' mode, so a matching ribbon can
        // come only from the bullet controller.
        auto* w = arm<kdr_laser_weapon_t>(R"("kdr_laser_weapon_t": {"name": "w", "child": {
            "folder_t": {"name": "beam", "activate_at_startup": false, "child": {
                "kdr_laser_entity_t": {"name": "laser", "damage": 0, "_3d_render": )" +
                                              std::string(in_3d ? "false" : "true") + "}}}}}",
                                          stage_fixture_t::bullet_controller());
        ASSERT_NE(w, nullptr);
        // Set before the start, because that is when the laser picks its ribbon.
        fixture->find<kdr_bullet_controller_t>("bullets")->bullets_3d = in_3d;
        w->on_start();
        auto* laser = fixture->find<kdr_laser_entity_t>("laser");
        EXPECT_EQ(laser->tracer.material, ribbon_material(in_3d)) << "not the beam's own";
        EXPECT_EQ(laser->tracer.layer_mask, ribbon_material(in_3d)->layer_mask);
    }
}

TEST_F(SubWeapons, TheBladeSwitchesItsBeamsAndRibbonsEveryHoldAndItsBeamCutsBullets) {
    add_ribbon_materials();
    // The blade is a cloner that names a prototype among the stage's children, so the beam and
    // ribbon in use belong to a clone and not to entities written under the weapon.
    auto* w = arm<kdr_sword_weapon_t>(R"("kdr_sword_weapon_t": {"name": "w", "sword_lifespan": 5, "child": {
        "cloner_t": {"name": "c", "activate_at_startup": false, "prototype_names": ["blade"]}}})",
                                      stage_fixture_t::bullet_controller() + R"(,
        "folder_t": {"name": "blade", "activate_at_startup": false, "child": {
            "kdr_laser_entity_t": {"name": "edge", "player_laser": true, "damage": 0, "speed": 100000,
                "max_length": 300, "section_length": 50, "hit_width": 2},
            "kdr_tracer_entity_t": {"name": "ribbon"}}})");
    ASSERT_NE(w, nullptr);
    auto* bullets = fixture->find<kdr_bullet_controller_t>("bullets");
    w->on_start();
    stage->update_spawned(); // the clone starts
    // Reached through the cloner's clone_id, because the prototype has a beam and a ribbon of its
    // own that a lookup by name could return instead.
    entity_t* clone = entity_id_map_lookup(fixture->find<cloner_t>("c")->clone_id);
    ASSERT_NE(clone, nullptr);
    auto* edge = static_cast<kdr_laser_entity_t*>(clone->find_by_class(kdr_laser_entity_t::static_class_index()));
    auto* ribbon = static_cast<kdr_tracer_entity_t*>(clone->find_by_class(kdr_tracer_entity_t::static_class_index()));
    ASSERT_TRUE(edge && ribbon);
    // Goes to 3D, to 2D and back, so both directions of the switch are checked within one use. A
    // choice made at the start alone would fail on the second turn.
    for (const bool in_3d : {true, false, true}) {
        bullets->bullets_3d = in_3d;
        ASSERT_TRUE(w->on_hold());
        for (const kdr_tracer_t* t : {&edge->tracer, &ribbon->tracer}) {
            EXPECT_EQ(t->material, ribbon_material(in_3d)) << in_3d;
            EXPECT_EQ(t->layer_mask, ribbon_material(in_3d)->layer_mask) << in_3d;
        }
    }
    // The beam is a player laser: an enemy bullet half way along it dies with its next step.
    const float4x4& m = edge->get_world_matrix();
    kdr_bullet_t b;
    // The beam runs from its origin along axis 2, and half its length is mapped to the playfield
    // to place the bullet. The length is asserted below, since at zero the bullet would sit on the
    // origin and prove nothing.
    b.pos = camera->world_to_playfield(m.translation() + m.axis(2) * (edge->beam_length / 2.0f));
    kdr_bullet_system_t& enemy = bullets->pools[kdr_bullet_controller_t::enemy_pool];
    enemy.append(b);
    ASSERT_GT(edge->beam_length, 0.0f);
    // The beam is stepped directly, without another hold of the weapon, so the cancelling is its
    // own work.
    edge->update();
    EXPECT_EQ(enemy.bullets.back().vanish, 1);
}

} // namespace
