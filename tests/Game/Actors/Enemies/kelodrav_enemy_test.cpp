/*
 * Checks the common behaviour of enemies: loading, activation, borrowed models, messages, weapons,
 * registration and leaving play. Activation turns names into node indices, and the later tests
 * rely on those results and on the flag bits that messages and methods change. Joining the stage's
 * registry waits for the next update, so those tests step a frame before they look. Several tests
 * delete entities in both orders, since enemies, lent models and the registry refer to one another
 * and must let go cleanly.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Game/Actors/Enemies/enemy_wave.h"
#include "Json/json_text.h"
#include "Render/shader_constants.h"
#include "enemy_fixture.h"

// An emitter of a derived class: enemies switch only emitters of exactly the emitter class.
class probe_emitter_t : public kdr_bullet_emitter_t {
    KD_ENTITY_CLASS(probe_emitter_t)
};
KD_ENTITY_FACTORY(probe_emitter_t, kdr_bullet_emitter_t, nullptr) {}

namespace {

class Enemy : public EnemyTest {
protected:
    // Root, weapon01 (1), weapon02 (2), weapon04 (3: after the gap, never a mount), rotor1 (4), rotor2 (5),
    // turret01 (6) with gun01 (7), turret02 (8) without a gun, villog03 (9) with a child (10), ep03 (11).
    static void load_parts_model() {
        load_model("models/parts", {{"weapon01"}, {"weapon02"}, {"weapon04"}, {"rotor1"}, {"rotor2"}, {"turret01"},
                                    {"gun01", 6}, {"turret02"}, {"villog03"}, {"flashpart", 9}, {"ep03"}});
    }
    static uint32_t reg(const char* constant) { return qorrender::register_constant(stringhash(constant), 1); }
    // Holds when the node has exactly one override and it is for this constant. A node without
    // overrides is answered before anything is read through the pointer.
    static bool uses(const model_node_t& n, const char* constant) {
        return n.overrides && n.overrides->size() == 1 && (*n.overrides)[0].reg == reg(constant);
    }
};

// The three enemies cover an old-style sphere alone, one next to a hit sphere list, and neither of
// the two.
TEST_F(Enemy, TheLegacySphereBecomesTheOnlyHitSphereOnceAndNotAgainForAClone) {
    make(R"("kelodrav_enemy_t": {"name": "a", "colli_center": [1, 2, 3], "colli_radius": 2.5},
            "kelodrav_enemy_t": {"name": "b", "colli_radius": 2.5, "hit_spheres": [{"center": [0, 0, 0], "radius": 1}]},
            "kelodrav_enemy_t": {"name": "c"})");
    kelodrav_enemy_t* a = find("a");
    ASSERT_EQ(a->hit_spheres.size(), 1u);
    EXPECT_EQ(a->hit_spheres[0], (sphere_t{{1, 2, 3}, 2.5f}));
    // The radius is cleared once it has been converted, so a clone, which goes through loading
    // with the copied fields, has nothing left to convert and keeps one sphere.
    EXPECT_EQ(a->colli_radius, 0.0f);
    entity_t* clone = a->clone();
    EXPECT_EQ(static_cast<kelodrav_enemy_t*>(clone)->hit_spheres.size(), 1u);
    // The clone was not attached to a parent, so the test deletes it itself.
    destroy_tree(clone);
    EXPECT_EQ(find("b")->hit_spheres.size(), 1u) << "hit spheres of its own: the legacy one is dropped";
    EXPECT_EQ(find("b")->hit_spheres[0].radius, 1.0f);
    EXPECT_TRUE(find("c")->hit_spheres.empty());
}

TEST_F(Enemy, ActivationFindsMountsRotorsTurretsGunsSphereNodesAndTheFlashNode) {
    load_parts_model();
    load_model("models/ep", {{"ep03"}, {"ep03_child", 1}});
    // There are four node names for three hit spheres, and the surplus "weapon01" gives no entry:
    // the expected nodes are 0, 2 and 0. The two switches set to false show up in the flags
    // checked below.
    make(R"("kelodrav_enemy_t": {"name": "e", "object": "models/parts", "damage_index": 3, "hp": 40,
                "hit_spheres": [{"center": [0, 0, 0], "radius": 1}, {"center": [0, 0, 0], "radius": 1},
                                {"center": [0, 0, 0], "radius": 1}],
                "hit_sphere_objects": ["", "weapon02", "nosuch", "weapon01"],
                "colli_spheres": [{"center": [0, 0, 0], "radius": 1}], "colli_sphere_objects": ["rotor2"],
                "hit_spheres_player": false, "colli_spheres_bullet": false},
            "kelodrav_enemy_t": {"name": "ep", "object": "models/ep", "damage_index": 3})");
    kelodrav_enemy_t* e = find("e");
    EXPECT_EQ(e->weapon_points, (std::vector<uint32_t>{0, 1, 2})) << "the root first, up to the gap";
    EXPECT_EQ(e->rotors, (std::vector<uint32_t>{4, 5}));
    // A turret counts even without a gun: turret02 is listed, while the guns hold a single node,
    // 7.
    EXPECT_EQ(e->turrets, (std::vector<uint32_t>{6, 8}));
    EXPECT_EQ(e->guns, (std::vector<uint32_t>{7}));
    EXPECT_EQ(e->hit_sphere_nodes, (std::vector<uint32_t>{0, 2, 0})) << "empty and unknown names: the root";
    EXPECT_EQ(e->colli_sphere_nodes, (std::vector<uint32_t>{5}));
    // damage_index 3 selects the name ending in 03. This model also has an ep03, but villog03
    // wins.
    EXPECT_EQ(e->flash_node, 9);
    const std::vector<model_node_t>& n = e->model.nodes;
    EXPECT_TRUE(uses(n[9], "object_marker"));
    EXPECT_TRUE(uses(n[10], "object_marker")) << "the flash node's subtree";
    // The subtree shares one override block, so the addresses are equal and not just the contents.
    EXPECT_EQ(n[9].overrides, n[10].overrides);
    // A sample of nodes outside the flash subtree. Node 11 is the ep03 that was passed over, so it
    // is treated like any other.
    for (size_t i : {0, 8, 11})
        EXPECT_TRUE(uses(n[i], "material_modifier")) << i;
    EXPECT_EQ(e->model.render_list, nullptr) << "a plain enemy is not drawn";
    EXPECT_EQ(e->model.object_marker, (float4{1, 1, 1, 0}));
    EXPECT_EQ(e->current_hp, 40.0f);
    // Compares the whole flag word, so this also shows that the enemy is neither dead nor inactive
    // after activation.
    EXPECT_EQ(e->enemy_flags, kelodrav_enemy_t::colli_player | kelodrav_enemy_t::hit_bullet);

    kelodrav_enemy_t* ep = find("ep");
    EXPECT_EQ(ep->flash_node, 1) << "no villog03: ep03";
    EXPECT_TRUE(uses(ep->model.nodes[2], "object_marker"));
    // With no weapon01 in the model the list holds the root alone, so there is always a point to
    // fire from.
    EXPECT_EQ(ep->weapon_points, (std::vector<uint32_t>{0}));
}

// Difficulties 2 and 3 share hp, and values outside 0 to 3, such as 4 and -1, give 1 hit point.
TEST_F(Enemy, HitPointsByTheDifficultyAtActivationAreKeptWhenItChanges) {
    const std::string doc = R"("kelodrav_enemy_t": {"name": "e", "hp_easy": 10, "hp_normal": 20, "hp": 30})";
    const float expected[] = {10, 20, 30, 30, 1, 1};
    const int8_t difficulties[] = {0, 1, 2, 3, 4, -1};
    for (int i = 0; i < 6; ++i) {
        // Has to come before make, because activation takes the hit points from it.
        data().difficulty = difficulties[i];
        make(doc);
        EXPECT_EQ(find("e")->current_hp, expected[i]) << int(difficulties[i]);
        // Switching to easy afterwards separates the two: current_hp keeps the value from
        // activation, while hp_for_difficulty follows the setting and gives 10.
        data().difficulty = 0;
        update();
        EXPECT_EQ(find("e")->current_hp, expected[i]);
        EXPECT_EQ(find("e")->hp_for_difficulty(), 10.0f);
    }
}

TEST_F(Enemy, ABorrowedModelCarriesTheSpheresMountsAndFlashAndIsLetGoWhenEitherGoes) {
    // Nodes are root 0, weapon01 1, villog01 2 and wing 3 below villog01. The stub has just two
    // nodes, so index 3 can come only from the ship.
    load_model("models/ship", {{"weapon01"}, {"villog01"}, {"wing", 2}});
    load_model("models/stub", {{"weapon01"}});
    const std::string doc = R"("model_t": {"name": "ship", "object": "models/ship"},
        "kelodrav_enemy_t": {"name": "part", "object": "models/stub", "parent_model": "ship",
            "hit_spheres": [{"center": [1, 0, 0], "radius": 1}], "hit_sphere_objects": ["wing"]},
        "kelodrav_enemy_t": {"name": "lost", "object": "models/stub", "parent_model": "nothing"})";
    make(doc);
    auto* ship = find<model_t>("ship");
    kelodrav_enemy_t* part = find("part");
    // Compares addresses: the part uses the ship's model itself, not a copy, so what it changes
    // there shows on the ship.
    EXPECT_EQ(&part->target_model(), &ship->model);
    EXPECT_EQ(part->weapon_points, (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(part->hit_sphere_nodes, (std::vector<uint32_t>{3}));
    EXPECT_EQ(part->flash_node, 2);
    EXPECT_TRUE(uses(ship->model.nodes[2], "object_marker"));
    EXPECT_TRUE(uses(ship->model.nodes[3], "object_marker"));
    // weapon01 lies outside the flash subtree, so the borrower leaves it as it was.
    EXPECT_EQ(ship->model.nodes[1].overrides, nullptr);
    for (const model_node_t& n : part->model.nodes)
        EXPECT_EQ(n.overrides, nullptr) << "a part's own model gets no material modifier";
    kelodrav_enemy_t* lost = find("lost");
    EXPECT_EQ(&lost->target_model(), &lost->model) << "a name that finds nothing: the own model";
    EXPECT_EQ(lost->weapon_points, (std::vector<uint32_t>{0, 1}));

    // The lender goes first: the part falls back on its own model, whatever its node indices say.
    ship->parent->remove_child(ship);
    // From here on the part has indices found in the ship, hit node 3 and flash node 2, but a
    // model of its own that ends at node 1.
    destroy_tree(ship);
    EXPECT_EQ(&part->target_model(), &part->model);
    float4x4 m;
    // Index 5 is past the two weapon points as well, and the call still has to deliver a matrix.
    // The hit test and the updates after it then use the old sphere node.
    ASSERT_TRUE(part->weapon_point_matrix(5, m));
    part->damage_in_circle({0, 0}, 100.0f, 1.0f, 0);
    update(2);

    // The part goes first: the lender's nodes no longer use its flash.
    make(doc);
    // The scene was built anew and the earlier ship was deleted, so both pointers have to be
    // looked up again.
    ship = find<model_t>("ship");
    part = find("part");
    part->parent->remove_child(part);
    destroy_tree(part);
    // The flash overrides came from the part. Had they stayed on the lender, its next update would
    // work with data of an enemy that is gone.
    EXPECT_EQ(ship->model.nodes[2].overrides, nullptr);
    EXPECT_EQ(ship->model.nodes[3].overrides, nullptr);
    update();
}

TEST_F(Enemy, MessagesKillStartStopAndTheSphereSwitches) {
    make(R"("kelodrav_enemy_t": {"name": "e", "child": {)" + emitter("gun") + "}}");
    kelodrav_enemy_t* e = find("e");
    entity_t* gun = fixture->find<entity_t>("gun");
    // The parsed parameters live for one call, so the enemy may not hold on to them. The ASSERT
    // leaves just this lambda.
    auto send = [&](const char* message, const std::string& params = "{}") {
        std::unique_ptr<json_object_t> p = json_parse_text(params);
        ASSERT_NE(p, nullptr) << params;
        e->handle_message(stringhash(message), p.get());
    };

    send("stop");
    EXPECT_TRUE(e->has_flag(kelodrav_enemy_t::inactive));
    send("start", R"({"weapon_start": false})");
    EXPECT_FALSE(e->has_flag(kelodrav_enemy_t::inactive));
    EXPECT_FALSE(gun->is_active()) << "weapon_start false keeps the weapons off";
    send("start");
    EXPECT_TRUE(gun->is_active());
    send("stop");
    EXPECT_FALSE(gun->is_active());
    EXPECT_TRUE(e->has_flag(kelodrav_enemy_t::inactive));

    // Sphere switches, each parameter by its first byte, absent ones left as they are.
    struct switch_t {
        const char* message;
        const char* params;
        uint16_t flags; // of the four sphere flags, those set afterwards
    };
    using E = kelodrav_enemy_t;
    const uint16_t all = E::colli_bullet | E::colli_player | E::hit_bullet | E::hit_player;
    // Row three passes 256, whose first byte is 0 on a little-endian machine, so bullet_on
    // switches off although the number is not zero. It stays off through the empty row and the
    // last one, where 3 turns colli_player back on.
    const switch_t rows[] = {
        {"colli_sphere", R"({"bullet_on": false})", all & ~E::colli_bullet},
        {"colli_sphere", R"({"player_on": 0, "bullet_on": true})", all & ~E::colli_player},
        {"hit_sphere", R"({"bullet_on": 256, "player_on": 1})", all & ~E::colli_player & ~E::hit_bullet},
        {"hit_sphere", R"({})", all & ~E::colli_player & ~E::hit_bullet},
        {"colli_sphere", R"({"player_on": 3})", all & ~E::hit_bullet},
    };
    for (const switch_t& r : rows) {
        send(r.message, r.params);
        // The mask leaves out the other flags, which earlier messages have changed.
        EXPECT_EQ(e->enemy_flags & all, r.flags) << r.message << " " << r.params;
    }

    // Any other message reaches the model and the entity.
    send("pause");
    EXPECT_TRUE(e->flags & entity_flag_paused);
    // Undone, so that the pause cannot influence the kill checks that follow.
    send("resume");

    // "kill": dead, and "start" no longer wakes it.
    send("kill");
    EXPECT_TRUE(e->has_flag(E::dead));
    EXPECT_TRUE(e->has_flag(E::killed_by_message));
    // Set by hand, so that a "start" that still worked would be seen clearing it.
    e->set_flag(E::inactive, true);
    send("start");
    EXPECT_TRUE(e->has_flag(E::inactive));
    EXPECT_FALSE(gun->is_active());
}

// The emitters sit at different depths and in different owners, so the test shows where the walk
// through the subtree goes on and where it stops: through the folder, but not into the inner
// enemy.
TEST_F(Enemy, WeaponsAreTheEmittersOfTheSubtreeLeavingOutNestedEnemiesAndTheDeathExplosion) {
    make(R"("kelodrav_enemy_t": {"name": "e", "child": {)" + emitter("a") + ", " + emitter("death_explosion") +
         R"(, "folder_t": {"name": "mount", "child": {)" + emitter("b") + R"(, "probe_emitter_t": {"name": "derived",
             "activate_at_startup": false, "time": 100000}}},
         "kelodrav_enemy_t": {"name": "inner", "child": {)" + emitter("c") + ", " + emitter("death_explosion") +
         "}}}}");
    kelodrav_enemy_t* e = find("e");
    auto on = [&](const char* name) { return fixture->find<entity_t>(name)->is_active(); };
    kelodrav_enemy_t* inner = find("inner");
    // Two emitters share the name death_explosion, so they are reached by position, as the second
    // child of each enemy. Changing the order of the children above would make these pointers
    // wrong.
    entity_t* inner_blast = inner->first_child->next_sibling;
    entity_t* blast = e->first_child->next_sibling;

    e->start_weapons();
    EXPECT_TRUE(on("a"));
    EXPECT_TRUE(on("b"));
    EXPECT_FALSE(blast->is_active());
    EXPECT_FALSE(on("derived")) << "not exactly an emitter";
    EXPECT_FALSE(on("c")) << "the nested enemy's own";
    // Switched on by hand, so that the stop below can be seen to leave the nested enemy's weapon
    // running.
    fixture->find<entity_t>("c")->activate_now(false);
    e->stop_weapons();
    EXPECT_FALSE(on("a"));
    EXPECT_FALSE(on("b"));
    EXPECT_TRUE(on("c"));

    // The difficulties rise because the explosion is not switched off in between: once fired at 3
    // it stays on, and a lower value tested after that would fail.
    for (int8_t d = 0; d < 4; ++d) {
        data().difficulty = d;
        e->fire_death_explosion();
        EXPECT_EQ(blast->is_active(), d == 3) << int(d);
        EXPECT_FALSE(inner_blast->is_active());
        EXPECT_FALSE(on("a"));
    }
}

TEST_F(Enemy, RegistrationFollowsTheInactiveFlagFrameByFrame) {
    make(R"("kelodrav_enemy_t": {"name": "a"}, "kelodrav_enemy_t": {"name": "b"}, "kelodrav_enemy_t": {"name": "c"})");
    kelodrav_enemy_t *a = find("a"), *b = find("b"), *c = find("c");
    // Activation alone does not register an enemy; the first update does.
    EXPECT_TRUE(stage->enemies.empty());
    update();
    ASSERT_EQ(stage->enemies.size(), 3u);
    EXPECT_EQ(a->registry_index, 0);
    EXPECT_EQ(c->registry_index, 2);

    // "stop" needs no parameters and is sent with null here.
    a->handle_message(name_hash("stop"), nullptr);
    EXPECT_EQ(a->registry_index, 0) << "until its next frame";
    update();
    EXPECT_EQ(a->registry_index, -1);
    ASSERT_EQ(stage->enemies.size(), 2u);
    // The list is a, b, c. Removing index 0 moves c from 2 to 0 and leaves b at 1, so the moved
    // enemy's stored index has to be rewritten.
    EXPECT_EQ(stage->enemies[0].get(), c) << "the last takes its place";
    EXPECT_EQ(c->registry_index, 0);
    EXPECT_EQ(b->registry_index, 1);

    // Deleted while registered: it leaves the registry.
    b->parent->remove_child(b);
    destroy_tree(b);
    ASSERT_EQ(stage->enemies.size(), 1u);
    EXPECT_EQ(stage->enemies[0].get(), c);

    // A copy carries its original's index but is not registered: its end leaves the original be.
    entity_t* copy = kelodrav_enemy_t::get_factory()->clone(*c);
    ASSERT_NE(copy, nullptr);
    // The copy holds index 0, which is c's slot. Leaving by index alone would throw out c, so the
    // slot has to be compared with the enemy that is leaving.
    destroy_tree(copy);
    EXPECT_EQ(stage->enemies.size(), 1u);
    EXPECT_EQ(c->registry_index, 0);
}

// Four enemies cover the cases: not yet seen, seen, already dead, and one that escapes.
TEST_F(Enemy, DeactivationAndEscapeCountAnEnemyStillInPlayOnce) {
    make(R"("kelodrav_enemy_t": {"name": "unseen"}, "kelodrav_enemy_t": {"name": "seen"},
            "kelodrav_enemy_t": {"name": "runner", "child": {"folder_t": {"name": "deactivate_after_death"}}},
            "kelodrav_enemy_t": {"name": "dead"})");
    // Registers all four first; without it the index would be -1 from the start and the checks
    // below would show nothing.
    update();
    kelodrav_enemy_t *unseen = find("unseen"), *seen = find("seen"), *runner = find("runner"), *dead = find("dead");
    seen->set_flag(kelodrav_enemy_t::seen, true);
    // Seen and dead together, so that being dead is the one reason left for not counting it.
    dead->set_flag(kelodrav_enemy_t::seen, true);
    dead->set_flag(kelodrav_enemy_t::dead, true);
    for (kelodrav_enemy_t* e : {unseen, seen, dead})
        e->deactivate();
    for (kelodrav_enemy_t* e : {unseen, seen, dead}) {
        EXPECT_TRUE(e->has_flag(kelodrav_enemy_t::dead));
        EXPECT_EQ(e->registry_index, -1);
    }
    // Only a seen one still in play is counted as escaped.
    EXPECT_FALSE(unseen->has_flag(kelodrav_enemy_t::counted));
    EXPECT_TRUE(seen->has_flag(kelodrav_enemy_t::counted));
    EXPECT_FALSE(dead->has_flag(kelodrav_enemy_t::counted));

    // The folder named deactivate_after_death, which has to be switched off when its enemy escapes
    // and not just when it is shot.
    entity_t* after = runner->first_child;
    runner->escape();
    // A second escape, and the later deactivate, must leave an enemy that is already out of play
    // as it is.
    runner->escape();
    // The mask 3 keeps the two lowest flag bits, which are dead and inactive, so both have to be
    // set.
    EXPECT_EQ(runner->enemy_flags & 3, kelodrav_enemy_t::dead | kelodrav_enemy_t::inactive);
    EXPECT_FALSE(after->is_active());
    EXPECT_TRUE(runner->has_flag(kelodrav_enemy_t::counted));
    runner->deactivate();
    EXPECT_TRUE(stage->enemies.empty());
}

} // namespace
