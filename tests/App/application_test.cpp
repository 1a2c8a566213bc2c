#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "App/application.h"
#include "App/input.h"
#include "App/script_registration.h"
#include "App/startup_values.h"
#include "Core/binary_stream.h"
#include "Core/deferred_deletion.h"
#include "Core/entity_metaobject.h"
#include "Core/file_fixture.h"
#include "Core/job_system.h"
#include "Core/process_flags.h"
#include "Core/scene_loader.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/profile_system.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/font.h"
#include "Gui/Widgets/gui_logo_changer.h"
#include "Json/bson_writer.h"
#include "Json/json_text.h"
#include "Platform/Audio/mp3_writer.h"
#include "Platform/Gpu/gpu_objects.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/Input/input_devices.h"
#include "Platform/Input/pads.h"
#include "Platform/System/clock.h"
#include "Platform/System/process.h"
#include "Platform/Window/window.h"
#include "Render/device.h"
#include "Sound/sound.h"
#include "Sound/sound_master_group.h"

namespace {

// Counts its hooks and notes the game time it was activated at.
class app_switch_probe_t : public entity_t {
    KD_ENTITY_CLASS(app_switch_probe_t)
public:
    void on_activated() override {
        ++activations;
        activated_at = application ? application->game_time : -1.0f;
    }
    void on_deactivated() override { ++deactivations; }
    void update() override { ++updates; }
    int activations = 0, deactivations = 0, updates = 0;
    float activated_at = -1.0f;
};
KD_ENTITY_FACTORY(app_switch_probe_t, entity_t, "Icons\\object.png") {}

// Closing the window while its document loads.
class app_quit_probe_t : public entity_t {
    KD_ENTITY_CLASS(app_quit_probe_t)
public:
    void post_load() override {
        entity_t::post_load();
        quit_requested.store(true);
    }
};
KD_ENTITY_FACTORY(app_quit_probe_t, entity_t, "Icons\\object.png") {}

// A logo sequence that notes the speed of every update and ends three updates after the speed
// has gone back to 1.
class app_logo_probe_t : public gui_logo_changer_t {
    KD_ENTITY_CLASS(app_logo_probe_t)
public:
    void update() override {
        speeds.push_back(speed);
        if (speed == 1.0f && ++updates_at_normal_speed == 3)
            logos_running = 0;
    }
    std::vector<float> speeds;
    int updates_at_normal_speed = 0;
};
KD_ENTITY_FACTORY(app_logo_probe_t, gui_logo_changer_t, "Icons\\gui.png") {}

// The real logo sequence, noting the speed it was given and the state it reached at every update.
class app_logo_recorder_t : public gui_logo_changer_t {
    KD_ENTITY_CLASS(app_logo_recorder_t)
public:
    void update() override {
        speeds.push_back(speed);
        gui_logo_changer_t::update();
        states.push_back(state);
        for (const logo_t& l : logos)
            if (gui_elem_t* e = l.element.get(); e && e->is_visible())
                brightest = std::max(brightest, e->get_color().w);
    }
    std::vector<float> speeds;
    std::vector<int32_t> states;
    float brightest = 0.0f;
};
KD_ENTITY_FACTORY(app_logo_recorder_t, gui_logo_changer_t, "Icons\\gui.png") {}

// "goes" asks itself to go from its own update; "taker" asks its next sibling to go as it deactivates.
// Each notes, as it is deleted, whether the entity of `scene_id` (its scene) was still there.
class app_deletion_probe_t : public entity_t {
    KD_ENTITY_CLASS(app_deletion_probe_t)
public:
    ~app_deletion_probe_t() override { deletions.push_back({name, entity_id_map_lookup(scene_id) != nullptr}); }
    void update() override {
        if (name == stringhash("goes"))
            queue_destroy_tree();
        ++updates; // after the request: it is still there
    }
    void on_deactivated() override {
        if (name == stringhash("taker"))
            ::queue_destroy_tree(next_sibling);
    }
    int updates = 0;
    static inline uint32_t scene_id = 0;
    static inline std::vector<std::pair<stringhash, bool>> deletions; // {name, its scene was there}
};
KD_ENTITY_FACTORY(app_deletion_probe_t, entity_t, "Icons\\object.png") {}

void ignore_message(asIScriptGeneric*) {}

class Application : public testing::Test {
protected:
    void SetUp() override {
        reset();
        app = std::make_unique<application_t>();
        application = app.get();
    }
    void TearDown() override {
        app.reset();
        reset();
    }
    static void reset() {
        quit_requested.store(false);
        startup_values = {};
        logos_running = loading_tick_active = skip_next_render = 0;
        frontend_manager = cUI{};
        frontend_stage_starting = frontend_credits_active = 0;
        ProfileSystem_Destroy();
        destroy_input();
        qorrender::device_shutdown();
        platform::reset_window_system();
        platform::reset_input_devices();
        qor3d::release_resources(0);
        sound_release_levels(0);
        font_release_levels(0);
        memfile_clear();
    }

