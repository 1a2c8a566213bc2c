/*
 * Turns the counters of a finished stage into score lines, a total and a grade, then plays them
 * back one line at a time. OnOpen does the arithmetic and stores the results before a line is
 * shown, so skipping the count-up changes only the display. UpdateFocused then walks the states
 * from LabelFadeIn through Counting to Waiting, while HandleInput skips or confirms.
 * OnTransitionDone starts the playback after the opening fade and picks the destination after the
 * closing one. In score attack the screen pushes the continue screen and waits until that screen
 * clears the shared ContinueFromEvaluation flag.
 */
#include "Frontend/Screens/evaluation_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Frontend/Screens/game_continue_screen.h"
#include "Frontend/Screens/screen_nodes.h"
#include "Frontend/frontend_manager.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/Widgets/menu_input.h"
#include "Gui/gui_text.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"
#include "Sound/sound_entity.h"

namespace {

// The timers advance by this fixed step per update, not by measured time.
constexpr float frame = 1.0f / 60.0f;
// Indexed by the grade, worst first, so the order must match the numbers grade_of returns.
constexpr const char* grade_keys[8] = {"evaluation:grade:e", "evaluation:grade:d",  "evaluation:grade:c",
                                       "evaluation:grade:b", "evaluation:grade:a",  "evaluation:grade:s",
                                       "evaluation:grade:s+", "evaluation:grade:s++"};
// Must stay in the order of text_t: Build uses one index for both this list and `texts`.
constexpr const char* text_names[cUIEvaluationScreen::text_count] = {
    "score_text",           "hit_ratio_text", "hit_ratio_bonus_text", "penalties_text", "penalties_bonus_text",
    "continues_text",       "continues_bonus_text", "total_text",     "grade_text"};

void play_at_origin(sound_entity_t* sound) {
    if (sound)
        sound->play(float3{0, 0, 0});
}

// An integer product times the difficulty's multiplier, truncated and held to the 32-bit range.
int32_t scaled(int64_t product, float m) {
    // The product is rounded to float first, so above 2^24 low digits can go: 16777217 becomes
    // 16777216.
    const double v = std::trunc(double(float(product) * m));
    // True only for NaN, which clamp would let through to an undefined integer cast.
    if (!(v == v))
        return 0;
    // Clamped as a double, which holds both limits exactly; casting an out-of-range value would be
    // undefined.
    return int32_t(std::clamp(v, double(std::numeric_limits<int32_t>::min()), double(std::numeric_limits<int32_t>::max())));
}

// (maxcount - count) x multiplier x m while count is below maxcount, else 0.
int32_t shortfall_bonus(int32_t count, int32_t maxcount, int32_t multiplier, float m) {
    // Widened before the subtraction so that neither it nor the product overflows. With 2 hits, a
    // maxcount of 10, a multiplier of 1000 and m = 1.5 the bonus is 8 * 1000 * 1.5 = 12000.
    return count < maxcount ? scaled((int64_t(maxcount) - count) * multiplier, m) : 0;
}

// The grade: levels 7 down to 1 pass while hit ratio, continues and penalties keep within the level's
// thresholds; each list is read at its nearest entry (the built-in one when a document emptied it).
int32_t grade_of(int32_t hit_ratio, int32_t continues, int32_t penalties) {
    const grade_system_t& gs = kdr_global_data->grade_system;
    // Starts at the last list entry (index 6) and moves to the front, stopping at the first level
    // that fails. Passing 7, 6 and 5 but failing 4 returns 3, a "b"; failing 7 at once returns 0.
    // A later level is not tried after a failure, so the lists have to get stricter towards the
    // front.
    for (int32_t k = 7; k >= 1; --k) {
        const bool passed = hit_ratio >= table_entry(gs.hit_ratios, k - 1, tuning_defaults::grade_hit_ratios) &&
                            continues <= table_entry(gs.continues, k - 1, tuning_defaults::grade_continues) &&
                            penalties <= table_entry(gs.penalties, k - 1, tuning_defaults::grade_penalties);
        if (!passed)
            return 7 - k;
    }
    return 7;
}

void set_text_alpha(gui_text_t* text, float alpha) { set_node_alpha(text, alpha); }

} // namespace

const char* evaluation_grade_key(int32_t g) { return g >= 0 && g < 8 ? grade_keys[g] : nullptr; }

