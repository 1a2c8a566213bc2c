// The tracer entity: its document, the ribbon it sets up, the trail behind its position and the
// 30-frame wind-down after a stop request.
#include <memory>
#include <string>

#include "Core/scene_loader.h"
#include "Game/Actors/Bullets/tracer_entity.h"
#include "tracer_fixture.h"

namespace {

// Entities are freed through destroy_tree, which takes the whole tree, so a plain delete by
// unique_ptr would not do.
struct tree_deleter {
    void operator()(entity_t* e) const { destroy_tree(e); }
};
using tree_t = std::unique_ptr<entity_t, tree_deleter>;

class TracerEntity : public TracerDraw {
protected:
    // Builds a one-entity document, adding the comma only when there are properties to follow the
    // name. The fixture owns the result through root_, so a second call destroys the first entity.
    // On a failed load or another type it records a failure and returns null, which the tests
    // assert on before using the pointer.
    kdr_tracer_entity_t* make(const std::string& properties) {
        root_.reset(create_from_text(R"({"kdr_tracer_entity_t": {"name": "trail")" +
                                     (properties.empty() ? "" : ", " + properties) + "}}"));
        entity_t* e = root_.get();
        EXPECT_TRUE(e && e->is_kind_of(kdr_tracer_entity_t::static_class_index())) << properties;
        return e && e->is_kind_of(kdr_tracer_entity_t::static_class_index()) ? static_cast<kdr_tracer_entity_t*>(e)
                                                                              : nullptr;
    }
    // The entity goes first, because its ribbon takes itself out of the render world when
    // destroyed and needs the base fixture's world still standing.
    void TearDown() override {
        root_.reset();
        TracerDraw::TearDown();
    }

    tree_t root_;
};

TEST_F(TracerEntity, ActivationSetsUpTheRibbonFromTheDocumentAndListsIt) {
    kdr_tracer_entity_t* e = make(R"("width": 2, "node_lifespan": 0.5, "section_length": 0.25,
        "texture": "textures/line_bullet", "screen_relative": true, "tile_per_section": 3, "animframe_count": 4,
        "anim_speed": 8, "anim_start_frame": 2, "fade_in_percentage": 25)");
    ASSERT_NE(e, nullptr);
    e->activate(false);
    const kdr_tracer_params_t& p = e->tracer.params;
    // The document gives a percentage, the ribbon wants a fraction: 25 becomes 0.25.
    EXPECT_FLOAT_EQ(p.fade_in, 0.25f);
    EXPECT_EQ(p.section_length, 0.25f);
    EXPECT_EQ(p.width, 2.0f);
    EXPECT_EQ(p.node_lifespan, 0.5f);
    EXPECT_EQ(p.tiles_per_section, 3.0f);
    EXPECT_EQ(p.texture, stringhash("textures/line_bullet"));
    EXPECT_EQ(p.screen_relative, 1);
    EXPECT_EQ(p.mode, 1); // 3, taken from screen relative
    EXPECT_EQ(p.frame_count, 4);
    EXPECT_EQ(p.anim_speed, 8.0f);
    EXPECT_EQ(p.no_taper, 0);
    EXPECT_EQ(p.loop_start_frame, 2);
    EXPECT_EQ(p.material_3d, 1);
    EXPECT_EQ(p.initial_fade, 0.0f);
    EXPECT_EQ(p.unscaled_time, 0);
    EXPECT_EQ(e->tracer.material, material_3d);
    // -1 means emitting; zero and above belong to the wind-down.
    EXPECT_EQ(e->countdown, -1);
    EXPECT_TRUE(application->render_world.lists(&e->tracer));

    // A clone carries the properties and is listed only by its own activation.
    tree_t clone(e->clone_tree());
    auto* c = static_cast<kdr_tracer_entity_t*>(clone.get());
    // Cloned while the original is active and listed, so the properties must carry over but the
    // listing must not.
    EXPECT_EQ(c->width, 2.0f);
    EXPECT_EQ(c->anim_start_frame, 2);
    EXPECT_FALSE(application->render_world.lists(&c->tracer));

    e->deactivate();
    EXPECT_FALSE(application->render_world.lists(&e->tracer));
}

TEST_F(TracerEntity, DefaultsStandInForAnUnfinishedDocument) {
    kdr_tracer_entity_t* e = make("");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->width, 1.0f);
    EXPECT_EQ(e->node_lifespan, 1.0f);
    EXPECT_EQ(e->section_length, 1.0f);
    EXPECT_EQ(e->texture.value, 0u);
    EXPECT_EQ(e->screen_relative, 0);
    EXPECT_EQ(e->fade_in_percentage, 0.0f);
    e->activate(false);
    // Without screen_relative the mode is 0, against 1 in the test above.
    EXPECT_EQ(e->tracer.params.mode, 0);
}