    // Writes the document (text JSON) as name.bson below the scratch folder; returns the scene path.
    std::string write_scene(const std::string& name, const std::string& json) {
        std::unique_ptr<json_object_t> document = json_parse_text(json);
        EXPECT_NE(document, nullptr) << json;
        std::vector<uint8_t> bytes;
        if (document) {
            EXPECT_TRUE(json_write_bson(*document, bytes));
        }
        folder_.write(name + ".bson", bytes);
        return folder_.path(name);
    }
    // A scene_t root named after the scene with one probe child named "p".
    std::string probe_scene(const std::string& name, const char* probe_class = "app_switch_probe_t") {
        return write_scene(name, R"({"scene_t": {"name": ")" + name + R"(", "child": {")" + probe_class +
                                     R"(": {"name": "p"}}}})");
    }
    static app_switch_probe_t* probe_of(entity_t* scene) {
        return scene ? static_cast<app_switch_probe_t*>(scene->find_by_name("p")) : nullptr;
    }

    platform::window_t* make_window(int width, int height) {
        platform::register_window_class({"kd_app_test", platform::default_window_procedure});
        return platform::create_window({"kd_app_test", "test", platform::window_style::popup, 0, 0, width, height});
    }

    std::unique_ptr<application_t> app;
    scratch_folder_t folder_{"app_scenes"};
    // The render device writes its settings into the working folder.
    working_folder_t inside_scratch_{folder_.path()};
};

TEST_F(Application, SixtyUpdatesMakeOneSecondOfFloatGameTime) {
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(app->update());
    EXPECT_EQ(app->step, 0.016666668f);
    EXPECT_EQ(app->game_time, 0.999999702f);
}

TEST_F(Application, PendingSwitchRunsBeforeTheTimeAdvances) {
    app->set_scene_list({probe_scene("a")}, false);
    ASSERT_TRUE(app->update());
    app_switch_probe_t* p = probe_of(app->root_scene);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->activated_at, 0.0f);
    EXPECT_EQ(p->updates, 1); // the new root is updated in the same update
    EXPECT_EQ(app->game_time, 0.016666668f);
    EXPECT_EQ(app->pending_scene_index, -1);
}

TEST_F(Application, StateZeroSkipsSwitchAndTreeButNotTheFrontend) {
    app->set_scene_list({probe_scene("a")}, false);
    ASSERT_TRUE(app->update());
    app_switch_probe_t* p = probe_of(app->root_scene);
    ASSERT_NE(p, nullptr);
    const float time = app->game_time;
    const int frontend_updates = frontend_manager.update_calls;

    app->set_scene_list({probe_scene("b")}, false);
    app->state = 0;
    EXPECT_FALSE(app->update());
    EXPECT_EQ(app->state, 1);
    EXPECT_EQ(app->pending_scene_index, 0); // still pending
    EXPECT_EQ(probe_of(app->root_scene), p);
    EXPECT_EQ(p->updates, 1);
    EXPECT_EQ(app->game_time, time);
    EXPECT_EQ(frontend_manager.update_calls, frontend_updates + 1);
}

