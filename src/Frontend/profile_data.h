#pragma once
// A player's saved data as the profile system holds it: the game's records (settings, saved run,
// unlocks) for one user.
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

    cProfileSettings settings;
    cSavedRun saved_run;
    cUnlockState unlock_state;
};