bool result_page_confirmed(const cUIScreen& screen, const ui_input_t& in) {
    using namespace menu_input;
    return screen.IsHelplineButton(12, true) || confirm_pressed(in) || key_pressed(in, key_enter) ||
           key_pressed(in, key_space) || key_pressed(in, key_escape) || click(in) ||
           (in.touch && in.touch->any_new_contact());
}

cUIEvaluationScreen::cUIEvaluationScreen()
    : cUIScreen("evaluation_screen", ui_screen_flag::fade | ui_screen_flag::stack | ui_screen_flag::kind_info,
                ui_screen_flag::given_x | ui_screen_flag::covers) {}

void cUIEvaluationScreen::Build() {
    gui_elem_t* root = gui_root.get();
    for (int32_t i = 0; i < text_count; ++i)
        texts[i] = find_screen_node<gui_text_t>(root, text_names[i]);
    music = find_screen_node<sound_entity_t>(root, "music");
    count_up_sound = find_screen_node<sound_entity_t>(root, "sound_count_up");
    grade_sound = find_screen_node<sound_entity_t>(root, "sound_grade");
    story_panel = find_screen_node<gui_elem_t>(root, "story_panel");
    arcade_panel = find_screen_node<gui_elem_t>(root, "arcade_panel");
    rank_rows.clear();
    gui_elem_t* panel = arcade_panel.get();
    // Each child takes a row whatever it contains, so row i belongs to rank level i by sibling
    // order alone.
    for (entity_t* c = panel ? panel->first_child : nullptr; c && rank_rows.size() < max_rank_rows; c = c->next_sibling)
        rank_rows.push_back({find_screen_node<gui_text_t>(c, "time_text"), find_screen_node<gui_text_t>(c, "score_text")});
}

// Queues a line and hides its text until its turn comes. A null text still gets a line and still
// counts towards the total, so a missing node doesn't alter the score.
int32_t cUIEvaluationScreen::AddLine(gui_text_t* text, int32_t value, int32_t type, bool instant) {
    set_text_alpha(text, 0.0f);
    if (lines.size() == lines.capacity())
        lines.reserve(lines.size() + 1 + 4);
    cEvaluationLine line;
    line.text = entity_ref_t<gui_text_t>(text);
    line.value = value;
    line.type = type;
    line.instant = instant;
    lines.push_back(line);
    if (text) {
        text->set_fixed_width(0.0f);
        text->set_fixed_width_numbers(26.0f);
    }
    // ShowLine prints the last three digits of a score as zeros, so they are dropped from the sum
    // too and the visible lines add up. 12345678 shows as "0 012 345 000" and contributes
    // 12345000.
    return type == cEvaluationLine::score ? value / 1000 * 1000 : 0;
}

