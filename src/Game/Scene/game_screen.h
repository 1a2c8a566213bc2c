#pragma once
// cUIGameScreen: the frontend screen of a played stage ("game_screen"). It binds the HUD scene the stage
// loads, runs the blackout and fade-in at a stage's start, writes the HUD panels every frame, opens the
// in-game menu, and carries out the stage's ends: each fades to black first, then hands over to the stage
// (a restart) or to the frontend (the next state). There is one, made with the frontend's other screens
// and reached through game_screen while it exists (null otherwise: callers then do nothing).
//
// The screen outlives every stage and its HUD tree, which the stage owns: HUD elements are held by id,
// and the stage is read through current_stage at each use.
#include <cstdint>

#include "Game/Scene/boss_bar.h"
#include "Game/Scene/hud_animators.h"
#include "Game/Scene/instruction_panel.h"
#include "Game/Scene/player_panel.h"
#include "Game/Scene/route_selector.h"
#include "Gui/Widgets/texttyper.h"
#include "Gui/Widgets/ui_screen.h"

class gui_text_t;

class cUIGameScreen : public cUIScreen {
public:
    enum phase_t : int32_t {
        Idle = 0,
        Blackout = 1,
        FadeIn = 2,
        Playing = 3,
        RestartRequested = 4,
        WaitingForRestart = 5,
        FadeOut = 6,
    };
    enum end_kind_t : int32_t {
        EndRestart = 0,
        EndStageCompleted = 1,
        EndGameOver = 2,
        EndExitToMenu = 3,
        EndExitGame = 4,
        EndNone = 5,
        EndAttractDemo = 6,
    };

    // A fade screen that opens at once, on the stack, without covers; game_screen := this.
    cUIGameScreen();
    // game_screen := null.
    ~cUIGameScreen() override;
    cUIGameScreen(const cUIGameScreen&) = delete;
    cUIGameScreen& operator=(const cUIGameScreen&) = delete;

    // ---- the screen's operations
    // Only while the route selector opens or shows, or the instruction panel shows.
    bool CountsAsActivity() override;
    // The base, then the screen's own pause bit (which also pauses the music).
    void ParkGui() override;
    // Art filter and camera shake from the settings, full volume, the stage's start; the in-game menu
    // at once when the window is away, a sign-out is pending or the profile system asks for a pause.
    void OnOpen() override;
    // Finds the HUD's nodes and binds the panels and widgets (the panels start again unless a restart
    // is waiting).
    void Build() override;
    // The typer, widgets, panels and the phase; the stage tracker while playing.
    void Update() override;
    // Start or Esc opens the in-game menu while the stage runs; else the prologue widgets take it. In
    // the attract demo any key, button or stick ends the demo instead.
    void HandleInput(const ui_input_t& input) override;
    // Every node forgotten.
    void OnReleaseGui() override;
    // The base, then no art filter.
    void OnBeginClose() override;
    // The base; shown during the stage's start or play (and no stage swap under way): the in-game menu.
    void OnSystemOverlay(bool shown) override;
    // The fade step while the screen has focus, else 0: the fades stand still under the in-game menu.
    float TransitionStep() override;
    // The HUD root keeps its alpha through the screen's open and close.
    void SetAlpha(float) override {}

    // ---- what the game, the stage scripts and the frontend ask
    // Fills the stage-info labels and pushes "ingame_menu" (nothing while it is open).
    void OpenIngameMenu();
    // The stage again, from its start or the last checkpoint.
    void RestartStage(bool from_checkpoint);
    // The run from its first stage (a stage restart while it has not left it).
    void RestartCampaign();
    // The stage script reports the stage done.
    void OnStageCompleted();
    void QuitAfterGameOver();
    void ExitToMainMenu();
    void ExitGame();
    // The attract demo is over (a press, its record's end, the stage's end): back to the start screen.
    void StopAttractDemo();
    // A power-up of that kind (0 score token, 1 primary, 2 sub-weapon, 3 pilot ability, 4-6 the others,
    // 7 killer piano) and value was collected.
    void OnPowerupCollected(int32_t kind, int32_t value);
    // The prologue's route selector for the script's owner handle, and its instructions (0-5) shown or
    // taken as read without showing (1-6); the instructions only in the normal narration.
    void ShowPrologueRouteSelector(int32_t owner);
    void ShowPrologueInstruction(int32_t index);
    void FakePrologueInstruction(int32_t index);
    // The blackout (story stages, not after a checkpoint restart) or the fade-in; the game runs.
    void BeginStage();

    // ---- the panels (hud_panels.cpp, player_panel.cpp)
    void ResetPanels();
    void SetupPlayerPanel();
    void UpdatePanels();
    void BindPlayerPanel(gui_elem_t* root);
    void update_player_panel();
    float MainPanelAlpha(bool show, bool play_changed, bool menu_open);
    float BossPanelAlpha(bool show, bool menu_open);

    // The HUD's typewriter, which the stage configures and fills with its start texts.
    texttyper_t typer;
    hud_fader_t typer_fader;
    hud_boss_bar_t boss_bar;
    hud_route_selector_t route_selector;
    hud_instruction_panel_t instruction_panel;
    entity_ref_t<gui_elem_t> subtitle_node;
    hud_fader_t subtitle_fader;
    entity_ref_t<gui_elem_t> enemy_node;
    hud_fader_t enemy_fader;
    entity_ref_t<gui_elem_t> boss_node;
    entity_ref_t<gui_elem_t> cutscene_node;
    hud_blinker_t cutscene_blinker;
    entity_ref_t<gui_elem_t> stage_info_node;
    hud_fader_t stage_info_fader;
    entity_ref_t<gui_elem_t> main_node; // "gui_main"

    // The main panel's visibility.
    bool main_shown = false;
    bool main_play_seen = false;
    float main_alpha_raw = 0.0f;
    float main_alpha_eased = 0.0f;
    float pulse_timer = -1.0f;
    bool near_top = false;
    bool near_bottom = false;
    bool low_time_armed = true;
    bool fast_forward_seen = false;
    int32_t cutscene_countdown = 0;

    entity_ref_t<gui_elem_t> time_extend_node;
    entity_ref_t<gui_text_t> time_extend_int_text, time_extend_frac_text;
    hud_fader_t extra_fader;
    hud_fader_t time_extend_fader, time_extend_texture_fader, shield_texture_fader;
    entity_ref_t<gui_elem_t> start_fade_node, white_fade_node, black_fade_node;
    hud_player_panel_t player_panel;

    int32_t phase = Idle;
    int32_t end_kind = EndNone;
    float phase_timer = 0.0f;
    bool restart_campaign = false;
    bool restart_from_checkpoint = false;
    uint32_t pause_bit = 0;

private:
    void StepPhase();
    void StepFadeOut();
    void HandOver();
    // Black over the HUD from alpha 0, the fade-out towards the end, the typer skipped.
    void StartFadeOut(int32_t kind);
    // A restart's common part: the game held, the profile saved.
    void RequestRestart(bool campaign, bool from_checkpoint);
};

extern cUIGameScreen* game_screen;
