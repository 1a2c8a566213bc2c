#include "Game/World/profile_services.h"

#include "Frontend/frontend_manager.h"
#include "Frontend/profile_system.h"

// Temporary: only the profile system exists yet; the leaderboards and the configuration follow.
void startup_profile_services(int) { ProfileSystem_Create(); }

void shutdown_profile_services(bool close_frontend) {
    if (close_frontend)
        frontend_manager.Shutdown();
    ProfileSystem_Destroy();
}
