/*
 * Pins down what damage does to an enemy, and how its spheres meet ships and bullets. The
 * EnemyDamage tests call apply_damage() or send "kill" and read back hit points, flags, score,
 * drops, counters, sounds and camera shake. The EnemyCollision tests place ships and bullets, then
 * let collide() or the secondary-weapon calls find the contacts that lead to the same damage.
 * Score and kill chain are compared with values taken before the blow, and progress counters are
 * reset by hand where earlier rows would add to them. Drops are read from the stage's pending
 * spawns, in the frame that queued them.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Bullets/powerup.h"
#include "Json/json_text.h"
#include "enemy_fixture.h"

namespace {

using E = kelodrav_enemy_t;

class EnemyDamage : public EnemyTest {
protected:
    // The enemy "e" at the origin with 1 hit point, its death explosion, a drop point at (3, 1, 0) and
    // an effect that switches off at its death.
    void make_victim(const std::string& properties = "") {
        // Child order matters here: blast() relies on the explosion being first and after_death()
        // on the effect being last, so a new child belongs between them.
        make(R"("kelodrav_enemy_t": {"name": "e", "score": 100)" + (properties.empty() ? "" : ", " + properties) +
             R"(, "child": {)" + emitter("death_explosion") +
             R"(, "folder_t": {"name": "powerup_drop_point",
                     "initial_local_matrix": {"pos": [3, 1, 0], "rot": [0, 0, 0], "scale": [1, 1, 1]}},
                   "folder_t": {"name": "deactivate_after_death"}}})");
        e = find("e");
        ASSERT_NE(e, nullptr);
    }
    entity_t* blast() const { return e->first_child; }
    entity_t* after_death() const { return e->last_child; }
    // The score pick-ups dropped this frame, by where they were dropped.
    std::vector<float3> drops() const {
        // Filters by class, so that other spawns in the same queue do not pass for pick-ups.
        std::vector<float3> out;
        for (const spawned_entity_t& s : stage->pending_spawns.entries)
            if (s.entity->is_kind_of(kdr_powerup_t::static_class_index()))
                out.push_back(s.entity->initial_local_matrix.translation());
        return out;
    }
    void send(const char* message, const std::string& params = "{}") {
        std::unique_ptr<json_object_t> p = json_parse_text(params);
        ASSERT_NE(p, nullptr);
        e->handle_message(stringhash(message), p.get());
    }
    // Three spheres of radius 1 on the root, at x = 0, 20 and 40.
    static std::string three_spheres(const char* property) {
        // The property name is spliced in as the key. The gaps of 20 keep the spheres' playfield
        // circles apart, so a bullet or weapon can be aimed at one alone.
        return std::string("\"") + property + R"(": [{"center": [0, 0, 0], "radius": 1},
            {"center": [20, 0, 0], "radius": 1}, {"center": [40, 0, 0], "radius": 1}])";
    }

    E* e = nullptr;
};

// Read by columns: cause 1 gives no accounting, score, drop or explosion; cause 2 is accounted and
// scored but neither drops nor explodes; cause 7 behaves like cause 0. Silence removes only the
// drop and the two counters, while score and explosion remain.
TEST_F(EnemyDamage, DeathByCauseAndSilence) {
    struct row_t {
        int32_t cause;
        bool silent;
        bool accounted, scored, dropped, exploded, counted_15_17;
    } rows[] = {
        {0, false, true, true, true, true, true},   {0, true, true, true, false, true, false},
        {1, false, false, false, false, false, true}, {2, false, true, true, false, false, true},
        {7, false, true, true, false, true, true},  {7, true, true, true, false, true, false},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(testing::Message() << "cause " << r.cause << (r.silent ? " silent" : ""));
        data().difficulty = 3;
        make_victim();
        // The counters are compared with exact values, so they restart for each row. Score and
        // chain are allowed to run on and are compared with what they were just before the blow.
        progress_data() = kdr_progress_data_t{};
        const int32_t score = data().score, chain = data().kill_chain;
        // Hit flags 3 carry both kill bits. Bit 1 feeds counter 15 and bit 2 feeds counter 17, as
        // the tests that pass 1 or 2 alone show.
        e->apply_damage(5.0f, r.silent, r.cause, 3);
        // A blow of 5 against 1 hit point stops at 0 and does not go negative.
        EXPECT_EQ(e->current_hp, 0.0f);
        EXPECT_EQ(e->enemy_flags & (E::dead | E::inactive | E::killed), E::dead | E::inactive | E::killed);
        EXPECT_EQ(stage->last_kill_hit_flags, 3);
        EXPECT_FALSE(after_death()->is_active());
        EXPECT_EQ(e->has_flag(E::counted), r.accounted);
        EXPECT_EQ(data().score > score, r.scored);
        EXPECT_EQ(data().kill_chain, chain + (r.dropped ? 1 : 0));
        // The drop point's place is expected, not the enemy's own origin.
        if (r.dropped)
            EXPECT_EQ(drops(), (std::vector<float3>{{3, 1, 0}}));
        else
            EXPECT_TRUE(drops().empty());
        EXPECT_EQ(blast()->is_active(), r.exploded);
        // Shake goes together with the explosion, row for row.
        EXPECT_EQ(camera->shake_time_left > 0.0f, r.exploded);
        EXPECT_EQ(progress_data().counter(15), r.counted_15_17 ? 1u : 0u);
        EXPECT_EQ(progress_data().counter(17), r.counted_15_17 ? 1u : 0u);
        EXPECT_FALSE(hurt(0) || hurt(1));
        EXPECT_TRUE(sounds.empty()) << "a death makes no hit sound";
    }
}

TEST_F(EnemyDamage, DropsAtTheEnemyWithoutADropPointAndNotWithoutShitsPowerup) {
    make(R"("kelodrav_enemy_t": {"name": "a",
                "initial_local_matrix": {"pos": [-2, 2, 0], "rot": [0, 0, 0], "scale": [1, 1, 1]}},
            "kelodrav_enemy_t": {"name": "b", "shits_powerup": false})");
    // Without a "powerup_drop_point" child the pick-up falls back to the enemy's own position.
    find("a")->apply_damage(1.0f, false, 0, 0);
    ASSERT_EQ(stage->pending_spawns.entries.size(), 1u);
    EXPECT_EQ(stage->pending_spawns.entries[0].entity->initial_local_matrix.translation(), (float3{-2, 2, 0}));
    const int32_t chain = data().kill_chain;
    find("b")->apply_damage(1.0f, false, 0, 0);
    // No frame runs between the two deaths, so the first drop is still queued and an unchanged
    // size means that "b" added none.
    EXPECT_EQ(stage->pending_spawns.entries.size(), 1u);
    EXPECT_EQ(data().kill_chain, chain + 1) << "the chain grows all the same";
}

TEST_F(EnemyDamage, TheOwnReflectedBulletsCountOnlyInArcadeRunsAndScoreAttack) {
    struct row_t {
        int32_t game_mode;
        bool score_attack;
        uint32_t counted;
    } rows[] = {{0, false, 1}, {0, true, 1}, {1, false, 0}};
    for (const row_t& r : rows) {
        data().game_mode = r.game_mode;
        data().story_stage = 1;
        data().score_attack_flag = r.score_attack;
        make_victim();
        progress_data() = kdr_progress_data_t{};
        // Only hit flag 2 is passed, so counter 15 has to stay at zero in each row whatever the
        // mode. story_stage is the same throughout, which leaves game_mode and score_attack_flag
        // as the only differences.
        e->apply_damage(5.0f, false, 0, 2);
        EXPECT_EQ(progress_data().counter(17), r.counted) << r.game_mode << r.score_attack;
        EXPECT_EQ(progress_data().counter(15), 0u);
    }
}

TEST_F(EnemyDamage, AtZeroHitPointsNothingChangesNotEvenTheFlash) {
    make_victim();
    // Zero is written directly, so the enemy has no hit points but none of the flags of a death.
    // apply_damage() must leave at once, or an enemy could be scored and dropped for twice.
    e->current_hp = 0.0f;
    e->apply_damage(5.0f, false, 0, 1);
    EXPECT_EQ(e->flash, 0.0f);
    EXPECT_EQ(e->hp_bar_fade, 0.0f);
    EXPECT_EQ(e->enemy_flags & (E::dead | E::killed | E::counted), 0);
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(after_death()->is_active());
}

TEST_F(EnemyDamage, DamageThatIsNotFiniteDoesNothing) {
    make_victim(R"("hp": 10, "hp_easy": 10, "hp_normal": 10)");
    // The starting value is read back and not taken to be 10, since the test is about it staying
    // the same.
    const float hp = e->current_hp;
    ASSERT_GT(hp, 0.0f);
    // NaN is the treacherous one: subtracted from the hit points it would make them NaN, which
    // compares false with zero both ways, and the enemy could not be killed any more.
    for (float damage : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()}) {
        e->apply_damage(damage, false, E::cause_fire, 1);
        EXPECT_EQ(e->current_hp, hp) << damage;
    }
    EXPECT_EQ(e->flash, 0.0f);
    EXPECT_EQ(e->enemy_flags & (E::dead | E::killed | E::counted), 0);
    EXPECT_TRUE(after_death()->is_active());
    // A blow of exactly the remaining hit points leaves 0, which already counts as death.
    e->apply_damage(hp, false, E::cause_fire, 1);
    EXPECT_NE(e->enemy_flags & E::dead, 0) << "a finite blow still kills";
}

TEST_F(EnemyDamage, TheFlashRisesOnlyOnceItHasFallenToPlayerZerosThreshold) {
    // The threshold is inclusive: with player 0's values, a flash of 0.1 jumps to 0.6 while 0.11
    // is left alone. The defaults behave alike, 0.05 going to 0.75 and 0.06 staying.
    struct row_t {
        bool player0;
        float before, after;
    } rows[] = {{true, 0.0f, 0.6f},  {true, 0.1f, 0.6f},  {true, 0.11f, 0.11f},
                {false, 0.05f, 0.75f}, {false, 0.06f, 0.06f}};
    for (const row_t& r : rows) {
        // 100 hit points keep the single point of damage from killing, since only a surviving
        // enemy is of interest here.
        make_victim(R"("hp": 100)");
        player(0)->enemy_flash.max = 0.6f;
        player(0)->enemy_flash.treshold = 0.1f;
        // An empty slot for player 0 is a valid state, in which the enemy has to use its own
        // defaults.
        if (!r.player0)
            stage->players[0] = nullptr; // the defaults: 0.75 from 0.05
        e->flash = r.before;
        e->apply_damage(1.0f, false, 0, 0);
        EXPECT_EQ(e->flash, r.after) << r.player0 << " " << r.before;
        // The hit point bar is refreshed by each hit, also when the flash is still too bright to
        // rise.
        EXPECT_EQ(e->hp_bar_fade, 2.0f);
    }
}

TEST_F(EnemyDamage, ANonFatalHitOfPlayerFirePlaysItsSoundAtTheEnemy) {
    make(R"("kelodrav_enemy_t": {"name": "plain", "hp": 10,
                "initial_local_matrix": {"pos": [1, 2, 3], "rot": [0, 0, 0], "scale": [1, 1, 1]}},
            "kelodrav_enemy_t": {"name": "clang", "hp": 10, "bullet_hit_sound": "clang"})");
    // Four hits make three sounds. The silent flag does not mute the second one; cause 7 does mute
    // the third, though its damage still lands, which is why "plain" ends at 10 - 3 = 7.
    find("plain")->apply_damage(1.0f, false, 0, 0);
    find("plain")->apply_damage(1.0f, true, 0, 0);
    find("plain")->apply_damage(1.0f, false, 7, 0); // a script's damage: no sound
    find("clang")->apply_damage(1.0f, false, 0, 0);
    ASSERT_EQ(sounds.size(), 3u);
    EXPECT_EQ(sounds[0].name, stringhash("enemy_hit"));
    EXPECT_EQ(sounds[0].position, (float3{1, 2, 3}));
    EXPECT_EQ(sounds[1].name, stringhash("enemy_hit"));
    EXPECT_EQ(sounds[2].name, stringhash("clang"));
    EXPECT_EQ(find("plain")->current_hp, 7.0f);
}

TEST_F(EnemyDamage, KillMessageWithoutAddTimeOnlyBlastsPlayerZeroStrictlyInside) {
    // The radius is 5 and the test is strict: 4.9 is hit, 5.0 is not. The last row is well inside,
    // but the blast is switched off by robbannyal_fel_ha_kilonek.
    struct row_t {
        float distance;
        bool blast;
        bool hit;
    } rows[] = {{4.9f, true, true}, {5.0f, true, false}, {6.0f, true, false}, {1.0f, false, false}};
    for (const row_t& r : rows) {
        data().difficulty = 3;
        make_victim(std::string(R"("explosion_radius": 5, "explosion_damage": 7, "robbannyal_fel_ha_kilonek": )") +
                    (r.blast ? "true" : "false"));
        player(0)->world_pos = {0, r.distance, 0};
        // Ship 1 stands at the very centre, so a blast that asked both ships would show at once.
        player(1)->world_pos = {0, 0, 0}; // only player 0 counts
        const int32_t score = data().score;
        const float clock = stage->time_left;
        send("kill");
        EXPECT_TRUE(e->has_flag(E::killed_by_message));
        EXPECT_TRUE(e->has_flag(E::killed));
        // Without add_time the death is marked but not accounted: no score, no drop, no explosion
        // child and no shake.
        EXPECT_FALSE(e->has_flag(E::counted));
        EXPECT_EQ(data().score, score);
        EXPECT_TRUE(drops().empty());
        EXPECT_FALSE(blast()->is_active());
        EXPECT_EQ(camera->shake_time_left, 0.0f);
        EXPECT_EQ(hurt(0), r.hit) << r.distance << " " << r.blast;
        EXPECT_FALSE(hurt(1));
        // Hurting a ship costs time: explosion_damage 7 comes off the stage's clock, and the clock
        // does not move when nobody is hit.
        EXPECT_FLOAT_EQ(stage->time_left, clock - (r.hit ? 7.0f : 0.0f));
        EXPECT_EQ(progress_data().counter(3), 0u) << "no crash";
    }
}

TEST_F(EnemyDamage, KillMessageWithAddTimeScoresAndCountsButNeitherDropsNorShakes) {
    data().difficulty = 3;
    // The parameter may be a boolean or a number; 1 has the same effect as true.
    for (const char* params : {R"({"add_time": true})", R"({"add_time": 1})"}) {
        make_victim(R"("robbannyal_fel_ha_kilonek": true, "explosion_radius": 100)");
        // With a radius of 100, the ship at 99 is hit and the one at 100 is not. Ship 0 and ship 1
        // are treated alike here, unlike with a plain "kill".
        player(0)->world_pos = {0, 99, 0};
        player(1)->world_pos = {0, 100, 0};
        const int32_t score = data().score, chain = data().kill_chain;
        send("kill", params);
        EXPECT_GT(data().score, score);
        EXPECT_TRUE(e->has_flag(E::counted));
        // The score rises while the chain does not: accounting for the kill and extending the
        // chain are separate steps.
        EXPECT_EQ(data().kill_chain, chain);
        EXPECT_TRUE(drops().empty());
        EXPECT_FALSE(blast()->is_active());
        EXPECT_EQ(camera->shake_time_left, 0.0f);
        // The stage's accounting owns that blast: every ship strictly within the radius.
        EXPECT_TRUE(hurt(0));
        EXPECT_FALSE(hurt(1));
        EXPECT_TRUE(e->has_flag(E::killed_by_message));
    }
    // An explicit false must act like a missing parameter, so its mere presence may not switch the
    // accounting on.
    make_victim();
    send("kill", R"({"add_time": false})");
    EXPECT_FALSE(e->has_flag(E::counted));
}

TEST_F(EnemyDamage, DeactivateAfterDeathIsTheFirstOfTheOwnSubtree) {
    // Three nodes below "e" carry the name. The search goes depth first, in child order, and does
    // not enter a nested enemy, so it passes over the one in "inner" and stops at the one below
    // "x". The direct child comes later and stays active.
    make(R"("kelodrav_enemy_t": {"name": "e", "child": {
              "kelodrav_enemy_t": {"name": "inner", "child": {"folder_t": {"name": "deactivate_after_death"}}},
              "folder_t": {"name": "x", "child": {"folder_t": {"name": "deactivate_after_death"}}},
              "folder_t": {"name": "deactivate_after_death"}}},
            "kelodrav_enemy_t": {"name": "deactivate_after_death"})");
    E* e = find("e");
    entity_t* inner_one = e->first_child->first_child;
    entity_t* first = e->first_child->next_sibling->first_child;
    e->apply_damage(1.0f, false, 0, 0);
    EXPECT_TRUE(inner_one->is_active()) << "a nested enemy's own";
    EXPECT_FALSE(first->is_active());
    EXPECT_TRUE(e->last_child->is_active());
    // This enemy bears the searched name itself and has no children, so the search has to begin
    // with the enemy and not below it.
    auto* self = static_cast<E*>(e->next_sibling);
    ASSERT_EQ(self->name, stringhash("deactivate_after_death"));
    self->apply_damage(1.0f, false, 0, 0);
    EXPECT_FALSE(self->is_active()) << "the enemy itself comes first";
}

// ---- The collision pass

class EnemyCollision : public EnemyDamage {
protected:
    // Ship i's world position and collision sphere at the point (radius 0.5), its collision circle
    // where the point shows in the playfield.
    void place_shapes(int i, const float3& p) {
        // Sets the shapes used for pushing, in the world and in the playfield, from one point so
        // that they agree. The hit sphere and hit circle, which decide whether a ship is hurt, are
        // left to the tests.
        kelodrav_player_t* s = player(i);
        s->world_pos = s->background_sphere_world = p;
        s->background_colli_sphere.radius = 0.5f;
        s->background_circle = {circle_centre(p), circle_radius(p, 0.5f)};
    }
    // The playfield circle of a sphere at a world point.
    float2 circle_centre(const float3& p) const { return camera->world_to_playfield(p); }
    float circle_radius(const float3& p, float r) const { return camera->world_size_to_playfield(p, r); }
};

TEST_F(EnemyCollision, ShipsArePushedOutOfEverySphereEvenWhileInactive) {
    load_model("models/side", {{"side", 0, {0, 10, 0}}});
    // Both settings of colliders_are_excluders_too must push alike, for collision and hit spheres.
    for (int mode : {1, 2}) {
        SCOPED_TRACE(mode);
        make(R"("kelodrav_enemy_t": {"name": "e", "object": "models/side", "model_scale": 2,
                    "colliders_are_excluders_too": )" + std::to_string(mode) + R"(,
                    "colli_spheres": [{"center": [1, 0, 0], "radius": 1.5}], "colli_sphere_objects": ["side"],
                    "hit_spheres": [{"center": [0, 0, 0], "radius": 1}]})");
        e = find("e");
        e->set_flag(E::inactive, true);
        // Ship 0 one unit above the collision sphere (radius 3 at (1, 10, 0)), ship 1 one below the hit
        // sphere (radius 2 at the origin): each goes out to touching.
        place_shapes(0, {1, 11, 0});
        place_shapes(1, {0, -1, 0});
        // The shot sits right in the hit sphere, so it would be used up if an inactive enemy took
        // fire.
        shoot({0, 0, 0}, 1.0f);
        EXPECT_EQ(e->collide(), 0);
        // Touching means both radii apart: 10 + 3 + 0.5 = 13.5 for ship 0 and 0 - 2 - 0.5 = -2.5
        // for ship 1. The push runs along the line from centre to centre, so x stays 1.
        EXPECT_NEAR(player(0)->world_pos.y, 13.5f, 1e-3f);
        EXPECT_NEAR(player(0)->world_pos.x, 1.0f, 1e-3f);
        EXPECT_NEAR(player(1)->world_pos.y, -2.5f, 1e-3f);
        EXPECT_EQ(fixture->live_bullets(kdr_bullet_controller_t::player_pool), 1u) << "inactive: no fire";
        EXPECT_FALSE(hurt(0) || hurt(1)) << "inactive: no touch";

        // The first pass moved both ships, so they are put back before the next.
        place_shapes(0, {1, 11, 0});
        place_shapes(1, {0, -1, 0});
        // The parsed object is a temporary that lives to the end of this statement, long enough
        // for the call. The message turns off ship contact for the collision spheres only, so the
        // hit sphere goes on pushing ship 1.
        e->handle_message(name_hash("colli_sphere"), json_parse_text(R"({"player_on": false})").get());
        e->collide();
        EXPECT_EQ(player(0)->world_pos.y, 11.0f) << "only spheres that touch ships push them";
        EXPECT_NEAR(player(1)->world_pos.y, -2.5f, 1e-3f);
    }
    make(R"("kelodrav_enemy_t": {"name": "e", "hit_spheres": [{"center": [0, 0, 0], "radius": 1}]})");
    place_shapes(0, {0, -1, 0});
    find("e")->collide();
    EXPECT_EQ(player(0)->world_pos.y, -1.0f) << "NOPE";
}

TEST_F(EnemyCollision, SpheresWithoutAPlayfieldRadiusAreSkipped) {
    // Radii of 0 and -1 must not take a bullet, touch a ship or disturb the sphere after them.
    // What is left: 10 - 2 - 2 for the two bullets, then 1 for the contact, gives 5.
    make(R"("kelodrav_enemy_t": {"name": "e", "hp": 10, "collision_type": 2, "collision_damage": 1,
            "hit_spheres": [{"center": [0, 0, 0], "radius": 0}, {"center": [0, 0, 0], "radius": -1},
                            {"center": [0, 0, 0], "radius": 1}],
            "colli_spheres": [{"center": [0, 0, 0], "radius": 0}]})");
    // collision_type 2 compares circles in the playfield, so it is the ship's hit circle that has
    // to overlap.
    player(0)->hit_circle = {circle_centre({0, 0, 0}), 0.1f};
    shoot({0, 0, 0}, 2.0f);
    shoot({0, 0, 0}, 2.0f);
    find("e")->collide();
    EXPECT_EQ(find("e")->current_hp, 5.0f) << "the one sphere with a radius takes both, and the touch 1";
    EXPECT_TRUE(hurt(0));
}

TEST_F(EnemyCollision, CollisionSpheresAbsorbFireAndGlowAndTouchShipsByTheirType) {
    // The glow jumps to 1 only from below 0.05: 0.04 does, while 0.05 itself stays as it is.
    struct row_t {
        float glow, after;
    } rows[] = {{0.0f, 1.0f}, {0.04f, 1.0f}, {0.05f, 0.05f}, {0.3f, 0.3f}};
    for (const row_t& r : rows) {
        make(R"("kelodrav_enemy_t": {"name": "e", "hp": 10, "collision_damage": 4, "collision_type": 1,
                "colli_spheres": [{"center": [5, 0, 0], "radius": 2}]})");
        e = find("e");
        // A bullet at the sphere's rim inside, one just outside it; ship 0 touching the sphere in 3D.
        const float2 c = circle_centre({5, 0, 0});
        const float radius = circle_radius({5, 0, 0}, 2.0f);
        // The two bullets lie 1 percent inside and 1 percent outside the rim, and one is left
        // afterwards. A bullet thus counts by its centre point here.
        fixture->add_player_bullet({c.x + radius * 0.99f, c.y}, 3.0f);
        fixture->add_player_bullet({c.x + radius * 1.01f, c.y}, 3.0f);
        player(0)->hit_sphere_world = {5, 4.4f, 0}; // 2 + 2.5 strictly greater than 4.4
        player(1)->hit_sphere_world = {5, 4.6f, 0};
        const float clock = stage->time_left;
        e->shield_glow = r.glow;
        EXPECT_EQ(e->collide(), 0);
        EXPECT_EQ(e->shield_glow, r.after) << r.glow;
        EXPECT_EQ(e->current_hp, 10.0f) << "absorbed, not taken";
        EXPECT_EQ(fixture->live_bullets(kdr_bullet_controller_t::player_pool), 1u);
        EXPECT_TRUE(hurt(0));
        EXPECT_FALSE(hurt(1));
        EXPECT_FLOAT_EQ(stage->time_left, clock - 4.0f);
        EXPECT_EQ(progress_data().counter(3), 1u) << "a crash";
        // Reset at the end of the row, so that the next one again sees exactly one crash.
        progress_data() = kdr_progress_data_t{};
    }
    // Type 2 touches in the playfield; switched-off spheres take no fire; no fire, no glow.
    make(R"("kelodrav_enemy_t": {"name": "e", "collision_type": 2, "colli_spheres_bullet": false,
            "collision_damage": 4, "colli_spheres": [{"center": [5, 0, 0], "radius": 2}]})");
    const float2 c = circle_centre({5, 0, 0});
    fixture->add_player_bullet(c, 3.0f);
    // Ship 0 overlaps in the world and ship 1 in the playfield, so whichever is hurt shows which
    // test was used.
    player(0)->hit_sphere_world = {5, 0, 0}; // not asked in 3D
    player(1)->hit_circle = {c, 0.1f};
    find("e")->collide();
    EXPECT_EQ(fixture->live_bullets(kdr_bullet_controller_t::player_pool), 1u);
    EXPECT_FALSE(hurt(0));
    EXPECT_TRUE(hurt(1));
    EXPECT_EQ(find("e")->shield_glow, 0.0f);
}

TEST_F(EnemyCollision, HitSpheresTakeFireWithItsHitFlagsAndADeathEndsThePass) {
    make(R"("kelodrav_enemy_t": {"name": "e", "hp": 7, "collision_type": 0, )" + three_spheres("hit_spheres") + "}");
    e = find("e");
    for (float x : {0.0f, 20.0f, 40.0f})
        shoot({x, 0, 0}, 2.0f);
    // Damage adds up over the spheres: 7 - 3 * 2 = 1. The enemy survives, so the pass returns 0.
    EXPECT_EQ(e->collide(), 0);
    EXPECT_EQ(e->current_hp, 1.0f) << "each sphere takes its fire";
    EXPECT_EQ(fixture->live_bullets(kdr_bullet_controller_t::player_pool), 0u);
    EXPECT_EQ(sounds.size(), 3u) << "non-fatal hits of player fire";

    make(R"("kelodrav_enemy_t": {"name": "e", "hp": 3, "collision_type": 0, )" + three_spheres("hit_spheres") + "}");
    e = find("e");
    progress_data() = kdr_progress_data_t{};
    // This lives on the test's stack while the bullets keep its address, so the fixture has to go
    // before the function returns. Keep the reset at the end if you add steps.
    kdr_bullet_descriptor_t sub_weapon; // its hits are secondary-weapon hits: hit flag 1
    sub_weapon.secondary_weapon = 1;
    for (float x : {0.0f, 20.0f, 40.0f})
        shoot({x, 0, 0}, 2.0f)->descriptor = &sub_weapon;
    // With 3 hit points the second bullet kills, as 2 + 2 exceeds 3. The pass then returns 2 and
    // leaves the third sphere's bullet alive.
    EXPECT_EQ(e->collide(), 2);
    EXPECT_EQ(fixture->live_bullets(kdr_bullet_controller_t::player_pool), 1u) << "the third sphere is not asked";
    EXPECT_EQ(stage->last_kill_hit_flags, 1);
    EXPECT_EQ(progress_data().counter(15), 1u) << "the hit flags are the kill bits";
    EXPECT_EQ(drops().size(), 1u) << "player fire: not silent";
    EXPECT_EQ(e->collide(), 0) << "dead and inactive";
    fixture.reset(); // the pool's records name the descriptor
}

TEST_F(EnemyCollision, BodyContactHurtsTheEnemySilentlyOnlyWhenItHurtsTheShip) {
    // hit_spheres_bullet is off, so the shot placed on the sphere must survive and contact alone
    // can cost hit points.
    make(R"("kelodrav_enemy_t": {"name": "e", "hp": 3, "collision_damage": 2, "collision_self_damage": 1.5,
            "hit_spheres_bullet": false, "hit_spheres": [{"center": [0, 0, 0], "radius": 1}]})");
    e = find("e");
    progress_data() = kdr_progress_data_t{};
    player(0)->hit_sphere_world = {0, 0, 0};
    shoot({0, 0, 0}, 1.0f);
    const int32_t chain = data().kill_chain;
    EXPECT_EQ(e->collide(), 0);
    // One touch takes collision_self_damage: 3 - 1.5 = 1.5. The ship loses by collision_damage, a
    // separate value.
    EXPECT_EQ(e->current_hp, 1.5f);
    EXPECT_TRUE(hurt(0));
    ASSERT_EQ(sounds.size(), 2u);
    EXPECT_EQ(sounds[0].name, stringhash("player_hit"));
    EXPECT_EQ(sounds[1].name, stringhash("enemy_hit")) << "silent is about the drop and the counters, not the hit sound";
    EXPECT_EQ(e->collide(), 0) << "an invulnerable ship is not touched";
    // The first touch left the ship invulnerable, and while that lasts the enemy pays nothing
    // either. Clearing it by hand allows the second touch, which brings 1.5 down to 0 and returns
    // 2 for the death.
    player(0)->invulnerability_left = 0.0f;
    EXPECT_EQ(e->collide(), 2);
    EXPECT_TRUE(e->has_flag(E::killed));
    EXPECT_TRUE(e->has_flag(E::counted));
    EXPECT_EQ(data().kill_chain, chain) << "no drop";
    EXPECT_TRUE(drops().empty());
    // Contact damage is silent, so it scores as a kill but leaves the kill counters alone.
    EXPECT_EQ(progress_data().counter(15), 0u);
    EXPECT_EQ(fixture->live_bullets(kdr_bullet_controller_t::player_pool), 1u) << "no fire asked";

    make(R"("kelodrav_enemy_t": {"name": "e", "hp": 3, "hit_spheres": [{"center": [0, 0, 0], "radius": 1}]})");
    player(0)->hit_sphere_world = {0, 0, 0};
    EXPECT_EQ(find("e")->collide(), 0);
    EXPECT_EQ(find("e")->current_hp, 3.0f) << "harmless contact costs nothing";
    EXPECT_FALSE(hurt(0));
}

TEST_F(EnemyCollision, SecondaryWeaponsHitTheFirstSphereOnlyAndRectanglesCountTouching) {
    const std::string doc = R"("kelodrav_enemy_t": {"name": "e", "hp": 100, )" + three_spheres("hit_spheres") + "}";
    make(doc);
    e = find("e");
    const float2 c1 = circle_centre({20, 0, 0});
    const float r1 = circle_radius({20, 0, 0}, 1.0f);
    e->damage_in_circle(circle_centre({0, 0, 0}), 100.0f, 10.0f, 2);
    EXPECT_EQ(e->current_hp, 90.0f) << "one sphere takes it";
    // The weapon's centre is 0.5 beyond the second sphere's rim, so a reach of 0.5001 just
    // overlaps and 0.4999 falls short.
    e->damage_in_circle({c1.x + r1 + 0.5f, c1.y}, 0.5001f, 10.0f, 0);
    EXPECT_EQ(e->current_hp, 80.0f);
    e->damage_in_circle({c1.x + r1 + 0.5f, c1.y}, 0.4999f, 10.0f, 0);
    EXPECT_EQ(e->current_hp, 80.0f);

    // Against a rectangle the sphere counts as the square around its circle, whose left edge is
    // centre minus radius. An edge lying exactly on it hits, and one 0.001 short does not.
    const float right = c1.x - r1; // the second square's left edge
    e->damage_in_rect({right - 1.0f, -1.0f}, {right, 1.0f}, 5.0f);
    EXPECT_EQ(e->current_hp, 75.0f) << "touching counts";
    e->damage_in_rect({right - 1.0f, -1.0f}, {right - 0.001f, 1.0f}, 5.0f);
    EXPECT_EQ(e->current_hp, 75.0f) << "between the first and second sphere";
    // The rectangle reaches far across the playfield, yet 5 is taken once: 75 becomes 70.
    e->damage_in_rect({-100.0f, -100.0f}, {100.0f, 100.0f}, 5.0f);
    EXPECT_EQ(e->current_hp, 70.0f);

    // Either condition alone must stop both weapons, so the bullet flag is restored before the
    // inactive flag is tried. The hit points are read once, after all four calls.
    e->set_flag(E::hit_bullet, false);
    e->damage_in_circle({0, 0}, 100.0f, 10.0f, 0);
    e->damage_in_rect({-100.0f, -100.0f}, {100.0f, 100.0f}, 5.0f);
    e->set_flag(E::hit_bullet, true);
    e->set_flag(E::inactive, true);
    e->damage_in_circle({0, 0}, 100.0f, 10.0f, 0);
    e->damage_in_rect({-100.0f, -100.0f}, {100.0f, 100.0f}, 5.0f);
    EXPECT_EQ(e->current_hp, 70.0f);
}

} // namespace