TEST_F(Application, WhatTheFramesCodeAsksToDeleteGoesAsTheUpdateReturns) {
    app->set_scene_list({write_scene("a", R"({"scene_t": {"name": "a", "child": {
        "app_deletion_probe_t": {"name": "goes"}, "app_switch_probe_t": {"name": "p"}}}})")}, false);
    app_deletion_probe_t::deletions.clear();
    ASSERT_TRUE(app->update());
    EXPECT_EQ(app_deletion_probe_t::deletions.size(), 1u);
    EXPECT_EQ(queued_tree_count(), 0u);
    EXPECT_EQ(app->root_scene->find_by_name("goes"), nullptr);
    EXPECT_EQ(probe_of(app->root_scene)->updates, 1); // the walk went on past it
}

TEST_F(Application, WhatAScenesStopQueuesGoesBeforeTheSceneItCameFrom) {
    app->set_scene_list({write_scene("a", R"({"scene_t": {"name": "a", "child": {
        "app_deletion_probe_t": {"name": "taker"}, "app_deletion_probe_t": {"name": "taken"}}}})")}, false);
    ASSERT_TRUE(app->update());
    app_deletion_probe_t::scene_id = app->root_scene->id;
    app_deletion_probe_t::deletions.clear();
    app->set_scene_list({probe_scene("b")}, false);
    ASSERT_TRUE(app->update());
    const std::vector<std::pair<stringhash, bool>> expected = {{stringhash("taken"), true}, {stringhash("taker"), true}};
    EXPECT_EQ(app_deletion_probe_t::deletions, expected);
    EXPECT_EQ(queued_tree_count(), 0u);
}

struct list_case {
    const char* name;
    bool load_all;
    uint32_t loaded;
};

class ApplicationSceneList : public Application, public testing::WithParamInterface<list_case> {};

