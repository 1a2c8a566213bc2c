/*
 * Puts enemies through random properties, damage, messages and deletions, and mainly shows that
 * nothing breaks. Each round builds a fresh scene text, overwrites the fields of nine enemies with
 * random values, switches them off and on, and then runs 100 frames in which random actions hit
 * random enemies. The draws come from one seeded generator, so a failing round can be repeated,
 * while adding or removing a draw changes what follows it. The explicit checks at the end of a
 * round cover the stage's enemy registry; during the frames, a crash or a failed assertion is what
 * would show a problem.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "App/application.h"
#include "Game/Actors/Enemies/enemy_wave.h"
#include "Json/json_text.h"
#include "Render/camera_state.h"
#include "enemy_fixture.h"

// An effect that keeps working until it is deleted.
class lingering_t : public entity_t {
    KD_ENTITY_CLASS(lingering_t)
public:
    bool is_finished() override { return false; }
};
KD_ENTITY_FACTORY(lingering_t, entity_t, nullptr) {}

namespace {

using E = kelodrav_enemy_t;

// All draws advance the same generator. Two objects with the same seed and the same calls in the
// same order give the same values within one build.
class random_values_t {
public:
    explicit random_values_t(uint32_t seed) : rng_(seed) {}
    // Ordinary values most of the time, now and then zero, a sign flip, a huge value or no number.
    float value() {
        // Six of the fourteen outcomes are special; the other eight, 6 to 13, draw an ordinary
        // value from -3 up to 30.
        switch (pick(14)) {
        case 0: return 0.0f;
        case 1: return -uniform(0.0f, 10.0f);
        case 2: return 1e30f;
        case 3: return -1e30f;
        case 4: return std::numeric_limits<float>::quiet_NaN();
        case 5: return std::numeric_limits<float>::infinity();
        default: return uniform(-3.0f, 30.0f);
        }
    }
    // Braces evaluate from left to right, so x, y and z are drawn in that order.
    float3 point() { return {value(), value(), value()}; }
    int32_t index() {
        // Of six outcomes one is -1, one is any 32-bit pattern, negative ones included, and four
        // give 0 to 11, so both usable and far out-of-range indices turn up.
        switch (pick(6)) {
        case 0: return -1;
        case 1: return int32_t(rng_());
        default: return pick(12);
        }
    }
    // Gives 0 to n - 1. n must be above zero, since the remainder by zero is undefined.
    int32_t pick(int32_t n) { return int32_t(rng_() % uint32_t(n)); }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    // True about once in one_in calls: chance(3) holds when pick(3) gives 0 out of 0, 1 and 2.
    bool chance(int32_t one_in) { return pick(one_in) == 0; }
    // Returns a reference into v, so v has to outlive its use, and v must not be empty because
    // pick(0) would divide by zero.
    template <class T>
    const T& of(const std::vector<T>& v) {
        return v[size_t(pick(int32_t(v.size())))];
    }

private:
    std::mt19937 rng_;
};

// Enemies of both kinds, nested, in a wave, with weapons, drop points and effects, over models with every
// kind of node, and a HUD with the hp bar template.
class EnemyRandom : public EnemyTest {
protected:
    // This override replaces the base fixture's SetUp, which therefore has to be called by hand,
    // before the models are loaded.
    void SetUp() override {
        EnemyTest::SetUp();
        // The number after a name is the index of the parent node, with the root as 0 and the
        // listed nodes counted from 1. So turret01 is node 4 and gun01 hangs from it, turret02 is
        // node 6 and carries gun02, and part lies below villog01, node 8. Inserting a node earlier
        // in the list means shifting these numbers.
        load_model("models/full", {{"weapon01", 0, {1, 0, 0}}, {"weapon02"}, {"rotor1"}, {"turret01"}, {"gun01", 4},
                                   {"turret02"}, {"gun02", 6}, {"villog01"}, {"part", 8}, {"ep02"}},
                   0.5f);
        load_model("models/small", {{"ep01"}, {"rotor1"}});
        load_model("models/empty", {});
    }
    // Builds the scene text for one round: an effect, a muzzle folder, a model that enemies can
    // borrow, and a wave with enemies e0 to e7. The text is the same each time; the randomness
    // comes later through randomise.
    std::string document() {
        std::string doc = R"("lingering_t": {"name": "x"}, "folder_t": {"name": "enemy_muzzle_small_01"},
            "model_t": {"name": "lender", "object": "models/full"}, "enemy_wave_t": {"name": "wave", "child": {)";
        // The last name is not loaded in SetUp, so e3 and e7 ask for a model that this test does
        // not provide.
        const char* models[] = {"models/full", "models/small", "models/empty", "models/none"};
        for (int i = 0; i < 8; ++i) {
            const char* cls = i % 2 ? "drawn_enemy_t" : "kelodrav_enemy_t";
            // The index decides class, model and place. For e5 that means drawn_enemy_t,
            // models/small (5 % 4 = 1) and x = 1; over the loop x runs from -4 to 3.
            doc += std::string(i ? ", " : "") + "\"" + cls + R"(": {"name": "e)" + std::to_string(i) +
                   R"(", "object": ")" + models[i % 4] + R"(", "initial_local_matrix": {"pos": [)" +
                   std::to_string(i - 4) + R"(, 1, 5], "rot": [0, 0, 0], "scale": [1, 1, 1]}, "child": {)" +
                   emitter("w" + std::to_string(i), i % 3 == 0) + ", " + emitter("death_explosion") +
                   R"(, "folder_t": {"name": "deactivate_after_death"}, "folder_t": {"name": "powerup_drop_point"})";
            // Puts one enemy directly below another, so that actions on e3 also run with a nested
            // enemy in its subtree.
            if (i == 3)
                doc += R"(, "drawn_enemy_t": {"name": "nested", "object": "models/small"})";
            doc += "}}";
        }
        return doc + "}}";
    }
    static const char* hud() {
        return R"("gui_elem_t": {"name": "enemy_hp_bar-template", "child": {"gui_texture_t": {"name": "back"},
                    "gui_texture_t": {"name": "fill", "width": 100}}}, "folder_t": {"name": "dynamic_hp_bars"})";
    }

    // Overwrites the fields in place, after the scene has been built. Whatever was worked out from
    // the old values is stale until the caller runs post_load and activates the enemy again.
    void randomise(E& e, random_values_t& r) {
        // A mix of model nodes, entities of the scene and names that match neither, so a lookup
        // can succeed, fail or lead back to the enemy itself: e1 may get "e1" as its parent_model.
        static const std::vector<std::string> names = {"",      "root",  "weapon01", "gun02", "villog01",
                                                       "part",  "ep01",  "nosuch",   "e1",    "lender",
                                                       "stage", "x",     "e5",       "wave",  "enemy_muzzle_small_01"};
        e.type_ship = uint8_t(r.pick(256));
        e.model_scale = r.value();
        e.score = r.index();
        e.hp = r.value();
        e.hp_easy = r.value();
        e.hp_normal = r.value();
        e.collision_damage = r.value();
        e.collision_self_damage = r.value();
        // Spheres and node names are counted separately, 0 to 4 against 0 to 5, so the lists may
        // differ in length, such as four spheres with one name or names without any sphere.
        auto spheres = [&](std::vector<sphere_t>& out, std::vector<std::string>& objects) {
            out.clear();
            objects.clear();
            for (int k = r.pick(5); k > 0; --k)
                out.push_back({r.point(), r.chance(3) ? r.value() : r.uniform(0.1f, 5.0f)});
            for (int k = r.pick(6); k > 0; --k)
                objects.push_back(r.of(names));
        };
        spheres(e.hit_spheres, e.hit_sphere_objects);
        spheres(e.colli_spheres, e.colli_sphere_objects);
        // Three times out of four the value is 0, 1 or 2; otherwise index() may hand over -1 or a
        // huge number, which the code under test has to survive.
        e.colliders_are_excluders_too = r.chance(4) ? r.index() : r.pick(3);
        e.collision_type = r.chance(4) ? r.index() : r.pick(3);
        e.robbannyal_fel_ha_kilonek = uint8_t(r.pick(2));
        e.explosion_radius = r.value();
        e.explosion_damage = r.value();
        // Half of the draws put the lower limit at or below zero, and likewise the upper one at or
        // above it. The rest may be anything, so the limits can be reversed, infinite or not a
        // number.
        e.turret_min_angle = r.chance(2) ? -r.uniform(0.0f, 4.0f) : r.value();
        e.turret_max_angle = r.chance(2) ? r.uniform(0.0f, 4.0f) : r.value();
        e.barrel_min_angle = r.value();
        e.barrel_max_angle = r.value();
        e.parent_model = r.chance(2) ? std::string() : r.of(names);
        e.damage_index = r.chance(2) ? r.pick(3) : r.index();
        e.automatic_turrets = uint8_t(r.pick(2));
        e.mennyire_kell_a_hpbar = r.chance(4) ? r.index() : r.pick(3);
        e.hpbar_position_offset = r.chance(2) ? float3{} : r.point();
        e.hpbar_relative_to_object_pivot = uint8_t(r.pick(2));
        e.turret_look_at_position = r.point();
        e.turret_look_at_player = uint8_t(r.pick(2));
        e.muzzle_effect_name = r.of(names);
        e.shits_powerup = uint8_t(r.pick(2));
        e.colli_spheres_bullet = uint8_t(r.pick(2));
        e.colli_spheres_player = uint8_t(r.pick(2));
        e.hit_spheres_bullet = uint8_t(r.pick(2));
        e.hit_spheres_player = uint8_t(r.pick(2));
        e.bullet_hit_sound = stringhash(r.of(names).c_str());
    }

    // Does one random thing to one enemy. Ten of the twelve outcomes act and the last two do
    // nothing.
    void act(E& e, random_values_t& r) {
        switch (r.pick(12)) {
        case 0: e.apply_damage(r.value(), r.chance(2), r.chance(3) ? r.index() : r.of(std::vector<int32_t>{0, 1, 2, 7}),
                               r.index());
            break;
        case 1: {
            // Each text holds one member, with the message as its key and the parameters as its
            // value, so a single parse supplies both arguments of handle_message.
            static const std::vector<std::string> messages = {
                R"({"kill": {}})", R"({"kill": {"add_time": true}})", R"({"start": {"weapon_start": 0}})",
                R"({"start": {}})", R"({"stop": {}})", R"({"colli_sphere": {"bullet_on": 1, "player_on": 512}})",
                R"({"hit_sphere": {"bullet_on": [1], "player_on": "yes"}})",
                R"({"animate": {"anim name": "shoot-anim"}})"};
            std::unique_ptr<json_object_t> m = json_parse_text(r.of(messages));
            // A failed ASSERT leaves just this helper, not the test. The parsed object belongs to
            // m and lives until the end of this case, so the parameters stay valid during the
            // call.
            ASSERT_NE(m, nullptr);
            e.handle_message(m->members[0].key, m->members[0].value.object());
            break;
        }
        case 2: e.damage_in_circle({r.value(), r.value()}, r.value(), r.value(), r.index()); break;
        case 3: e.damage_in_rect({r.value(), r.value()}, {r.value(), r.value()}, r.value()); break;
        case 4: e.on_weapon_fired(); break;
        // Sets any mix of the low ten bits, 0 to 0x3ff, without going through the methods, so
        // combinations arise that normal play need not produce.
        case 5: e.enemy_flags = uint16_t(r.pick(0x400)); break;
        case 6: e.escape(); break;
        case 7: e.flash = r.value(), e.shield_glow = r.value(); break;
        case 8:
            // Two times out of three the enemy is activated without being switched off first,
            // which also tries activation on one that is already active.
            if (r.chance(3))
                e.deactivate();
            e.activate_now(false);
            break;
        case 9: e.collide(); break;
        default: break;
        }
    }
};

// Six rounds of 100 frames make the 600 of the name. The generator is created once, outside the
// rounds, so each round continues the sequence and differs from the one before.
TEST_F(EnemyRandom, RandomPropertiesDamageAndMessagesFor600FramesStayClean) {
    random_values_t r(43);
    std::vector<std::string> enemy_names;
    for (int i = 0; i < 8; ++i)
        enemy_names.push_back("e" + std::to_string(i));
    enemy_names.push_back("nested");
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        reset_records();
        // Set before make because activation picks hit points by the difficulty. The cast keeps
        // the low byte of a random index, so values outside 0 to 3 occur, negative ones included.
        data().difficulty = int8_t(r.chance(3) ? r.index() : r.pick(4));
        data().game_mode = r.pick(2);
        data().power_level = int8_t(r.index());
        make(document(), hud());
        fixture->app->gui_width = 1280.0f;
        fixture->app->gui_height = 720.0f;
        // With depth added to w, the point (3, 1, 5) gets x = 0.15 and w = 5 + 1 = 6, which puts
        // it near the middle of the view.
        float4x4 vp = float4x4::identity_matrix();
        vp.m[0][0] = vp.m[1][1] = 0.05f;
        vp.m[2][3] = 1.0f; // depth into w, so points in front project
        qor3d::camera_snapshot.view_projection = vp;
        for (const std::string& n : enemy_names) {
            E* e = find(n.c_str());
            ASSERT_NE(e, nullptr) << n;
            randomise(*e, r);
            // The fields changed after loading, so the load step runs again, and the off and on
            // cycle makes activation look up spheres, mounts and hit points from the new values.
            e->post_load();
            e->deactivate();
            e->activate_now(false);
        }
        for (int frame = 0; frame < 100; ++frame) {
            // Player fire anywhere, some of it reflected; the ships' circles and their invulnerability.
            for (int k = r.pick(4); k > 0; --k)
                if (kdr_bullet_t* b = fixture->add_bullet(kdr_bullet_controller_t::player_pool,
                                                          {r.uniform(-12, 12), r.uniform(-6, 6)},
                                                          {r.uniform(-12, 12), r.uniform(-6, 6)}, r.value()))
                    b->reflected = uint8_t(r.pick(2));
            for (int i = 0; i < 2; ++i) {
                player(i)->hit_circle = {{r.uniform(-5, 5), r.uniform(-3, 3)}, r.uniform(0, 2)};
                player(i)->hit_sphere_world = r.chance(3) ? r.point() : float3{r.uniform(-5, 5), r.uniform(-5, 5), 0};
                if (r.chance(3))
                    player(i)->invulnerability_left = 0.0f;
            }
            // The scale and the scaled step are drawn independently and need not agree. One frame
            // in ten may run at a scale below zero, so time going backwards is covered too.
            stage->time_scale = r.chance(10) ? r.uniform(-1.0f, 3.0f) : 1.0f;
            stage->scaled_dt = r.uniform(0.0f, 0.1f);
            player(0)->world_pos = r.chance(10) ? r.point() : float3{r.uniform(-5, 5), r.uniform(-5, 5), 0};
            // Up to three actions a frame, possibly on the same enemy. The lookup is repeated each
            // time and checked, so no pointer is kept from one frame to the next.
            for (int k = r.pick(4); k > 0; --k)
                if (E* e = find(r.of(enemy_names).c_str()))
                    act(*e, r);
            if (r.chance(40))
                qorrender::set_two_view(r.chance(2));
            // At one chance in 150 a frame, roughly half of the 100-frame rounds lose their HUD on
            // the way.
            if (r.chance(150))
                stage->hud_scene.reset(); // the HUD goes first
            if (r.chance(200)) {
                if (entity_t* lender = fixture->find<entity_t>("lender")) {
                    // Detached first, so that the parent keeps no link to a deleted child. Enemies
                    // whose parent_model is "lender" may be borrowing its model at this moment.
                    // Once it is gone the lookup gives null and the block is skipped.
                    lender->parent->remove_child(lender);
                    destroy_tree(lender);
                }
            }
            update();
            // The recorded sounds are not examined here; clearing them keeps the record from
            // growing over the frames.
            sounds.clear();
        }
        // The registry holds exactly the live, registered enemies, each at its index.
        for (size_t i = 0; i < stage->enemies.size(); ++i) {
            // The null check comes first and stops the test, since the next check reads through
            // the pointer.
            const E* e = stage->enemies[i].get();
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->registry_index, int32_t(i));
        }
        // Called just to run it on whatever member count the round left behind; the value depends
        // on random data, so it is dropped.
        if (auto* w = find<enemy_wave_t>("wave"))
            (void)w->kill_time_bonus();
        // The camera snapshot is global and would otherwise carry this projection into later
        // tests.
        qor3d::reset_camera_state();
    }
}

} // namespace
