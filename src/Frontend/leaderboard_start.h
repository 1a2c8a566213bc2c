#pragma once
// Opening the leaderboards from a menu: they need the online service, which may start at once, later
// (the menu's listener then hears the start), or fail with a code its dialog reports.
#include <cstdint>

#include "Frontend/leaderboard.h"

// Offline: the notice. Online: the service starts; started, the leaderboard screen opens; pending, the
// listener is added and true is returned (the menu waits); failed, the failure's dialog with that id.
bool StartLeaderboards(cLeaderboardCallback* listener, const char* failed_id);
// The service's start ended (operation 0 of the listener): the listener is removed; the leaderboard
// screen, or the failure's dialog (nothing for a cancelled start).
void FinishLeaderboardStart(cLeaderboardCallback* listener, const cLeaderboardResult& result, const char* failed_id);
