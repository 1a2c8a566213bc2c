// Bullet kinds and ribbons with random properties (zero, negative, tiny, huge, infinite and NaN among
// them) and bullets thrown about with them, passed and drawn for many frames: nothing may leave the
// sanitizers' bounds. And a steady frame of full pools, updated and drawn, allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Game/Actors/Bullets/tracer.h"
#include "Game/World/Collision/trianglemesh_collider.h"
#include "Game/World/Collision/trimesh_part.h"
#include "bullet_draw_fixture.h"
#include "support/allocation_counter.h"

// Turns its record a little every step, for ever: a bullet that circles in place.
class test_turn_action_t : public kdr_bullet_action_t {
    KD_ENTITY_CLASS(test_turn_action_t)
public:
    // Returning true keeps the action on its record. The turn ignores dt, so it is 0.05 a call at
    // any time scale, and the action holds no state of its own, so one object can serve thousands
    // of records.
    bool step(kdr_bullet_t& record, float) const override {
        record.direction += 0.05f;
        return true;
    }
};
KD_ENTITY_FACTORY(test_turn_action_t, kdr_bullet_action_t, nullptr) {}

namespace {

constexpr int enemy = kdr_bullet_controller_t::enemy_pool;
constexpr int player = kdr_bullet_controller_t::player_pool;
constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();
constexpr float inf_f = std::numeric_limits<float>::infinity();
constexpr int32_t int_max = std::numeric_limits<int32_t>::max();
constexpr int32_t int_min = std::numeric_limits<int32_t>::min();

// Draws the random properties. any takes a listed value one time in three and an ordinary number
// otherwise; 3 of the 12 listed values are not finite, so about one draw in twelve is NaN or
// infinite.
struct chooser_t {
    std::mt19937 rng;
    float value() {
        static const float values[] = {0.0f, -1.0f, 1.0f, 0.5f, 3.0f, 1e-30f, -1e-7f, 1e30f, -1e30f, nan_f, inf_f, -inf_f};
        return values[rng() % std::size(values)];
    }
    float any() { return rng() % 3 == 0 ? value() : std::uniform_real_distribution<float>(-12.0f, 12.0f)(rng); }
    // The two ends of int32_t make plain arithmetic overflow: negating int_min or adding 1 to
    // int_max has no int32_t result, so code that computes with these counts has to clamp or widen
    // first.
    int32_t count() {
        static const int32_t values[] = {0, -5, 1, 2, 3, 4, 255, 300, int_max, int_min};
        return values[rng() % std::size(values)];
    }
    bool chance(int in) { return rng() % uint32_t(in) == 0; }
};

class BulletRandom : public BulletDraw {};

// Each of the twelve rounds loads six plain kinds, overwrites their fields with random values,
// throws 300 bullets into the two pools and runs 40 frames. The seed is fixed, so that a failing
// round can be run again.
TEST_F(BulletRandom, RandomKindsRibbonsAndBulletsStayWithinBounds) {
    add_tracer_materials();
    chooser_t r{std::mt19937(20261215u)};
    size_t sprite_draws = 0, ribbon_draws = 0;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::string kinds;
        for (int k = 0; k < 6; ++k)
            kinds += std::string(k ? ", " : "") + R"("kdr_bullet_descriptor_t": {"name": "k)" + std::to_string(k) + R"("})";
        make(kinds);
        s->stage->time_scale = r.chance(2) ? 1.0f : r.any();
        std::vector<kdr_bullet_descriptor_t*> d = s->enemy().descriptors;
        ASSERT_EQ(d.size(), 6u);
        for (kdr_bullet_descriptor_t* k : d) {
            k->uv_top_left = {r.count(), r.count()};
            k->tile_size = {r.count(), r.count()};
            k->tile_count = {r.count(), r.count()};
            k->anim_speed = r.any();
            k->size = {r.any(), r.any()};
            k->hit_size = {r.any(), r.any()};
            k->damage = r.any();
            k->damage_rank_multiplier = r.any();
            k->_3d = uint8_t(r.chance(3));
            k->additive = uint8_t(r.chance(2));
            k->kepernyo_szeletol_nem_megijedo = uint8_t(r.chance(3));
            k->tracer_params.tracer = uint8_t(r.chance(2));
            k->tracer_params.node_lifespan = r.any();
            // Drawn from value and not any, so this length is one of the listed edge values in
            // every kind.
            k->tracer_params.section_length = r.value();
            k->tracer_params.width = r.any();
            k->tracer_params.animframe_count = r.count();
            k->tracer_params.anim_start_frame = r.count();
            k->tracer_params.anim_speed = r.any();
            k->tracer_params.tile_per_section = r.any();
            k->build_frames();
        }
        for (int i = 0; i < 2; ++i) {
            s->stage->players[i]->hit_circle = {{r.any(), r.any()}, r.any()};
            s->stage->players[i]->graze_circle = {{r.any(), r.any()}, r.any()};
        }
        kdr_global_data->rank = r.any();
        for (int i = 0; i < 300; ++i) {
            kdr_bullet_t b = bullet_stage_t::bullet({r.any(), r.any()}, r.any(), r.any(), d[r.rng() % d.size()]);
            b.anim_time = r.any();
            b.damage = r.any();
            b.anchor = {r.any(), r.any(), r.any()};
            // One bullet in four starts with a count from 0 to 30, the rest at 0. A step lowers a
            // count as far as 1 and holds it there.
            b.vanish = uint8_t(r.chance(4) ? r.rng() % 31 : 0);
            if (r.chance(4)) {
                b.speed_lerp_on = 1;
                b.speed_to = r.any();
                b.speed_duration = r.any();
            }
            if (r.chance(4)) {
                b.direction_lerp_on = 1;
                b.direction_to = r.any();
                b.direction_duration = r.any();
            }
            s->add(r.chance(2) ? enemy : player, b);
        }
        for (int f = 0; f < 40; ++f) {
            s->frame();
            // The removals fall between update and draw, so the draw meets pools that may just
            // have lost bullets. At one chance in eight, each sort comes about five times in a
            // round's 40 frames.
            if (r.chance(8))
                s->controller->cancel_all_bullets();
            if (r.chance(8))
                s->enemy().kill_along_sweep({r.any(), r.any()}, {r.any(), r.any()}, r.any());
            if (r.chance(8))
                s->mine().kill_in_rect({r.any(), r.any()}, {r.any(), r.any()});
            for (qor3d::renderobject_t* o : s->fixture->app->render_world.objects)
                o->draw(transparent);
            // The vertex size tells the two apart: a draw with the stride of kdr_bullet_vertex_t
            // counts as sprites, one with another stride as ribbons.
            for (const platform::gpu_draw_record_t& d : gpu().recorded_draws())
                ++(d.streams[0].stride == sizeof(kdr_bullet_vertex_t) ? sprite_draws : ribbon_draws);
            // The buffer moves on once every object has drawn, and recording starts afresh so that
            // each draw is counted in one frame only.
            qorrender::dynamic_vertexbuffer()->next_frame();
            gpu().start_recording(); // drops what was recorded
        }
        EXPECT_EQ(gpu().counters().misuses, 0u) << gpu().counters().misuse_summary();
    }
    EXPECT_GT(sprite_draws, 100u);
    EXPECT_GT(ribbon_draws, 100u);
}

