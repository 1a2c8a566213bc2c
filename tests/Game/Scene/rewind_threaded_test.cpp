// The save job beside the frame, with the application started on the headless device (these run under
// ThreadSanitizer too): a busy stage records itself on a worker while the main thread renders the
// frame, a return to the menu right after a recorded frame, and a long stage that keeps 150 snapshots.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "App/application_hooks.h"
#include "Core/deferred_deletion.h"
#include "Core/file_fixture.h"
#include "Core/job_system.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Actors/Bullets/bullet_descriptor.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Game/Scene/boss_bar.h"
#include "Game/Scene/snapshot_store.h"
#include "Game/World/Collision/script_entity.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/gui_texture.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Input/input_devices.h"
#include "Platform/Window/window.h"
#include "Render/device.h"
#include "Render/model_file.h"
#include "Render/resources.h"
#include "support/model_load.h"
#include "support/stage_fixture.h"

// In the HUD: writes the stage's script entity's state each update (as a GUI script may), raises the
// refill highlight every few frames and clears it otherwise (as a pick-up and the HUD do).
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

// In the stage: spawns a clone of the stage's "spark" every third frame and wears the enemy "e1" down (the
// boss bar follows its hit points).
class spark_spawner_t : public entity_t {
    KD_ENTITY_CLASS(spark_spawner_t)
public:
    void update() override {
        if (!current_stage)
            return;
        if (++frame % 3 == 0)
            current_stage->spawn_clone(current_stage->find_by_name("spark"), float4x4::identity_matrix());
        if (auto* e = static_cast<kelodrav_enemy_t*>(current_stage->find_by_name("e1")); e && e->current_hp > 1.0f)
            e->current_hp -= 0.25f;
    }
    int32_t frame = 0;
};
KD_ENTITY_FACTORY(spark_spawner_t, entity_t, nullptr) {}

namespace {

constexpr const char* busy_stage = R"(
    "kdr_bullet_controller_t": {"name": "bullets", "child": {
        "kdr_bullet_descriptor_t": {"name": "traced", "tracer_params.tracer": true}}},
    "particle_system_t": {"name": "smoke", "particle_desc.spawn_freq": 20, "particle_desc.emitter_lifespan": -1},
    "model_t": {"name": "hull", "object": "models/threaded_hull"},
    "folder_t": {"name": "carrier", "child": {
        "kdr_rotate_t": {"name": "rot"},
        "kelodrav_enemy_t": {"name": "e1", "object": "models/threaded_hull", "hp_easy": 100},
        "kelodrav_enemy_t": {"name": "e2", "hp_easy": 50, "child": {"particle_system_t": {"name": "trail"}}}}},
    "kdr_script_entity_t": {"name": "script"},
    "spark_spawner_t": {"name": "spawner"},
    "folder_t": {"name": "prototypes", "activate_at_startup": false, "child": {
        "dologfajta_t": {"name": "spark", "duration": 0.2, "child": {"particle_system_t": {"name": "glow"}}}}})";

constexpr uint32_t model_level = 3;

// The HUD: the writer, and a boss bar of two segments.
constexpr const char* hud_scene = R"({"gui_scene_t": {"name": "hud", "child": {
    "hud_writer_t": {"name": "writer"},
    "gui_elem_t": {"name": "boss", "child": {"gui_elem_t": {"name": "boss_hp_bar", "child": {
        "gui_texture_t": {"name": "base", "width": 400, "height": 30},
        "gui_elem_t": {"name": "parts", "child": {
            "gui_texture_t": {"name": "parts0", "width": 5, "height": 20},
            "gui_texture_t": {"name": "parts1", "width": 5, "height": 20}}},
        "gui_elem_t": {"name": "separators", "child": {"gui_texture_t": {"name": "separators0"}}}}}}}}}})";

// The boss bar as the game screen runs it: after the stage's update and the submit, beside the save.
hud_boss_bar_t* screen_bar = nullptr;

