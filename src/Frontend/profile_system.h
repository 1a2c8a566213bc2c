#pragma once
// The profile system: one process-wide object that keeps the players' profiles and talks to the
// online platform for them. Only what the program entry and the input need exists yet; temporary
// bodies.
#include <cstdint>

// One player's profile; the pad index is the pad the player uses (-1 none).
class cPlayerProfile {
public:
    int32_t user_index = 0;
    int32_t pad_index = -1;
};

class cProfileSystem {
public:
    void OnAppActivated() { app_inactive = false; }
    void OnAppDeactivated() { app_inactive = true; }
    // Makes the user (-1 none) the active one, using that pad; the active profile or null.
    cPlayerProfile* SetActiveUser(int32_t index, int32_t pad);
    void Update() { ++updates; }

    bool app_inactive = false;
    int32_t active_user = -1;
    // Temporary: the one user of this platform.
    cPlayerProfile user;
    int updates = 0;
};

// Null when there is no profile system.
extern cProfileSystem* profile_system;

// Each returns false when the system does not exist (Create: when one already does).
bool ProfileSystem_Create();
bool ProfileSystem_Destroy();
// The application lost (true) or regained (false) activation.
bool ProfileSystem_SetAppActive(bool inactive);
// The profile system's per-update work.
bool ProfileSystem_Update();
// The active user's profile; null without a profile system or an active user.
cPlayerProfile* GetActiveProfile();
