/*
 * Drives a real application object through updates, scene switches, start-up and shutdown, and
 * checks the order and the side effects of each. Most tests name their scenes with set_scene_list,
 * which only records a request, then call update, which performs the switch; probe entities inside
 * the scenes count what reached them. The fixture resets global state around each test, but the
 * static members of the deletion probe and the recorded exit codes outlive a test, so the tests
 * that read them clear them first.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Core/deferred_deletion.h"
#include "application_fixture.h"

// "goes" asks itself to go from its own update; "taker" asks its next sibling to go as it deactivates.
// Each notes, as it is deleted, whether the entity of `scene_id` (its scene) was still there.
class app_deletion_probe_t : public entity_t {
    KD_ENTITY_CLASS(app_deletion_probe_t)
public:
    // The scene is looked up by id rather than through a pointer, so the question can be asked
    // even after the scene has been deleted.
    ~app_deletion_probe_t() override { deletions.push_back({name, entity_id_map_lookup(scene_id) != nullptr}); }
    void update() override {
        // The request only queues the tree, which is why the member access below is still valid.
        if (name == stringhash("goes"))
            queue_destroy_tree();
        ++updates; // after the request: it is still there
    }
    void on_deactivated() override {
        // The leading :: selects the free function, which the inherited member of the same name
        // would otherwise hide. The sibling has to exist when this runs.
        if (name == stringhash("taker"))
            ::queue_destroy_tree(next_sibling);
    }
    int updates = 0;
    // Set by a test once its scene is loaded, since the id is not known earlier.
    static inline uint32_t scene_id = 0;
    static inline std::vector<std::pair<stringhash, bool>> deletions; // {name, its scene was there}
};
KD_ENTITY_FACTORY(app_deletion_probe_t, entity_t, "Icons\\object.png") {}

namespace {

// The sum is compared exactly: adding the float step 60 times rounds to 0.999999702, not 1, so a
// change to double or to frame count times step would show here. No scene is loaded, and update
// still succeeds.
TEST_F(Application, SixtyUpdatesMakeOneSecondOfFloatGameTime) {
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(app->update());
    EXPECT_EQ(app->step, 0.016666668f);
    EXPECT_EQ(app->game_time, 0.999999702f);
}

// The probe notes the game time as it is activated. It reads 0 because the switch comes first, and
// the same update then advances the time by one step. A pending index of -1 means that no switch
// is waiting.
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

// With state 0 one update returns false, sets the state back to 1 and leaves the scene list
// request waiting. The old scene stays loaded, but neither its entities nor the game time move.
TEST_F(Application, StateZeroSkipsSwitchAndTreeButNotTheFrontend) {
    app->set_scene_list({probe_scene("a")}, false);
    ASSERT_TRUE(app->update());
    app_switch_probe_t* p = probe_of(app->root_scene);
    ASSERT_NE(p, nullptr);
    const float time = app->game_time;
    // The first update has already called the frontend, so the later check compares against this
    // count and not against zero.
    const int frontend_updates = frontend_calls.update;

    app->set_scene_list({probe_scene("b")}, false);
    app->state = 0;
    EXPECT_FALSE(app->update());
    EXPECT_EQ(app->state, 1);
    EXPECT_EQ(app->pending_scene_index, 0); // still pending
    EXPECT_EQ(probe_of(app->root_scene), p);
    EXPECT_EQ(p->updates, 1);
    EXPECT_EQ(app->game_time, time);
    EXPECT_EQ(frontend_calls.update, frontend_updates + 1);
}

// The entity that asks to go stands before the other probe, so the walk over the children has to
// get past an entity that is already queued. The deletion itself happens within the same update
// call, once the walk is done.
TEST_F(Application, WhatTheFramesCodeAsksToDeleteGoesAsTheUpdateReturns) {
    app->set_scene_list({write_scene("a", R"({"scene_t": {"name": "a", "child": {
        "app_deletion_probe_t": {"name": "goes"}, "app_switch_probe_t": {"name": "p"}}}})")}, false);
    // Entries from earlier tests would otherwise be counted too.
    app_deletion_probe_t::deletions.clear();
    ASSERT_TRUE(app->update());
    EXPECT_EQ(app_deletion_probe_t::deletions.size(), 1u);
    EXPECT_EQ(queued_tree_count(), 0u);
    EXPECT_EQ(app->root_scene->find_by_name("goes"), nullptr);
    EXPECT_EQ(probe_of(app->root_scene)->updates, 1); // the walk went on past it
}

// Deactivating the old scene makes "taker" queue "taken". That queue has to be emptied before the
// old scene is destroyed, or it would hold a pointer into a tree that is gone. Both children share
// one key, their class name, so the document must keep duplicate keys in order for "taken" to be
// the next sibling.
TEST_F(Application, WhatAScenesStopQueuesGoesBeforeTheSceneItCameFrom) {
    app->set_scene_list({write_scene("a", R"({"scene_t": {"name": "a", "child": {
        "app_deletion_probe_t": {"name": "taker"}, "app_deletion_probe_t": {"name": "taken"}}}})")}, false);
    ASSERT_TRUE(app->update());
    // The root exists only after the first update, so its id is taken here, before the second
    // switch destroys it.
    app_deletion_probe_t::scene_id = app->root_scene->id;
    app_deletion_probe_t::deletions.clear();
    app->set_scene_list({probe_scene("b")}, false);
    ASSERT_TRUE(app->update());
    // "taken" goes first, from the queue; "taker" follows with the scene's own tree. Both still
    // find the scene, so children are deleted before their root leaves the id map.
    const std::vector<std::pair<stringhash, bool>> expected = {{stringhash("taken"), true}, {stringhash("taker"), true}};
    EXPECT_EQ(app_deletion_probe_t::deletions, expected);
    EXPECT_EQ(queued_tree_count(), 0u);
}

// One row of the table below; loaded is the number of scenes expected after the switch.
struct list_case {
    const char* name;
    bool load_all;
    uint32_t loaded;
};

class ApplicationSceneList : public Application, public testing::WithParamInterface<list_case> {};

TEST_P(ApplicationSceneList, LoadsTheFirstOrAllWithOnlyTheFirstActive) {
    const list_case& c = GetParam();
    app->set_scene_list({probe_scene("a"), probe_scene("b")}, c.load_all);
    // A pending index of 0 or more asks for that one scene, and -2 asks for the whole list.
    EXPECT_EQ(app->pending_scene_index, c.load_all ? -2 : 0);
    ASSERT_TRUE(app->update());
    ASSERT_EQ(app->scene_count, c.loaded);
    EXPECT_EQ(app->root_scene, app->scenes[0]);
    EXPECT_TRUE(app->scenes[0]->is_active());
    EXPECT_EQ(app->scenes[0]->name, stringhash("a"));
    EXPECT_EQ(probe_of(app->scenes[0])->updates, 1);
    // Only the load_all row fills a second slot. That scene is activated once and deactivated
    // again within the switch, so its counts are 1 and 1 while its update never runs.
    if (c.loaded == 2) {
        EXPECT_EQ(app->scenes[1]->name, stringhash("b"));
        EXPECT_FALSE(app->scenes[1]->is_active());
        app_switch_probe_t* b = probe_of(app->scenes[1]);
        EXPECT_EQ(b->activations, 1);
        EXPECT_EQ(b->deactivations, 1);
        EXPECT_EQ(b->updates, 0);
    }
}

// The row names become part of the test names, so they may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Lists, ApplicationSceneList,
                         testing::Values(list_case{"first_only", false, 1}, list_case{"load_all", true, 2}),
                         [](const testing::TestParamInfo<list_case>& info) { return std::string(info.param.name); });

// The switch says which document it left out, on standard error; a scene that loads is not mentioned.
TEST_F(Application, MissingDocumentLeavesAnEmptySlotThatUpdatesSkip) {
    app->set_scene_list({folder_.path("missing"), probe_scene("b")}, true);
    testing::internal::CaptureStderr();
    // The result is kept and asserted after the capture has ended: a failing ASSERT returns at
    // once and would leave standard error captured for the tests that follow.
    const bool updated = app->update();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(updated);
    EXPECT_EQ(said, "scene switch: \"" + folder_.path("missing") + "\" could not be loaded (missing or damaged); it is "
                    "left out\n");
    // The failed scene keeps its slot as null, so slots still match positions in the list. The
    // root is slot 0 and stays null; the second scene is not moved up to replace it.
    ASSERT_EQ(app->scene_count, 2u);
    EXPECT_EQ(app->scenes[0], nullptr);
    EXPECT_EQ(app->root_scene, nullptr);
    EXPECT_FALSE(app->scenes[1]->is_active());
    // This second update runs with a null root and still advances the time, which gives two steps
    // in all.
    EXPECT_TRUE(app->update());
    EXPECT_EQ(app->game_time, 2 * 0.016666668f);

    // A folder without content has said so once at start-up: its switches stay quiet.
    app->report_unloaded_scenes = false;
    app->set_scene_list({folder_.path("missing")}, false);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(app->update());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Fills the texture, sound and font stores with one name at level 0 and one at level 1, dirties
// the global flags, then switches. Level 0 must survive, level 1 must be gone, and the flags must
// be back to zero.
TEST_F(Application, SwitchReleasesLevelOneAndResetsWhatScenesLeftBehind) {
    app->set_scene_list({probe_scene("a")}, false);
    ASSERT_TRUE(app->update());

    // An unopened stream is enough for textures and fonts, which are registered by name here.
    // Sounds need real data, hence the MP3 bytes below.
    binary_stream_t none;
    // Sounds are kept only when the audio system can read them.
    sound_system_init(nullptr);
    const std::vector<uint8_t> mp3 = platform::mp3_write_silence(3, 44100, 1);
    stringhash kept("kept"), dropped("dropped");
    for (uint32_t level : {0u, 1u}) {
        // Level 0 goes with "kept" and level 1 with "dropped".
        stringhash& name = level ? dropped : kept;
        qor3d::load_texture(name, none, level);
        binary_stream_t sound_bytes;
        sound_bytes.open_memory(mp3.data(), uint32_t(mp3.size()));
        sound_load_from_package(name, sound_bytes, level);
        font_register(name, none, level);
    }
    // Both are bound to the texture that survives, so finding them null afterwards shows that the
    // switch cleared the bindings themselves.
    app->reflection_cube.bind(kept);
    app->caustics_texture.bind(kept);
    logos_running = 1;
    frontend_stage_starting = 1;
    stage_swap_arrived = 1;
    // This tree belongs to no scene list, so the switch does not delete it and its counts can be
    // read afterwards.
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
    EXPECT_EQ(stage_swap_arrived, 0);
    EXPECT_EQ(cursor_setup_done, 1);
    // The overlay was shown and taken down again.
    app_switch_probe_t* p = probe_of(overlay);
    EXPECT_EQ(p->activations, 1);
    EXPECT_EQ(p->deactivations, 1);
    EXPECT_FALSE(overlay->is_active());
    // The application must let go of the overlay before the tree is destroyed below, or it would
    // keep a pointer to deleted memory into its own teardown.
    app->loading_overlay = nullptr;
    sound_system_shutdown();
    destroy_tree(overlay);
}

// The second scene's probe requests the quit from its post_load, in the middle of the switch. The
// update then stops early: no root is set, the time stands still and the frontend is not called.
TEST_F(Application, QuitDuringALoadActivatesNothingAndEndsTheUpdate) {
    app->set_scene_list({probe_scene("a"), probe_scene("q", "app_quit_probe_t")}, false);
    // Replaces the index 0 that set_scene_list chose, so only the second document is loaded. It
    // lands in slot 0, because slots count loaded scenes and not list positions.
    app->pending_scene_index = 1;
    const int frontend_updates = frontend_calls.update;
    EXPECT_FALSE(app->update());
    EXPECT_EQ(app->root_scene, nullptr);
    ASSERT_EQ(app->scene_count, 1u); // loaded and kept, not started
    EXPECT_FALSE(app->scenes[0]->is_active());
    EXPECT_EQ(app->game_time, 0.0f);
    EXPECT_EQ(frontend_calls.update, frontend_updates);
}

// The five-name list must leave the earlier request whole: two names and index 0, although
// load_all would have set -2. Four names are the most accepted. No update runs, so the names need
// no documents.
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

// An index equal to the list's length is already out of range. The request is dropped, and the
// rest of the update still runs, giving the old scene its second update.
TEST_F(Application, PendingIndexPastTheListSwitchesNothing) {
    app->set_scene_list({probe_scene("a")}, false);
    ASSERT_TRUE(app->update());
    entity_t* a = app->root_scene;
    // A real switch sets this to 0, so finding it still 1 shows that the reset did not run either.
    logos_running = 1;
    app->pending_scene_index = 1;
    ASSERT_TRUE(app->update());
    EXPECT_EQ(app->root_scene, a);
    EXPECT_EQ(app->scene_count, 1u);
    EXPECT_EQ(logos_running, 1);
    EXPECT_EQ(app->pending_scene_index, -1);
    EXPECT_EQ(probe_of(a)->updates, 2);
}

// Two updates with one switch give one frontend start and two frontend updates.
TEST_F(Application, FrontendStartsAfterEverySwitchAndScreensOnlyWhenAsked) {
    app->set_scene_list({probe_scene("a")}, false);
    ASSERT_TRUE(app->update());
    ASSERT_TRUE(app->update());
    EXPECT_EQ(frontend_calls.start, 1);
    EXPECT_EQ(frontend_calls.update, 2);
    // The counters only go up, so a sum of zero means that both are zero.
    EXPECT_EQ(frontend_calls.create_screens + frontend_calls.destroy_screens, 0);

    app->set_scene_list({probe_scene("b")}, false);
    // Called directly, not through update, because the argument is what asks for the screens to be
    // destroyed and created again.
    app->switch_scenes(true);
    EXPECT_EQ(frontend_calls.destroy_screens, 1);
    EXPECT_EQ(frontend_calls.create_screens, 1);
    EXPECT_EQ(probe_of(app->root_scene)->activations, 1);
}

// The held column is the expected answer; the others are the inputs.
struct fast_forward_case {
    const char* name;
    bool space, active_shoulder, other_shoulder, allowed, credits, held;
};

class ApplicationFastForward : public Application, public testing::WithParamInterface<fast_forward_case> {};

// Keys and pads are set before poll, which is when the input object picks up their state. The
// permission and the credits flag are read when the question is asked, so they can follow.
TEST_P(ApplicationFastForward, NeedsTheControlAndThePermission) {
    const fast_forward_case& c = GetParam();
    create_input(make_window(1280, 720), false);
    active_user_pad = 1; // the active user plays on pad 1
    // Both pads are connected, so the other user's row fails because of who holds the button and
    // not because the pad is absent.
    for (uint32_t user : {1u, 2u})
        platform::pad_source(user).connected = true;
    if (c.active_shoulder)
        platform::pad_source(1).gamepad.buttons = 1u << 8;
    if (c.other_shoulder)
        platform::pad_source(2).gamepad.buttons = 1u << 8;
    platform::set_key(57, c.space);
    input->poll();
    app->fast_forward_allowed = c.allowed;
    frontend_state_t frontend; // the frontend manager's record
    frontend.credits_active = c.credits;
    frontend_state = &frontend;
    EXPECT_EQ(app->is_fast_forward_held(), c.held);
}

// The answer is control and permission: space or the active user's shoulder button, together with
// allowed or credits. "nothing_held" and "other_users_shoulder" have both permissions, so only the
// missing control makes them false.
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

// Checks one visible result of each part that init starts, then checks that shutdown has cleared
// the same results.
TEST_F(Application, InitStartsEverythingAndShutdownUndoesIt) {
    platform::window_t* window = make_window(1920, 1080);
    app->init(window, window, true);

    EXPECT_TRUE(job_system_running());
    EXPECT_EQ(qorrender::device_window(), window);
    EXPECT_EQ(app->render_width, 1920);
    EXPECT_EQ(app->render_height, 1080);
    EXPECT_FALSE(app->cinematic);
    // The GUI measures 1280 by 720 although the window is 1920 by 1080; both have the ratio
    // 1.7778.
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
    // This is 80 degrees in radians: 80 * pi / 180 = 1.3962634.
    EXPECT_EQ(app->fov, 1.3962634f);
    EXPECT_EQ(app->shadow_light_tan_half_angle, 1.0f);
    EXPECT_EQ(app->mirror_level, FLT_MAX);
    EXPECT_EQ(app->shadow_type, 2);
    EXPECT_EQ(app->shadow_planes[2], 800.0f);
    EXPECT_EQ(app->post_color, float4(1, 1, 1, 1));

    ASSERT_NE(app->fullscreen_triangle, nullptr);
    // Three vertices of four floats make 3 * 16 = 48 bytes. The size is asserted before the
    // memcpy, which would otherwise read past a shorter buffer.
    const vertexbuffer_t& tri = *app->fullscreen_triangle;
    EXPECT_EQ(tri.vertex_count, 3u);
    EXPECT_EQ(tri.stride, 16u);
    EXPECT_EQ(tri.element_count, 2u);
    std::vector<float> vertices(12);
    ASSERT_NE(tri.buffer, nullptr);
    ASSERT_EQ(tri.buffer->size(), 48u);
    EXPECT_EQ(tri.buffer->pool(), platform::gpu_pool::managed);
    std::memcpy(vertices.data(), tri.buffer->bytes(), 48);
    // Read as position and texture pairs, u is (x + 1) / 2 and v is (1 - y) / 2. Position (7, 3)
    // gives (4, -1), and the screen corners from -1 to 1 map onto 0 to 1, so one oversized
    // triangle covers the screen.
    EXPECT_EQ(vertices, (std::vector<float>{-3, 3, -1, -1, 7, 3, 4, -1, -3, -7, -1, 4}));

    // Gives shutdown a logo scene to destroy, since init alone leaves none to check.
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

// Init still builds the render objects when a quit is already requested and skips only the script
// host, so shutdown has to cope with a host that never started.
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
    // Without a recorder the exit call would end the whole test run. The previous one is put back
    // at the end for the tests that follow.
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
        // Searching from position 1 skips the match at 0, so finding nothing proves that the
        // message appeared once.
        EXPECT_EQ(err.find("ERROR: Unable", 1), std::string::npos) << err;
        EXPECT_EQ(app_test_exits, std::vector<int>{1});
        EXPECT_EQ(qorrender::device(), nullptr);
        EXPECT_EQ(app->render_width, 0);
        EXPECT_FALSE(app->render_frame());
        // Shutdown runs inside the loop because the next pass calls init again on the same
        // application object.
        app->shutdown();
    }
    platform::set_exit_process_recorder(previous);
    platform::reset_gpu_system();
}

// Queues a declaration with an unknown type, which the script engine refuses. Unlike a missing
// render device, this sets the quit flag and lets init return.
TEST_F(Application, ScriptHostThatCannotStartEndsTheProgramWithAMessage) {
    const int32_t saved_count = script_function_count;
    const char* saved_group = script_function_group;
    script_function_group = "broken";
    queue_script_function("void broken(no_such_type)", ignore_message);
    platform::window_t* window = make_window(1280, 720);
    testing::internal::CaptureStderr();
    app->init(window, window, false);
    const std::string err = testing::internal::GetCapturedStderr();
    // Resetting the count drops the broken declaration from the global queue. This is done before
    // the checks, so that later script hosts start without it.
    script_function_count = saved_count;
    script_function_group = saved_group;

    EXPECT_TRUE(quit_requested.load());
    EXPECT_NE(err.find("ERROR: refused script declaration: void broken(no_such_type)\n"), std::string::npos) << err;
    app->shutdown();
}

} // namespace
