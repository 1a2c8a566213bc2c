/*
 * Lets the player continue, restart or leave when play has stopped, and also serves as the versus
 * result and the score attack top ten. Build picks the node group for the mode, OnOpen fills it,
 * and OnTransitionDone enters either the offer or the game-over sequence. A choice acts on the
 * game at once or, after a game over, when the screen has closed; UpdateFocused meanwhile fades
 * the buttons and pops the screen. Over the evaluation screen ContinueFromEvaluation reduces it to
 * one button, and clearing that flag lets the evaluation close.
 */
#include "Frontend/Screens/game_continue_screen.h"

#include <cstdio>

#include "Core/text_database.h"
#include "Frontend/Screens/screen_nodes.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/frontend_report.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/Widgets/gui_screen.h"
#include "Gui/Widgets/menu_input.h"
#include "Gui/gui_text.h"
#include "Gui/gui_textformatter.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"
#include "Sound/sound_entity.h"

// Set by the evaluation screen before it pushes this one and cleared in Continue; the evaluation
// screen polls it to know when to close.
bool ContinueFromEvaluation = false;
// Indexed by difficulty + 4 * stage. The largest index used is 3 + 4 * 7 = 31, so the count must
// be at least 32.
std::vector<int32_t> ScoreAttackTopScores[score_attack_list_count];
// Wins per player, kept across openings of the screen; ShowVersusResult resets it.
int32_t VersusWinTally[2] = {};

namespace {

constexpr float frame = 1.0f / 60.0f;
constexpr int pad_x = 14;
const float4 highlighted{1, 1, 1, 1};
const float4 dimmed{0.5f, 0.5f, 0.5f, 1};

// The modes in which the credits text stays hidden.
bool restricted_run() { return is_story_prologue() || is_score_attack() || is_boss_training() || is_challenge_mode(); }

// Missing global data counts as no continues, which leads to the game-over sequence.
int32_t run_continues() { return kdr_global_data ? kdr_global_data->continues : 0; }

// Turns a missing text into an empty one, because the result goes to a "%s" that must not get
// null.
const char* localised(const char* key) {
    const char* text = text_database.lookup(key);
    return text ? text : "";
}

void play_at_origin(sound_entity_t* sound) {
    if (sound)
        sound->play(float3{0, 0, 0});
}

bool hit(const gui_elem_t* e, float x, float y) {
    return e && const_cast<gui_elem_t*>(e)->hit_test(x, y, true);
}

} // namespace

cUIGameContinueScreen::cUIGameContinueScreen()
    : cUIScreen("game_continue_screen", ui_screen_flag::fade | ui_screen_flag::stack | ui_screen_flag::kind_info,
                ui_screen_flag::given_x | ui_screen_flag::covers) {}

void cUIGameContinueScreen::ParkGui() {
    cUIScreen::ParkGui();
    // OnOpen and OnReleaseGui both use this bit, so it has to be allocated before either runs.
    pause_bit = frontend_manager.AllocAudioPauseBit(true);
}

void cUIGameContinueScreen::Build() {
    // Cleared before the lookup, so that a missing group leaves empty references and not those of
    // an earlier build.
    continue_button = {};
    restart_button = {};
    mainmenu_button = {};
    credits_text = {};
    game_over_text = {};
    time_passed_text = {};
    game_over_sound = {};
    versus_title = {};
    versus_description = {};
    versus_timer = 0.0f;
    const char* group_name = is_versus_mode() ? "elements_versus" : is_score_attack() ? "elements_score" : "elements";
    group = find_screen_node<gui_elem_t>(gui_root.get(), group_name);
    gui_elem_t* g = group.get();
    if (!g)
        return;
    if (is_versus_mode()) {
        versus_title = find_screen_node<gui_text_t>(g, "won");
        versus_description = find_screen_node<gui_textformatter_t>(g, "level_desc");
    }
    g->activate_now(false);
    continue_button = find_screen_node<gui_elem_t>(g, "continue_button");
    restart_button = find_screen_node<gui_elem_t>(g, "restart_button");
    mainmenu_button = find_screen_node<gui_elem_t>(g, "mainmenu_button");
    credits_text = find_screen_node<gui_text_t>(g, "credits_text");
    game_over_text = find_screen_node<gui_elem_t>(g, "game_over_text");
    time_passed_text = find_screen_node<gui_elem_t>(g, "your_time_has_passed");
    game_over_sound = find_screen_node<sound_entity_t>(g, "game_over_sound");
}

