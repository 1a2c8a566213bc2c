/*
 * Checks that hook tables and shared pointers declared by lower layers lead to the one frontend
 * manager and profile system. The first test calls through gui_hooks, application_hooks and
 * frontend_hooks and reads the effect back from frontend_manager or through frontend_state. It
 * runs without a fixture, so each test makes and drops its own global state. The second follows
 * the active user's pad from the profile system to the input.
 */
#include <gtest/gtest.h>

#include "App/application_hooks.h"
#include "Core/scene_loader.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/profile_system.h"
#include "Game/frontend_link.h"
#include "Gui/frontend_state.h"
#include "Gui/gui_hooks.h"
#include "Gui/gui_scene.h"
#include "Gui/input.h"

namespace {

// The test run links the frontend as the program does: the layers below reach the frontend manager,
// the profile system and the leaderboards through what they declare.
TEST(FrontendLinks, TheLayersBelowReachTheFrontendManager) {
    // Other tests of the same run share this global, so the test starts from a fresh value and
    // assigns another at its end.
    frontend_manager = cUI{};
    ASSERT_EQ(frontend_state, &frontend_manager);
    frontend_manager.focus_lost = true;
    frontend_manager.last_input_device = 0;
    EXPECT_TRUE(frontend_state->focus_lost);
    EXPECT_EQ(frontend_state->last_input_device, 0);

    // Runs before the scene is made, because otherwise the scene could be given id 0, which stands
    // for no entity.
    if (entity_id_map_next_id() == 0)
        entity_id_map_reserve_zero();
    entity_t* scene = create_from_text(R"({"gui_scene_t": {}})");
    ASSERT_NE(scene, nullptr);
    gui_hooks.scene_loaded(static_cast<gui_scene_t*>(scene));
    EXPECT_EQ(frontend_state->attached_scene.get(), scene);
    gui_hooks.scene_unloaded(static_cast<gui_scene_t*>(scene));
    EXPECT_EQ(frontend_state->attached_scene.get(), nullptr);
    destroy_tree(scene);
    // No scene is attached by now and nothing is expected afterwards: the call only has to return.
    gui_hooks.play_menu_sound(3);

    application_hooks.create_screens();
    EXPECT_EQ(frontend_manager.registry.size(), 42u);
    frontend_hooks.push_screen(stringhash("main_menu"), false);
    EXPECT_EQ(frontend_manager.TopScreen(), frontend_manager.FindScreen("main_menu"));
    gui_hooks.dialog_result(stringhash("UIDialog/OK"), "id", 0);
    // The screens' five bits come first, then the manager's own (32).
    EXPECT_EQ(frontend_hooks.alloc_audio_pause_bit(true), 64u);
    frontend_hooks.set_audio_pause(64, true);
    EXPECT_EQ(frontend_state->audio_pause_mask, 64u);
    // current_state stays None after both calls, since neither finds a scene to work on.
    application_hooks.start_frontend(); // no scene: nothing
    application_hooks.update_frontend();
    EXPECT_EQ(frontend_manager.current_state, cUI::None);
    application_hooks.destroy_screens();
    EXPECT_TRUE(frontend_manager.registry.empty());
    EXPECT_FALSE(application_hooks.user_active());

    ASSERT_TRUE(ProfileSystem_Create());
    application_hooks.update_services();
    EXPECT_EQ(profile_system->last_clock, 0.0) << "updated (without a clock)";
    EXPECT_FALSE(frontend_profile_pause_requested());
    profile_system->SetPauseRequest(1);
    EXPECT_TRUE(frontend_profile_pause_requested());
    ASSERT_TRUE(ProfileSystem_Destroy());
    frontend_manager = cUI{};
}

// The input's pad views follow the active user the profile system makes.
TEST(FrontendLinks, TheProfileSystemTellsTheInputTheActiveUsersPad) {
    ASSERT_TRUE(ProfileSystem_Create());
    profile_system->AddUser();
    EXPECT_EQ(active_user_pad, -1);
    // The second argument is the pad and the first the user: user 0 on pad 2 gives 2, while user
    // -1 gives -1 although pad 2 is passed again.
    profile_system->SetActiveUser(0, 2);
    EXPECT_EQ(active_user_pad, 2);
    profile_system->SetActiveUser(-1, 2);
    EXPECT_EQ(active_user_pad, -1);
    // Sets a pad once more, so that the -1 after the destroy comes from the destroy itself.
    profile_system->SetActiveUser(0, 1);
    ASSERT_TRUE(ProfileSystem_Destroy());
    EXPECT_EQ(active_user_pad, -1);
}

} // namespace
