#include "Program/profile_services.h"

#include <cstring>

#include "App/application.h"
#include "Core/timer.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/leaderboard.h"
#include "Frontend/profile_callback.h"
#include "Frontend/profile_system.h"
#include "Frontend/profile_system_win32.h"
#include "Program/scripted_clocks.h"

void startup_profile_services(int, bool scripted) {
    ProfileSystem_Create();
    Leaderboard_Create();
    // A scripted run's leaderboard answers that never come fail at the same updates however fast it runs.
    if (leaderboard_service)
        leaderboard_service->clock_ms = scripted ? updates_clock_ms : nullptr;
    ProfileSystem_Start();
    Leaderboard_Init();

    cProfileSystemConfig config;
    config.flags = cProfileSystemConfig::achievements | cProfileSystemConfig::profile_name_bit |
                   cProfileSystemConfig::option_d_bit | cProfileSystemConfig::callback_bit;
    // A scripted run's saves (and their outcomes) come at the same updates however fast it runs.
    config.clock = scripted ? updates_clock_ms : get_time_ms;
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
    // However the run ended (the script's last line, the frame limit, a signal, the window closed), a
    // save asked for in its last second is still waiting: it is written before the system goes. Saves
    // run whole on this thread, so none is halfway.
    ProfileSystem_FinishSaves();
    Leaderboard_Destroy();
    ProfileSystem_Destroy();
}
