// The save job beside the frame, with the job workers running (these run under ThreadSanitizer too): a
// busy stage records itself on a worker while the main thread does what the frame does after the
// submit (the draw's reads of the world, its random draws, the frontend), a return to the menu right
// after a recorded frame, and a long stage that keeps 150 snapshots.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Core/deferred_deletion.h"
#include "Core/job_system.h"
#include "Core/random.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Scene/snapshot_store.h"
#include "Game/World/Collision/script_entity.h"
#include "Game/World/GlobalData/global_data.h"
#include "Render/particles.h"
#include "support/stage_fixture.h"

// In the HUD: writes the stage's script entity's state each update (as a GUI script may), raises the
// refill highlight every few frames and clears it otherwise (as a pick-up and the HUD do), and spawns a
// clone of the stage's "spark" every third frame.
class hud_writer_t : public entity_t {
    KD_ENTITY_CLASS(hud_writer_t)
public:
    void update() override {
        ++frame;
        if (!current_stage)
            return;
        if (auto* s = static_cast<kdr_script_entity_t*>(current_stage->find_by_name("script")))
            s->state.get_or_add("frame").set_int(frame);
        if (kdr_global_data)
            kdr_global_data->secondary_pool_changed = frame % 5 == 0;
    }
    int32_t frame = 0;
};
KD_ENTITY_FACTORY(hud_writer_t, entity_t, nullptr) {}

class spark_spawner_t : public entity_t {
    KD_ENTITY_CLASS(spark_spawner_t)
public:
    void update() override {
        if (current_stage && ++frame % 3 == 0)
            current_stage->spawn_clone(current_stage->find_by_name("spark"), float4x4::identity_matrix());
    }
    int32_t frame = 0;
};
KD_ENTITY_FACTORY(spark_spawner_t, entity_t, nullptr) {}

namespace {

constexpr const char* busy_stage = R"(
    "kdr_bullet_controller_t": {"name": "bullets", "child": {
        "kdr_bullet_descriptor_t": {"name": "traced", "tracer_params.tracer": true}}},
    "particle_system_t": {"name": "smoke", "particle_desc.spawn_freq": 20, "particle_desc.emitter_lifespan": -1},
    "folder_t": {"name": "carrier", "child": {
        "kdr_rotate_t": {"name": "rot"},
        "kelodrav_enemy_t": {"name": "e1"},
        "kelodrav_enemy_t": {"name": "e2", "child": {"particle_system_t": {"name": "trail"}}}}},
    "kdr_script_entity_t": {"name": "script"},
    "spark_spawner_t": {"name": "spawner"},
    "folder_t": {"name": "prototypes", "activate_at_startup": false, "child": {
        "dologfajta_t": {"name": "spark", "duration": 0.2, "child": {"particle_system_t": {"name": "glow"}}}}})";

class RewindThreaded : public ::testing::Test {
protected:
    void SetUp() override { job_system_start(); }
    void TearDown() override {
        snapshot_job_hold = false;
        fixture.reset();
        job_system_shutdown();
    }
    void make(const std::string& children) {
        fixture = std::make_unique<stage_fixture_t>(children);
        stage = fixture->stage;
        ensure_global_data().game_mode = 0;
        fixture->owns_global_data = true;
        fixture->set_hud(R"({"gui_scene_t": {"name": "hud", "child": {"hud_writer_t": {"name": "writer"}}}})");
        fixture->activate();
        stage->play_active = true;
    }
    // Fills the enemy pool: 2,000 bullets, the first 1,023 with ribbons (every slot the controller
    // lends).
    void fill_pools() {
        kdr_bullet_controller_t* c = stage->get_bullet_controller();
        ASSERT_NE(c, nullptr);
        const auto* traced = fixture->find<kdr_bullet_descriptor_t>("traced");
        for (int i = 0; i < 2000; ++i) {
            kdr_bullet_t* b = fixture->add_bullet(kdr_bullet_controller_t::enemy_pool, {float(i % 40) * 0.25f, 0.0f},
                                                  {float(i % 40) * 0.25f, 0.01f});
            b->speed = 0.001f;
            b->direction = 1.5f;
            if (i < int(kdr_bullet_controller_t::max_tracers_in_use)) {
                b->descriptor = traced;
                b->tracer = c->allocate_tracer(traced->tracer_block(false));
            }
        }
        EXPECT_EQ(c->tracers_in_use, kdr_bullet_controller_t::max_tracers_in_use);
    }
    // What the frame does beside the save, after the submit: the draw reads the world (every active
    // entity's world matrix, the bullets, ribbons and particles, a boss bar following an enemy) and
    // draws random numbers.
    uint64_t draw_like_the_frame() {
        uint64_t seen = 0;
        for (entity_t* e = stage; e;) {
            if (!e->is_active()) {
                e = e->next_skipping_children(stage);
                continue;
            }
            seen += uint64_t(e->get_world_matrix().translation().x != 0.0f);
            e = e->next_in_tree(stage);
        }
        for (const spawned_entity_t& s : stage->spawned.entries)
            seen += uint64_t(s.entity->get_world_matrix().translation().y != 0.0f);
        if (kdr_bullet_controller_t* c = stage->get_bullet_controller()) {
            for (const kdr_bullet_system_t& pool : c->pools)
                for (const kdr_bullet_t& b : pool.bullets)
                    seen += uint64_t(b.pos.x > 0.0f);
            for (uint32_t i = 0; i < kdr_bullet_controller_t::tracer_slot_count; ++i)
                if (c->slot_used(i))
                    seen += c->tracers[i].node_count();
        }
        if (auto* p = fixture->find<particle_system_t>("smoke"))
            seen += p->object.particles.size();
        seen += uint64_t(stage->find_by_name("e2")->get_world_matrix().axis(0).x > 0.5f);
        for (int i = 0; i < 3; ++i)
            seen += random_next() & 1u;
        return seen;
    }

