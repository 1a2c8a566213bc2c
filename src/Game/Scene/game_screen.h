#pragma once
// The in-game HUD screen, reached through game_screen while it exists (null otherwise: callers then do
// nothing). The frontend manager makes it with its other screens. Temporary: only the handlers that the
// stage scripts and the manager call exist yet, and they count the calls.
#include <cstdint>

#include "Gui/Widgets/texttyper.h"
#include "Gui/Widgets/ui_screen.h"

class cUIGameScreen : public cUIScreen {
public:
    cUIGameScreen();
    ~cUIGameScreen() override;
    cUIGameScreen(const cUIGameScreen&) = delete;
    cUIGameScreen& operator=(const cUIGameScreen&) = delete;

    // The stage script reports the stage done.
    void OnStageCompleted() { ++stage_completed_calls; }
    // The prologue's route selector, and its instruction lines typed or marked as shown without text.
    void ShowPrologueRouteSelector(int32_t userparam) { route_selector_param = userparam; }
    void ShowPrologueInstruction(int32_t index) { shown_instruction = index; }
    void FakePrologueInstruction(int32_t index) { faked_instruction = index; }
    // A power-up of that kind (0 score to 7 piano) and value was collected.
    void OnPowerupCollected(int32_t kind, int32_t value) {
        ++powerup_collected_calls;
        last_powerup_kind = kind;
        last_powerup_value = value;
    }

    // The stage is held and the in-game menu opens over it (the window lost focus, a save failed).
    void OpenIngameMenu() { ++ingame_menu_calls; }
    // The ends the frontend's in-game menu and continue screen hand over: the stage again, from its
    // start or the last checkpoint; the run from its first stage; the way to the menu or the desktop;
    // the stage quit after a game over.
    void RestartStage(bool from_checkpoint) {
        ++restart_stage_calls;
        last_restart_from_checkpoint = from_checkpoint;
    }
    void RestartCampaign() { ++restart_campaign_calls; }
    void ExitToMainMenu() { ++exit_to_menu_calls; }
    void ExitGame() { ++exit_game_calls; }
    void QuitAfterGameOver() { ++quit_after_game_over_calls; }

    // The HUD's typewriter, which the stage configures and fills with its start texts.
    texttyper_t typer;

    int stage_completed_calls = 0;
    int ingame_menu_calls = 0;
    int restart_stage_calls = 0;
    bool last_restart_from_checkpoint = false;
    int restart_campaign_calls = 0;
    int exit_to_menu_calls = 0;
    int exit_game_calls = 0;
    int quit_after_game_over_calls = 0;
    int32_t route_selector_param = -1;
    int32_t shown_instruction = -1;
    int32_t faked_instruction = -1;
    int powerup_collected_calls = 0;
    int32_t last_powerup_kind = -1;
    int32_t last_powerup_value = 0;
};

extern cUIGameScreen* game_screen;