class RewindThreaded : public ::testing::Test {
protected:
    void SetUp() override {
        // The save beside the draw: each frame wakes a worker for it.
        snapshot_job_wakes_worker = true;
        platform::register_window_class({"kd_rewind_threaded", platform::default_window_procedure});
        window = platform::create_window(
            {"kd_rewind_threaded", "rewind", platform::window_style::popup, 0, 0, 1280, 720});
        load_hull();
    }
    void TearDown() override {
        snapshot_job_hold = false;
        snapshot_job_wakes_worker = false;
        fixture.reset();
        application_hooks = hooks_before;
        screen_bar = nullptr;
        platform::reset_window_system();
        platform::reset_input_devices();
    }
    // The application starts on the window, then the stage is built.
    void make(const std::string& children) {
        fixture = std::make_unique<stage_fixture_t>(window, children);
        ASSERT_NE(fixture->stage, nullptr);
        stage = fixture->stage;
        ensure_global_data().game_mode = 0;
        fixture->owns_global_data = true;
        entity_t* hud = fixture->set_hud(hud_scene);
        fixture->activate();
        stage->play_active = true;
        fixture->app->root_scene = stage;
        // The bar tracks e1 and e2 in two segments.
        bar.Bind(static_cast<gui_elem_t*>(hud->find_by_name("boss")));
        message_params_t names;
        for (const char* n : {"e1", "", "e2"}) {
            json_member_t m;
            m.key = stringhash("name");
            m.value.set_string(n);
            names.members.push_back(m);
        }
        bar.Open(&names);
        screen_bar = &bar;
        application_hooks.update_frontend = [] { screen_bar->Update(); };
    }
    // A model with nodes, two with geometry, for the hull and one enemy; the application's shutdown
    // releases it.
    static void load_hull() {
        model_file_t f;
        f.nodes.resize(3);
        f.nodes[0].name = "root";
        f.nodes[0].subtree = 3;
        for (size_t i = 1; i < 3; ++i) {
            f.nodes[i].name = i == 1 ? "ep01" : "hull";
            f.nodes[i].parent = 0;
            f.nodes[i].mesh.emplace();
            f.nodes[i].mesh->bounds.min = {-1, -1, -1};
            f.nodes[i].mesh->bounds.max = {1, 1, 1};
        }
        load_model_file(stringhash("models/threaded_hull"), f, model_level);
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
                b->set_tracer(c->allocate_tracer(traced->tracer_block(false)));
            }
        }
        EXPECT_EQ(c->tracers_in_use, kdr_bullet_controller_t::max_tracers_in_use);
    }
    // One frame as the program runs it: the application's update (the stage's update, the HUD, the
    // submit), then the render on the headless device.
    bool frame() {
        const bool kept = fixture->app->update();
        return fixture->app->render_frame() && kept;
    }

    scratch_folder_t folder{"rewind_threaded"};
    // The render device writes its settings into the working folder.
    working_folder_t inside{folder.path()};
    platform::window_t* window = nullptr;
    application_hooks_t hooks_before = application_hooks;
    hud_boss_bar_t bar;
    std::unique_ptr<stage_fixture_t> fixture;
    kelodrav_scene_t* stage = nullptr;
};

TEST_F(RewindThreaded, ABusyStageRecordsBesideTheRenderAndRewindsWithoutARace) {
    make(busy_stage);
    fill_pools();
    const uint32_t abandoned = snapshot_ring.saves_abandoned;
    const platform::gpu_counters_t& gpu = qorrender::device()->counters();
    const uint64_t presented = gpu.frames_presented, targets = gpu.set_render_target;
    for (int frame_number = 0; frame_number < 300; ++frame_number) {
        // Rewinding now and then: restores on the main thread between the saves.
        stage->set_rewinding(frame_number % 60 >= 30 && frame_number % 60 < 40);
        // The save starts only after the frame is drawn (no lock of the job queue orders it against
        // the render); every other frame it may start at once, beside the deletions at the update's
        // end. (The last frame's save is done first: held again before it started, it would never
        // start.)
        job_group_wait(job_group_slot("loadsave"));
        snapshot_job_hold = frame_number % 2 == 0;
        // The 3D passes run: the stage keeps the post colour from black.
        const float4& post = fixture->app->post_color;
        ASSERT_TRUE(post.x > 0.0f || post.y > 0.0f || post.z > 0.0f) << frame_number;
        ASSERT_TRUE(frame()) << frame_number;
        snapshot_job_hold = false;
    }
    job_group_wait(job_group_slot("loadsave"));
    EXPECT_EQ(gpu.frames_presented, presented + 300);
    // A frame past its 3D passes switches targets many times; one under a black post colour only binds
    // the final image and copies it out.
    EXPECT_GT(gpu.set_render_target - targets, 300u * 8);
    EXPECT_EQ(gpu.misuses, 0u) << gpu.misuse_summary();
    EXPECT_GT(snapshot_ring.held(), 0u);
    EXPECT_EQ(snapshot_ring.saves_abandoned, abandoned);
    EXPECT_NE(fixture->find<model_t>("hull")->model.render_list, nullptr) << "the hull was drawn";
    EXPECT_EQ(bar.state, hud_boss_bar_t::tracking);
    auto* worn = static_cast<gui_texture_t*>(stage->hud_scene.get()->find_by_name("parts0"));
    EXPECT_LT(worn->get_width(), float(bar.segments[0].share)) << "the bar followed e1 down";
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
    for (int n = 0; n < 5; ++n)
        ASSERT_TRUE(frame());
    stage->deactivate();
    destroy_queued_trees();
    fixture.reset();
    EXPECT_EQ(job_group_pending(job_group_slot("loadsave")), 0);
}