TEST_P(ApplicationSceneList, LoadsTheFirstOrAllWithOnlyTheFirstActive) {
    const list_case& c = GetParam();
    app->set_scene_list({probe_scene("a"), probe_scene("b")}, c.load_all);
    EXPECT_EQ(app->pending_scene_index, c.load_all ? -2 : 0);
    ASSERT_TRUE(app->update());
    ASSERT_EQ(app->scene_count, c.loaded);
    EXPECT_EQ(app->root_scene, app->scenes[0]);
    EXPECT_TRUE(app->scenes[0]->is_active());
    EXPECT_EQ(app->scenes[0]->name, stringhash("a"));
    EXPECT_EQ(probe_of(app->scenes[0])->updates, 1);
    if (c.loaded == 2) {
        EXPECT_EQ(app->scenes[1]->name, stringhash("b"));
        EXPECT_FALSE(app->scenes[1]->is_active());
        app_switch_probe_t* b = probe_of(app->scenes[1]);
        EXPECT_EQ(b->activations, 1);
        EXPECT_EQ(b->deactivations, 1);
        EXPECT_EQ(b->updates, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, ApplicationSceneList,
                         testing::Values(list_case{"first_only", false, 1}, list_case{"load_all", true, 2}),
                         [](const testing::TestParamInfo<list_case>& info) { return std::string(info.param.name); });

TEST_F(Application, MissingDocumentLeavesAnEmptySlotThatUpdatesSkip) {
    app->set_scene_list({folder_.path("missing"), probe_scene("b")}, true);
    ASSERT_TRUE(app->update());
    ASSERT_EQ(app->scene_count, 2u);
    EXPECT_EQ(app->scenes[0], nullptr);
    EXPECT_EQ(app->root_scene, nullptr);
    EXPECT_FALSE(app->scenes[1]->is_active());
    EXPECT_TRUE(app->update());
    EXPECT_EQ(app->game_time, 2 * 0.016666668f);
}

TEST_F(Application, SwitchReleasesLevelOneAndResetsWhatScenesLeftBehind) {
    app->set_scene_list({probe_scene("a")}, false);
    ASSERT_TRUE(app->update());

    binary_stream_t none;
    // Sounds are kept only when the audio system can read them.
    sound_system_init(nullptr);
    const std::vector<uint8_t> mp3 = platform::mp3_write_silence(3, 44100, 1);
    stringhash kept("kept"), dropped("dropped");
    for (uint32_t level : {0u, 1u}) {
        stringhash& name = level ? dropped : kept;
        qor3d::load_texture(name, none, level);
        binary_stream_t sound_bytes;
        sound_bytes.open_memory(mp3.data(), uint32_t(mp3.size()));
        sound_load_from_package(name, sound_bytes, level);
        font_register(name, none, level);
    }
    app->reflection_cube.bind(kept);
    app->caustics_texture.bind(kept);
    logos_running = 1;
    frontend_stage_starting = 1;
    frontend_manager.stage_swap_marker = 1;
    entity_t* overlay = create_from_text(R"({"scene_t": {"child": {"app_switch_probe_t": {"name": "p"}}}})");
    app->loading_overlay = overlay;

    app->set_scene_list({probe_scene("b")}, false);
    ASSERT_TRUE(app->update());
    EXPECT_EQ(app->root_scene->name, stringhash("b"));
    EXPECT_NE(qor3d::find_texture(kept), nullptr);
    EXPECT_NE(sound_find(kept), nullptr);
    EXPECT_NE(font_find(kept), nullptr);
    EXPECT_EQ(qor3d::find_texture(dropped), nullptr);
    EXPECT_EQ(sound_find(dropped), nullptr);
    EXPECT_EQ(font_find(dropped), nullptr);
    EXPECT_EQ(app->reflection_cube.get(), nullptr) << "forgotten, though its texture stays";
    EXPECT_EQ(app->caustics_texture.get(), nullptr);
    EXPECT_EQ(logos_running, 0);
    EXPECT_EQ(frontend_stage_starting, 0);
    EXPECT_EQ(frontend_manager.stage_swap_marker, 0);
    EXPECT_EQ(cursor_setup_done, 1);
    // The overlay was shown and taken down again.
    app_switch_probe_t* p = probe_of(overlay);
    EXPECT_EQ(p->activations, 1);
    EXPECT_EQ(p->deactivations, 1);
    EXPECT_FALSE(overlay->is_active());
    app->loading_overlay = nullptr;
    sound_system_shutdown();
    destroy_tree(overlay);
}

TEST_F(Application, QuitDuringALoadActivatesNothingAndEndsTheUpdate) {
    app->set_scene_list({probe_scene("a"), probe_scene("q", "app_quit_probe_t")}, false);
    app->pending_scene_index = 1;
    const int frontend_updates = frontend_manager.update_calls;
    EXPECT_FALSE(app->update());
    EXPECT_EQ(app->root_scene, nullptr);
    ASSERT_EQ(app->scene_count, 1u); // loaded and kept, not started
    EXPECT_FALSE(app->scenes[0]->is_active());
    EXPECT_EQ(app->game_time, 0.0f);
    EXPECT_EQ(frontend_manager.update_calls, frontend_updates);
}

TEST_F(Application, ListsOfMoreThanFourNamesAreRefused) {
    app->set_scene_list({"a", "b"}, false);
    app->set_scene_list({"1", "2", "3", "4", "5"}, true);
    EXPECT_EQ(app->scene_name_count, 2);
    EXPECT_EQ(app->scene_names[1], "b");
    EXPECT_EQ(app->pending_scene_index, 0);
    app->set_scene_list({"1", "2", "3", "4"}, true);
    EXPECT_EQ(app->scene_name_count, 4);
    EXPECT_EQ(app->pending_scene_index, -2);
}

TEST_F(Application, PendingIndexPastTheListSwitchesNothing) {
    app->set_scene_list({probe_scene("a")}, false);
    ASSERT_TRUE(app->update());
    entity_t* a = app->root_scene;
    logos_running = 1;
    app->pending_scene_index = 1;
    ASSERT_TRUE(app->update());
    EXPECT_EQ(app->root_scene, a);
    EXPECT_EQ(app->scene_count, 1u);
    EXPECT_EQ(logos_running, 1);
    EXPECT_EQ(app->pending_scene_index, -1);
    EXPECT_EQ(probe_of(a)->updates, 2);
}

TEST_F(Application, FrontendStartsAfterEverySwitchAndScreensOnlyWhenAsked) {
    app->set_scene_list({probe_scene("a")}, false);
    ASSERT_TRUE(app->update());
    ASSERT_TRUE(app->update());
    EXPECT_EQ(frontend_manager.start_calls, 1);
    EXPECT_EQ(frontend_manager.update_calls, 2);
    EXPECT_EQ(frontend_manager.create_screens_calls + frontend_manager.destroy_screens_calls, 0);

    app->set_scene_list({probe_scene("b")}, false);
    app->switch_scenes(true);
    EXPECT_EQ(frontend_manager.destroy_screens_calls, 1);
    EXPECT_EQ(frontend_manager.create_screens_calls, 1);
    EXPECT_EQ(probe_of(app->root_scene)->activations, 1);
}

struct fast_forward_case {
    const char* name;
    bool space, active_shoulder, other_shoulder, allowed, credits, held;
};

class ApplicationFastForward : public Application, public testing::WithParamInterface<fast_forward_case> {};

TEST_P(ApplicationFastForward, NeedsTheControlAndThePermission) {
    const fast_forward_case& c = GetParam();
    create_input(make_window(1280, 720), false);
    ProfileSystem_Create();
    profile_system->SetActiveUser(0, 1); // the active user plays on pad 1
    for (uint32_t user : {1u, 2u})
        platform::pad_source(user).connected = true;
    if (c.active_shoulder)
        platform::pad_source(1).gamepad.buttons = 1u << 8;
    if (c.other_shoulder)
        platform::pad_source(2).gamepad.buttons = 1u << 8;
    platform::set_key(57, c.space);
    input->poll();
    app->fast_forward_allowed = c.allowed;
    frontend_credits_active = c.credits;
    EXPECT_EQ(app->is_fast_forward_held(), c.held);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ApplicationFastForward,
    testing::Values(fast_forward_case{"nothing_held", false, false, false, true, true, false},
                    fast_forward_case{"space_not_allowed", true, false, false, false, false, false},
                    fast_forward_case{"space_stage", true, false, false, true, false, true},
                    fast_forward_case{"space_credits", true, false, false, false, true, true},
                    fast_forward_case{"shoulder_stage", false, true, false, true, false, true},
                    fast_forward_case{"shoulder_credits", false, true, false, false, true, true},
                    fast_forward_case{"shoulder_not_allowed", false, true, false, false, false, false},
                    fast_forward_case{"other_users_shoulder", false, false, true, true, true, false},
                    fast_forward_case{"both_held", true, true, false, true, false, true}),
    [](const testing::TestParamInfo<fast_forward_case>& info) { return std::string(info.param.name); });

TEST_F(Application, InitStartsEverythingAndShutdownUndoesIt) {
    platform::window_t* window = make_window(1920, 1080);
    app->init(window, window, true);

    EXPECT_TRUE(job_system_running());
    EXPECT_EQ(qorrender::device_window(), window);
    EXPECT_EQ(app->render_width, 1920);
    EXPECT_EQ(app->render_height, 1080);
    EXPECT_FALSE(app->cinematic);
    EXPECT_EQ(app->gui_width, 1280.0f);
    EXPECT_EQ(app->gui_height, 720.0f);
    EXPECT_EQ(app->gui_aspect, 1280.0f / 720.0f);
    EXPECT_NE(app->render_targets[render_target_role::main_colour].surface, nullptr);
    EXPECT_NE(app->ocean_height_textures[0], nullptr);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->confirm_button, 13); // the input flag swaps confirm and cancel
    EXPECT_NE(sound_master_group, nullptr);
    EXPECT_NE(app->script_host.engine, nullptr);
    EXPECT_EQ(app->state, 1);
    EXPECT_EQ(app->pending_scene_index, -1);

    EXPECT_EQ(app->view, float4x4::identity_matrix());
    EXPECT_EQ(app->fov, 1.3962634f);
    EXPECT_EQ(app->shadow_light_tan_half_angle, 1.0f);
    EXPECT_EQ(app->mirror_level, FLT_MAX);
    EXPECT_EQ(app->shadow_type, 2);
    EXPECT_EQ(app->shadow_planes[2], 800.0f);
    EXPECT_EQ(app->post_color, float4(1, 1, 1, 1));

    ASSERT_NE(app->fullscreen_triangle, nullptr);
    const vertexbuffer_t& tri = *app->fullscreen_triangle;
    EXPECT_EQ(tri.vertex_count, 3u);
    EXPECT_EQ(tri.stride, 16u);
    EXPECT_EQ(tri.element_count, 2u);
    std::vector<float> vertices(12);
    ASSERT_NE(tri.buffer, nullptr);
    ASSERT_EQ(tri.buffer->size(), 48u);
    EXPECT_EQ(tri.buffer->pool(), platform::gpu_pool::managed);
    std::memcpy(vertices.data(), tri.buffer->bytes(), 48);
    EXPECT_EQ(vertices, (std::vector<float>{-3, 3, -1, -1, 7, 3, 4, -1, -3, -7, -1, 4}));

    app->logo_scene = create_from_text(R"({"scene_t": {}})");
    app->shutdown();
    EXPECT_FALSE(job_system_running());
    EXPECT_EQ(input, nullptr);
    EXPECT_EQ(sound_master_group, nullptr);
    EXPECT_EQ(app->script_host.engine, nullptr);
    EXPECT_EQ(app->fullscreen_triangle, nullptr);
    EXPECT_EQ(app->logo_scene, nullptr);
    EXPECT_EQ(app->render_width, 0);
    EXPECT_EQ(app->render_targets[render_target_role::main_colour].surface, nullptr);
    EXPECT_EQ(app->ocean_height_textures[0], nullptr);
    EXPECT_EQ(qorrender::device_window(), nullptr);
}

TEST_F(Application, QuitBeforeInitLeavesTheScriptHostDown) {
    quit_requested.store(true);
    platform::window_t* window = make_window(1280, 720);
    app->init(window, window, false);
    EXPECT_EQ(app->script_host.engine, nullptr);
    EXPECT_NE(app->fullscreen_triangle, nullptr);
    app->shutdown();
}

std::vector<int> app_test_exits;

// No render device is as fatal as one that cannot be created: one message box, status 1. The
// process end is recorded here, so init goes on without a device.
TEST_F(Application, ARenderDeviceThatCannotStartEndsTheProgramWithAMessage) {
    platform::window_t* window = make_window(1280, 720);
    platform::exit_process_recorder_t previous =
        platform::set_exit_process_recorder([](int status) { app_test_exits.push_back(status); });
    for (bool no_adapter : {true, false}) {
        SCOPED_TRACE(no_adapter ? "no adapter object" : "no device");
        app_test_exits.clear();
        platform::reset_gpu_system();
        (no_adapter ? platform::gpu_faults().fail_create : platform::gpu_faults().fail_create_device) = true;
        testing::internal::CaptureStderr();
        app->init(window, window, false);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("ERROR: Unable to initialize D3D."), 0u) << err;
        EXPECT_EQ(err.find("ERROR: Unable", 1), std::string::npos) << err;
        EXPECT_EQ(app_test_exits, std::vector<int>{1});
        EXPECT_EQ(qorrender::device(), nullptr);
        EXPECT_EQ(app->render_width, 0);
        EXPECT_FALSE(app->render_frame());
        app->shutdown();
    }
    platform::set_exit_process_recorder(previous);
    platform::reset_gpu_system();
}

