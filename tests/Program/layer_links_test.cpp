/*
 * Calls the program's layer linking and checks that the hook tables and pointers named here are
 * filled in afterwards. No hook is called, so a hook bound to the wrong function would still pass.
 * The list is written by hand: a newly added hook is covered only once it gets its own line.
 */
#include <gtest/gtest.h>

#include "App/application_hooks.h"
#include "App/scene_report.h"
#include "Core/scene.h"
#include "Frontend/frontend_manager.h"
#include "Game/frontend_link.h"
#include "Gui/frontend_state.h"
#include "Gui/gui_hooks.h"
#include "Program/layer_links.h"
#include "Render/game_link.h"

namespace {

// Every hook a lower layer declares has the higher layer's answer once the program has linked the
// layers, and linking again changes nothing.
TEST(LayerLinks, EveryHookIsSetAtStartUp) {
    // Pass 1 links over hooks that pass 0 has already set, so it would catch a second call that
    // left one null.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        link_layers();
        // EXPECT rather than ASSERT lets one run report every unset hook, not just the first.
        EXPECT_NE(scene_activation_hooks.reset_render_settings, nullptr);
        EXPECT_NE(scene_activation_hooks.activated, nullptr);
        EXPECT_NE(stage_hooks.find_entity, nullptr);
        EXPECT_NE(stage_hooks.damage_players_near, nullptr);
        EXPECT_NE(gui_hooks.call_script, nullptr);
        EXPECT_NE(gui_hooks.scene_loaded, nullptr);
        EXPECT_NE(gui_hooks.scene_unloaded, nullptr);
        EXPECT_NE(gui_hooks.play_menu_sound, nullptr);
        EXPECT_NE(gui_hooks.dialog_result, nullptr);
        EXPECT_NE(gui_hooks.fill_controls, nullptr);
        EXPECT_NE(gui_hooks.control_preset, nullptr);
        EXPECT_NE(application_hooks.update_services, nullptr);
        EXPECT_NE(application_hooks.start_frontend, nullptr);
        EXPECT_NE(application_hooks.update_frontend, nullptr);
        EXPECT_NE(application_hooks.destroy_screens, nullptr);
        EXPECT_NE(application_hooks.create_screens, nullptr);
        EXPECT_NE(application_hooks.settings_options, nullptr);
        EXPECT_NE(application_hooks.user_active, nullptr);
        EXPECT_NE(frontend_hooks.push_screen, nullptr);
        EXPECT_NE(frontend_hooks.alloc_audio_pause_bit, nullptr);
        EXPECT_NE(frontend_hooks.set_audio_pause, nullptr);
        // Compared by address, as this pointer must lead to one particular object; non-null would
        // not prove that.
        EXPECT_EQ(frontend_state, &frontend_manager);
        EXPECT_NE(scene_report_members, nullptr);
    }
}

} // namespace
