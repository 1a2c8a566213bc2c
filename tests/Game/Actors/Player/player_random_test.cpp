/*
 * Drives two ships through random properties, stage state, input and direct calls, and separately
 * checks that settled updates allocate no memory. The random test builds a new stage each round,
 * writes its fields before activation, then disturbs the stage and one ship ahead of every frame.
 * It has no expectation in its body: it passes when the rounds run through without a failure
 * raised elsewhere. All its values come from one seeded generator, so adding, removing or moving a
 * draw changes the values that follow.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Player/gunners.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "player_fixture.h"
#include "player_probes.h"
#include "support/allocation_counter.h"

namespace {

// Two ships with every part the loadout reads, their models loaded, over a wall of level geometry.
class PlayerRandom : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        add_material("lit_metal.mtl");
        add_material("lit_metal_paint.mtl");
        plane_list();
        // Gives all nine planes, ships/plane0 to ships/plane8, the same nodes. weapon01 among them
        // is the node that the document's link entity names.
        for (int i = 0; i < 9; ++i)
            load_ship_model("ships/plane" + std::to_string(i),
                            {{"weapon01"}, {"rotor1"}, {"kormany"}, {"htrim1"}, {"htrim2"}, {"vtrim"}, {"frontrotor1"}},
                            {-3, -1, -4}, {3, 1, 4});
    }
    // A fragment that starts at "child" and has no outer braces, to be spliced into a ship. It
    // holds one gun set with two emitters, and its gunners end in a plain folder, so a drawn index
    // can also choose a child that is not of a gunner class.
    static std::string ship_document() {
        return R"("child": {"folder_t": {"name": "rider"},
            "folder_t": {"name": "secondary", "child": {"folder_t": {"name": "h", "child": {"probe_weapon_t": {}}}}},
            "folder_t": {"name": "gunners", "child": {"kdr_rewind_gunner_t": {}, "kdr_slow_down_gunner_t": {},
                                                       "kdr_reflection_shield_gunner_t": {}, "folder_t": {}}},
            "folder_t": {"name": "Playerloves 1", "child": {"kdr_bullet_emitter_t": {}, "kdr_bullet_emitter_t": {}}},
            "folder_t": {"name": "panels"}, "folder_t": {"name": "sound_plane_1"},
            "folder_t": {"name": "sound_plane_2"}, "folder_t": {"name": "sound_plane_3"},
            "kdr_link_to_3d_node_t": {"node_name": "weapon01"}})";
    }
};

// The single source of chance for a run: the seed fixes the sequence, and each helper advances the
// same generator.
class random_values_t {
public:
    explicit random_values_t(uint32_t seed) : rng_(seed) {}
    // Ordinary values most of the time, now and then zero, a sign flip, a huge value or no number.
    float value() {
        // pick(12) gives 0 to 11. Each of 0 to 5 selects one special case, and 6 to 11, half of
        // the draws, give a value between -2 and 2.
        switch (pick(12)) {
        case 0: return 0.0f;
        case 1: return -uniform(0.0f, 10.0f);
        case 2: return 1e30f;
        case 3: return -1e30f;
        case 4: return std::numeric_limits<float>::quiet_NaN();
        case 5: return std::numeric_limits<float>::infinity();
        default: return uniform(-2.0f, 2.0f);
        }
    }
    // Four draws in six give 0 to 11, which reaches past the nine planes and the short child
    // lists; the others give -1 or any 32-bit value. Callers that cast to int8_t keep the low
    // byte, so 300 arrives as 44.
    int32_t index() {
        switch (pick(6)) {
        case 0: return -1;
        case 1: return int32_t(rng_()) ; // anything
        default: return pick(12);
        }
    }
    // The remainder is taken unsigned, so the result stays in 0 to n - 1 even when the generator's
    // output exceeds the int32_t range. n must be above zero.
    int32_t pick(int32_t n) { return int32_t(rng_() % uint32_t(n)); }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    // True about once in one_in draws: chance(2) is a coin toss, and chance(50) hits about twice
    // in the 100 frames of a round.
    bool chance(int32_t one_in) { return pick(one_in) == 0; }

private:
    std::mt19937 rng_;
};

TEST_F(PlayerRandom, RandomPropertiesAndLoadoutsFor600UpdatesStayClean) {
    random_values_t r(40);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // The run's data is set before the activation below, because the ships choose their
        // loadout from it when they activate.
        data().game_mode = r.pick(2);
        data().multi_mode = r.pick(3);
        data().difficulty = int8_t(r.index());
        data().arcade_stage = r.index();
        data().arcade_mode_player_plane_index = int8_t(r.index());
        data().arcade_mode_secondary_weapon_index = int8_t(r.index());
        data().arcade_mode_gunner_index = int8_t(r.index());
        // Three entries for nine planes, so many drawn plane indices lie past the end of the list.
        data().player_plane_primary_weapon_coupling = {r.index(), r.index(), r.index()};
        stage_swapped = r.chance(2);
        // Both ships share one document. The third argument adds the entities beside them, such as
        // the bullet controller that is looked up by name after activation and the wall.
        build(ship_document(), ship_document(),
              R"("kdr_trianglemesh_collider_t": {"name": "wall"}, "folder_t": {"name": "explosion_player"},
                 "kdr_global_params_t": {"player2_coop_scale": 0.5}, "kdr_bullet_controller_t": {"name": "bullets"},
                 "folder_t": {"name": "reflection_shield", "activate_at_startup": false},
                 "folder_t": {"name": "a_jel", "activate_at_startup": false}, "folder_t": {"name": "rewind_post"})");
        // The stage and ship fields are written between build and activation, so activation itself
        // has to work from random values, including NaN and infinity.
        stage->player_count = 2;
        stage->versus_hp = r.index();
        stage->water_level = r.value();
        stage->player_startpos_singleplayer = {r.value(), r.value()};
        stage->player1_startpos_multiplayer = {r.value(), r.value()};
        stage->player2_startpos_multiplayer = {r.value(), r.value()};
        for (kelodrav_scene_t::story_mode_params_t* p : {&stage->story_mode_params_start, &stage->story_mode_params_end})
            *p = {r.index(), r.index(), r.index()};
        stage->restart_from_checkpoint = r.chance(3);
        for (int i = 0; i < 2; ++i) {
            kelodrav_player_t* p = ship(i);
            p->frame_per_one_shot = r.index();
            for (float* f : {&p->speed, &p->accel_rate, &p->speed_underwater, &p->accel_rate_underwater, &p->roll_angle,
                             &p->roll_speed, &p->bullet_scratching_sphere.radius, &p->background_colli_sphere.radius,
                             &p->hit_sphere.radius, &p->invulnerability_time, &p->sec_player_shield_hp,
                             &p->sec_player_shield_reload_time, &p->background_collision_damage,
                             &p->ennyire_lokjon_el_a_talaj, &p->enemy_flash.max, &p->enemy_flash.treshold,
                             &p->enemy_flash.speed, &p->start_pos.x, &p->start_pos.y})
                *f = r.value();
            for (float3* c : {&p->bullet_scratching_sphere.center, &p->background_colli_sphere.center,
                              &p->hit_sphere.center})
                *c = {r.value(), r.value(), r.value()};
            p->shot_frequency = r.index();
            p->max_shot_frequency = r.index();
        }
        // Walks the whole stage tree. Each cast relies on the class check before it, and the
        // checks are separate ifs, so an entity that passes more than one gets every matching
        // setting.
        for (entity_t* e = stage; e; e = e->next_in_tree(stage)) {
            if (e->is_kind_of(kdr_gunner_t::static_class_index())) {
                auto* g = static_cast<kdr_gunner_t*>(e);
                for (float* f : {&g->ilyen_gyorsan_fogyasztja_a_poolt_easy, &g->ilyen_gyorsan_fogyasztja_a_poolt_normal,
                                 &g->ilyen_gyorsan_fogyasztja_a_poolt_hard, &g->ilyen_gyorsan_fogyasztja_a_poolt_insane})
                    *f = r.chance(2) ? r.value() : 100.0f;
            }
            if (e->is_kind_of(kdr_slow_down_gunner_t::static_class_index()))
                static_cast<kdr_slow_down_gunner_t*>(e)->game_speed = r.value();
            if (e->is_kind_of(kdr_reflection_shield_gunner_t::static_class_index()))
                static_cast<kdr_reflection_shield_gunner_t*>(e)->reflection_radius = r.value();
            if (e->is_kind_of(probe_weapon_t::static_class_index())) {
                // The probe runs while its hold count is below this number. A drawn 11 gives ten
                // running holds and ends on the eleventh; 1, 0 or a negative value ends on the
                // first.
                static_cast<probe_weapon_t*>(e)->hold_frames = r.index();
                static_cast<probe_weapon_t*>(e)->suspendable = uint8_t(r.pick(2));
            }
        }
        fixture->activate();
        auto* bullets = fixture->find<kdr_bullet_controller_t>("bullets");
        give_wall("wall", r.uniform(-80.0f, 80.0f));

        // The clock and input values are drawn again each frame, so a NaN time step is usually
        // replaced by an ordinary one in the next frame.
        for (int f = 0; f < 100; ++f) {
            pad({r.pick(16), r.pick(16)}, r.uniform(-1, 1), r.uniform(-1, 1));
            keys({200 + r.pick(9), r.chance(2) ? 42 : 56});
            stage->rewinding = r.chance(10);
            stage->replay_speed = r.chance(4) ? r.value() : 1.0f;
            stage->time_scale = r.chance(8) ? r.value() : 1.0f;
            stage->scaled_dt = r.chance(8) ? r.value() : 1.0f / 60.0f;
            stage->play_active = !r.chance(6);
            stage->primary_weapon_enabled = !r.chance(8);
            stage->clock_frozen = r.chance(8);
            data().secondary_pool = int8_t(r.pick(4));
            data().gunner_pool = r.chance(4) ? r.value() : r.uniform(0, 100);
            // Adds zero to three bullets straight to the enemy pool, without an emitter, so their
            // positions and damage can be non-finite.
            for (int b = r.pick(4); b > 0; --b) {
                kdr_bullet_t bullet;
                bullet.pos = {r.value(), r.value()};
                bullet.damage = r.value();
                bullets->pools[kdr_bullet_controller_t::enemy_pool].append(bullet);
            }
            // Unlike the values above, game_over and versus_loser are set here but not put back,
            // so the rest of a round can run on a stage that has ended.
            if (r.chance(50))
                stage->game_over = 1;
            if (r.chance(50))
                stage->versus_loser = r.pick(2);
            kelodrav_player_t* p = ship(r.pick(2));
            // Cases 0 to 10 each disturb one ship directly, and 11 leaves the frame alone. The
            // change comes before frame(), so the next update has to cope with it.
            switch (r.pick(12)) {
            case 0: {
                message_params_t params;
                params.get_or_add(name_hash("plane_index")).set_int(r.index());
                // Half of the messages leave out the gunner index, which makes the ship fall back
                // on the run's own choice.
                if (r.chance(2))
                    params.get_or_add(name_hash("gunner_index")).set_int(r.index());
                p->handle_message(name_hash("set_plane"), &params);
                break;
            }
            case 1: p->vibrate(r.value(), r.value()); break;
            case 2: p->move_by({r.value(), r.value(), r.value()}); break;
            case 3: p->set_panel(r.chance(2)); break;
            case 4: p->invulnerability_left = r.value(); break;
            case 5:
                // The move starts where the ship is, with the time left equal to the whole
                // duration.
                p->move_start = p->playfield_pos;
                p->move_target = {r.value(), r.value()};
                p->move_duration = p->move_time_left = r.value();
                break;
            case 6: p->rotor_speed = r.value(); break;
            case 7: p->current_speed = r.value(); break;
            case 8: p->lose_versus_life(); break;
            case 9: p->sub_weapon_damage_at({r.value(), r.value()}, r.value()); break;
            case 10: p->rewind_target = {r.value(), r.value()}; break;
            default: break;
            }
            frame();
        }
        // Ends the round's stage before the next build; bullets and the ship pointers must not be
        // used after this. stage_swapped is separate from the fixture and has to be cleared by
        // hand.
        fixture.reset();
        stage_swapped = false;
    }
}

TEST_F(PlayerRandom, ASteadyFrameAllocatesNothing) {
    build(ship_document(), ship_document(), R"("kdr_trianglemesh_collider_t": {"name": "wall"})");
    stage->player_count = 2;
    data().multi_mode = 1;
    fixture->activate();
    // Places the wall at 300, well beyond the -80 to 80 used by the random test.
    give_wall("wall", 300.0f);
    frontend.last_input_device = 0;
    ship(0)->set_panel(true);
    pad({3, 0});
    // Thirty frames let one-time allocations, such as buffers growing to their working size,
    // happen before the counter exists.
    frame(30);
    allocation_counter_t counter;
    for (int f = 0; f < 60; ++f) {
        // Calls the stage's update directly instead of frame(), so allocations made by the test
        // helper itself do not count.
        stage->update_tree();
    }
    EXPECT_EQ(counter.bytes(), 0u);
}

} // namespace
