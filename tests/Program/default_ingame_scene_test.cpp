// The default content's in-game scene, loaded and activated as a stage activates its HUD scene. The
// frontend parks its screens once, in the main menu's scene; a scene loaded later is as its document
// leaves it. So every screen but the HUD waits there with its root inactive, and none draws over the
// stage until the frontend opens it (binding a screen activates its root). The story's pieces the scene
// merges in are in place: the prologue's route selector and instructions inside the HUD, the mission
// text screen beside the other screens.
#include <gtest/gtest.h>

#include "Core/entity.h"
#include "Core/scene_loader.h"
#include "support/default_content_engine.h"

namespace {

TEST(DefaultInGameScene, OnlyTheHudIsActiveUntilTheFrontendOpensAScreen) {
    default_content_engine_t engine(KELODRAV_CONTENT_DIR);
    entity_t* scene = load_scene("scenes/guiscene_ingame");
    ASSERT_NE(scene, nullptr);
    scene->activate_now(false);

    entity_t* hud = scene->find_by_name("game_screen");
    ASSERT_NE(hud, nullptr);
    EXPECT_TRUE(hud->is_active());
    for (const char* name : {"prologue_route_selector", "prologue_instructions"}) {
        entity_t* piece = hud->find_by_name(name);
        EXPECT_TRUE(piece && piece->is_active()) << name << " inside the HUD";
    }
    for (const char* name : {"ingame_menu", "dialog_box", "game_continue_screen", "evaluation_screen", "unlock_screen",
                             "missiontext_screen"}) {
        entity_t* root = scene->find_by_name(name);
        ASSERT_NE(root, nullptr) << name;
        EXPECT_FALSE(root->is_active()) << name << " would draw over the stage";
    }
    destroy_tree(scene);
}

} // namespace