void cUIGameContinueScreen::OnOpen() {
    frontend_manager.SetAudioPause(pause_bit, true);
    state = Opening;
    new_badge = {};
    if (is_versus_mode())
        ShowVersusResult();
    if (is_score_attack())
        ShowTopScores();
    ShowButtons();
    grant_prologue_achievement = is_story_prologue();
    // The score is not posted when coming from the evaluation, which has already posted the score
    // attack result. This flag and the one above are only noted here; the first focused update
    // acts on them.
    post_score = !ContinueFromEvaluation && ((is_story_mode() && !is_story_prologue()) || is_arcade_run() || is_score_attack());
}

void cUIGameContinueScreen::ShowVersusResult() {
    if (gui_textformatter_t* desc = versus_description.get()) {
        char text[64];
        // The stage is 0-based here and the text key 1-based: stage 0 asks for "versus1:desc".
        std::snprintf(text, sizeof text, "<k/versus%i:desc>", (kdr_global_data ? kdr_global_data->arcade_stage : 0) + 1);
        desc->set_text(text);
        set_node_alpha(desc, 0.0f);
    }
    if (!current_stage)
        return;
    int32_t winner = -1;
    gui_text_t* title = versus_title.get();
    // -1 means that no player was killed, so there is no result yet: the tally starts from nothing
    // and the title asks the players to get ready.
    if (current_stage->killed_player == -1) {
        VersusWinTally[0] = VersusWinTally[1] = 0;
        if (title)
            title->set_text("versus:getready");
    } else {
        // The winner is the player who was not killed. If player 0 was, winner is 1 and the title
        // key is "versus:player2won".
        winner = current_stage->killed_player == 0 ? 1 : 0;
        if (title) {
            char text[64];
            std::snprintf(text, sizeof text, "versus:player%iwon", winner + 1);
            title->set_text(text);
        }
        ++VersusWinTally[winner];
    }
    set_node_alpha(title, 1.0f);

    gui_elem_t* g = group.get();
    for (int32_t p = 0; p < 2; ++p) {
        const float4 tint = kdr_global_data ? kdr_global_data->player_colors[p] : float4{1, 1, 1, 1};
        // Pulls the player's colour towards white so that dark colours stay readable: a channel of
        // 0 becomes 0.7, 0.5 becomes 0.85 and 1 stays 1.
        const float4 colour{tint.x * 0.3f + 0.7f, tint.y * 0.3f + 0.7f, tint.z * 0.3f + 0.7f, 1.0f};
        gui_elem_t* column = find_screen_node<gui_elem_t>(g, p == 0 ? "badges_1" : "badges_2").get();
        int32_t n = 0;
        gui_elem_t* last_coloured = nullptr;
        // n advances for children that are not gui elements too, so they take up a place in the
        // count.
        for (entity_t* c = column ? column->first_child : nullptr; c; c = c->next_sibling, ++n) {
            if (!c->is_kind_of(gui_elem_t::static_class_index()))
                continue;
            auto* badge = static_cast<gui_elem_t*>(c);
            if (n < VersusWinTally[p]) {
                badge->set_color(colour);
                last_coloured = badge;
            } else {
                set_node_alpha(badge, 0.1f);
            }
        }
        // The winner's newest badge starts almost transparent, and the Offer state eases it in. At
        // a tally of 3 that is the third badge.
        if (p == winner && last_coloured) {
            new_badge = entity_ref_t<gui_elem_t>(last_coloured);
            set_node_alpha(last_coloured, 0.1f);
        }
    }
    // Reported before the reset below, so the last win goes out with its full count.
    frontend_report_versus_result(winner, VersusWinTally[0], VersusWinTally[1]);
    // The 25th win is shown; the next result counts from nothing.
    if (VersusWinTally[0] == badge_limit || VersusWinTally[1] == badge_limit)
        VersusWinTally[0] = VersusWinTally[1] = 0;
    if (new_badge.get())
        play_at_origin(find_screen_node<sound_entity_t>(g, "score_sound").get());
}

