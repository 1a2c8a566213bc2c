/*
 * Checks the global pointers and hooks through which other layers see the game: the played stage
 * as clock and entity lookup, the current camera as virtual screen, the global data as locale and
 * logo timing, and the profile records. Objects publish themselves and have to withdraw when they
 * go. These globals are shared by the whole test run, so the tests clear or restore what they set.
 */
#include <gtest/gtest.h>

#include "App/application_hooks.h"
#include "Core/entity.h"
#include "Core/locale.h"
#include "Core/scene_loader.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/Widgets/logo_sequence.h"
#include "Render/game_link.h"

namespace {

// The test run links the game as the program does at start-up (support/layer_links.cpp).

TEST(GameLinks, TheStageBeingPlayedAnswersTheRenderer) {
    ASSERT_NE(stage_hooks.find_entity, nullptr);
    ASSERT_NE(stage_hooks.damage_players_near, nullptr);
    EXPECT_EQ(stage_hooks.find_entity(stringhash("magnet")), nullptr); // no stage
    EXPECT_FALSE(stage_hooks.damage_players_near({0, 0, 0}, 1, 1));
    EXPECT_EQ(game_clock, nullptr);

    entity_t* root = create_from_text(R"({"kelodrav_scene_t": {"child": {"folder_t": {"name": "magnet"}}}})");
    ASSERT_NE(root, nullptr);
    auto* stage = static_cast<kelodrav_scene_t*>(root);
    set_current_stage(stage);
    EXPECT_EQ(current_stage, stage);
    ASSERT_EQ(game_clock, stage);
    // Written through the stage and read through the clock, which shows that both pointers name
    // one object and that nothing was copied when the stage was set.
    stage->time_scale = 0.25f;
    stage->replay_speed = 2.0f;
    EXPECT_EQ(game_clock->time_scale, 0.25f);
    EXPECT_EQ(game_clock->replay_speed, 2.0f);
    EXPECT_EQ(stage_hooks.find_entity(stringhash("magnet")), root->find_by_name("magnet"));
    EXPECT_FALSE(stage_hooks.damage_players_near({0, 0, 0}, 1, 1)); // no camera, no ships: nobody

    set_current_stage(nullptr);
    EXPECT_EQ(game_clock, nullptr);
    EXPECT_EQ(stage_hooks.find_entity(stringhash("magnet")), nullptr);

    // A stage that goes while it is played takes the renderer's clock with it.
    set_current_stage(stage);
    destroy_tree(root);
    EXPECT_EQ(game_clock, nullptr);
    // Later tests must not find a pointer to the destroyed stage here.
    current_stage = nullptr;
}

TEST(GameLinks, TheCurrentCameraIsTheScreenTheRendererFollows) {
    ASSERT_EQ(current_camera, nullptr);
    {
        // Construction alone makes the camera current; no call to set_current_camera is needed.
        kelodrav_camera_t camera;
        ASSERT_EQ(current_camera, &camera);
        ASSERT_EQ(virtual_screen, &camera);
        float4x4 v = float4x4::identity_matrix();
        v.translation() = {10, 20, 30};
        camera.set_virtual3d_to_world(v);
        EXPECT_EQ(virtual_screen->virtual3d_to_world_matrix, v);
        // Setting one matrix has to refresh its inverse too. For a pure translation the inverse is
        // the negated one, so (10, 20, 30) gives (-10, -20, -30).
        EXPECT_EQ(virtual_screen->world_to_virtual3d_matrix.translation(), float3(-10, -20, -30));
        set_current_camera(nullptr);
        EXPECT_EQ(virtual_screen, nullptr);
        // Made current again so that the destructor at the end of the block has something to
        // withdraw; otherwise the two checks after it would hold without it.
        set_current_camera(&camera);
    }
    EXPECT_EQ(current_camera, nullptr);
    EXPECT_EQ(virtual_screen, nullptr);
}

TEST(GameLinks, TheGlobalDataPublishesItsLocaleAndLogoTiming) {
    kdr_global_data_t* const saved = kdr_global_data;
    // With the pointer null, ensure_global_data has to make a new instance, which this test can
    // delete at its end without touching the saved one.
    kdr_global_data = nullptr;
    current_locale = nullptr;
    logo_screen_timing = nullptr;

    kdr_global_data_t& data = ensure_global_data();
    ASSERT_EQ(current_locale, &data);
    ASSERT_EQ(logo_screen_timing, &data.logo_screen);
    data.language_index = 8;
    data.last_input_device = 0;
    data.logo_screen.display_time = 0.5f;
    EXPECT_EQ(current_locale->language_index, 8);
    EXPECT_EQ(current_locale->last_input_device, 0);
    EXPECT_EQ(logo_screen_timing->display_time, 0.5f);

    // The document's post-load copies into the data, which stays the published one.
    entity_t* loaded = create_from_text(R"({"kdr_global_data_t": {"logo_screen.display_time": 3}})");
    ASSERT_NE(loaded, nullptr);
    // Destroyed before the checks, so the 3 read below must come from data, and the end of this
    // second instance must not withdraw the published pointers.
    destroy_tree(loaded);
    EXPECT_EQ(current_locale, &data);
    EXPECT_EQ(logo_screen_timing->display_time, 3.0f);

    delete kdr_global_data;
    kdr_global_data = saved;
    EXPECT_EQ(current_locale, nullptr);
    EXPECT_EQ(logo_screen_timing, nullptr);
}

TEST(GameLinks, TheActiveRecordsAreTheProfileSystemsOrTheDefaults) {
    const active_profile_records_t saved = active_profile_records;
    // With no records set the getters fall back to defaults. Asking for the settings twice shows
    // that they are one lasting object.
    active_profile_records = {};
    cProfileSettings* defaults = GetActiveSettings();
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(GetActiveSettings(), defaults);
    EXPECT_NE(GetActiveUnlockState(), nullptr);
    EXPECT_EQ(GetActiveSavedRun()->valid, 0);

    cProfileSettings settings;
    cUnlockState unlocks;
    cSavedRun run;
    settings.options = 1u << 19;
    active_profile_records = {&settings, &unlocks, &run};
    EXPECT_EQ(GetActiveSettings(), &settings);
    EXPECT_EQ(GetActiveUnlockState(), &unlocks);
    EXPECT_EQ(GetActiveSavedRun(), &run);
    // The application's frame reads the option word through its hook.
    ASSERT_NE(application_hooks.settings_options, nullptr);
    EXPECT_EQ(application_hooks.settings_options(), 1u << 19);
    // The records point at locals of this test, so they are put back before those go out of scope.
    active_profile_records = saved;
    EXPECT_EQ(application_hooks.settings_options(), GetActiveSettings()->options);
}

} // namespace