TEST_F(Application, ScriptHostThatCannotStartEndsTheProgramWithAMessage) {
    const int32_t saved_count = script_function_count;
    const char* saved_group = script_function_group;
    script_function_group = "broken";
    queue_script_function("void broken(no_such_type)", ignore_message);
    platform::window_t* window = make_window(1280, 720);
    testing::internal::CaptureStderr();
    app->init(window, window, false);
    const std::string err = testing::internal::GetCapturedStderr();
    script_function_count = saved_count;
    script_function_group = saved_group;

    EXPECT_TRUE(quit_requested.load());
    EXPECT_NE(err.find("ERROR: refused script declaration: void broken(no_such_type)\n"), std::string::npos) << err;
    app->shutdown();
}

// ---- logo sequence and loading tick

TEST_F(Application, LoadingTickRetriesAFailedRenderEveryHundredMilliseconds) {
    platform::manual_clock clock;
    platform::scoped_clock use_clock(clock);
    platform::window_t* window = make_window(1280, 720);
    qorrender::device_init(window);
    entity_t* overlay = create_from_text(R"({"scene_t": {"child": {"app_switch_probe_t": {"name": "p"}}}})");
    overlay->activate(false);
    app->loading_overlay = overlay;
    app->post_color = {0, 0, 0, 0};
    skip_next_render = 1;

    loading_tick(app.get());
    EXPECT_EQ(clock.sleeps(), std::vector<uint32_t>{100});
    EXPECT_EQ(window->frames_presented, 1u);
    EXPECT_EQ(loading_tick_active, 0);
    EXPECT_EQ(probe_of(overlay)->updates, 1);
    EXPECT_EQ(app->post_color, float4(1, 1, 1, 1));

    // Told to quit: no waiting for a render that does not come.
    clock.clear_sleeps();
    skip_next_render = 1;
    quit_requested.store(true);
    loading_tick(app.get());
    EXPECT_TRUE(clock.sleeps().empty());
    EXPECT_EQ(window->frames_presented, 1u);

    app->loading_overlay = nullptr;
    overlay->deactivate();
    destroy_tree(overlay);
}