void cUIGameContinueScreen::ShowTopScores() {
    int32_t mode = 0, difficulty = 0, stage = 0, rank = 0;
    get_game_context(mode, difficulty, stage, rank);
    // Stage 3 at difficulty 2 gives 14. The index is used only if has_list holds.
    const int32_t index = difficulty + 4 * stage;
    // Only stages 1 to 7 at difficulties 0 to 3 have a list.
    const bool has_list = difficulty >= 0 && difficulty <= 3 && stage >= 1 && stage <= 7;
    std::vector<int32_t>* list = has_list ? &ScoreAttackTopScores[index] : nullptr;
    // Rounded down to a thousand, as the rows print zeros for the last three digits.
    const int32_t score = (kdr_global_data ? kdr_global_data->score : 0) / 1000 * 1000;
    size_t at = 0;
    if (list) {
        // The list runs from high to low and a new score goes behind equal ones: 5000 against
        // 9000, 5000, 4000 lands at index 2. A score of 0 is not entered, nor is one that ten
        // others match or beat.
        while (at < list->size() && (*list)[at] >= score)
            ++at;
        if (score > 0 && at < 10)
            list->insert(list->begin() + std::ptrdiff_t(at), score);
    }
    gui_elem_t* g = group.get();
    // The rows are the node named "score" and the siblings after it. j also counts siblings that
    // are not texts, so such a node uses up a rank.
    entity_t* row = g ? g->find_by_name("score") : nullptr;
    for (size_t j = 0; row; row = row->next_sibling, ++j) {
        if (!row->is_kind_of(gui_text_t::static_class_index()))
            continue;
        auto* text = static_cast<gui_text_t*>(row);
        if (list && j < list->size() && (*list)[j] > 0) {
            const int32_t v = (*list)[j];
            char line[48];
            std::snprintf(line, sizeof line, "%d.%03d.%03d.000", v / 1000000000, v % 1000000000 / 1000000,
                          v % 1000000 / 1000);
            text->set_text(line);
            // Position `at` is where the new score went in, so the player's own entry stands out.
            text->set_color(j == at ? highlighted : dimmed);
        } else {
            text->set_text("---");
            text->set_color(dimmed);
        }
    }
}

void cUIGameContinueScreen::ShowButtons() {
    const int32_t continues = run_continues();
    // The evaluation case is tested first, so the number of continues left has no effect on that
    // page.
    if (ContinueFromEvaluation) {
        show_node(game_over_text.get(), false);
        show_node(credits_text.get(), false);
        show_node(time_passed_text.get(), false);
        show_node(mainmenu_button.get(), false);
        show_node(restart_button.get(), false);
        set_node_alpha(continue_button.get(), 1.0f);
    } else if (continues != 0) {
        show_node(game_over_text.get(), false);
        if (gui_text_t* credits = credits_text.get()) {
            credits->set_visible(!restricted_run());
            char text[gui_text_t::max_text_bytes];
            std::snprintf(text, sizeof text, "%d %s", continues,
                          continues > 1 ? localised("continue:credits") : localised("continue:1_credit"));
            credits->set_text(text);
        }
        show_node(time_passed_text.get(), true);
        set_node_alpha(continue_button.get(), 1.0f);
        show_node(mainmenu_button.get(), true);
        show_node(restart_button.get(), false);
    } else {
        show_node(game_over_text.get(), true);
        set_node_alpha(game_over_text.get(), 0.0f);
        show_node(credits_text.get(), false);
        show_node(time_passed_text.get(), true);
        // The saved run is invalidated as soon as the game over is set up, before the player has
        // chosen anything.
        GetActiveSavedRun()->valid = 0;
        // Both buttons start transparent and are eased in once GameOverChoice is reached.
        set_node_alpha(continue_button.get(), 0.0f);
        show_node(mainmenu_button.get(), false);
        show_node(restart_button.get(), true);
        set_node_alpha(restart_button.get(), 0.0f);
    }
}

