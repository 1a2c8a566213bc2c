// Random values for every property of the beam laser and of the drone, laser and blade weapons (NaN
// among them): every frame stays clean under the sanitizers, whatever the numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "Game/Actors/Bullets/beam_laser.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Actors/Player/drone_laser_blade.h"
#include "player_fixture.h"

namespace {

// Gives a number as document text. Half of the draws pick one of five fixed values, among them
// zero, a negative, a huge and a tiny one. The rest run from about -142.9 to 428.4 in steps of a
// seventh: a draw of 1700 gives 700 / 7, written as 100.
std::string number(std::mt19937& rng) {
    switch (rng() % 10) {
    case 0: return "0";
    case 1: return "1";
    case 2: return "-3";
    case 3: return "1e30";
    case 4: return "1e-30";
    default: {
        char text[32];
        // The cast to a signed type comes before the subtraction, as an unsigned value below 1000
        // would wrap around instead of going negative.
        std::snprintf(text, sizeof text, "%g", double(int32_t(rng() % 4000) - 1000) / 7.0);
        return text;
    }
    }
}

class WeaponKindsRandom : public PlayerTest {};

TEST_F(WeaponKindsRandom, BeamsAndWeaponsTakeAnyNumbers) {
    // The seed is fixed, so a failing round comes up again in the next run of the same build. The
    // trace below names the round.
    std::mt19937 rng(4711);
    for (int round = 0; round < 40; ++round) {
        auto flag = [&] { return rng() % 2 ? std::string("true") : std::string("false"); };
        auto n = [&] { return number(rng); };
        // This text is used twice, under the laser weapon and directly in the stage, so both
        // lasers begin with the same numbers. The frame count is 0 to 2 and the start frame -2 to
        // 2, so the start can lie outside the animation.
        const std::string laser = R"("kdr_laser_entity_t": {"name": "laser", "max_length": )" + n() + R"(, "speed": )" +
                                  n() + R"(, "width": )" + n() + R"(, "hit_width": )" + n() + R"(, "damage": )" + n() +
                                  R"(, "remeges_rate": )" + n() + R"(, "animframe_count": )" + std::to_string(rng() % 3) +
                                  R"(, "anim_start_frame": )" + std::to_string(int(rng() % 5) - 2) +
                                  R"(, "anim_speed": )" + n() + R"(, "tile_per_section": )" + n() +
                                  R"(, "section_length": )" + n() + R"(, "_3d_collision": )" + flag() +
                                  R"(, "atm1_rajtad": )" + flag() + R"(, "player_laser": )" + flag() +
                                  R"(, "child": {"cloner_t": {"name": "impact"}, "entity_t": {"name": "lasertip"}}})";
        const std::string enemy = R"("kelodrav_enemy_t": {"name": "e", "hp": )" + n() + R"(, "model_scale": )" + n() +
                                  R"(, "hit_spheres": [{"center": [0, 0, 0], "radius": )" + n() + "}]}";
        // Drone d0 has a child and d1 has none, so the drone weapon meets both shapes.
        const std::string weapons = R"("child": {"folder_t": {"name": "secondary", "child": {
            "kdr_drone_weapon_t": {"name": "drones", "lifespan": )" + n() + R"(, "smooth_rate": )" + n() +
                                    R"(, "relpos": [)" + n() + ", " + n() + ", " + n() + R"(], "child": {
                "entity_t": {"name": "d0", "child": {"entity_t": {}}}, "entity_t": {"name": "d1"}}},
            "kdr_laser_weapon_t": {"name": "lw", "duration": )" + n() + R"(, "child": {"folder_t": {"child": {)" + laser +
                                    R"(}}}},
            "kdr_sword_weapon_t": {"name": "sw", "sword_lifespan": )" + n() + R"(, "child": {"cloner_t": {}}}}}})";
        // Ranges from -2 to 2, so negative indexes occur too. It is set before make so that the
        // ship is built with it.
        data().arcade_mode_player_plane_index = int8_t(int(rng() % 5) - 2);
        make(weapons, "", laser + ", " + enemy + R"(, "kdr_trianglemesh_collider_t": {"name": "wall"})", 1 + int(rng() % 2));
        SCOPED_TRACE(round);
        // The wall is looked up by name, so this has to follow make.
        give_wall("wall", float(int(rng() % 200) - 100));
        // In about one round of four the replay speed itself is NaN, for all frames of that round.
        stage->replay_speed = rng() % 4 == 0 ? std::numeric_limits<float>::quiet_NaN() : 1.0f;
        auto* drones = fixture->find<kdr_drone_weapon_t>("drones");
        auto* lw = fixture->find<kdr_laser_weapon_t>("lw");
        auto* sw = fixture->find<kdr_sword_weapon_t>("sw");
        ASSERT_TRUE(drones && lw && sw);
        // NaN, which a document cannot hold, goes in by hand; the inactive laser takes it at its start.
        auto maybe_nan = [&](float& f) {
            if (rng() % 6 == 0)
                f = std::numeric_limits<float>::quiet_NaN();
        };
        for (entity_t* e : stage->find_all_by_class(kdr_laser_entity_t::static_class_index())) {
            auto* l = static_cast<kdr_laser_entity_t*>(e);
            for (float* f : {&l->max_length, &l->speed, &l->width, &l->hit_width, &l->damage, &l->remeges_rate,
                             &l->anim_speed, &l->tile_per_section, &l->section_length})
                maybe_nan(*f);
        }
        for (float* f : {&drones->lifespan, &drones->smooth_rate, &drones->relpos.x, &drones->relpos.y, &lw->duration,
                         &sw->sword_lifespan})
            maybe_nan(*f);
        if (auto* e = fixture->find<kelodrav_enemy_t>("e")) {
            maybe_nan(e->model_scale);
            // Index 0 exists because the enemy's text above always has one hit sphere.
            maybe_nan(e->hit_spheres[0].radius);
        }
        // The weapons run one after another, with their hooks called directly instead of through a
        // button press and the ship's state.
        for (kdr_secondary_weapon_t* w : {static_cast<kdr_secondary_weapon_t*>(drones),
                                          static_cast<kdr_secondary_weapon_t*>(lw),
                                          static_cast<kdr_secondary_weapon_t*>(sw)}) {
            // Lets on_start run both as a new start and as a resumed one.
            w->interrupted = rng() % 2;
            w->on_start();
            // The limit is needed because a lifespan such as 1e30 would keep on_hold true
            // practically for ever.
            for (int f = 0; f < 20; ++f) {
                // Control drops out in about one frame of five, also in the middle of a run.
                stage->play_active = rng() % 5 != 0;
                frame();
                if (!w->on_hold())
                    break;
            }
            // Runs after an early end as well as after the limit, so each start is paired with a
            // finish.
            w->on_finish();
            // Three more frames let whatever the weapon left in the stage go on before the next
            // weapon starts.
            frame(3);
        }
    }
}

} // namespace
