/*
 * Builds small stages from text and checks what activation, messages and direct calls leave in a
 * ship: its model, guns, weapon, ability, material overrides, panels and lives. make() serves
 * where the stage's defaults will do; build() followed by fixture->activate() is used where stage
 * fields must be set in between, since the ships read them on activation. The run's data is set
 * before either when the loadout depends on it. Resetting the fixture ends the stage, so pointers
 * into it must be fetched again afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Core/scene_loader.h"
#include "Game/Actors/Bullets/bullet_emitter.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Game/Actors/Player/secondary_weapon.h"
#include "Game/Scene/global_params.h"
#include "Game/World/CameraTriggers/link_to_node.h"
#include "Gui/gui_scene.h"
#include "Render/mesh.h"
#include "Render/shader_constants.h"
#include "player_fixture.h"
#include "player_probes.h"

namespace {

// Gun sets of 2, 3 and 4 guns: a set's gun count is its index + 2.
std::string gun_sets() {
    // Folder names count from 1 while the ship's gun_set counts from 0: "Playerloves 1" is set 0
    // with gun10 and gun11, and "Playerloves 3" is set 2 with gun30 to gun33. The text ends in a
    // comma, so the caller has to add another child after it.
    std::string s;
    for (int set = 1; set <= 3; ++set) {
        s += R"("folder_t": {"name": "Playerloves )" + std::to_string(set) + R"(", "child": {)";
        for (int g = 0; g < set + 1; ++g)
            s += std::string(g ? ", " : "") + R"("kdr_bullet_emitter_t": {"name": "gun)" + std::to_string(set) +
                 std::to_string(g) + R"("})";
        s += "}}, ";
    }
    return s;
}

// A ship with every part the loadout reads: three sub-weapon holders (the third holds no weapon), three
// pilot abilities, the gun sets, panels holding one panel model, the three engine sounds and the entity
// the death switches off. `more`: further children.
std::string full_ship(const std::string& more = "") {
    // The text starts at "child" without outer braces. The three damages differ, so a sum tells
    // which weapons took part: holder0 gives 1 and holder1 gives 2 + 0.5. The comma before `more`
    // is added here, so callers pass their children without one.
    return R"("child": {
        "folder_t": {"name": "secondary", "child": {
            "folder_t": {"name": "holder0", "child": {"probe_weapon_t": {"name": "w0", "damage": 1}}},
            "folder_t": {"name": "holder1", "child": {"probe_weapon_t": {"name": "w1", "damage": 2},
                                                      "probe_weapon_t": {"name": "w1b", "damage": 0.5},
                                                      "folder_t": {"name": "w1c"}}},
            "folder_t": {"name": "holder2", "child": {"folder_t": {"name": "no_weapon"}}}}},
        "folder_t": {"name": "gunners", "child": {"folder_t": {"name": "g0"}, "folder_t": {"name": "g1"},
                                                   "folder_t": {"name": "g2"}}},
        )" + gun_sets() +
           R"("folder_t": {"name": "panels", "child": {"model_t": {"name": "panel", "object": "ships/panel"}}},
        "folder_t": {"name": "sound_plane_1"}, "folder_t": {"name": "sound_plane_2"},
        "folder_t": {"name": "sound_plane_3"},
        "folder_t": {"name": "deactivate_after_player_death"})" +
           (more.empty() ? "" : ", " + more) + "}";
}

class PlayerShip : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        add_material("lit_metal.mtl");
        add_material("lit_metal_paint.mtl");
        plane_list();
        for (int i = 0; i < 9; ++i)
            load_ship_model("ships/plane" + std::to_string(i), {{"weapon01"}});
        load_ship_model("ships/panel", {});
        // Maps a plane index to its gun set. There are eight entries for nine planes, so plane 8
        // has none of its own and takes the last one, 1.
        data().player_plane_primary_weapon_coupling = {0, 1, 2, 0, 1, 2, 0, 1};
    }

    // Of player 0's subtree unless another root is given.
    entity_t* named(const char* name, entity_t* root = nullptr) const {
        return (root ? root : ship(0))->find_by_name(name);
    }
    // A name that is not found counts as inactive, so a misspelt name makes a check for false
    // pass.
    bool active(const char* name, entity_t* root = nullptr) const {
        entity_t* e = named(name, root);
        return e && e->is_active();
    }
    // Which of the entities is active: its index, -1 for none, 9 for several.
    int32_t active_one(std::initializer_list<const char*> names, entity_t* root = nullptr) const {
        // The value 9 can mean several only because the lists passed in are shorter than that; a
        // real index 9 would look the same.
        int32_t found = -1, i = 0;
        for (const char* n : names) {
            if (active(n, root))
                found = found < 0 ? i : 9;
            ++i;
        }
        return found;
    }
    // A loaded model is identified by the hash of its path, which lets a test compare it without
    // the text.
    static stringhash plane_model(int i) { return hash_string("ships/plane" + std::to_string(i)); }
};

// Every row sets the run's data, builds a fresh stage, sets the stage's fields, activates and then
// checks one ship. A new case needs only a new row. SCOPED_TRACE adds the row's text to a failure,
// since all rows share the same checks.
TEST_F(PlayerShip, TheLoadoutOfEveryModeFromOneTable) {
    const struct row_t {
        const char* what;
        int32_t game_mode, multi_mode, arcade_plane, start_plane, end_plane;
        bool swapped;
        int32_t player;
        const char* stage_name;
        // Written into the document as player2_coop_scale; at 0 the parameters entity is left out
        // altogether, which is a different case from a scale of zero.
        float params_scale; // 0: no level parameters
        // Expected: the plane whose model is bound (-1 none), scale, gun set, model index, engine sound.
        int32_t model;
        // Plane 8 flies at 0.3 and the others at 1. In story mode the end's plane decides, not the
        // one shown: start 5 with end 8 gives 0.3, and start 8 with end 2 gives 1. For the second
        // co-op ship the level parameters, when present, win with 0.7.
        float scale;
        // The gun set is the coupling's entry for the run's plane: plane 4 gives set 1. The second
        // co-op ship shows plane 8 but takes the entry of the run's plane 2, set 2. In versus the
        // entry of arcade_stage, 4 here, decides instead. Planes 8 and 12 lie past the list and
        // get its last entry, 1.
        int32_t gun_set, model_index, sound;
    } rows[] = {
        {"arcade plane 0", 0, 0, 0, 0, 0, false, 0, "stage", 0, 0, 1.0f, 0, -1, 0},
        {"arcade plane 4", 0, 0, 4, 0, 0, false, 0, "stage", 0, 4, 1.0f, 1, -1, 1},
        {"arcade plane 8: the coupling's last entry", 0, 0, 8, 0, 0, false, 0, "stage", 0, 8, 0.3f, 1, -1, 0},
        {"story before the swap: the end's plane 8 sets the scale", 1, 0, 0, 5, 8, false, 0, "stage", 0, 5, 0.3f, 2,
         -1, 2},
        {"story after the swap", 1, 0, 0, 5, 8, true, 0, "stage", 0, 8, 0.3f, 1, -1, 0},
        {"story plane 8 ending on plane 2", 1, 0, 0, 8, 2, false, 0, "stage", 0, 8, 1.0f, 1, -1, 0},
        {"co-op second ship", 0, 1, 2, 0, 0, false, 1, "stage", 0, 8, 0.3f, 2, 8, 0},
        {"co-op second ship with level parameters", 0, 1, 2, 0, 0, false, 1, "stage", 0.7f, 8, 0.7f, 2, 8, 0},
        {"versus arena", 0, 2, 3, 0, 0, false, 0, "arena", 0, 8, 0.3f, 1, 8, 1},
        {"versus_3", 0, 2, 3, 0, 0, false, 1, "versus_3", 0, 1, 1.0f, 1, 1, 1},
        {"a plane outside the list", 0, 0, 12, 0, 0, false, 0, "stage", 0, -1, 1.0f, 1, -1, -1},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.what);
        data().game_mode = r.game_mode;
        data().multi_mode = r.multi_mode;
        data().arcade_mode_player_plane_index = int8_t(r.arcade_plane);
        // Fixed at 4 for all rows. Its coupling entry is 1 while the versus rows' plane 3 has
        // entry 0, so the rows show which of the two is used.
        data().arcade_stage = 4;
        stage_swapped = r.swapped;
        const std::string params = r.params_scale > 0.0f ? R"("kdr_global_params_t": {"name": "params", "player2_coop_scale": )" +
                                                               std::to_string(r.params_scale) + "}"
                                                         : "";
        // Rows that check the second ship, and all versus rows, need two players. The others build
        // both ships but take the second out of the stage's list before activation.
        const int32_t players = r.player == 1 || r.multi_mode == 2 ? 2 : 1;
        build(full_ship(), full_ship(), params);
        stage->story_mode_params_start.player_plane_index = r.start_plane;
        stage->story_mode_params_end.player_plane_index = r.end_plane;
        // Must be set before activation, because in versus the stage's name picks the plane:
        // "versus_3" shows plane 1 and "arena" plane 8.
        stage->name = stringhash(r.stage_name);
        stage->player_count = players;
        if (players < 2)
            stage->players[1] = nullptr;
        // The parameters activate before the ships, as a stage's global entities come first.
        if (entity_t* p = stage->find_by_name("params"))
            p->activate(false);
        fixture->activate();

        kelodrav_player_t* s = ship(r.player);
        // A plane outside the list binds no model, so the node list is empty and the scale can
        // only be checked on the ship's own field.
        if (r.model < 0) {
            EXPECT_TRUE(s->model.nodes.empty());
        } else {
            EXPECT_EQ(s->model.model, plane_model(r.model));
            ASSERT_FALSE(s->model.nodes.empty());
            // The length of the root node's first axis is the scale that reaches the drawn model,
            // which checks more than the stored number.
            EXPECT_NEAR(length(s->model.nodes[0].world_matrix.axis(0)), r.scale, 1e-5f);
        }
        EXPECT_FLOAT_EQ(s->ship_scale, r.scale);
        EXPECT_EQ(s->gun_set, r.gun_set);
        // Holds because gun_sets() gives each set its index + 2 guns.
        EXPECT_EQ(s->gun_count, r.gun_set + 2);
        EXPECT_EQ(s->model_index, r.model_index);
        EXPECT_EQ(active_one({"sound_plane_1", "sound_plane_2", "sound_plane_3"}, s), r.sound);
        // Ends this row's stage before the next one is built, and clears the swap flag, which the
        // fixture does not own.
        fixture.reset();
        stage_swapped = false;
    }
}

TEST_F(PlayerShip, TheCoopSecondShipStartsHiddenBesideTheStartWithoutAnAbility) {
    data().multi_mode = 1;
    data().arcade_mode_gunner_index = 1;
    build(full_ship(), full_ship());
    // Only the single-player start is set. The first ship takes it as it is, and the second stands
    // 0.1 further along x, at -0.5 instead of -0.6.
    stage->player_startpos_singleplayer = {-0.6f, 0.2f};
    fixture->activate();
    const kelodrav_player_t* first = ship(0);
    const kelodrav_player_t* second = ship(1);
    EXPECT_TRUE(first->is_rendered());
    EXPECT_EQ(first->playfield_pos, (float2{-0.6f, 0.2f}));
    EXPECT_EQ(first->pad_index, -2);
    // The run's ability index 1 gives the first ship g1. The second ship has the same children and
    // still gets none.
    ASSERT_NE(first->gunner.get(), nullptr);
    EXPECT_EQ(first->gunner.get()->name, stringhash("g1"));

    EXPECT_FALSE(second->is_rendered());
    EXPECT_FLOAT_EQ(second->playfield_pos.x, -0.5f);
    EXPECT_FLOAT_EQ(second->playfield_pos.y, 0.2f);
    EXPECT_EQ(coop_join_fade, 0.0f);
    EXPECT_TRUE(second->appear_effect_pending);
    EXPECT_EQ(second->pad_index, -3);
    EXPECT_EQ(second->gunner.get(), nullptr);
}

// Indices count the children of "secondary" and "gunners", so 1 means holder1 and 2 means g2. The
// weapon is the holder's first child, here w1, although w1b also counts towards the damage.
TEST_F(PlayerShip, TheRunPicksTheHolderAndTheAbility) {
    data().arcade_mode_secondary_weapon_index = 1;
    data().arcade_mode_gunner_index = 2;
    make(full_ship());
    kelodrav_player_t* s = ship();
    EXPECT_EQ(s->secondary_holder.get(), named("holder1"));
    EXPECT_EQ(s->secondary_weapon.get(), named("w1"));
    EXPECT_EQ(active_one({"g0", "g1", "g2"}), 2);
    EXPECT_EQ(s->gunner.get(), named("g2"));
    // Every weapon of the holder adds its damage; the holder's other children do not.
    EXPECT_FLOAT_EQ(s->sub_weapon_damage_at({0, 0}, 1.0f), 2.5f);

    // In story mode the stage chooses; a checkpoint restart takes the ability of the stage's end.
    data().game_mode = 1;
    // The three indices differ from the run's 1 and 2, so the results show that the run's choice
    // is no longer read.
    stage->story_mode_params_start.character_index = 0;
    stage->story_mode_params_start.gunner_index = 0;
    stage->story_mode_params_end.gunner_index = 1;
    // A negative index asks for the default choice, here that of the stage instead of the run.
    s->select_secondary(-1);
    s->select_gunner(-1);
    EXPECT_EQ(s->secondary_holder.get(), named("holder0"));
    EXPECT_EQ(s->gunner.get(), named("g0"));
    stage->restart_from_checkpoint = true;
    s->select_gunner(-1);
    EXPECT_EQ(s->gunner.get(), named("g1"));
    // Selecting marks the ability to start with the ship and takes the mark from the one chosen
    // before; otherwise two abilities would start together.
    EXPECT_TRUE(named("g1")->flags & entity_flag_pending);
    EXPECT_FALSE(named("g0")->flags & entity_flag_pending) << "an earlier choice does not start with the ship";
}

TEST_F(PlayerShip, LoadoutIndicesOutsideTheirListsSelectNothing) {
    make(full_ship());
    kelodrav_player_t* s = ship();
    // There are three holders, so 3 is the first index past the end. The selection made on
    // activation has to be cleared, not kept, and the damage drops to 0.
    data().arcade_mode_secondary_weapon_index = 3;
    s->select_secondary(-1);
    EXPECT_EQ(s->secondary_holder.get(), nullptr);
    EXPECT_EQ(s->secondary_weapon.get(), nullptr);
    EXPECT_EQ(s->sub_weapon_damage_at({0, 0}, 1.0f), 0.0f);
    data().arcade_mode_secondary_weapon_index = 2;
    s->select_secondary(-1);
    EXPECT_EQ(s->secondary_holder.get(), named("holder2"));
    EXPECT_EQ(s->secondary_weapon.get(), nullptr) << "its first child is no weapon";
    // Clears only the reference. Selecting does not stop an ability that is already running, so g0
    // remains active.
    s->select_gunner(5);
    EXPECT_EQ(s->gunner.get(), nullptr);
    EXPECT_EQ(active_one({"g0", "g1", "g2"}), 0) << "the running ability stays until the next activation";
    s->select_gunner(-4);
    EXPECT_EQ(s->gunner.get(), named("g0")) << "a negative index is the run's choice";

    // A ship without "secondary" or "gunners".
    make();
    // The second make() built a new stage, so the ship is fetched anew; s belonged to the earlier
    // one.
    EXPECT_EQ(ship()->secondary_holder.get(), nullptr);
    EXPECT_EQ(ship()->gunner.get(), nullptr);
    EXPECT_EQ(ship()->gun_count, 0);
}

// The secondary index 1 would give holder1, so finding holder0 after the message shows that
// set_plane does not use the run's choice for the weapon.
TEST_F(PlayerShip, SetPlaneTakesTheFirstHolderThePlanesModelAndGuns) {
    data().arcade_mode_secondary_weapon_index = 1;
    data().arcade_mode_gunner_index = 0;
    make(full_ship(R"("kdr_link_to_3d_node_t": {"name": "link", "node_name": "weapon02"})"));
    kelodrav_player_t* s = ship();
    auto* link = static_cast<kdr_link_to_3d_node_t*>(named("link"));
    // The first plane's model has only weapon01, so a link that asks for weapon02 starts without a
    // node.
    EXPECT_EQ(link->node(), nullptr);

    // The plane list names plane 4 anew with two fire nodes: a model of its own.
    data().arcade_mode_player_plane_list[4] = "ships/plane4b";
    // The list entry and the model have to be in place before the message, which looks the plane
    // up by its index.
    load_ship_model("ships/plane4b", {{"weapon01"}, {"weapon02"}});
    message_params_t params;
    params.get_or_add(name_hash("plane_index")).set_int(4);
    params.get_or_add(name_hash("gunner_index")).set_int(2);
    EXPECT_EQ(s->handle_message(name_hash("set_plane"), &params), 0);
    EXPECT_EQ(s->secondary_holder.get(), named("holder0")) << "not the pilot's";
    EXPECT_EQ(s->gunner.get(), named("g2"));
    EXPECT_EQ(s->model.model, hash_string("ships/plane4b"));
    // The root counts as a fire node beside weapon01 and weapon02.
    EXPECT_EQ(s->fire_node_count, 3);
    // Plane 4 couples to set 1, which holds three guns.
    EXPECT_EQ(s->gun_set, 1);
    EXPECT_EQ(s->gun_count, 3);
    ASSERT_NE(link->node(), nullptr) << "the links bind to the new model";
    EXPECT_EQ(link->node()->name, stringhash("weapon02"));
    // The engine sound follows the run's plane (0, kind 0), not the message's.
    EXPECT_EQ(active_one({"sound_plane_1", "sound_plane_2", "sound_plane_3"}), 0);

    // Without "gunner_index" the run's choice.
    message_params_t plane_only;
    // Plane 3 couples to set 0, so the guns change back along with the model. The ability falls
    // back on the run's index 0, although the earlier message had chosen g2.
    plane_only.get_or_add(name_hash("plane_index")).set_int(3);
    s->handle_message(name_hash("set_plane"), &plane_only);
    EXPECT_EQ(s->gunner.get(), named("g0"));
    EXPECT_EQ(s->model.model, plane_model(3));
    EXPECT_EQ(s->gun_set, 0);

    // Other messages reach the model.
    s->handle_message(name_hash("deactivate"), nullptr);
    EXPECT_FALSE(s->is_active());
}

TEST_F(PlayerShip, InVersusSetPlaneKeepsTheModelAndTheGunsFollowTheStage) {
    data().multi_mode = 2;
    // Coupling entry 5 is 2, while plane 0 of the message has entry 0. The expected set 2
    // therefore comes from the stage and not from the message.
    data().arcade_stage = 5;
    make(full_ship(), full_ship(), "", 2);
    kelodrav_player_t* s = ship();
    EXPECT_EQ(s->model.model, plane_model(8));
    message_params_t params;
    params.get_or_add(name_hash("plane_index")).set_int(0);
    s->handle_message(name_hash("set_plane"), &params);
    EXPECT_EQ(s->model.model, plane_model(8));
    EXPECT_EQ(s->gun_set, 2);
    EXPECT_EQ(s->gunner.get(), nullptr) << "no ability in versus play";
}

// Twenty is the ship's limit; the 25 extra emitters are enough to overrun it. The collection goes
// through the subtree depth first, starting with the set's root, and a class derived from the
// emitter is passed over.
TEST_F(PlayerShip, GunsAreTheExactEmittersOfTheSetInTreeOrderAtMostTwenty) {
    std::string many;
    // Each entry brings its own leading comma, because the text is appended after the emitter
    // "after".
    for (int i = 0; i < 25; ++i)
        many += R"(, "kdr_bullet_emitter_t": {"name": "extra)" + std::to_string(i) + R"("})";
    make(R"("child": {"kdr_bullet_emitter_t": {"name": "Playerloves 1", "child": {
            "derived_emitter_t": {"name": "derived"},
            "folder_t": {"name": "f", "child": {"kdr_bullet_emitter_t": {"name": "deep"}}},
            "kdr_bullet_emitter_t": {"name": "after"})" +
         many + "}}}");
    const kelodrav_player_t* s = ship();
    ASSERT_EQ(s->gun_count, 20);
    EXPECT_EQ(s->guns[0].get(), named("Playerloves 1")) << "the set's root counts";
    EXPECT_EQ(s->guns[1].get(), named("deep"));
    EXPECT_EQ(s->guns[2].get(), named("after"));
    // Slots 0 to 2 hold the root, "deep" and "after", so slot 3 is extra0 and slot 19 is extra16.
    // The emitters from extra17 on are left out.
    EXPECT_EQ(s->guns[19].get(), named("extra16"));
    EXPECT_EQ(s->gun_set_node.get(), named("Playerloves 1"));
}

TEST_F(PlayerShip, ModelNodesFireNodesRotorsTrimsAndHiddenFrontRotors) {
    // Turns node 10, htrim1, by 0.25 in the model itself. The ship has to keep that as the trim's
    // rest angle, or moving the trim would start from the wrong pose.
    float4x4 tilted = float4x4::identity_matrix();
    tilted.rotate({0, 1, 0}, 0.25f);
    // The root is node 0, so the listed nodes count from 1: weapon01 is 1, frontrotor2 is 4, blade
    // is 5 as a child of 4, rotor1 is 6 and vtrim is 12. The numbering has gaps at weapon03 and
    // rotor3.
    load_ship_model("ships/nodes",
                    {{"weapon01"}, {"weapon02"}, {"weapon04"}, {"frontrotor2"}, {"blade", 4}, {"rotor1"}, {"rotor2"},
                     {"rotor4"}, {"kormany"}, {"htrim1"}, {"htrim2"}, {"vtrim"}},
                    {-1, -1, -1}, {1, 1, 1}, "lit_metal.mtl", {{10, tilted}});
    data().arcade_mode_player_plane_list[0] = "ships/nodes";
    make();
    const kelodrav_player_t* s = ship();
    ASSERT_EQ(s->fire_node_count, 3) << "the root, weapon01 and weapon02; weapon03 is missing";
    EXPECT_EQ(s->fire_nodes[0], 0);
    EXPECT_EQ(s->fire_nodes[1], 1);
    EXPECT_EQ(s->fire_nodes[2], 2);
    EXPECT_TRUE(s->model.nodes[4].hidden());
    EXPECT_TRUE(s->model.nodes[5].hidden()) << "with its subtree";
    EXPECT_FALSE(s->model.nodes[6].hidden());
    // The search stops at the first missing number: without rotor3, rotor4 at node 8 is not taken,
    // just as weapon04 is not a fire node.
    ASSERT_EQ(s->rotor_count, 2);
    EXPECT_EQ(s->rotors[0], 6);
    EXPECT_EQ(s->rotors[1], 7);
    EXPECT_EQ(s->rudder_node, 9);
    EXPECT_EQ(s->trim_nodes[0], 10);
    EXPECT_EQ(s->trim_nodes[2], 12);
    EXPECT_NEAR(s->trim_rest[0].x, 0.25f, 1e-5f);
}

TEST_F(PlayerShip, OverridesPaintAndTheirUndoing) {
    // The registers are kept so that each override can be matched to its constant; the list stores
    // register numbers and not names.
    const uint32_t modifier = qorrender::register_constant(name_hash("material_modifier"), 1);
    const uint32_t marker = qorrender::register_constant(name_hash("object_marker"), 1);
    const uint32_t paint = qorrender::register_constant(name_hash("paint_color"), 1);
    make(full_ship());
    kelodrav_player_t* s = ship();
    // Refers to the list inside the ship, so it must not be used after the fixture is reset below.
    const shader_constant_overrides_t& list = s->material_overrides.list;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].reg, modifier);
    EXPECT_EQ(list[0].block[0], float4(0, 0, 0, 0));
    EXPECT_EQ(list[1].reg, marker);
    EXPECT_EQ(list[1].block[0], float4(1, 1, 1, 0));
    EXPECT_EQ(list[1].block[1], float4()) << "the spare is zero";
    // Compares addresses: the nodes share the ship's own list, so a later change of a value
    // reaches all of them without binding again.
    for (const model_node_t& n : s->model.nodes)
        EXPECT_EQ(n.overrides, &list);
    EXPECT_EQ(s->model.object_marker, float4(1, 1, 1, 0));
    const qor3d::mesh_part_t& hull = s->model.nodes[0].mesh->parts[0];
    EXPECT_EQ(hull.material->name, stringhash("lit_metal.mtl"));

    // Versus: the player's colour, and the paint material on ship and panels while active.
    fixture.reset();
    data().multi_mode = 2;
    make(full_ship(), full_ship(), "", 2);
    // Checks the second ship, so the paint must come from colour 1 and not from the first entry.
    s = ship(1);
    ASSERT_EQ(s->material_overrides.list.size(), 3u);
    EXPECT_EQ(s->material_overrides.list[2].reg, paint);
    EXPECT_EQ(s->material_overrides.list[2].block[0], data().player_colors[1]);
    EXPECT_EQ(s->model.nodes[0].mesh->parts[0].material->name, stringhash("lit_metal_paint.mtl"));
    model_t* panel = static_cast<model_t*>(s->find_by_name("panel"));
    // Switching the panels on also binds the panel model to the ship's list, so it takes the same
    // paint.
    s->set_panel(true);
    EXPECT_EQ(panel->model.nodes[0].overrides, &s->material_overrides.list);
    EXPECT_EQ(panel->model.nodes[0].mesh->parts[0].material->name, stringhash("lit_metal_paint.mtl"));
    // The paint replaces the material on the mesh parts themselves, so deactivation has to put the
    // plain one back on the ship and its panels.
    s->deactivate();
    EXPECT_EQ(s->model.nodes[0].mesh->parts[0].material->name, stringhash("lit_metal.mtl"));
    EXPECT_EQ(panel->model.nodes[0].mesh->parts[0].material->name, stringhash("lit_metal.mtl"));
    EXPECT_FALSE(s->is_rendered());
}

TEST_F(PlayerShip, PanelsStayOffUntilSwitchedOn) {
    make(full_ship());
    kelodrav_player_t* s = ship();
    model_t* panel = static_cast<model_t*>(named("panel"));
    EXPECT_FALSE(active("panels"));
    EXPECT_FALSE(s->panels_on);
    s->set_panel(true);
    EXPECT_TRUE(s->panels_on);
    EXPECT_TRUE(active("panels"));
    EXPECT_TRUE(panel->is_active());
    EXPECT_EQ(panel->model.nodes[0].overrides, &s->material_overrides.list);
    s->set_panel(false);
    EXPECT_FALSE(active("panels"));
    // An inactive ship's panels are not switched on, but share its overrides.
    s->deactivate();
    // panels_on records the request even though the folder stays off while the ship is inactive.
    s->set_panel(true);
    EXPECT_FALSE(active("panels"));
    EXPECT_TRUE(s->panels_on);

    make(); // no panels: nothing
    ship()->set_panel(true);
    EXPECT_FALSE(ship()->panels_on);
}

TEST_F(PlayerShip, AShorterOrEqualVibrationIsIgnoredEvenStronger) {
    make();
    kelodrav_player_t* s = ship();
    // The rows run in order on one ship, so each depends on the state the last one left. Only a
    // longer time replaces the current vibration, and it then takes the new strength even if
    // weaker: 0.6 at 0.1 replaces 0.5 at 0.3.
    const struct {
        float duration, strength, time, expected_strength;
    } rows[] = {{0.5f, 0.3f, 0.5f, 0.3f}, {0.5f, 1.0f, 0.5f, 0.3f}, {0.2f, 1.0f, 0.5f, 0.3f}, {0.6f, 0.1f, 0.6f, 0.1f}};
    for (const auto& r : rows) {
        s->vibrate(r.duration, r.strength);
        EXPECT_EQ(s->vibration_time, r.time);
        EXPECT_EQ(s->vibration_strength, r.expected_strength);
    }
}

TEST_F(PlayerShip, TheLastVersusLifeStopsPlayAndRecordsTheLoser) {
    data().multi_mode = 2;
    make("", "", "", 2);
    stage->versus_hp = 2;
    kelodrav_player_t* s = ship(1);
    // The lives are set directly because the ship was activated by make(), before versus_hp was
    // changed above.
    s->versus_lives = 2;
    s->lose_versus_life();
    EXPECT_EQ(s->hit_flash, 1.0f);
    EXPECT_TRUE(stage->play_active);
    // -1 means that nobody has lost yet.
    EXPECT_EQ(stage->versus_loser, -1);
    // Lowered by hand so the second loss can be seen to raise it to 1 again.
    s->hit_flash = 0.2f;
    s->lose_versus_life();
    EXPECT_EQ(s->versus_lives, 0);
    EXPECT_EQ(s->hit_flash, 1.0f);
    EXPECT_FALSE(stage->play_active);
    EXPECT_EQ(stage->versus_loser, 1);
}

TEST_F(PlayerShip, ActivationSetsLivesSpeedsAndTheStartOfVersus) {
    data().multi_mode = 2;
    // Only the first ship gets these properties. The stage's fields follow before activation,
    // which copies them into the ships' running values.
    build(R"("speed": 2, "accel_rate": 0.7, "sec_player_shield_hp": 50)", "");
    stage->player_count = 2;
    stage->versus_hp = 3;
    stage->player1_startpos_multiplayer = {-1, 0.25f};
    stage->player2_startpos_multiplayer = {1, -0.25f};
    fixture->activate();
    const kelodrav_player_t* a = ship(0);
    const kelodrav_player_t* b = ship(1);
    EXPECT_EQ(a->versus_lives, 3);
    EXPECT_EQ(a->current_speed, 2.0f);
    EXPECT_FLOAT_EQ(a->current_accel_rate, 0.7f);
    EXPECT_EQ(a->shield_hp, 50.0f);
    EXPECT_EQ(a->playfield_pos, (float2{-1, 0.25f}));
    EXPECT_EQ(b->playfield_pos, (float2{1, -0.25f}));
    EXPECT_TRUE(b->is_rendered());
    // Placed for path time 0: 50 world units per flight-plane unit, on the focus plane.
    EXPECT_NEAR(a->world_pos.x, -50.0f, 1e-4f);
    // A playfield y of 0.25 at 50 units each gives 12.5, and the x of -1 gives -50.
    EXPECT_NEAR(a->world_pos.y, 12.5f, 1e-4f);
    EXPECT_NEAR(a->screen_pos.x, camera->world_to_playfield(a->world_pos).x, 1e-5f);
}

TEST_F(PlayerShip, DeactivationRemovesTheShieldBarAndFinishesTheWeapon) {
    make(full_ship(), "", R"("folder_t": {"name": "effect"})");
    gui_scene_t* hud = fixture->load_hud(R"("folder_t": {"name": "dynamic_hp_bars", "child": {"folder_t": {"name": "bar"}}})");
    kelodrav_player_t* s = ship();
    entity_t* bar = hud->find_by_name("bar");
    s->shield_bar = entity_ref_t<entity_t>(bar);
    // The id is kept because the bar is destroyed with the deactivation, after which the pointer
    // must not be read. The lookup by id then has to find nothing.
    const uint32_t bar_id = bar->id;
    entity_t* effect = stage->find_by_name("effect");
    s->invulnerability_effect = entity_ref_t<entity_t>(effect);
    auto* w = static_cast<probe_weapon_t*>(named("w0"));
    // Set by hand in place of firing the weapon. In this state deactivation must finish the weapon
    // exactly once and return the state to 0.
    s->secondary_state = 2;
    s->deactivate();
    EXPECT_EQ(entity_id_map_lookup(bar_id), nullptr);
    EXPECT_EQ(hud->find_by_name("dynamic_hp_bars")->first_child, nullptr);
    EXPECT_EQ(w->finishes, 1);
    EXPECT_EQ(s->secondary_state, 0);
    // The effect is only switched off, unlike the bar, so its pointer is still good here.
    EXPECT_FALSE(effect->is_active());
}

// The override list points at value blocks stored in the ship. A plain copy would leave the clone
// pointing at the original's blocks, which would change with it and vanish with it.
TEST_F(PlayerShip, ACopyKeepsItsOwnOverrideValues) {
    make(full_ship());
    kelodrav_player_t* s = ship();
    entity_t* copy = kelodrav_player_t::get_factory()->clone(*s);
    auto* c = static_cast<kelodrav_player_t*>(copy);
    ASSERT_EQ(c->material_overrides.list.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // Compares the pointers: each entry has to lead to the clone's own block, while the next
        // check shows that the values were carried over.
        EXPECT_EQ(c->material_overrides.list[i].block, c->material_overrides.blocks[i]);
        EXPECT_EQ(c->material_overrides.list[i].block[0], s->material_overrides.list[i].block[0]);
    }
    EXPECT_FALSE(c->is_rendered());
    // The test holds the clone itself and has to free it.
    destroy_tree(copy);
}

TEST_F(PlayerShip, TheLevelParametersAreReadOnlyWhileTheyExist) {
    build("", "", R"("kdr_global_params_t": {"name": "params", "player2_coop_scale": 0.5})");
    auto* params = static_cast<kdr_global_params_t*>(stage->find_by_name("params"));
    EXPECT_EQ(params->player2_coop_scale, 0.5f);
    // Only the parameters are activated, not the stage, since their activation is what makes them
    // current.
    params->activate(false);
    EXPECT_EQ(current_global_params(), params);
    // The current parameters are reached through a plain pointer, so it has to be cleared when the
    // entity goes, or later reads would use freed memory.
    fixture.reset();
    EXPECT_EQ(current_global_params(), nullptr) << "gone with its stage";
}

TEST_F(PlayerShip, TheStageShipAndGunReadTheirProperties) {
    // Created without the fixture, so the test owns the tree and destroys it at the end. Dotted
    // names such as "hit_sphere.center" address a field inside a nested struct.
    entity_t* root = create_from_text(R"({"kelodrav_scene_t": {"name": "s", "versus_hp": 4, "dual_axis_control": true,
        "water_level": -20, "visszajatszas": true, "player_startpos_singleplayer": [-0.5, 0.1],
        "player1_startpos_multiplayer": [-1, 0], "player2_startpos_multiplayer": [1, 0],
        "story_mode_params_start.player_plane_index": 3, "story_mode_params_start.character_index": 4,
        "story_mode_params_start.gunner_index": 1, "story_mode_params_end.player_plane_index": 8,
        "story_mode_params_end.character_index": 6, "story_mode_params_end.gunner_index": 2,
        "child": {"kelodrav_player_t": {"name": "p", "roll_angle": 45, "hit_sphere.center": [1, 2, 3],
                  "hit_sphere.radius": 4, "enemy_flash.treshold": 0.25, "frame_per_one_shot": 7,
                  "child": {"kdr_bullet_emitter_t": {"name": "g", "time": 2, "weapon_index": 3,
                            "bullet_pattern": "spiral", "player_emitter": true, "player_index": 1}}}}}})");
    ASSERT_NE(root, nullptr);
    auto* st = static_cast<kelodrav_scene_t*>(root);
    EXPECT_EQ(st->versus_hp, 4);
    // A true in the text is stored as the number 1.
    EXPECT_EQ(st->dual_axis_control, 1);
    EXPECT_EQ(st->water_level, -20.0f);
    EXPECT_EQ(st->visszajatszas, 1);
    EXPECT_EQ(st->player_startpos_singleplayer, (float2{-0.5f, 0.1f}));
    EXPECT_EQ(st->player2_startpos_multiplayer, (float2{1, 0}));
    EXPECT_EQ(st->story_mode_params_start.player_plane_index, 3);
    EXPECT_EQ(st->story_mode_params_start.character_index, 4);
    EXPECT_EQ(st->story_mode_params_end.player_plane_index, 8);
    EXPECT_EQ(st->story_mode_params_end.gunner_index, 2);
    auto* p = static_cast<kelodrav_player_t*>(root->find_by_name("p"));
    // 45 degrees is a quarter of pi, 0.7853982.
    EXPECT_NEAR(p->roll_angle, 0.7853982f, 1e-6f) << "angles are read in degrees";
    EXPECT_EQ(p->hit_sphere.center, (float3{1, 2, 3}));
    EXPECT_EQ(p->hit_sphere.radius, 4.0f);
    EXPECT_EQ(p->enemy_flash.treshold, 0.25f);
    EXPECT_EQ(p->frame_per_one_shot, 7);
    // The text does not name this field, so it shows the default of 5, as the fresh emitter below
    // does for its pattern.
    EXPECT_EQ(p->background_colli_sphere.radius, 5.0f);
    auto* g = static_cast<kdr_bullet_emitter_t*>(root->find_by_name("g"));
    EXPECT_EQ(g->time, 2.0f);
    EXPECT_EQ(g->weapon_index, 3);
    EXPECT_EQ(g->bullet_pattern, stringhash("spiral"));
    EXPECT_EQ(g->player_emitter, 1);
    EXPECT_EQ(g->player_index, 1);
    EXPECT_EQ(kdr_bullet_emitter_t().bullet_pattern, stringhash("PUNCI 1"));
    destroy_tree(root);
}

} // namespace