void cUIGameContinueScreen::OnTransitionDone() {
    if (IsOpen()) {
        // Only the transition that follows OnOpen may choose the next state; a later one must not
        // restart the sequence.
        if (state != Opening)
            return;
        // The same condition as in ShowButtons. The two must agree, or the state would not fit the
        // buttons on display.
        if (ContinueFromEvaluation || run_continues() != 0) {
            state = Offer;
        } else {
            state = GameOverFade;
            play_at_origin(game_over_sound.get());
            const auto* root = gui_root.get();
            // The wait time exists only on a root of this class; with any other root the choice
            // comes right after the fade.
            countdown = root && root->is_kind_of(gui_continuescreen_t::static_class_index())
                            ? static_cast<const gui_continuescreen_t*>(root)->gameover_waittime
                            : 0.0f;
            timer = 0.0f;
        }
    } else if (state == ClosingAfterGameOver) {
        state = Idle;
        // Waits until the closing transition has ended, so the game is not torn down under a
        // visible screen.
        if (game_screen)
            game_screen->QuitAfterGameOver();
    }
}

void cUIGameContinueScreen::UpdateFocused() {
    cUIScreen::UpdateFocused();
    // Done in the first focused update. The flags are cleared below, so each happens once per
    // opening.
    if (grant_prologue_achievement)
        progress_data().grant_achievement(10);
    if (post_score && kdr_global_data)
        frontend_manager.PostLeaderboardScore(uint64_t(int64_t(kdr_global_data->score)));
    grant_prologue_achievement = false;
    post_score = false;

    switch (state) {
    case Offer:
        if (is_versus_mode() && versus_title.get() && versus_description.get()) {
            versus_timer += frame;
            // The result title stands alone for two seconds, then gives way to the description of
            // the arena.
            if (versus_timer > 2.0f) {
                ease_node_alpha(versus_title.get(), 0.0f, 0.1f);
                ease_node_alpha(versus_description.get(), 1.0f, 0.1f);
            }
        }
        ease_node_alpha(continue_button.get(), 1.0f, 0.1f);
        ease_node_alpha(new_badge.get(), 1.0f, 0.05f);
        break;
    case GameOverFade:
        timer += frame;
        // The wait already runs during the 0.6 second fade: a wait time of 3 leaves about 2.4
        // seconds for GameOverPause.
        if (countdown >= 0.0f)
            countdown -= frame;
        if (timer < 0.6f) {
            set_node_alpha(game_over_text.get(), smooth_step(timer / 0.6f));
        } else {
            set_node_alpha(game_over_text.get(), 1.0f);
            state = GameOverPause;
        }
        break;
    case GameOverPause:
        countdown -= frame;
        if (countdown <= 0.0f)
            state = GameOverChoice;
        break;
    case GameOverChoice:
        ease_node_alpha(continue_button.get(), 1.0f, 0.1f);
        ease_node_alpha(restart_button.get(), 1.0f, 0.1f);
        break;
    case LeavingAfterGameOver:
        ease_node_alpha(continue_button.get(), 0.0f, 0.1f);
        ease_node_alpha(restart_button.get(), 0.0f, 0.1f);
        // This adds up to 1 in about 30 updates, half a second at 60 updates per second.
        timer += 1.0f / 30.0f;
        if (timer > 1.0f) {
            if (kdr_global_data)
                kdr_global_data->continues = -1;
            // Set before the pop, because OnTransitionDone looks for this state to quit the game.
            state = ClosingAfterGameOver;
            frontend_manager.PopScreen();
        }
        break;
    case RestartingRun:
    case Continuing:
        // The two states differ only in the second button to fade: restart after a game over, main
        // menu after an offer.
        if (state == RestartingRun) {
            ease_node_alpha(continue_button.get(), 0.0f, 0.1f);
            ease_node_alpha(restart_button.get(), 0.0f, 0.1f);
        } else {
            ease_node_alpha(continue_button.get(), 0.0f, 0.1f);
            ease_node_alpha(mainmenu_button.get(), 0.0f, 0.1f);
        }
        timer += 1.0f / 30.0f;
        if (timer > 1.0f) {
            state = Idle;
            // Lifted before the pop, so the audio can resume while the screen fades out. The
            // game-over exit does not do this and keeps its pause until OnReleaseGui.
            frontend_manager.SetAudioPause(pause_bit, false);
            frontend_manager.PopScreen();
        }
        break;
    default:
        break;
    }
}

