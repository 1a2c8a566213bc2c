// Ribbons under random set-ups and points (sections huge, tiny, zero and not a number), and the
// allocations of a steady frame.
#include <cmath>
#include <limits>
#include <random>

#include "Core/scene_loader.h"
#include "Game/Actors/Bullets/tracer_entity.h"
#include "support/allocation_counter.h"
#include "tracer_fixture.h"

namespace {

// The generator is seeded, so a failing run can be repeated with the same build. Each call
// advances the one sequence, so adding, removing or reordering calls changes all the values drawn
// after it.
class random_values_t {
public:
    explicit random_values_t(uint32_t seed) : rng_(seed) {}
    // Ordinary values most of the time, now and then zero, a sign flip, something huge or tiny, or no number.
    float value(float low, float high) {
        // Eight of the fourteen cases are special and six draw between low and high. The negative
        // case ignores both bounds.
        switch (pick(14)) {
        case 0: return 0.0f;
        case 1: return -uniform(0.0f, 10.0f);
        case 2: return 1e30f;
        case 3: return 1e-30f;
        case 4: return std::numeric_limits<float>::quiet_NaN();
        case 5: return std::numeric_limits<float>::infinity();
        case 6: return -std::numeric_limits<float>::infinity();
        case 7: return std::numeric_limits<float>::denorm_min();
        default: return uniform(low, high);
        }
    }
    int32_t count() {
        // Gives 0 to -4 in one case of six, any 32-bit value in another, and 0 to 8 in the other
        // four.
        switch (pick(6)) {
        case 0: return -pick(5);
        case 1: return int32_t(rng_()); // anything
        default: return pick(9);
        }
    }
    float3 point() {
        // One point in twenty may carry values that are huge or not finite; the others stay in a
        // flat slab 60 by 60 by 2.
        if (pick(20) == 0)
            return {value(-5, 5), value(-5, 5), value(-5, 5)};
        return {uniform(-30, 30), uniform(-30, 30), uniform(-1, 1)};
    }
    // n must be above zero. The remainder is taken unsigned, so the result is 0 to n - 1 and never
    // negative.
    int32_t pick(int32_t n) { return int32_t(rng_() % uint32_t(n)); }
    float uniform(float low, float high) { return std::uniform_real_distribution<float>(low, high)(rng_); }

