#pragma once
// The active player's records as the game reads them: settings, unlocks, the saved run, the progress
// block and run tracker, the unlock notices and the menu selections. The frontend's profile system holds them in each user's profile
// data and publishes the active user's here; readers reach them through the accessors, which fall back
// to static default records while there is none.
#include <cstdint>

#include "Game/World/GlobalData/profile_settings.h"
#include "Game/World/GlobalData/saved_run.h"
#include "Game/World/GlobalData/unlock_state.h"

struct kdr_progress_data_t;
class kdr_run_tracker_t;

// The last chapter, boss and challenge chosen in the menus (-1 none); never saved.
struct cProfileSelections {
    int32_t chapter = -1;
    int32_t boss = -1;
    int32_t challenge = -1;

    bool operator==(const cProfileSelections&) const = default;
};

// The active user's records. The frontend's profile system writes it when a user with profile data
// becomes active (or goes, or its data does); a null pointer reads as the static default record.
struct active_profile_records_t {
    cProfileSettings* settings = nullptr;
    cUnlockState* unlock_state = nullptr;
    cSavedRun* saved_run = nullptr;
    kdr_progress_data_t* progress = nullptr; // read by progress_data()
    kdr_run_tracker_t* run_tracker = nullptr; // read by run_tracker()
    cUnlockNoticeList* unlock_notices = nullptr;
    cProfileSelections* selections = nullptr;
};
extern active_profile_records_t active_profile_records;

// The active user's settings, or the static default record when no user is active (never null).
cProfileSettings* GetActiveSettings();
// The active user's unlock record, or the static default record (never null).
cUnlockState* GetActiveUnlockState();
// The active user's saved run, or the static zeroed record (never null).
cSavedRun* GetActiveSavedRun();
// Unlock notices are waiting in the active user's list for the unlock screen.
bool AreUnlockNoticesWaiting();
// The active user's last chosen challenge := i; nothing without active profile data.
void SetActiveLastChallenge(int32_t i);
// Asks the active user's profile to save, at once or a second later; nothing without an active user.
void RequestActiveProfileSave(bool now);
