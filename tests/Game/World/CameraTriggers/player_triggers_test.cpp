/*
 * Builds small stages from JSON text, fires triggers found by name and checks what each one
 * changes in the named entities, the player ships or the stage's own switches. The tests call
 * fire() directly, without stepping the camera, so they cover the effect of a fire and not its
 * timing. Within a test, ships and stage keep what an earlier fire left, and several checks build
 * on that, so the order of the fires matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "Game/World/CameraTriggers/player_triggers.h"
#include "trigger_stage.h"

namespace {

class PlayerTriggers : public TriggerStage {};

TEST_F(PlayerTriggers, ActivateAndDeactivateByName) {
    make(R"("entity_t": {"name": "wave", "activate_at_startup": false},
            "entity_t": {"name": "old", "child": {"entity_t": {"name": "old_child"}}},
            "entity_t": {"name": "closed", "activate_at_startup": false,
                         "child": {"entity_t": {"name": "inner", "activate_at_startup": false}}},
            "kdr_activate_trigger_t": {"name": "both", "m_activate": "wave", "m_deactivate": "old"},
            "kdr_activate_trigger_t": {"name": "off_only", "m_deactivate": "wave"},
            "kdr_activate_trigger_t": {"name": "under_inactive", "m_activate": "inner"},
            "kdr_activate_trigger_t": {"name": "missing", "m_activate": "nobody", "m_deactivate": ""})");
    // One fire does both halves, and switching off "old" also takes down its child, which the
    // trigger does not name.
    find<kdr_activate_trigger_t>("both")->fire();
    EXPECT_TRUE(find<entity_t>("wave")->is_active());
    EXPECT_FALSE(find<entity_t>("old")->is_active());
    EXPECT_FALSE(find<entity_t>("old_child")->is_active());

    // Needs the fire above: "wave" starts inactive, so this check means something only once it has
    // been switched on.
    find<kdr_activate_trigger_t>("off_only")->fire();
    EXPECT_FALSE(find<entity_t>("wave")->is_active());

    // Its parent "closed" is still inactive, so naming "inner" is not enough to make it active.
    find<kdr_activate_trigger_t>("under_inactive")->fire();
    EXPECT_FALSE(find<entity_t>("inner")->is_active());

    // Nothing to compare here: the fire only has to get through a name that no entity bears.
    find<kdr_activate_trigger_t>("missing")->fire();
}

TEST_F(PlayerTriggers, VelocitySetsEveryShip) {
    make(R"("kdr_player_velocity_trigger_t": {"name": "v", "speed": 0.4, "accel": 0.05})");
    // The starting values differ from the trigger's 0.4 and 0.05, so an untouched ship would fail
    // below.
    EXPECT_EQ(fixture->player(0)->current_speed, 1.0f);
    EXPECT_EQ(fixture->player(1)->current_accel_rate, 0.4f);
    find<kdr_player_velocity_trigger_t>("v")->fire();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(fixture->player(i)->current_speed, 0.4f) << i;
        EXPECT_EQ(fixture->player(i)->current_accel_rate, 0.05f) << i;
    }
    // One player: the second ship is not the stage's.
    fixture->player(1)->current_speed = 9;
    // The second ship object still exists; its marker value 9 survives because the fire keeps to
    // player_count.
    stage->player_count = 1;
    find<kdr_player_velocity_trigger_t>("v")->fire();
    EXPECT_EQ(fixture->player(1)->current_speed, 9.0f);
}

TEST_F(PlayerTriggers, ControlAndShooting) {
    // "on" sets neither switch, and its fire below turns both on, so true is the default of both.
    make(R"("kdr_playercontrol_trigger_t": {"name": "off", "enable_player_control": false, "allow_shooting": false},
            "kdr_playercontrol_trigger_t": {"name": "on"})");
    fixture->player(0)->playfield_pos = {0.3f, 0.1f};
    find<kdr_playercontrol_trigger_t>("off")->fire();
    EXPECT_FALSE(stage->play_active);
    EXPECT_FALSE(stage->primary_weapon_enabled);
    // No pull: the ships stay where they are.
    EXPECT_EQ(fixture->player(0)->move_time_left, 0.0f);
    EXPECT_EQ(fixture->player(0)->playfield_pos, float2(0.3f, 0.1f));

    // Nothing at all while the piano holds the game.
    stage->clock_frozen = true;
    // Both flags are still false from "off", so either one turning true would show that the fire
    // got through.
    find<kdr_playercontrol_trigger_t>("on")->fire();
    EXPECT_FALSE(stage->play_active);
    EXPECT_FALSE(stage->primary_weapon_enabled);
    stage->clock_frozen = false;
    find<kdr_playercontrol_trigger_t>("on")->fire();
    EXPECT_TRUE(stage->play_active);
    EXPECT_TRUE(stage->primary_weapon_enabled);
}

TEST_F(PlayerTriggers, PullsTheShipsToTheirTargets) {
    // ide_huz_be is the target with one player, the p1 and p2 targets serve two. The 2 is the
    // whole duration for "fixed" but seconds per unit of distance for "by_distance".
    make(R"("kdr_playercontrol_trigger_t": {"name": "fixed", "behuz_e_kozepre": true, "ilyen_sebesseggel_huz_be": 2,
                "ide_huz_be": [0.5, 0], "ide_huz_be_p1": [-0.5, 0.2], "ide_huz_be_p2": [-0.5, -0.2]},
            "kdr_playercontrol_trigger_t": {"name": "by_distance", "behuz_e_kozepre": true,
                "ilyen_sebesseggel_huz_be": 2, "legyen_inkabb_megiscsak_sunkutya": true,
                "ide_huz_be": [0.3, 0.4], "ide_huz_be_p1": [0.3, 0.4], "ide_huz_be_p2": [-0.5, -0.2]})");
    kelodrav_player_t* p0 = fixture->player(0);
    kelodrav_player_t* p1 = fixture->player(1);

    stage->player_count = 1;
    p0->playfield_pos = {0.1f, 0.1f};
    // The target is about 0.41 away, yet the pull takes the full 2 s: distance plays no part here.
    find<kdr_playercontrol_trigger_t>("fixed")->fire();
    EXPECT_EQ(p0->move_start, float2(0.1f, 0.1f));
    EXPECT_EQ(p0->move_target, float2(0.5f, 0.0f));
    EXPECT_EQ(p0->move_duration, 2.0f);
    EXPECT_EQ(p0->move_time_left, 2.0f);
    EXPECT_EQ(p1->move_time_left, 0.0f);

    // By distance: 0.5 from the origin at 2 s per unit; already at the target takes 0 s.
    p0->playfield_pos = {0, 0};
    find<kdr_playercontrol_trigger_t>("by_distance")->fire();
    EXPECT_FLOAT_EQ(p0->move_duration, 1.0f);
    p0->playfield_pos = {0.3f, 0.4f};
    find<kdr_playercontrol_trigger_t>("by_distance")->fire();
    EXPECT_EQ(p0->move_duration, 0.0f);
    EXPECT_EQ(p0->move_time_left, 0.0f);

    // Two players: each to its own target, each with its own distance.
    stage->player_count = 2;
    // Straight above its by_distance target: 0.8 - (-0.2) = 1 unit, at 2 s per unit 2 s. The first
    // ship still stands on its own target, since a fire only sets up the move and no update runs,
    // hence its 0 s.
    p1->playfield_pos = {-0.5f, 0.8f};
    find<kdr_playercontrol_trigger_t>("fixed")->fire();
    EXPECT_EQ(p0->move_target, float2(-0.5f, 0.2f));
    EXPECT_EQ(p1->move_target, float2(-0.5f, -0.2f));
    find<kdr_playercontrol_trigger_t>("by_distance")->fire();
    EXPECT_EQ(p0->move_duration, 0.0f);
    EXPECT_FLOAT_EQ(p1->move_duration, 2.0f);
}

} // namespace
