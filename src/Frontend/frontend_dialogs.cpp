// The manager's own dialogs (a lost sign-in during play, the start screen's notices, save errors, a
// failed leaderboard post), its reaction to profile events, and the post of a finished run's score.
#include "App/application.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/frontend_report.h"
#include "Frontend/leaderboard.h"
#include "Frontend/leaderboard_choice.h"
#include "Frontend/online_session.h"
#include "Frontend/profile_system.h"
#include "Frontend/Screens/achievement_unlocked_screen.h"
#include "Frontend/Screens/saving_screen.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/Widgets/ui_dialog.h"
#include "Gui/input.h"

// While this is null, the profile events 20 and 21 change nothing here.
void (*application_focus_handler)(bool inactive) = nullptr;

namespace {

constexpr const char* resign_id = "UI::Game/Resign";
constexpr const char* save_error_id = cUI::save_error_dialog_id;
constexpr const char* leaderboard_error_id = cUI::leaderboard_error_dialog_id;

// The user index the merged pad record holds; 0 without input.
int32_t merged_pad_user() {
    const pad_state_t* pad = get_pad(-1);
    return pad ? int32_t(pad->user) : 0;
}

// Kinds other than 0 and 1 get the general message, so a new kind still shows a text.
const char* save_error_text(int32_t kind) {
    switch (kind) {
    case 0: return "<k/dialog:saving_error:message:device_removed>";
    case 1: return "<k/dialog:saving_error:message:device_full>";
    default: return "<k/dialog:saving_error:message:general>";
    }
}

} // namespace

void cUI::cPRLeaderboardCallback::OnResult(int32_t operation, const cLeaderboardResult& result) {
    if (owner)
        owner->OnLeaderboardResult(operation, result);
}

// Returns true when the answer is dealt with here and must not reach the top screen. Other answers
// to these same dialogs, such as a broken one, return false and take the general way through
// OnDialogResult.
bool cUI::OnOwnDialogResult(stringhash result, const std::string& id) {
    namespace r = ui_dialog_result;
    if (id == save_error_id && (result == r::retry || result == r::cont)) {
        // The retry has to read save_error_user before the lines below, since both the reset and
        // DismissDialog clear it.
        if (result == r::retry && profile_system)
            if (cPlayerProfile* profile = profile_system->GetUser(save_error_user))
                profile->RequestSave(true);
        save_error_user = -1;
        DismissDialog();
        return true;
    }
    if (id == resign_id && result == r::yes) {
        // The dialog stays until the sign-in state changes.
        if (profile_system)
            profile_system->ShowSignIn(merged_pad_user());
        // The answer counts as handled although the dialog is still up; the sign-in case of
        // OnProfileEvent takes it down.
        return true;
    }
    if (id == resign_id && result == r::no) {
        DismissDialog();
        // Both flags are cleared before the return to the start screen, so that the lost sign-in
        // is not still pending there.
        signed_out_pending = false;
        resign_dialog_shown = false;
        ReturnToStartScreen(0);
        return true;
    }
    return false;
}

void cUI::OnProfileEvent(int32_t event, int32_t user_index, const cProfileEventData* data) {
    frontend_report_profile_event(event, user_index);
    if (current_state == None)
        return;
    // A negative index or a missing profile system gives a null user, which the cases below have
    // to allow for.
    cPlayerProfile* user = profile_system && user_index >= 0 ? profile_system->GetUser(user_index) : nullptr;
    switch (event) {
    case 0: {
        // On the start screen nobody's sign-in can be lost, and a notice already pending is not
        // overtaken by this one.
        if (current_state == StartScreen || pending_notice != no_notice)
            break;
        cPlayerProfile* primary = profile_system ? profile_system->GetPrimaryUser() : nullptr;
        const bool signed_in = user && (user->state & profile_signed_in_bit);
        const bool active = user && profile_system && profile_system->active_user == user_index;
        // Either the slot has no user or the active player has signed out. While there is still a
        // primary user this is just noted in signed_out_pending; without one the game goes back to
        // the start screen at once. Another user who signs out but still has a profile matches
        // neither branch.
        if (!user || (active && !signed_in)) {
            if (primary)
                signed_out_pending = true;
            else
                ReturnToStartScreen(0);
        } else if (signed_in && user == primary) {
            signed_out_pending = false;
            if (resign_dialog_shown) {
                DismissDialog();
                resign_dialog_shown = false;
            }
        }
        break;
    }
    case 8:
        if (user) {
            user->SetPresence(0, 0, 0, 0, nullptr);
            frontend_report_presence(0, 0, nullptr);
        }
        break;
    case 9:
        // The game's own achievement notice stands in when the platform is not signed in, and it
        // stays silent during a re-evaluation. The kind is a bit mask: 2 and 3 pass, 1 does not.
        if (!platform_signed_in && !achievement_reevaluation && data && (data->kind & 2))
            cUIAchievementUnlockedScreen::Enqueue(data->value);
        break;
    case 14:
        // A save event counts as failed when bit 1 of its kind is set and its flag is clear.
        if (user && data && (data->kind & 1) && !data->flag) {
            frontend_report_save_failed();
            const char* text = save_error_text(user->save_error_kind);
            // The ingame menu opens before the dialog, so that the dialog lies over the menu and
            // the answer goes to the screen then on top.
            if (current_state == InGame && game_screen)
                game_screen->OpenIngameMenu();
            if (saving_screen)
                saving_screen->Release(true);
            // Shown first: a save error's dialog it replaces lets go of its user.
            ShowDialog(3, "dialog:saving_error:label", text, save_error_id, 0);
            // Remembered until the answer, so that a retry in OnOwnDialogResult saves the profile
            // that failed and not whichever is active by then.
            save_error_user = user_index;
        }
        break;
    case 18:
        frontend_report_save_started();
        if (saving_screen)
            saving_screen->Show();
        break;
    case 19:
        frontend_report_save_ended();
        if (saving_screen)
            saving_screen->Release(false);
        break;
    case 20:
    case 21:
        // Event 20 reports the application inactive and event 21 active again.
        if (application && application_focus_handler)
            application_focus_handler(event == 20);
        break;
    default:
        break;
    }
    // The manager reacts first, so a screen hears the event after any dialog or screen change
    // above. One that has lost the focus to a dialog does not hear it.
    if (cUIScreen* top = TopScreen(); top && top->HasFocus())
        top->OnProfileEvent(event, user_index, data);
}

