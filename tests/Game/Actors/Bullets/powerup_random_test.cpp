/*
 * Drives power-ups through 600 frames of random members, ship places, colliders, frame times and
 * modes; little is checked beyond getting through and some being collected. One seeded generator
 * feeds all the choices, so a draw that is added, dropped or moved changes everything drawn after
 * it. A new power-up joins every 20 frames, and the older ones stay in the list to be turned,
 * pulled, stopped and started again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Game/World/Collision/box_collider.h"
#include "Game/World/Collision/sphere_collider.h"
#include "Game/World/Collision/trianglemesh_collider.h"
#include "Game/World/Collision/trimesh_part.h"
#include "powerup_fixture.h"

namespace {

class random_values_t {
public:
    explicit random_values_t(uint32_t seed) : rng_(seed) {}
    // Ordinary values most of the time, now and then zero, a sign flip, a huge value or no number.
    float value(float scale = 2.0f) {
        // Numbers 6 to 13 fall to the default, so eight draws in fourteen are plain values within
        // the scale, while NaN, infinity and each huge value come up about once in fourteen.
        switch (pick(14)) {
        case 0: return 0.0f;
        case 1: return -uniform(0.0f, scale);
        case 2: return 1e30f;
        case 3: return -1e30f;
        case 4: return std::numeric_limits<float>::quiet_NaN();
        case 5: return std::numeric_limits<float>::infinity();
        default: return uniform(-scale, scale);
        }
    }
    int32_t integer() {
        switch (pick(6)) {
        case 0: return std::numeric_limits<int32_t>::max();
        case 1: return std::numeric_limits<int32_t>::min();
        case 2: return int32_t(rng_());
        // Gives -2 to 9, so a type drawn here is mostly one of 0 to 7 and now and then lies just
        // outside them.
        default: return pick(12) - 2;
        }
    }
    // n must be above zero, as it divides. The remainder is taken unsigned before the cast, so the
    // result stays within 0 to n - 1 even for draws above the int32_t range.
    int32_t pick(int32_t n) { return int32_t(rng_() % uint32_t(n)); }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }
    bool chance(int32_t one_in) { return pick(one_in) == 0; }

private:
    std::mt19937 rng_;
};

class PowerupRandom : public PowerupTest {};

TEST_F(PowerupRandom, RandomPropertiesAndStagesFor600FramesStayClean) {
    random_values_t r(125);
    make(R"("kdr_sphere_collider_t": {"name": "ball3", "spheres": [{"center": [0, 0, 0], "radius": 4}]},
            "kdr_sphere_collider_t": {"name": "ball2", "_3d": false, "spheres": [{"center": [0, 0, 0], "radius": 4}]},
            "kdr_box_collider_t": {"name": "box", "extent": [6, 6, 6]},
            "kdr_trianglemesh_collider_t": {"name": "wall"},
            "powerup_message_probe_t": {"name": "controller_vibration_big_trigger"},
            "entity_t": {"name": "PI_A_NO", "activate_at_startup": false})",
         R"("child": {"entity_t": {"name": "label_primary", "activate_at_startup": false},
                      "entity_t": {"name": "label_piano", "activate_at_startup": false}})");
    {
        auto* m = fixture->find<kdr_trianglemesh_collider_t>("wall");
        ASSERT_NE(m, nullptr);
        // The mesh is off while its parts are swapped by hand, and comes back only once they are
        // complete and marked built. Two triangles sharing a diagonal make the wall in the plane x
        // = 25.
        m->deactivate();
        const float3 corners[4] = {{25, -500, -500}, {25, 500, -500}, {25, 500, 500}, {25, -500, 500}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        trimesh_part_t part;
        part.append_piece(reinterpret_cast<const uint8_t*>(corners), sizeof corners, 4, sizeof(float3), indices, 6);
        part.build_tree();
        part.bounds_min = {25, -500, -500, 0};
        part.bounds_max = {25, 500, 500, 0};
        part.collider = m;
        m->parts = {part};
        m->built = true;
        m->activate(false);
    }
    const char* const colliders[] = {"ball3", "ball2", "box"};

    std::vector<kdr_powerup_t*> powerups;
    for (int f = 0; f < 600; ++f) {
        SCOPED_TRACE(f);
        if (f % 20 == 0) {
            // New pick-ups with random members at random points. Draws are statements of their own, as
            // the operands of + and a call's arguments have no order (compilers differ), and keep the
            // order the test was tuned with.
            const bool collides = r.chance(2), is_static = r.chance(4);
            const int32_t rank_point = r.integer(), value = r.integer(), type = r.integer();
            const std::string members = R"("type": )" + std::to_string(type) + R"(, "value": )" +
                                        std::to_string(value) + R"(, "rank_point": )" + std::to_string(rank_point) +
                                        R"(, "static_powerup": )" + (is_static ? "true" : "false") +
                                        R"(, "collide": )" + (collides ? "true" : "false") + R"(, "sound_name": "s")";
            // A braced list is evaluated from left to right, so these three draws keep their order
            // without statements of their own.
            kdr_powerup_t* p = add(members, {r.uniform(-80, 80), r.uniform(-40, 40), r.uniform(-20, 20)});
            ASSERT_NE(p, nullptr);
            p->speed = r.value(200.0f);
            p->hit_radius = r.value(3.0f);
            // Replaces the document's true or false with a count from 0 to 3.
            p->collide = uint8_t(r.pick(4));
            p->startdir = {r.value(), r.value()};
            // add has already activated it with the members of the document; this second start
            // comes after the random startdir is in place.
            p->activate_now(false);
            powerups.push_back(p);
        }
        // The list is never thinned, so power-ups that were collected or lost are prodded too, and
        // activate_now is called on them as well.
        for (kdr_powerup_t* p : powerups) {
            if (r.chance(60))
                p->direction = {r.value(), r.value()};
            if (r.chance(80))
                p->start_magnet();
            if (r.chance(100))
                p->deactivate();
            if (r.chance(100)) {
                p->startdir = {r.value(), r.value()};
                p->activate_now(false);
            }
        }
        if (r.chance(30)) {
            const float radius = r.value(8.0f);
            const float3 at{r.value(60.0f), r.value(30.0f), r.uniform(-5, 5)};
            place_ship(r.pick(2), at, radius);
        }
        if (r.chance(40))
            fixture->find<entity_t>(colliders[r.pick(3)])->set_local_matrix([&] {
                float4x4 m = float4x4::identity_matrix();
                m.translation() = {r.uniform(-60, 60), r.uniform(-30, 30), r.uniform(-5, 5)};
                return m;
            }());
        if (r.chance(50))
            stage->play_active = !stage->play_active;
        if (r.chance(200)) {
            // A run that ends empties the clock: one that goes on again has time on it.
            stage->game_over = r.pick(2);
            stage->time_left = 60.0f;
            stage->clock_frozen = false; // so does the piano's freeze, which stops play
        }
        if (r.chance(50))
            data().game_mode = r.pick(2);
        if (r.chance(50))
            stage->player_count = r.pick(3);
        // One frame in 40 or so sets the frame time: a third of these draw a random one, which may
        // be zero, negative or no number, and the others go back to 1/60. It holds until the next
        // change.
        if (r.chance(40))
            fixture->set_frame_time(r.chance(3) ? r.value(0.1f) : 1.0f / 60.0f);
        if (r.chance(100))
            qorrender::set_two_view(r.chance(2));
        fixture->update();
    }
    qorrender::set_two_view(false);
    // The observer set by make adds an entry for each play request, which is how collections show
    // here.
    EXPECT_GT(sounds.size(), 2u) << "some were collected";
}

} // namespace
