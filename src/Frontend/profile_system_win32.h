#pragma once
// The profile system over the online platform and the local file: it registers the profile's
// listeners, names the local save file, makes the one user and brings its state from the platform, and
// pumps the platform every update while signed in.
#include <string>

#include "Frontend/profile_system.h"

class cProfileSystem_Win32 : public cProfileSystem {
public:
    // The listeners (kept in platform_listeners), the path, then the one user: its data object from the
    // callback, its sign-in, achievements, friends and stored copies.
    void Init() override;
    // The platform's data pump while signed in; a platform error there is dropped.
    void Pump(float dt) override;

    // The local save file.
    std::string profile_path;
};

// The game's profile name, which names its local save file.
inline constexpr const char* default_profile_name = "KeloDravVN";

// The local save file of a profile name: the profile folder, a slash, the name and ".dat". Only a plain
// file name is taken (one that could lead out of the folder, or none, gives the default name).
std::string profile_file_path(const char* profile_name);