    kdr_tracer_params_t block() {
        kdr_tracer_params_t p;
        p.fade_in = value(0, 1);
        p.section_length = value(0.01f, 5);
        p.width = value(0, 2);
        p.node_lifespan = value(0, 2);
        p.tiles_per_section = value(0, 4);
        // Half of the blocks name a texture that the fixture does not load.
        p.texture = stringhash(pick(2) ? "textures/line_bullet" : "textures/missing");
        p.screen_relative = uint8_t(pick(2));
        p.mode = pick(5);
        p.frame_count = count();
        p.anim_speed = value(-10, 60);
        p.no_taper = uint8_t(pick(2));
        p.loop_start_frame = count();
        p.material_3d = uint8_t(pick(2));
        p.initial_fade = value(0, 1);
        p.unscaled_time = uint8_t(pick(2));
        return p;
    }

private:
    std::mt19937 rng_;
};

TEST_F(TracerDraw, RandomSetUpsAndPointsKeepTheRingWholeAndDrawOnlyWhatTheyLock) {
    // The fixture leaves no current camera, so the test lends its own, and takes the pointer back
    // at the end because the camera is a local.
    kelodrav_camera_t camera;
    current_camera = &camera;
    random_values_t r(41);
    for (int run = 0; run < 300; ++run) {
        const kdr_tracer_params_t p = r.block();
        SCOPED_TRACE(testing::Message() << "run " << run << " section " << p.section_length << " life "
                                        << p.node_lifespan << " frames " << p.frame_count << " loop "
                                        << p.loop_start_frame);
        kdr_tracer_t t;
        t.init(p);
        for (int step = 0; step < 40; ++step) {
            // Six steps in eight add a point, one lays a line and one ages the ribbon, so trails
            // usually grow faster than they die.
            switch (r.pick(8)) {
            case 0: t.set_line(r.point(), r.point()); break;
            case 1: t.update(1.0f / 60.0f); break;
            default: t.add_point(r.point()); break;
            }
            ASSERT_LE(t.node_count(), kdr_tracer_t::capacity);
            if (step % 5 == 0) {
                gpu().start_recording();
                t.draw(transparent);
                const std::vector<tracer_drawn_t> d = drawn();
                // One node spans no area, so a ribbon needs two before it may draw, and it needs a
                // material.
                const bool expected = t.node_count() >= 2 && t.material;
                ASSERT_EQ(d.size(), expected ? 1u : 0u);
                if (expected) {
                    // Each gap between neighbouring nodes takes two triangles: 128 nodes give 254
                    // triangles over 256 vertices.
                    EXPECT_EQ(d[0].primitive_count, 2 * t.node_count() - 2);
                    // The comparisons are negated so that a value that is not a number passes too;
                    // only a real value outside 0 to 1 fails.
                    for (const kdr_tracer_vertex_t& v : d[0].vertices)
                        EXPECT_TRUE(!(v.shape[1] < 0.0f) && !(v.shape[1] > 1.0f)) << v.shape[1];
                }
                qorrender::dynamic_vertexbuffer()->next_frame(); // room for every draw
            }
        }
    }
    current_camera = nullptr;
}

TEST_F(TracerDraw, ASteadyFrameOfRibbonsAndATracerEntityAllocatesNothing) {
    std::unique_ptr<entity_t, void (*)(entity_t*)> root(
        create_from_text(R"({"kdr_tracer_entity_t": {"name": "trail", "section_length": 0.5, "node_lifespan": 0.5,
            "texture": "textures/line_bullet", "animframe_count": 4, "anim_speed": 10, "anim_start_frame": 1}})"),
        destroy_tree);
    ASSERT_NE(root, nullptr);
    // The cast relies on the text above naming kdr_tracer_entity_t as the root.
    auto* entity = static_cast<kdr_tracer_entity_t*>(root.get());
    entity->activate(false);
    // The render world holds pointers to its objects, so the vector gets its full size at once and
    // must not grow after the ribbons are added.
    std::vector<kdr_tracer_t> ribbons(8);
    for (size_t i = 0; i < ribbons.size(); ++i) {
        kdr_tracer_params_t p = block(0.3f);
        p.node_lifespan = 0.4f;
        p.frame_count = 4;
        p.anim_speed = 12.0f;
        ribbons[i].init(p);
        ribbons[i].add_to_render_world();
    }
    // Recording keeps an entry for each draw, and that storage would count as allocation.
    gpu().stop_recording();
    auto frame = [&](int f) {
        for (size_t i = 0; i < ribbons.size(); ++i) {
            // Ribbons start one radian apart and move 0.2 to 0.5 units a frame, on both sides of
            // their section length of 0.3, so some frames lay new nodes and some only move the
            // newest.
            const float a = 0.05f * float(f) + float(i);
            ribbons[i].add_point({10.0f * std::cos(a), 4.0f * std::sin(a), 0});
            ribbons[i].update(1.0f / 60.0f);
        }
        entity->set_world_position({std::cos(0.1f * float(f)) * 5.0f, 0, 0});
        entity->update();
        // Frame 0 falls in the warm-up; 97, 194 and so on to 582 fall in the measured part. The
        // line is 80 sections of 0.5, so 81 nodes.
        if (f % 97 == 0)
            entity->tracer.set_line({0, 0, 0}, {40, 0, 0});
        for (qor3d::renderobject_t* o : application->render_world.objects)
            o->draw(transparent);
        qorrender::dynamic_vertexbuffer()->next_frame();
    };
    // Sixty frames outlast the lifespans of 0.4 and 0.5 seconds (24 and 30 frames), so the trails
    // have reached their steady length and one-time allocations are over before counting starts.
    for (int f = 0; f < 60; ++f)
        frame(f);
    allocation_counter_t counter;
    for (int f = 60; f < 660; ++f)
        frame(f);
    EXPECT_EQ(counter.bytes(), 0u);
    // Shows that the entity's own ribbon was in the loop too: 8 + 1 objects. Without it the zero
    // above would say nothing about the entity.
    EXPECT_EQ(application->render_world.objects.size(), ribbons.size() + 1);
}

} // namespace
