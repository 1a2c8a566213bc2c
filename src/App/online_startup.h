#pragma once
// The online platform at start-up and shut-down: initialisation with the product's credentials, the
// blocking sign-in wait, the game language, and the listeners the program deletes at the end.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Online/online.h"

class settings_file_t;

// 0 while sign-in is pending, 1 after success, -1 after failure or loss. Written by the listener.
extern int32_t auth_state;
// 1 when the start-up sign-in succeeded; the online services do no platform work while it is 0.
extern uint8_t platform_signed_in;
// Listener objects that the online services create; the program deletes them at shut-down.
extern std::vector<platform::online::listener_t*> platform_listeners;
// The signed-in user's platform id first, then his friends' ids; emptied at shut-down.
extern std::vector<uint64_t> friend_ids;

// The product's registration with the platform. Not built in: read from the settings file
// ("platform_client_id", "platform_client_secret"), empty by default, and never printed.
struct platform_credentials_t {
    std::string client_id;
    std::string client_secret;
};
platform_credentials_t read_platform_credentials(const settings_file_t& settings);

// How long a wait for the platform's answer (the sign-in, the leaderboard definitions) lasts at most.
constexpr int64_t sign_in_wait_seconds = 30;

// Pumps the platform every 100 ms until answer is non-zero (a listener writes it) or the wait runs
// out; false when it ran out. Platform errors pass to the caller.
bool wait_for_platform_answer(const int32_t& answer);

// Creates and initialises the platform instance, asks for sign-in and pumps the platform every
// 100 ms until it answers or the wait runs out. A platform error leaves the program unsigned.
void start_online_platform(const platform_credentials_t& credentials);

// The language number of a platform language name; 0 (english) for any other name.
int32_t language_from_platform_name(const std::string& name);
// The platform's game language as a number; 0 without a query when default_language is set, and
// 0 when the platform fails.
int32_t query_game_language(bool default_language);

// Deletes every listener of platform_listeners and empties friend_ids, then shuts the platform
// instance down.
void shutdown_online_platform();
