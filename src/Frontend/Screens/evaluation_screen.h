#pragma once
// The result table after a stage ("evaluation_screen"): the stage's counters become score lines and
// bonuses, added into the run's new score, and a grade from "e" to "s++" that the progress data
// records; the score goes to the leaderboard where the mode calls for it. The lines count up on screen
// one after the other. After the player confirms it leads to the unlock notices, the menu or the next
// stage; in score attack it first opens the continue screen with the stage's top ten and waits.
#include <cstdint>
#include <vector>

#include "Gui/Widgets/ui_screen.h"

class gui_text_t;
class sound_entity_t;

struct cEvaluationLine {
    enum type_t : int32_t { plain = 0, score = 1, minutes_seconds = 2, percent = 3, grade = 4 };
    entity_ref_t<gui_text_t> text;
    int32_t value = 0;
    int32_t type = plain;
    bool instant = false;      // shown at its full value at once
    int32_t last_shown = -1;
    int32_t sound_countdown = 0;
};

// The text key of grade g (0 "e" to 7 "s++"); null outside.
const char* evaluation_grade_key(int32_t g);

class cUIEvaluationScreen : public cUIScreen {
public:
    enum state_t : int32_t { Idle = 0, Opening = 1, LabelFadeIn = 2, Counting = 3, Waiting = 4, WaitingForContinue = 5 };
    // The arcade panel has rows for the three rank levels at most.
    static constexpr size_t max_rank_rows = 3;

    cUIEvaluationScreen();

    void OnTransitionDone() override;
    void Build() override;
    void OnOpen() override;
    void UpdateFocused() override;
    void HandleInput(const ui_input_t& input) override;
    void OnReleaseGui() override;
    // The base, then the music's volume.
    void SetAlpha(float alpha) override;
    // The base, but at the top ten's pace while it leaves after the top ten: the two fade together, and
    // its card does not stay behind alone.
    float TransitionStep() override;

    // The line's share of the total: a score rounded down to a thousand, else 0.
    int32_t AddLine(gui_text_t* text, int32_t value, int32_t type, bool instant);
    void ShowLine(size_t index, float progress, bool quiet);

    enum text_t : int32_t {
        score_text, hit_ratio_text, hit_ratio_bonus_text, penalties_text, penalties_bonus_text, continues_text,
        continues_bonus_text, total_text, grade_text, text_count
    };
    entity_ref_t<gui_text_t> texts[text_count];
    entity_ref_t<sound_entity_t> music;
    entity_ref_t<sound_entity_t> count_up_sound;
    entity_ref_t<sound_entity_t> grade_sound;
    entity_ref_t<gui_elem_t> story_panel;
    entity_ref_t<gui_elem_t> arcade_panel;
    struct rank_row_t {
        entity_ref_t<gui_text_t> time_text;
        entity_ref_t<gui_text_t> score_text;
    };
    std::vector<rank_row_t> rank_rows;
    std::vector<cEvaluationLine> lines;
    int32_t state = Idle;
    float timer = 0.0f;
    int32_t current_line = -1;
    bool line_fading_in = false;
    bool skip = false;
    bool leaving_with_top_ten = false;
    // What the last opening computed.
    int32_t total = 0;
    int32_t grade = 0;

private:
    void BeginLine(size_t index);
};

// The challenge-won page ("challenge_complete_screen"): its music, then any confirm returns to the
// challenge menu, or to the unlock notices first.
class cUIChallengeCompleteScreen : public cUIScreen {
public:
    cUIChallengeCompleteScreen();

    void OnTransitionDone() override;
    void Build() override;
    void OnOpen() override;
    void HandleInput(const ui_input_t& input) override;
    void OnReleaseGui() override;
    void SetAlpha(float alpha) override;

    entity_ref_t<sound_entity_t> music;
};

// Any of the inputs that move a result page on: the help line's confirm, the pad's confirm, Enter,
// Space, Esc, a new left click or a new touch.
bool result_page_confirmed(const cUIScreen& screen, const ui_input_t& input);
