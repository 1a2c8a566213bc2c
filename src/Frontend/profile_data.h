#pragma once
// A player's saved data as the profile system holds it: the game's records (settings, progress, run
// tracker, saved run, unlocks) for one user.
#include <cstdint>

#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/GlobalData/profile_records.h"

// One user's saved data, as the profile system holds it.
class iPlayerProfileData {
public:
    virtual ~iPlayerProfileData() = default;
};

// The game's profile data, made with its defaults. Temporary: its records are not read or saved yet.
class cPlayerProfileData : public iPlayerProfileData {
public:
    cPlayerProfileData() = default;

    // The challenge chosen last (-1 none), where the challenge menu opens.
    void SetLastChallenge(int32_t index) { last_challenge = index; }

    cProfileSettings settings;
    kdr_progress_data_t progress;
    kdr_run_tracker_t run_tracker;
    cSavedRun saved_run;
    cUnlockState unlock_state;
    int32_t last_challenge = -1;
};

// The active user's profile data; null until profiles load. Temporary: the profile system does not
// load data yet, so only SetActiveProfileData (tests) sets it.
cPlayerProfileData* GetActiveProfileData();
// Makes data (or none) the active user's and points the game's active_profile_records at its records.
void SetActiveProfileData(cPlayerProfileData* data);