TEST_F(TracerEntity, ItLaysATrailBehindItsWorldPositionAndAgesItBySixtiethsOfASecond) {
    // A lifespan of 10 seconds keeps nodes from expiring during the four updates, so the count
    // depends on the laying alone.
    kdr_tracer_entity_t* e = make(R"("section_length": 1, "node_lifespan": 10)");
    ASSERT_NE(e, nullptr);
    e->activate(false);
    for (int x = 0; x < 4; ++x) {
        e->set_world_position({float(x) * 2.0f, 1, 0});
        e->update();
    }
    // 0, then 2 kept raw, then nodes a section apart from the second newest.
    ASSERT_EQ(e->tracer.node_count(), 8u);
    EXPECT_EQ(e->tracer.node(0).position, float3(0, 1, 0));
    EXPECT_EQ(e->tracer.node(7).position, float3(6, 1, 0));
    // An update lays the point and then ages the trail. The first node has lived through four
    // updates and the newest already through one, each taking 1/60 from its life.
    EXPECT_FLOAT_EQ(e->tracer.node(0).life, 10.0f - 4.0f / 60.0f);
    EXPECT_FLOAT_EQ(e->tracer.newest().life, 10.0f - 1.0f / 60.0f);
}

TEST_F(TracerEntity, AScreenRelativeTrailIsLaidInTheCamerasVirtual3dSpace) {
    kelodrav_camera_t camera;
    current_camera = &camera;
    float4x4 v = float4x4::identity_matrix();
    v.translation() = {10, 20, 30};
    camera.set_virtual3d_to_world(v);
    kdr_tracer_entity_t* e = make(R"("screen_relative": true)");
    ASSERT_NE(e, nullptr);
    e->activate(false);
    e->set_world_position({11, 22, 33});
    e->update();
    ASSERT_EQ(e->tracer.node_count(), 1u);
    // The world position is taken back through the camera's transform: (11, 22, 33) - (10, 20, 30)
    // = (1, 2, 3). Drawing applies that transform forward again, which puts the trail back at the
    // entity.
    EXPECT_EQ(e->tracer.node(0).position, float3(1, 2, 3));
    current_camera = nullptr;
}

TEST_F(TracerEntity, AStopRequestWindsDownForThirtyFramesWithoutNewPoints) {
    // 0.25 s is 15 updates, half of the 30-frame wind-down, so the trail has time to vanish before
    // the entity reports finished.
    kdr_tracer_entity_t* e = make(R"("section_length": 1, "node_lifespan": 0.25)");
    ASSERT_NE(e, nullptr);
    e->activate(false);
    // An emitting entity counts as finished, since no wind-down is running; is_finished turns
    // false only between the stop request and the end of the countdown.
    EXPECT_TRUE(e->is_finished()) << "finished while emitting";
    for (int x = 0; x < 5; ++x) {
        e->set_world_position({float(x), 0, 0});
        e->update();
    }
    const uint32_t nodes = e->tracer.node_count();
    ASSERT_GE(nodes, 2u);
    e->request_stop();
    EXPECT_EQ(e->countdown, kdr_tracer_entity_t::wind_down_frames);
    for (int frame = 1; frame <= 30; ++frame) {
        // Checked before the update, so in frame 30 the countdown has had 29 steps and stands at
        // 1, still unfinished.
        EXPECT_FALSE(e->is_finished()) << frame;
        // The old trail ends at x = 4 and the entity now moves past 100, so a point laid by
        // mistake would be the newest and show in its x.
        e->set_world_position({100.0f + float(frame), 0, 0});
        e->update();
        EXPECT_LE(e->tracer.node_count(), nodes) << "no new points";
        if (e->tracer.node_count() > 0) {
            EXPECT_LT(e->tracer.newest().position.x, 100.0f);
        }
    }
    EXPECT_EQ(e->countdown, 0);
    EXPECT_TRUE(e->is_finished());
    EXPECT_EQ(e->tracer.node_count(), 0u) << "the trail aged away";
    e->update();
    // The countdown has to rest at 0. One step further would be -1, the emitting state, and the
    // trail would start again.
    EXPECT_EQ(e->countdown, 0);
    EXPECT_EQ(e->tracer.node_count(), 0u) << "a finished entity lays nothing more";
    // Activation starts it emitting again.
    e->deactivate();
    e->activate(false);
    // Activation resets the countdown, so a stopped entity can be used again.
    EXPECT_EQ(e->countdown, -1);
}

} // namespace