void cUIEvaluationScreen::OnOpen() {
    // Comes before the counters are read below, so that whatever it changes in them is part of the
    // table.
    if (current_stage)
        current_stage->count_unkilled_enemies();
    state = Opening;
    skip = false;
    leaving_with_top_ten = false;
    const bool story = is_story_mode();
    show_node(story_panel.get(), story);
    show_node(arcade_panel.get(), !story);

    lines.clear();
    current_line = -1;
    const kdr_global_data_t& g = ensure_global_data();
    const float m = g.get_difficulty_score_multiplier();
    const scoring_system_t& sc = g.scoring_system;
    // Only the low 16 bits count, read as signed, and a negative result is held at 0: 65535 reads
    // as -1 and gives 0.
    const uint32_t destroyed = uint32_t(int16_t(g.enemies_killed) < 0 ? 0 : int16_t(g.enemies_killed));
    const uint32_t escaped = uint32_t(int16_t(g.enemies_missed) < 0 ? 0 : int16_t(g.enemies_missed));
    const int32_t penalties = int16_t(g.hits_taken);
    const int32_t continues = int16_t(g.restart_count);
    // Without enemies the ratio is 0, which also avoids a division by zero. 37 destroyed and 5
    // escaped give 3700 / 42, truncated to 88.
    const int32_t hit_ratio = destroyed + escaped == 0 ? 0 : int32_t(destroyed * 100u / (destroyed + escaped));

    auto text = [this](int32_t i) { return texts[i].get(); };
    // 64 bits wide, because several lines may each be near the 32-bit limit; the sum is clamped
    // once at the end.
    int64_t sum = 0;
    sum += AddLine(text(score_text), g.score, cEvaluationLine::score, false);
    AddLine(text(hit_ratio_text), hit_ratio, cEvaluationLine::percent, false);
    sum += AddLine(text(hit_ratio_bonus_text), scaled(int64_t(sc.hit_ratio_score_multiplier) * hit_ratio, m),
                   cEvaluationLine::score, false);
    AddLine(text(penalties_text), penalties, cEvaluationLine::plain, false);
    sum += AddLine(text(penalties_bonus_text),
                   shortfall_bonus(penalties, sc.penalties_maxcount, sc.penalties_score_multiplier, m),
                   cEvaluationLine::score, false);
    AddLine(text(continues_text), continues, cEvaluationLine::plain, false);
    sum += AddLine(text(continues_bonus_text),
                   shortfall_bonus(continues, sc.continues_maxcount, sc.continues_score_multiplier, m),
                   cEvaluationLine::score, false);
    if (!story) {
        const std::vector<int32_t>& r = sc.rank_score_multipliers;
        for (size_t i = 0; i < rank_rows.size(); ++i) {
            // Clamped below the 32-bit maximum before the cast, which then drops the fraction of a
            // second.
            const int32_t seconds = int32_t(std::clamp(g.time_at_rank_level[i], 0.0f, 2.0e9f));
            AddLine(rank_rows[i].time_text.get(), seconds, cEvaluationLine::minutes_seconds, false);
            // A list shorter than the rows repeats its last entry: with two multipliers the third
            // row uses the second. An empty list gives no rank bonus.
            const int32_t multiplier = r.empty() ? 0 : r[std::min(i, r.size() - 1)];
            sum += AddLine(rank_rows[i].score_text.get(), scaled(int64_t(multiplier) * seconds, m),
                           cEvaluationLine::score, false);
        }
    }
    total = int32_t(std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    grade = grade_of(hit_ratio, continues, penalties);
    // The total and the grade are lines as well, but their return values are ignored, since adding
    // them would count the total twice.
    AddLine(text(total_text), total, cEvaluationLine::score, false);
    AddLine(text(grade_text), grade, cEvaluationLine::grade, true);

    // Replaces the score that the first line was read from, so the bonuses carry over into the
    // run. Running this method again for the same stage would add them a second time.
    ensure_global_data().score = total;
    if (story)
        GetActiveSavedRun()->score = uint32_t(total);

    kdr_progress_data_t& progress = progress_data();
    // Grade 4 is "a" and grade 5 is "s". In score attack the stage number is 1-based and its bit
    // 0-based, so stage 3 sets bit 2; the test for at least 1 keeps stage 0 from wrapping to a
    // huge index.
    if (grade >= 4) {
        progress.set_flag(12);
        if (is_score_attack() && g.arcade_stage >= 1)
            progress.set_set_bit(0, uint32_t(g.arcade_stage - 1));
    }
    if (grade >= 5)
        progress.set_flag(13);
    RequestActiveProfileSave(false);

    // Story and arcade post only at the end of the run: stage 7, and for arcade also the last
    // round. Score attack posts after each stage.
    const bool post = (story && g.story_stage == 7) ||
                      (is_arcade_run() && g.arcade_stage == 7 && g.arcade_round == g.arcade_number_of_rounds) ||
                      is_score_attack();
    if (post)
        frontend_manager.PostLeaderboardScore(uint64_t(int64_t(total)));

    // Stays hidden until the opening transition is over and LabelFadeIn raises it.
    set_node_alpha(label.get(), 0.0f);
    if (sound_entity_t* s = music.get()) {
        s->activate(false);
        play_at_origin(s);
    }
}

void cUIEvaluationScreen::ShowLine(size_t index, float progress, bool quiet) {
    if (index >= lines.size())
        return;
    cEvaluationLine& line = lines[index];
    // Full progress takes the integer itself, because a trip through float would alter large
    // values: 123456789 would come back as 123456792.
    const int32_t shown = progress >= 1.0f ? line.value : int32_t(float(line.value) * progress);
    // A tick needs a visible change of a positive value, so lines that stay at 0 count up
    // silently.
    if (line.type != cEvaluationLine::grade && progress > 0.0f && line.value > 0 && shown != line.last_shown && !quiet) {
        line.last_shown = shown;
        // One tick every sixth change.
        if (line.sound_countdown == 0) {
            line.sound_countdown = 6;
            play_at_origin(count_up_sound.get());
        }
        // Also runs in the change that has just set the countdown to 6, so the ticks fall on
        // changes 1, 7, 13 and so on.
        --line.sound_countdown;
    }
    gui_text_t* text = line.text.get();
    if (line.type == cEvaluationLine::grade)
        play_at_origin(grade_sound.get());
    if (!text)
        return;
    text->set_visible(true);
    char buffer[64];
    switch (line.type) {
    case cEvaluationLine::plain: std::snprintf(buffer, sizeof buffer, "%d", shown); break;
    case cEvaluationLine::score:
        std::snprintf(buffer, sizeof buffer, "%d %03d %03d 000", shown / 1000000000, shown % 1000000000 / 1000000,
                      shown % 1000000 / 1000);
        break;
    // Minutes are not split into hours: 3725 seconds print as "62m 05s".
    case cEvaluationLine::minutes_seconds: std::snprintf(buffer, sizeof buffer, "%02dm %02ds", shown / 60, shown % 60); break;
    case cEvaluationLine::percent: std::snprintf(buffer, sizeof buffer, "%d%%", shown); break;
    case cEvaluationLine::grade: {
        const char* key = evaluation_grade_key(shown);
        std::snprintf(buffer, sizeof buffer, "%s", key ? key : "NONE");
        break;
    }
    default: std::snprintf(buffer, sizeof buffer, "NONE"); break;
    }
    text->set_text(buffer);
}

// Shows the line at 0, or at its full value if it is instant, and starts its fade. The index must
// be valid, as it is not checked here.
void cUIEvaluationScreen::BeginLine(size_t index) {
    timer = 0.0f;
    current_line = int32_t(index);
    line_fading_in = true;
    ShowLine(index, lines[index].instant ? 1.0f : 0.0f, skip);
}

// Drives the timed states. Opening ends in OnTransitionDone and Waiting ends in HandleInput, so
// neither has a case here.
void cUIEvaluationScreen::UpdateFocused() {
    cUIScreen::UpdateFocused();
    const kdr_global_data_t& g = ensure_global_data();
    switch (state) {
    case LabelFadeIn: {
        timer += frame;
        const float t = g.evalscreen_label_fadetime;
        // A fade time of 0 goes straight to full alpha and avoids the division.
        if (t > 0.0f && timer < t) {
            set_node_alpha(label.get(), smooth_step(timer / t));
            break;
        }
        set_node_alpha(label.get(), 1.0f);
        state = Counting;
        if (!lines.empty())
            BeginLine(0);
        else
            state = Waiting;
        break;
    }
    case Counting: {
        if (current_line < 0 || size_t(current_line) >= lines.size()) {
            state = Waiting;
            break;
        }
        // Shows the current line and those after it at full value in one update. A skip requested
        // during Opening takes effect here too, once the label has faded in. The quiet flag
        // silences the ticks but not the grade's sound.
        if (skip) {
            for (size_t i = size_t(current_line); i < lines.size(); ++i) {
                set_text_alpha(lines[i].text.get(), 1.0f);
                ShowLine(i, 1.0f, true);
            }
            state = Waiting;
            break;
        }
        cEvaluationLine& line = lines[size_t(current_line)];
        timer += frame;
        // A line has two phases sharing one timer: it fades in with its starting value, then the
        // timer restarts for the count-up.
        if (line_fading_in) {
            const float t = g.evalscreen_element_fadetime;
            if (t > 0.0f && timer < t) {
                set_text_alpha(line.text.get(), smooth_step(timer / t));
            } else {
                set_text_alpha(line.text.get(), 1.0f);
                line_fading_in = false;
                timer = 0.0f;
            }
            break;
        }
        const float t = g.evalscreen_element_time;
        // With an element time of 0.5 and a value of 1000, about 500 shows after 15 updates.
        // Instant lines skip this phase.
        if (t > 0.0f && timer < t && !line.instant) {
            ShowLine(size_t(current_line), timer / t, false);
            break;
        }
        // The closing call at full progress makes the line end on its exact value, whatever the
        // last fraction was.
        ShowLine(size_t(current_line), 1.0f, false);
        if (size_t(current_line) + 1 >= lines.size())
            state = Waiting;
        else
            BeginLine(size_t(current_line) + 1);
        break;
    }
    case WaitingForContinue:
        // The continue screen clears the flag when the player moves on. leaving_with_top_ten is
        // set before closing because TransitionStep reads it to match that screen's fade.
        if (!ContinueFromEvaluation) {
            leaving_with_top_ten = true;
            frontend_manager.CloseScreen(this);
            state = Idle;
        }
        break;
    default: break;
    }
}

void cUIEvaluationScreen::HandleInput(const ui_input_t& in) {
    cUIScreen::HandleInput(in);
    if (!result_page_confirmed(*this, in))
        return;
    // The first confirm finishes the count-up and a later one, in Waiting, leaves the page.
    // Testing skip keeps repeated presses from replaying the sound; a confirm during LabelFadeIn
    // does nothing.
    if ((state == Opening || state == Counting) && !skip) {
        frontend_manager.PlayMenuSound(1);
        skip = true;
    } else if (state == Waiting) {
        frontend_manager.PlayMenuSound(1);
        if (is_score_attack()) {
            // Must be set before the push: the continue screen's OnOpen reads it to show only its
            // continue button and to avoid posting the score again.
            ContinueFromEvaluation = true;
            frontend_manager.PushScreen("game_continue_screen", false);
            state = WaitingForContinue;
        } else {
            frontend_manager.CloseScreen(this);
            state = Idle;
        }
    }
}

void cUIEvaluationScreen::OnTransitionDone() {
    // Runs at the end of both transitions; still being open means it was the opening one.
    if (IsOpen()) {
        state = LabelFadeIn;
        timer = 0.0f;
        return;
    }
    // Waiting unlock notices come before the mode's own destination.
    if (AreUnlockNoticesWaiting())
        frontend_manager.RequestState(cUI::Unlock, cUI::None);
    else if (is_boss_training() || is_score_attack())
        frontend_manager.RequestState(cUI::MainMenu, cUI::None);
    else if (is_challenge_mode())
        frontend_manager.ReturnToMainMenu(0);
    else
        frontend_manager.StartGame(true);
}

void cUIEvaluationScreen::OnReleaseGui() {
    for (auto& t : texts)
        t = {};
    // The music is stopped through its reference, so this has to come before the reference is
    // cleared.
    if (sound_entity_t* s = music.get()) {
        s->stop();
        s->deactivate();
    }
    music = {};
    count_up_sound = {};
    grade_sound = {};
    story_panel = {};
    arcade_panel = {};
    rank_rows.clear();
    lines.clear();
    state = Idle;
}

void cUIEvaluationScreen::SetAlpha(float alpha) {
    cUIScreen::SetAlpha(alpha);
    if (sound_entity_t* s = music.get())
        s->set_volume(alpha);
}

float cUIEvaluationScreen::TransitionStep() {
    return leaving_with_top_ten ? cUIGameContinueScreen::fade_step : cUIScreen::TransitionStep();
}

// ---- the challenge-complete page

cUIChallengeCompleteScreen::cUIChallengeCompleteScreen()
    : cUIScreen("challenge_complete_screen", ui_screen_flag::fade | ui_screen_flag::stack | ui_screen_flag::kind_info,
                ui_screen_flag::given_x | ui_screen_flag::covers) {}

void cUIChallengeCompleteScreen::Build() { music = find_screen_node<sound_entity_t>(gui_root.get(), "music"); }

void cUIChallengeCompleteScreen::OnOpen() {
    if (sound_entity_t* s = music.get()) {
        s->activate(false);
        play_at_origin(s);
    }
}

void cUIChallengeCompleteScreen::HandleInput(const ui_input_t& in) {
    cUIScreen::HandleInput(in);
    // The IsOpen test ignores a confirm that arrives while the page is already closing.
    if (!IsOpen() || !result_page_confirmed(*this, in))
        return;
    frontend_manager.PlayMenuSound(1);
    frontend_manager.CloseScreen(this);
}

void cUIChallengeCompleteScreen::OnTransitionDone() {
    // Only the end of the closing transition leads anywhere; after opening, the page just waits
    // for input.
    if (IsOpen())
        return;
    if (AreUnlockNoticesWaiting())
        frontend_manager.RequestState(cUI::Unlock, cUI::None);
    else
        frontend_manager.ReturnToMainMenu(0);
}

void cUIChallengeCompleteScreen::OnReleaseGui() {
    if (sound_entity_t* s = music.get()) {
        s->stop();
        s->deactivate();
    }
    music = {};
}

void cUIChallengeCompleteScreen::SetAlpha(float alpha) {
    cUIScreen::SetAlpha(alpha);
    if (sound_entity_t* s = music.get())
        s->set_volume(alpha);
}