void cUIGameContinueScreen::HandleInput(const ui_input_t& in) {
    cUIScreen::HandleInput(in);
    // A click on a button returns at once, so the same input can't trigger a second action below.
    // One that misses falls through to the other tests.
    if (menu_input::click(in) && in.mouse && input) {
        const float x = float(in.mouse->cursor_x), y = float(input->get_mouse_gui_y());
        if (state == Offer) {
            if (hit(continue_button.get(), x, y))
                return Continue();
            if (hit(mainmenu_button.get(), x, y))
                return ExitToMenu();
        } else if (state == GameOverChoice) {
            // After a game over the continue button means leaving the run, not playing on.
            if (hit(continue_button.get(), x, y))
                return LeaveAfterGameOver();
            if (hit(restart_button.get(), x, y))
                return RestartRun();
        }
    }
    const bool confirm = IsHelplineButton(12, true) || menu_input::confirm_pressed(in) ||
                         menu_input::key_pressed(in, menu_input::key_enter);
    if (confirm) {
        if (state == Offer)
            Continue();
        else if (state == GameOverChoice)
            LeaveAfterGameOver();
        return;
    }
    // Coming from the evaluation, confirming is the only choice; the main menu and restart buttons
    // are hidden.
    if (ContinueFromEvaluation)
        return;
    if (IsHelplineButton(13, true) || menu_input::cancel_pressed(in)) {
        if (state == Offer)
            ExitToMenu();
    } else if (IsHelplineButton(14, true) || (in.pad && in.pad->button_pressed(pad_x)) ||
               menu_input::key_pressed(in, menu_input::key_space)) {
        if (state == GameOverChoice)
            RestartRun();
    }
}

void cUIGameContinueScreen::Continue() {
    frontend_manager.PlayMenuSound(1);
    frontend_report_continue_choice(ContinueFromEvaluation ? "evaluation" : "credits", run_continues(), "continue");
    // Clearing the flag is the whole action here, as the evaluation screen then closes and decides
    // where to go. The report above has to read the flag first.
    if (ContinueFromEvaluation) {
        ContinueFromEvaluation = false;
    } else if (game_screen) {
        game_screen->RestartStage(!is_score_attack());
        frontend_report_restart();
    }
    progress_data().add_counter(7, 1);
    // Leaving Offer also makes HandleInput ignore further presses, so the restart is not issued
    // twice.
    state = Continuing;
    timer = 0.0f;
}

void cUIGameContinueScreen::RestartRun() {
    frontend_manager.PlayMenuSound(1);
    frontend_report_continue_choice("game_over", run_continues(), "restart");
    if (game_screen) {
        game_screen->RestartCampaign();
        frontend_report_restart();
    }
    state = RestartingRun;
    timer = 0.0f;
}

void cUIGameContinueScreen::ExitToMenu() {
    frontend_manager.PlayMenuSound(1);
    frontend_report_continue_choice("credits", run_continues(), "main_menu");
    if (game_screen)
        game_screen->ExitToMainMenu();
    // Reuses Continuing for its fade-out and pop, since the same two buttons are on display; the
    // exit itself was requested above.
    state = Continuing;
    timer = 0.0f;
}

void cUIGameContinueScreen::LeaveAfterGameOver() {
    frontend_manager.PlayMenuSound(1);
    frontend_report_continue_choice("game_over", run_continues(), "leave");
    timer = 0.0f;
    // The game is told nothing yet: UpdateFocused fades the buttons and pops the screen, and
    // OnTransitionDone then quits.
    state = LeavingAfterGameOver;
}

void cUIGameContinueScreen::OnReleaseGui() {
    state = Idle;
    continue_button = {};
    restart_button = {};
    mainmenu_button = {};
    credits_text = {};
    game_over_text = {};
    game_over_sound = {};
    // Covers the paths that did not lift the pause themselves, such as leaving after a game over;
    // otherwise the audio would stay paused.
    frontend_manager.SetAudioPause(pause_bit, false);
}
