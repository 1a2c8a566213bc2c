#include "Frontend/profile_system.h"

cProfileSystem* profile_system = nullptr;

cPlayerProfile* cProfileSystem::SetActiveUser(int32_t index, int32_t pad) {
    if (index != 0) { // the platform has one user
        active_user = -1;
        return nullptr;
    }
    active_user = index;
    user.pad_index = pad;
    return &user;
}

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

bool ProfileSystem_Update() {
    if (!profile_system)
        return false;
    profile_system->Update();
    return true;
}

cPlayerProfile* GetActiveProfile() {
    if (!profile_system || profile_system->active_user < 0)
        return nullptr;
    return &profile_system->user;
}
