#include "Frontend/profile_system.h"

cProfileSystem* profile_system = nullptr;

bool ProfileSystem_Create() {
    if (profile_system)
        return false;
    profile_system = new cProfileSystem();
    return true;
}

bool ProfileSystem_Destroy() {
    if (!profile_system)
        return false;
    delete profile_system;
    profile_system = nullptr;
    return true;
}

bool ProfileSystem_SetAppActive(bool inactive) {
    if (!profile_system)
        return false;
    if (inactive)
        profile_system->OnAppDeactivated();
    else
        profile_system->OnAppActivated();
    return true;
}
