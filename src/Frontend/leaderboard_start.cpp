/*
 * Opens the leaderboard screen from a menu, in two halves around the service's start.
 * StartLeaderboards either settles the matter at once with the screen or a dialog, or registers
 * the listener and returns true; the listener's result then goes to FinishLeaderboardStart, which
 * unregisters it and shows the outcome.
 */
#include "Frontend/leaderboard_start.h"

#include <string>

#include "Frontend/frontend_manager.h"
#include "Frontend/leaderboard_choice.h"
#include "Frontend/profile_system.h"

namespace {

void show_failure(int32_t code, const char* id) {
    frontend_manager.ShowDialog(1, LeaderboardErrorLabel(code), std::string("<k/") + LeaderboardErrorText(code) + ">", id, 0);
}

} // namespace

bool StartLeaderboards(cLeaderboardCallback* listener, const char* failed_id) {
    const cPlayerProfile* profile = GetActiveProfile();
    const bool online = (profile && (profile->state & profile_signed_in_bit)) ||
                        (leaderboard_service && leaderboard_service->IsServiceAvailable());
    if (!online) {
        frontend_manager.ShowDialog(1, "dialog:leaderboard_post_offline:label", "<k/dialog:leaderboard_offline:text>",
                                    "MainMenu/Leaderboards:NotOnline", 0);
        return false;
    }
    // A signed-in profile alone passes the online test, so the service can still be null here;
    // that is reported as unavailable.
    const int32_t code = leaderboard_service ? leaderboard_service->StartService() : leaderboard_unavailable;
    if (code == leaderboard_ok) {
        frontend_manager.PushScreen("leaderboard_screen", false);
    } else if (code == leaderboard_pending) {
        leaderboard_service->AddCallback(listener);
        return true;
    } else {
        show_failure(code, failed_id);
    }
    return false;
}

void FinishLeaderboardStart(cLeaderboardCallback* listener, const cLeaderboardResult& result, const char* failed_id) {
    // Removed before the result is looked at, so the listener is gone even when nothing is shown.
    if (leaderboard_service)
        leaderboard_service->RemoveCallback(listener);
    // Without bit 0 there is no result, and ok and code carry no meaning.
    if (!(result.flags & 1))
        return;
    if (result.ok)
        frontend_manager.PushScreen("leaderboard_screen", false);
    else if ((result.flags & 2) && result.code != leaderboard_cancelled)
        show_failure(result.code, failed_id);
}