void cUI::PostLeaderboardScore(uint64_t score) {
    if (score == 0)
        return;
    const kdr_global_data_t* g = kdr_global_data;
    // Everything the post needs is copied into remembered_post, so a retry sends the same values
    // even when the game data has moved on.
    remembered_post.user = profile_system ? profile_system->active_user : -1;
    remembered_post.story = is_story_mode();
    const bool coop = g && g->multi_mode == 1;
    const int32_t difficulty = g ? g->difficulty : 0;
    // A story run passes 8 whatever stage it ended on; other modes pass the arcade stage.
    const int32_t stage = remembered_post.story ? 8 : (g ? g->arcade_stage : 0);
    remembered_post.board = SelectLeaderboardBoard(remembered_post.story, coop, is_score_attack(), difficulty, stage);
    // The last three digits carry the stage's checkpoint restarts.
    const int64_t restarts = g ? int64_t(int16_t(g->restart_count)) : 0;
    // The division cuts the last three digits off: a score of 1234567 with 3 restarts is posted as
    // 1234003, and 999 with 2 restarts as 2.
    remembered_post.score = uint64_t(int64_t(score / 1000 * 1000) + restarts);
    remembered_post.second = remembered_post.story ? 0 : stage_tracker().stage_chronome;
    SendLeaderboardPost();
}

// Builds the post anew from remembered_post at each call, which lets OnDialogResult call it again
// for a retry. A story post has one column, other posts add the second value as column 1.
void cUI::SendLeaderboardPost() {
    std::vector<cLeaderboardRow> columns;
    columns.push_back(cLeaderboardRow::Int64(0, int64_t(remembered_post.score)));
    if (!remembered_post.story)
        columns.push_back(cLeaderboardRow::Int64(1, int64_t(remembered_post.second)));
    post_list.clear();
    cLeaderboardPost post;
    post.user_index = remembered_post.user;
    post.boards.push_back({remembered_post.board, std::move(columns)});
    post_list.push_back(std::move(post));
    // Without the service (before start-up, after shut-down) there is nothing to post to.
    if (!leaderboard_service) {
        // Result 0 clears the list and shows no dialog.
        OnLeaderboardPostResult(0);
        return;
    }
    // One post at a time: while one still waits for its answer, this one is refused and reported, and
    // the waiting one goes on with the listener (added once) to hear its answer.
    if (leaderboard_service->post_pending) {
        post_list.clear();
        // Shown directly and not through OnLeaderboardPostResult, which would call EndPost on the
        // post still waiting.
        ShowLeaderboardPostError();
        return;
    }
    // Added before the post goes out, so that no answer can come without a listener.
    leaderboard_service->AddCallback(&leaderboard_listener);
    const int32_t result = leaderboard_service->PostScore(post_list);
    // A result other than pending is already the final one. The listener is taken off and the
    // result handled here, as no later answer is expected.
    if (result != leaderboard_pending) {
        leaderboard_service->RemoveCallback(&leaderboard_listener);
        OnLeaderboardPostResult(result);
    }
}

void cUI::OnLeaderboardResult(int32_t operation, const cLeaderboardResult& result) {
    // The listener hears other leaderboard operations as well; they must not remove it while the
    // post still waits.
    if (operation != leaderboard_post_operation)
        return;
    if (leaderboard_service)
        leaderboard_service->RemoveCallback(&leaderboard_listener);
    if (!(result.flags & 1))
        return;
    if (result.ok)
        OnLeaderboardPostResult(0);
    else if (result.flags & 2)
        OnLeaderboardPostResult(result.code);
}

void cUI::OnLeaderboardPostResult(int32_t error) {
    // The post is ended before the error dialog appears, so that a yes to it finds the service
    // free for the retry.
    if (leaderboard_service)
        leaderboard_service->EndPost();
    post_list.clear();
    if (error != 0)
        ShowLeaderboardPostError();
}

void cUI::ShowLeaderboardPostError() {
    // During play the ingame menu opens first, so that the dialog does not lie over a running
    // stage. When the game screen lacks the focus, the dialog goes over whatever is on top.
    if (game_screen && game_screen->HasFocus())
        game_screen->OpenIngameMenu();
    ShowDialog(2, "dialog:leaderboard_post_offline:label", "<k/dialog:leaderboard_post_offline:text>",
               leaderboard_error_id, 0);
}
