/*
 * Runs six movers, homing mines and spline enemies by turns, through 600 frames of random input:
 * properties, spline keys, ocean heights, bullets, time scales, camera times and messages. Each of
 * six rounds builds a new document, overwrites the movers' fields, activates them again and then
 * steps 100 frames. The test itself checks just that each mover is found, so beyond that it fails
 * through a crash, a hang or a check made elsewhere. All draws come from one seeded generator, so
 * adding, removing or reordering a draw changes everything after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/utility.h"
#include "Game/Actors/Enemies/homing_mine.h"
#include "Game/Actors/Enemies/spline_enemy.h"
#include "Game/Actors/Player/kelodrav_player.h"
#include "Json/json_text.h"
#include "enemy_fixture.h"

namespace {

// One seed gives one sequence of raw numbers, which the standard fixes for mt19937. The results of
// uniform_real_distribution are left to the library, so another one may give other floats.
class rng_t {
public:
    explicit rng_t(uint32_t seed) : rng_(seed) {}
    // Ordinary values most of the time, now and then zero, a sign flip, a huge value or no number.
    float value() {
        // Six of the fourteen picks are special cases, so 8 in 14 end in the plain range of -3 to
        // 30.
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
    // A braced list is evaluated left to right, so x, y and z are drawn in that order.
    float3 point() { return {value(), value(), value()}; }
    // Gives 0 to n - 1 for a positive n; zero would divide by zero. The unsigned cast keeps the
    // remainder from going negative.
    int32_t pick(int32_t n) { return int32_t(rng_() % uint32_t(n)); }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    bool chance(int32_t one_in) { return pick(one_in) == 0; }

private:
    std::mt19937 rng_;
};

class MoverRandom : public EnemyTest {
protected:
    std::string document() {
        std::string doc;
        // Even numbers are mines and odd ones spline enemies. m0 and m3 name a model the test does
        // not load, so one mover of each kind has it.
        for (int i = 0; i < 6; ++i) {
            const char* cls = i % 2 ? "spline_enemy_t" : "kdr_homing_mine_t";
            doc += std::string(i ? ", " : "") + "\"" + cls + R"(": {"name": "m)" + std::to_string(i) +
                   R"(", "object": ")" + (i % 3 ? "models/mover" : "models/none") + R"(", "child": {)" +
                   emitter("w") + R"(, "cloner_t": {"name": "explosion", "lifetime": 0.5, "activate_at_startup": false}}})";
        }
        return doc;
    }
    static void randomise(kdr_homing_mine_t& m, rng_t& r) {
        m.lifespan = r.value();
        m.sensor_radius = r.value();
        m.spring_force = r.value();
        m.drag = r.value();
        m.self_exlplosion_time = r.value();
    }
    static void randomise(spline_enemy_t& s, rng_t& r) {
        std::vector<float3> positions, rotations;
        std::vector<float> times;
        float t = r.value();
        // Between zero and four keys. Times mostly grow by 0.01 to 3, but one step in four may
        // stand still, go back or turn t into NaN, which it then stays for the later keys.
        for (int k = r.pick(5); k > 0; --k) {
            // The shared point (1, 1, 1) lets neighbouring keys coincide, which gives stretches of
            // no length.
            positions.push_back(r.chance(3) ? float3{1, 1, 1} : r.point());
            rotations.push_back(r.point());
            times.push_back(t);
            t += r.chance(4) ? r.value() : r.uniform(0.01f, 3.0f);
        }
        s.natural_spline.set_keys(uint32_t(times.size()), positions.data(), rotations.data(), times.data(),
                                  r.chance(3));
        s.constant_velocity = uint8_t(r.pick(2));
        s.screen_enter_time = r.value();
        s.screen_leave_time = r.value();
        s.robbannyal_fel_a_vegen = uint8_t(r.pick(2));
        s.spline_speed = r.value();
        s.camera_relative = uint8_t(r.pick(2));
        s.move_on_ground = uint8_t(r.pick(2));
        s.imbolyog = uint8_t(r.pick(2));
        s.imbszorzo = r.value();
        s.imbsmooth = r.value();
    }
    static void randomise_enemy(kelodrav_enemy_t& e, rng_t& r) {
        e.spawn_time = r.chance(3) ? -1.0f : r.value();
        e.model_scale = r.value();
        e.explosion_radius = r.value();
        e.explosion_damage = r.value();
        e.hit_spheres.clear();
        for (int k = r.pick(3); k > 0; --k)
            e.hit_spheres.push_back({r.point(), r.value()});
    }
};

TEST_F(MoverRandom, RandomPropertiesCamerasOceanAndTimeScalesFor600FramesStayClean) {
    load_model("models/mover", {{"frontrotor1"}, {"frontrotor2", 1}, {"tail"}});
    // The fixed seed lets a failing round be run again.
    rng_t r(46);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        make(document());
        camera->flags |= entity_flag_paused;
        application->ocean_grid_density = r.chance(3) ? r.value() : r.uniform(0.01f, 4.0f);
        for (float& h : application->ocean_heights)
            h = r.chance(50) ? r.value() : r.uniform(-2.0f, 2.0f);
        for (int i = 0; i < 6; ++i) {
            auto* e = find(("m" + std::to_string(i)).c_str());
            ASSERT_NE(e, nullptr);
            randomise_enemy(*e, r);
            // The casts hold because document() gives out the classes by the same parity; the two
            // must change together.
            if (i % 2)
                randomise(*static_cast<spline_enemy_t*>(e), r);
            else
                randomise(*static_cast<kdr_homing_mine_t*>(e), r);
            // Activation has to run again, since make() worked from the document's values and not
            // from the random ones.
            e->deactivate();
            e->activate_now(false);
        }
        for (int frame = 0; frame < 100; ++frame) {
            if (r.chance(5))
                fixture->add_bullet(kdr_bullet_controller_t::player_pool, {r.uniform(-12, 12), r.uniform(-6, 6)},
                                    {r.uniform(-12, 12), r.uniform(-6, 6)}, r.value());
            // Both are written anew each frame, so an odd value does not stay on by itself into
            // the next one.
            stage->time_scale = r.chance(5) ? r.value() : 1.0f;
            stage->scaled_dt = r.chance(5) ? r.value() : 1.0f / 60.0f;
            // The two times are drawn apart, so the camera may seem to jump, run backwards or have
            // no position on its path.
            camera->state.previous_path_time = r.value();
            camera->state.path_time = r.value();
            for (int i = 0; i < 2; ++i)
                player(i)->world_pos = r.chance(3) ? r.point() : float3{r.uniform(-40, 40), 0, r.uniform(-40, 40)};
            // About ten times a round. Nothing looks at the mover's state first, so a kill can
            // reach a stopped one and an activation can follow a kill.
            if (r.chance(10)) {
                auto* e = find(format_to_temp("m%d", int(r.pick(6))));
                switch (r.pick(4)) {
                case 0: e->handle_message(name_hash("kill"), nullptr); break;
                case 1: e->handle_message(name_hash("stop"), nullptr); break;
                case 2: e->deactivate(); break;
                default: e->activate_now(false); break;
                }
            }
            update();
        }
    }
}

} // namespace
