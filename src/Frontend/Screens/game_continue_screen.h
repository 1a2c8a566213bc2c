#pragma once
// The screen over a stage whose run has ended ("game_continue_screen"): a continue while the run has
// continues left, the game-over sequence when it has none, the versus result with both players' win
// badges, and in score attack the stage's local top ten (the evaluation opens it for that list too).
// It drives the run on only through the HUD screen's restart and exit operations.
#include <cstdint>
#include <vector>

#include "Gui/Widgets/ui_screen.h"

class gui_text_t;
class gui_textformatter_t;
class sound_entity_t;

// Set by the evaluation screen just before it opens the continue screen in score attack; cleared when
// the player confirms there. The evaluation waits below while it is set.
extern bool ContinueFromEvaluation;
// The local top ten of each stage and difficulty, index difficulty + 4 x stage (stage 1 to 7: 4 to 31),
// each in descending order; kept in memory only and never trimmed.
constexpr int32_t score_attack_list_count = 32;
extern std::vector<int32_t> ScoreAttackTopScores[score_attack_list_count];
// Versus wins of player 1 and player 2, in memory only.
extern int32_t VersusWinTally[2];

class cUIGameContinueScreen : public cUIScreen {
public:
    enum state_t : int32_t {
        Idle = 0,
        Opening = 1,
        Offer = 2,
        GameOverFade = 3,
        GameOverPause = 4,
        GameOverChoice = 5,
        LeavingAfterGameOver = 6,
        RestartingRun = 7,
        Continuing = 8,
        ClosingAfterGameOver = 9,
    };
    static constexpr int32_t badge_limit = 25;

    cUIGameContinueScreen();

    // The base, then its own pause bit (which also pauses the music).
    void ParkGui() override;
    void OnTransitionDone() override;
    void Build() override;
    void OnOpen() override;
    void UpdateFocused() override;
    void HandleInput(const ui_input_t& input) override;
    void OnReleaseGui() override;
    // The fade takes 15 frames.
    static constexpr float fade_step = 1.0f / 15.0f;
    float TransitionStep() override { return fade_step; }

    entity_ref_t<gui_elem_t> continue_button;
    entity_ref_t<gui_elem_t> restart_button;
    entity_ref_t<gui_elem_t> mainmenu_button;
    entity_ref_t<gui_text_t> credits_text;
    entity_ref_t<gui_elem_t> game_over_text;
    entity_ref_t<gui_elem_t> time_passed_text;
    entity_ref_t<sound_entity_t> game_over_sound;
    entity_ref_t<gui_text_t> versus_title;
    entity_ref_t<gui_textformatter_t> versus_description;
    entity_ref_t<gui_elem_t> group;
    int32_t state = Idle;
    float timer = 0.0f;
    float countdown = 0.0f;
    float versus_timer = 0.0f;
    uint32_t pause_bit = 0;
    bool grant_prologue_achievement = false;
    bool post_score = false;
    entity_ref_t<gui_elem_t> new_badge;

private:
    void Continue();
    void RestartRun();
    void ExitToMenu();
    void LeaveAfterGameOver();
    void ShowVersusResult();
    void ShowTopScores();
    void ShowButtons();
};