// A minute of play at 60 frames a second keeps the last 150 snapshots.
TEST_F(RewindThreaded, ALongStageKeeps150Snapshots) {
    make(R"("kelodrav_camera_t": {"name": "camera"})");
    stage->time_left = 99.0f;
    for (int n = 0; n < 600; ++n)
        ASSERT_TRUE(frame());
    job_group_wait(job_group_slot("loadsave"));
    EXPECT_EQ(snapshot_ring.held(), 150u);
    EXPECT_EQ(snapshot_ring.end, 600u);
}

// Exactly one stage plays: a stage inside the stage (the document nests one, a prototype holds one that
// a clone copies, and a clone of the stage itself) is left out with a line on standard error each, so
// one save job a frame records the one store while the main thread renders.
TEST_F(RewindThreaded, AStageInsideTheStageIsLeftOutAndOneStageRecords) {
    // What standard error shows while `step` runs (only there, so a race report elsewhere shows).
    const std::string line = "stage: a stage scene inside another stage is left out (one stage plays at a time)\n";
    const auto shown_during = [](const auto& step) {
        testing::internal::CaptureStderr();
        step();
        return testing::internal::GetCapturedStderr();
    };
    // The two in the document, as the stage starts.
    EXPECT_EQ(shown_during([&] {
                  make(R"("kelodrav_scene_t": {"name": "inner", "child": {"folder_t": {"name": "deep"}}},
                      "folder_t": {"name": "prototypes", "activate_at_startup": false, "child": {
                          "folder_t": {"name": "carrier", "child": {"kelodrav_scene_t": {"name": "cargo"}}}}})");
              }),
              line + line);
    ASSERT_NE(stage, nullptr);
    entity_t* inner = stage->find_by_name("inner");
    ASSERT_NE(inner, nullptr);
    stage->time_left = 99.0f;
    for (int frame_number = 0; frame_number < 40; ++frame_number) {
        // Rewinding for a stretch: restores on the main thread between the saves.
        stage->set_rewinding(frame_number >= 20 && frame_number < 25);
        job_group_wait(job_group_slot("loadsave"));
        if (frame_number == 5)
            stage->spawn_clone(stage->find_by_name("carrier"), float4x4::identity_matrix());
        if (frame_number == 6)
            stage->spawn_clone(stage, float4x4::identity_matrix());
        snapshot_job_hold = frame_number % 2 == 0;
        bool drawn = false;
        // The carrier's copy says nothing more; the stage's own clone is left out as the frame starts it.
        EXPECT_EQ(shown_during([&] { drawn = frame(); }), frame_number == 6 ? line : "") << frame_number;
        ASSERT_TRUE(drawn) << frame_number;
        snapshot_job_hold = false;
        ASSERT_EQ(current_stage, stage) << frame_number;
    }
    job_group_wait(job_group_slot("loadsave"));
    EXPECT_TRUE(stage->is_active());
    EXPECT_FALSE(inner->is_active());
    EXPECT_FALSE(stage->find_by_name("deep")->is_active());
    // The carrier is there, the stage it carries is not; the stage's own clone went.
    ASSERT_EQ(stage->spawned.entries.size(), 1u);
    entity_t* carried = stage->spawned.entries[0].entity->first_child;
    ASSERT_NE(carried, nullptr);
    EXPECT_TRUE(stage->spawned.entries[0].entity->is_active());
    EXPECT_FALSE(carried->is_active());
    EXPECT_GT(snapshot_ring.held(), 0u);
    EXPECT_EQ(job_group_pending(job_group_slot("loadsave")), 0);
    // Started again, it says nothing more.
    stage->restart_requested = true;
    ASSERT_TRUE(frame());
    job_group_wait(job_group_slot("loadsave"));
    EXPECT_FALSE(inner->is_active());
    EXPECT_EQ(current_stage, stage);
}

} // namespace
