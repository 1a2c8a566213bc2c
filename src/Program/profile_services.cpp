#include "Program/profile_services.h"

#include <cstring>

#include "Core/timer.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/leaderboard.h"
#include "Frontend/profile_callback.h"
#include "Frontend/profile_system.h"
#include "Frontend/profile_system_win32.h"

void startup_profile_services(int) {
    ProfileSystem_Create();
    Leaderboard_Create();
    ProfileSystem_Start();
    Leaderboard_Init();

    cProfileSystemConfig config;
    config.flags = cProfileSystemConfig::achievements | cProfileSystemConfig::profile_name_bit |
                   cProfileSystemConfig::option_d_bit | cProfileSystemConfig::callback_bit;
    config.clock = get_time_ms;
    config.achievement_count = 12;
    std::strcpy(config.profile_name, default_profile_name);
    config.option_d = 0;
    config.callback = &profile_system_callback;
    if (profile_system) {
        profile_system->Configure(config);
        profile_system->Init();
    }
}

void shutdown_profile_services(bool close_frontend) {
    if (close_frontend)
        frontend_manager.Shutdown();
    Leaderboard_Destroy();
    ProfileSystem_Destroy();
}