// run_logos loads "kelodrav_data.bin" from the working folder: here a folder of the test's own
// holding a package with one texture.
class ApplicationLogos : public Application {
protected:
    void SetUp() override {
        Application::SetUp();
        job_system_start();
        inside_.emplace(logo_folder_.path());
        // The loading tick presents frames.
        platform::window_t* window = make_window(1280, 720);
        ASSERT_TRUE(qorrender::device_init(window));
        std::vector<uint8_t> package = make_package({{"textures/logo_data.dds", "not a real texture"}});
        std::ofstream("kelodrav_data.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(package.data()), std::streamsize(package.size()));
    }
    void TearDown() override {
        inside_.reset();
        job_system_shutdown();
        Application::TearDown();
    }
    scratch_folder_t logo_folder_{"app_logos"};
    std::optional<working_folder_t> inside_;
    // Every clock read is a second later, so the loading tick is due at every turn of the load.
    platform::manual_clock clock_{0, platform::ticks_per_second};
    platform::scoped_clock use_clock_{clock_};
};

TEST_F(ApplicationLogos, LogosHurryWhileTheDataLoadsThenPlayToTheirEnd) {
    app->logo_scene = create_from_text(R"({"scene_t": {"child": {"app_logo_probe_t": {"name": "logo_screen"}}}})");
    app->run_logos();

    EXPECT_NE(qor3d::find_texture(stringhash("textures/logo_data")), nullptr);
    auto* logo = static_cast<app_logo_probe_t*>(app->logo_scene->find_by_name("logo_screen"));
    const std::vector<float>& s = logo->speeds;
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s.front(), 2.0f); // ticks during the load
    EXPECT_TRUE(std::is_sorted(s.rbegin(), s.rend()));
    EXPECT_EQ(std::count(s.begin(), s.end(), 1.0f), 3); // then until the sequence ended
    EXPECT_EQ(logo->speed, 1.0f);
    EXPECT_EQ(logos_running, 0);
    EXPECT_FALSE(app->logo_scene->is_active());
    EXPECT_EQ(app->loading_overlay, nullptr);
}

