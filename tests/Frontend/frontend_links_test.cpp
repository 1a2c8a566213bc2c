#include <gtest/gtest.h>

#include "App/application_hooks.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/profile_system.h"
#include "Gui/frontend_state.h"
#include "Gui/gui_hooks.h"
#include "Gui/input.h"

namespace {

// The test run links the frontend as the program does: the layers below reach the frontend manager,
// the profile system and the leaderboards through what they declare.
TEST(FrontendLinks, TheLayersBelowReachTheFrontendManager) {
    frontend_manager = cUI{};
    ASSERT_EQ(frontend_state, &frontend_manager);
    frontend_manager.OnFocusChanged(true);
    frontend_manager.user_active = true;
    frontend_manager.last_input_device = 0;
    EXPECT_TRUE(frontend_state->focus_lost);
    EXPECT_TRUE(frontend_state->user_active);
    EXPECT_EQ(frontend_state->last_input_device, 0);

    gui_hooks.scene_loaded(nullptr);
    gui_hooks.scene_unloaded(nullptr);
    gui_hooks.play_menu_sound(3);
    EXPECT_EQ(frontend_manager.scene_loaded_calls, 1);
    EXPECT_EQ(frontend_manager.scene_unloaded_calls, 1);
    EXPECT_EQ(frontend_manager.last_menu_sound, 3);

    application_hooks.start_frontend();
    application_hooks.update_frontend();
    application_hooks.destroy_screens();
    application_hooks.create_screens();
    EXPECT_EQ(frontend_manager.start_calls, 1);
    EXPECT_EQ(frontend_manager.update_calls, 1);
    EXPECT_EQ(frontend_manager.destroy_screens_calls, 1);
    EXPECT_EQ(frontend_manager.create_screens_calls, 1);

    ASSERT_TRUE(ProfileSystem_Create());
    application_hooks.update_services();
    EXPECT_EQ(profile_system->updates, 1);
    ASSERT_TRUE(ProfileSystem_Destroy());
    frontend_manager = cUI{};
}

// The input's pad views follow the active user the profile system makes.
TEST(FrontendLinks, TheProfileSystemTellsTheInputTheActiveUsersPad) {
    ASSERT_TRUE(ProfileSystem_Create());
    EXPECT_EQ(active_user_pad, -1);
    profile_system->SetActiveUser(0, 2);
    EXPECT_EQ(active_user_pad, 2);
    profile_system->SetActiveUser(-1, 2);
    EXPECT_EQ(active_user_pad, -1);
    profile_system->SetActiveUser(0, 1);
    ASSERT_TRUE(ProfileSystem_Destroy());
    EXPECT_EQ(active_user_pad, -1);
}

} // namespace
