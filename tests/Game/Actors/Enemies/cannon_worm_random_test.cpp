/*
 * Throws random properties, messages, damage, moves and camera jumps at six cannons with a
 * kdr_kukac_t below each, for three rounds of 600 frames. Hardly anything is asserted: the test
 * passes by getting to the end, so it catches crashes, hangs and whatever the build's own runtime
 * checks report. All randomness flows from one generator with a fixed seed, which makes a run
 * repeatable on the same build. Adding, removing or reordering a draw changes everything drawn
 * after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "App/application.h"
#include "Game/Actors/Enemies/cannon.h"
#include "Game/Actors/Enemies/worm_chain.h"
#include "Json/json_text.h"
#include "enemy_fixture.h"

namespace {

using E = kelodrav_enemy_t;
using C = kdr_cannon_t;

// Ordinary values most of the time, now and then zero, a sign flip, a huge value or no number.
class chaos_t {
public:
    explicit chaos_t(uint32_t seed) : rng_(seed) {}
    // Six of the fourteen cases are special and eight fall through to the ordinary range, so about
    // 57 percent of the values are plain numbers from -3 to 30.
    float value() {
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
    // Braced initialisers are evaluated from left to right, so the draws go to x, y and z in that
    // order.
    float3 point() { return {value(), value(), value()}; }
    // n must be above zero, as it is the divisor. The unsigned remainder keeps the result within 0
    // to n - 1.
    int32_t pick(int32_t n) { return int32_t(rng_() % uint32_t(n)); }
    // One draw in five is a full 32-bit value, possibly negative. The rest lie between -1 and 3,
    // around the edges of small index ranges.
    int32_t index() { return pick(5) == 0 ? int32_t(rng_()) : pick(5) - 1; }
    // The standard fixes the output of mt19937 but not of this distribution, so another standard
    // library may turn the same seed into other values.
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    bool chance(int32_t one_in) { return pick(one_in) == 0; }

private:
    std::mt19937 rng_;
};

class CannonWormRandom : public EnemyTest {
protected:
    void SetUp() override {
        EnemyTest::SetUp();
        // Parents are given by index, counting from 1 below the root: damaged02 hangs under ep02,
        // the intact part of the same number.
        load_model("models/cannon", {{"ep01"}, {"damaged01"}, {"ep02", 1}, {"damaged02", 3}});
        // The bones form a chain from b0 to b3, with a zero offset at b2. There is no b4, and b5
        // starts again from the root.
        load_model("models/worm", {{"b0", 0, {1, 0, 0}}, {"b1", 1, {2, 0, 0}}, {"b2", 2, {0, 0, 0}},
                                   {"b3", 3, {1, 1, 0}}, {"b5", 0, {2, 0, 0}}});
    }
    std::string document() const {
        std::string doc = R"("folder_t": {"name": "smoke", "activate_at_startup": false})";
        const char* models[] = {"models/cannon", "models/worm", "models/none", ""};
        // i % 4 spreads the models: c0 and c4 get the cannon, c1 and c5 the worm, c2 a name
        // SetUp() does not load and c3 an empty one.
        for (int i = 0; i < 6; ++i)
            doc += std::string(R"(, "kdr_cannon_t": {"name": "c)") + std::to_string(i) + R"(", "object": ")" +
                   models[i % 4] + R"(", "child": {)" + emitter("gun", i % 2 == 0) +
                   R"(, "cloner_t": {"name": "explosion", "activate_at_startup": false},
                       "kdr_kukac_t": {"name": "w", "bone_name": "b"}}})";
        // One more kdr_kukac_t stands under a plain folder, so its parent is not a cannon.
        doc += R"(, "folder_t": {"name": "f", "child": {"kdr_kukac_t": {"name": "w", "bone_name": "b"}}})";
        return doc;
    }
    void randomise(C& c, chaos_t& r) {
        // Besides a real prototype and a missing name, "c1" names a cannon, so a cannon can be
        // told to use another one, or itself, as its smoke.
        static const char* smoke[] = {"", "smoke", "nosuch", "c1"};
        c.lifespan = r.value();
        c.manual = uint8_t(r.pick(2));
        c.autostart = uint8_t(r.pick(2));
        c.eltunnyonehameghalik = uint8_t(r.pick(2));
        c.spawn_time = r.value();
        c.damage_index = r.index();
        c.smoke_particle = smoke[r.pick(4)];
        c.smoke_particle_pos = r.point();
        c.imbolyog = uint8_t(r.pick(2));
        c.imbszorzo = r.value();
        c.imbsmooth = r.value();
        c.model_scale = r.value();
        c.hit_spheres.clear();
        for (int k = r.pick(8); k > 0; --k)
            c.hit_spheres.push_back({r.point(), r.uniform(0.1f, 3.0f)});
        float4x4 m = float4x4::identity_matrix();
        if (r.chance(2))
            m.rotate({0, 1, 0}, r.uniform(-3.0f, 3.0f));
        m.translation() = r.chance(5) ? r.point() : float3{r.uniform(-10, 10), r.uniform(-5, 5), r.uniform(0, 20)};
        c.initial_local_matrix = m;
    }
    // Four of the ten picks do something. With the caller's one chance in eight, a cannon is
    // disturbed about once in twenty frames.
    void act(C& c, chaos_t& r) {
        switch (r.pick(10)) {
        case 0: {
            static const char* messages[] = {R"({"kill": {}})", R"({"kill": {"add_time": true}})", R"({"start": {}})",
                                             R"({"stop": {}})", R"({"activate": {}})", R"({"deactivate": {}})"};
            std::unique_ptr<json_object_t> m = json_parse_text(messages[r.pick(6)]);
            // A failed ASSERT leaves only this function; the frame loop goes on.
            ASSERT_NE(m, nullptr);
            c.handle_message(m->members[0].key, m->members[0].value.object());
            break;
        }
        case 1: c.apply_damage(r.value(), r.chance(2), 0, r.index()); break;
        case 2: {
            float4x4 m = float4x4::identity_matrix();
            m.rotate(float3{0, 0, 1}, r.uniform(-3.0f, 3.0f));
            m.translation() = r.chance(6) ? r.point() : c.local_matrix.translation() + float3{r.uniform(-2, 2), 0, 0};
            c.set_local_matrix(m);
            break;
        }
        // Writes the state directly, including numbers that belong to no state, which update()
        // then has to cope with.
        case 3: c.cannon_state = r.index(); break;
        default: break;
        }
    }
};

TEST_F(CannonWormRandom, RandomPropertiesCameraAndOceanFor600FramesStayClean) {
    chaos_t r(46);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        make(document());
        application_t& app = *application;
        app.ocean_grid_density = r.chance(3) ? r.value() : r.uniform(0.01f, 4.0f);
        for (float& h : app.ocean_heights)
            h = r.chance(50) ? r.value() : r.uniform(-2.0f, 2.0f);
        std::vector<C*> cannons;
        for (int i = 0; i < 6; ++i) {
            C* c = find<C>(("c" + std::to_string(i)).c_str());
            ASSERT_NE(c, nullptr);
            randomise(*c, r);
            // The fields were changed behind the loader's back, so the cannon is loaded again and
            // restarted to begin from its new values.
            c->post_load();
            c->deactivate();
            c->activate_now(false);
            cannons.push_back(c);
        }
        for (int frame = 0; frame < 600; ++frame) {
            // The camera drifts forward by 0.075 a frame on average. After a jump to NaN or
            // infinity the additions cannot bring it back, so it stays there until a later jump
            // gives a finite value.
            camera->state.path_time = r.chance(20) ? r.value() : camera->state.path_time + r.uniform(-0.05f, 0.2f);
            for (C* c : cannons)
                if (r.chance(8))
                    act(*c, r);
            update();
        }
    }
}

} // namespace