// A logo scene as a document holds it: the logos play at double speed during the load and at
// normal speed after, and the wait ends in the update after the last logo has faded out.
TEST_F(ApplicationLogos, TheLogoSequenceEndsTheWait) {
    kdr_global_data_t data;
    data.logo_screen.fade_time = 0.1f;
    data.logo_screen.display_time = 0.2f;
    kdr_global_data = &data;
    app->logo_scene = create_from_text(R"({"scene_t": {"child": {"app_logo_recorder_t": {"name": "logo_screen",
        "child": {"gui_elem_t": {"name": "logos", "child": {"gui_elem_t": {}, "gui_elem_t": {}}},
                  "gui_elem_t": {"name": "afterlogo", "activate_at_startup": false}}}}}})");
    app->run_logos();
    kdr_global_data = nullptr;

    auto* logo = static_cast<app_logo_recorder_t*>(app->logo_scene->find_by_name("logo_screen"));
    const std::vector<float>& s = logo->speeds;
    const std::vector<int32_t>& st = logo->states;
    ASSERT_GE(s.size(), 3u);
    EXPECT_EQ(s.front(), 2.0f);
    EXPECT_TRUE(std::is_sorted(s.rbegin(), s.rend()));
    EXPECT_EQ(logos_running, 0);
    // Two logos of 0.1 + 0.2 + 0.1 s, then the flag cleared by the next update. A slow load may see
    // the whole sequence at double speed; otherwise the wait ends with that update.
    const size_t cleared =
        size_t(std::find(st.begin(), st.end(), gui_logo_changer_t::LOADING_DISPLAY) - st.begin());
    ASSERT_LT(cleared, st.size());
    ASSERT_GE(cleared, 1u);
    EXPECT_EQ(st[cleared - 1], gui_logo_changer_t::FINISHED);
    if (s.back() == 1.0f) {
        EXPECT_EQ(cleared, st.size() - 1);
    }
    float played = 0.0f;
    for (size_t i = 0; i < cleared; ++i)
        played += s[i] / 60.0f;
    EXPECT_GE(played, 0.8f - 1e-4f);
    EXPECT_LE(played, 1.0f); // each of the six phases may overrun by less than one step
    EXPECT_EQ(logo->brightest, 1.0f);
    EXPECT_FALSE(app->logo_scene->is_active());
}