    std::unique_ptr<stage_fixture_t> fixture;
    kelodrav_scene_t* stage = nullptr;
};

} // namespace

TEST_F(RewindThreaded, ABusyStageRecordsBesideTheFrameAndRewindsWithoutARace) {
    make(busy_stage);
    fill_pools();
    const uint32_t abandoned = snapshot_ring.saves_abandoned;
    uint64_t seen = 0;
    for (int frame = 0; frame < 300; ++frame) {
        // Rewinding now and then: restores on the main thread between the saves.
        stage->set_rewinding(frame % 60 >= 30 && frame % 60 < 40);
        // The save starts only after the frame is drawn (no lock of the job queue orders it against
        // the draw); every other frame it may start at once, beside the deletions at the update's end.
        // (The last frame's save is done first: held again before it started, it would never start.)
        job_group_wait(job_group_slot("loadsave"));
        snapshot_job_hold = frame % 2 == 0;
        {
            entity_update_scope_t scope;
            stage->update_tree();
        }
        seen += draw_like_the_frame();
        snapshot_job_hold = false;
    }
    job_group_wait(job_group_slot("loadsave"));
    EXPECT_GT(seen, 0u);
    EXPECT_GT(snapshot_ring.held(), 0u);
    EXPECT_EQ(snapshot_ring.saves_abandoned, abandoned);
    // The HUD's writes came before each submit: the newest snapshot holds what the HUD wrote last.
    const auto* hud = static_cast<hud_writer_t*>(stage->hud_scene.get()->find_by_name("writer"));
    const uint32_t newest = (snapshot_ring.end - 1) % snapshot_slot_count;
    snapshot_ring.stream = {snapshot_buffer(), snapshot_ring.starts[newest], snapshot_ring.ends[newest], false};
    stage->rewinding = true;
    restore_snapshot(*stage);
    EXPECT_FALSE(snapshot_ring.stream.failed);
    const auto* script = fixture->find<kdr_script_entity_t>("script");
    ASSERT_NE(script->state.find("frame"), nullptr);
    EXPECT_EQ(script->state.find("frame")->as_int(), hud->frame);
}

// Leaving the stage right after a recorded frame: the stop and the deletion wait for the save.
TEST_F(RewindThreaded, LeavingRightAfterARecordedFrameWaitsForTheSave) {
    make(busy_stage);
    fill_pools();
    for (int frame = 0; frame < 5; ++frame) {
        entity_update_scope_t scope;
        stage->update_tree();
    }
    stage->deactivate();
    destroy_queued_trees();
    fixture.reset();
    EXPECT_EQ(job_group_pending(job_group_slot("loadsave")), 0);
}

// A minute of play at 60 frames a second keeps the last 150 snapshots.
TEST_F(RewindThreaded, ALongStageKeeps150Snapshots) {
    make(R"("kelodrav_camera_t": {"name": "camera"})");
    stage->time_left = 99.0f;
    for (int frame = 0; frame < 600; ++frame) {
        entity_update_scope_t scope;
        stage->update_tree();
    }
    job_group_wait(job_group_slot("loadsave"));
    EXPECT_EQ(snapshot_ring.held(), 150u);
    EXPECT_EQ(snapshot_ring.end, 600u);
}
