#pragma once
// The profile system: one process-wide object that keeps the players' profiles and talks to the
// online platform for them. Only what the program entry needs exists yet; temporary bodies.

class cProfileSystem {
public:
    void OnAppActivated() { app_inactive = false; }
    void OnAppDeactivated() { app_inactive = true; }

    bool app_inactive = false;
};

// Null when there is no profile system.
extern cProfileSystem* profile_system;

// Each returns false when the system does not exist (Create: when one already does).
bool ProfileSystem_Create();
bool ProfileSystem_Destroy();
// The application lost (true) or regained (false) activation.
bool ProfileSystem_SetAppActive(bool inactive);
