/*
 * Supplies the platform side of the profile system: it works out the save path, makes the
 * listeners and the single user, and feeds the platform's data pump. Init reads the configured
 * profile name and callback, so Configure has to run before it.
 */
#include "Frontend/profile_system_win32.h"

#include <cstdio>

#include "Frontend/online_session.h"
#include "Frontend/player_profile_win32.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_listeners.h"
#include "Gui/input.h"
#include "Platform/Online/storage.h"
#include "Platform/System/files.h"

namespace online = platform::online;

std::string profile_file_path(const char* profile_name) {
    // The save, its temporaries and its ".damaged" names all follow the name: it must not lead elsewhere.
    std::string name = profile_name ? profile_name : "";
    if (!online::is_plain_file_name(name)) {
        std::fprintf(stderr, "profile: the profile name \"%s\" is not a plain file name; \"%s\" is used\n",
                     name.c_str(), default_profile_name);
        name = default_profile_name;
    }
    return platform::profile_folder() + "/" + name + ".dat";
}

void cProfileSystem_Win32::Init() {
    platform_listeners.push_back(new FriendListListener());
    platform_listeners.push_back(new UserStatsAndAchievementsRetrieveListener());
    platform_listeners.push_back(new StatsAndAchievementsStoreListener());
    profile_path = profile_file_path(config.profile_name);

    // Users made before go, and no user is active.
    if (active_user >= 0) {
        // Left as it was, an active index of 0 would name the new user below before anyone had
        // activated it. Unlike SetActiveUser, this raises no events.
        active_user = -1;
        active_mask = 0;
        active_user_pad = -1;
    }
    users.clear();
    PublishActiveProfileRecords();
    // The array was just emptied, so this user gets index 0, the one the base UserIndexOfPad gives
    // for a pad.
    auto* user = static_cast<cPlayerProfile_Win32*>(AddUser(std::make_unique<cPlayerProfile_Win32>()));
    if (config.callback)
        user->SetData(config.callback->CreateProfileData());
    user->sync_platform_achievements(true);
    user->OnCreated();
}

void cProfileSystem_Win32::Pump(float) {
    online::instance_t* platform = online::get_instance();
    if (!platform_signed_in || !platform)
        return;
    // An error escaping from here would end Update before the users and their pending events had
    // their turn.
    try {
        platform->process_data();
    } catch (const online::online_error_t&) {
    }
}