// Fills both pools with bullets that stay and a gun whose shots come and go, warms everything up,
// then counts the bytes allocated over 600 frames of update and draw.
TEST_F(BulletRandom, ASteadyFrameOfFullPoolsAllocatesNothing) {
    add_tracer_materials();
    make(R"("kdr_bullet_descriptor_t": {"name": "round", "kepernyo_szeletol_nem_megijedo": true},
            "kdr_bullet_descriptor_t": {"name": "trailing", "kepernyo_szeletol_nem_megijedo": true,
                                         "tracer_params.tracer": true, "tracer_params.node_lifespan": 0.2},
            "kdr_bullet_descriptor_t": {"name": "shot", "tracer_params.tracer": true,
                                         "tracer_params.node_lifespan": 0.1})");
    test_turn_action_t turn;
    test_fire_action_t fire;
    fire.shot = bullet_stage_t::bullet({}, 0.0f, 0.5f, s->descriptor("shot"));
    fire.shots = std::numeric_limits<int>::max();
    std::mt19937 rng(7);
    // Keeps the circling bullets off ship 0: a start at 2.5 plus a circle's diameter of 2 reaches
    // 4.5, under the lower edge of the hit circle at 5 - 0.2 = 4.8.
    std::uniform_real_distribution<float> across(-9.0f, 9.0f), up(-2.5f, 2.5f);
    for (int pool : {enemy, player}) {
        // Bullets circling where they are (radius 1), a tenth of them trailing ribbons; and a gun firing a
        // shot a frame along y = 5.
        for (int i = 0; i < 2500; ++i) {
            kdr_bullet_t b = bullet_stage_t::bullet({across(rng), up(rng)}, across(rng), 0.05f,
                                                    s->descriptor(i % 10 == 0 ? "trailing" : "round"));
            b.action = &turn;
            s->add(pool, b);
        }
        // The gun stands still at speed 0. Its shots move 0.5 in a step of dt 1, so the 9 units to
        // ship 0 take about 18 such steps, or 54 at a third of the speed, well inside the 120
        // frames run before the first check of hits.
        kdr_bullet_t gun = bullet_stage_t::bullet({-9.0f, 5.0f}, 0.0f, 0.0f, s->descriptor("round"));
        gun.action = &fire;
        s->add(pool, gun);
    }
    // Ship 0 stands in the guns' line of fire and takes every enemy shot (the player's leave the screen);
    // both ships graze many bullets. The world runs slowed.
    kelodrav_scene_t* stage = s->stage;
    stage->players[0]->hit_circle = {{0.0f, 5.0f}, 0.2f};
    stage->players[0]->graze_circle = {{0.0f, 0.0f}, 3.0f};
    stage->players[1]->graze_circle = {{5.0f, 2.0f}, 3.0f};
    // Every shot that reaches ship 0 counts, each costing the clock little.
    stage->players[0]->invulnerability_time = 0.0f;
    kdr_global_data->enemy_bullet_multipliers = {0.02f, 0.02f, 0.02f, 0.02f};
    stage->time_scale = 1.0f / 3.0f;
    s->frame(120);
    ASSERT_GT(kdr_global_data->hits_taken, 10u);
    const uint32_t hits = kdr_global_data->hits_taken;
    const size_t bullets = s->enemy().bullets.size() + s->mine().bullets.size();
    // A frame: the stage's update, then every listed render object drawn into a fresh dynamic buffer.
    auto frame = [&] {
        s->frame();
        for (qor3d::renderobject_t* o : s->fixture->app->render_world.objects)
            o->draw(transparent);
        qorrender::dynamic_vertexbuffer()->next_frame();
    };
    // A running recorder stores draws, which could count as the frame's own allocations. The ten
    // frames that follow are the first to draw here, so storage used in drawing can grow before
    // the counter starts.
    gpu().stop_recording();
    for (int f = 0; f < 10; ++f)
        frame();
    allocation_counter_t counter;
    for (int f = 0; f < 600; ++f)
        frame();
    // Read first, before a failing check below can allocate for its message.
    EXPECT_EQ(counter.bytes(), 0u);
    // A shot a frame gives about 600 hits in 600 frames; 500 leaves some room, yet proves that
    // shots kept being made and removed while the bytes were counted.
    EXPECT_GT(kdr_global_data->hits_taken, hits + 500);
    EXPECT_GT(stage->time_left, 0.0f);
    EXPECT_NEAR(double(s->enemy().bullets.size() + s->mine().bullets.size()), double(bullets), 10.0);
    // A tenth of 2500 in each of two pools makes 500 trailing bullets, so a count above 500 means
    // that the shots have ribbons too.
    EXPECT_GT(s->controller->tracers_in_use, 500u);
}

} // namespace