TEST_F(ApplicationLogos, SkipLogosReturnsOnceTheDataHasLoaded) {
    startup_values.skip_logos = 1;
    app->logo_scene = create_from_text(R"({"scene_t": {"child": {"app_logo_probe_t": {"name": "logo_screen"}}}})");
    app->run_logos();
    EXPECT_NE(qor3d::find_texture(stringhash("textures/logo_data")), nullptr);
    EXPECT_EQ(logos_running, 1); // the sequence did not end; it was not waited for
    auto* logo = static_cast<app_logo_probe_t*>(app->logo_scene->find_by_name("logo_screen"));
    EXPECT_EQ(std::count(logo->speeds.begin(), logo->speeds.end(), 1.0f), 0);
}

TEST_F(ApplicationLogos, NoLogoSequenceMeansNoWait) {
    for (const char* logo : {"", R"({"scene_t": {"child": {"folder_t": {"name": "logo_screen"}}}})"}) {
        SCOPED_TRACE(logo);
        entity_t* remembered = create_from_text(R"({"scene_t": {}})");
        app->loading_overlay = remembered;
        app->logo_scene = *logo ? create_from_text(logo) : nullptr;
        app->run_logos(); // returns: nothing would ever clear logos_running
        EXPECT_EQ(logos_running, 1);
        EXPECT_EQ(app->loading_overlay, remembered);
        if (app->logo_scene) {
            EXPECT_FALSE(app->logo_scene->is_active());
        }
        app->loading_overlay = nullptr;
        destroy_tree(remembered);
        destroy_tree(app->logo_scene);
        app->logo_scene = nullptr;
        loaded_package_names.clear();
    }
}

} // namespace
