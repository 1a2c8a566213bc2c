#pragma once
// The online platform at start-up: initialisation with the product's credentials, the blocking
// sign-in wait (which writes the online session's sign-in) and the game language. The program ends
// the session (shutdown_online_platform) at shut-down.
#include <cstdint>
#include <string>

#include "Frontend/online_session.h"
#include "Platform/Online/online.h"

class settings_file_t;

// 0 while sign-in is pending, 1 after success, -1 after failure or loss. Written by the listener.
extern int32_t auth_state;

// The product's registration with the platform. Not built in: read from the settings file
// ("platform_client_id", "platform_client_secret"), empty by default, and never printed.
inline constexpr const char* platform_credential_keys[] = {"platform_client_id", "platform_client_secret"};
struct platform_credentials_t {
    std::string client_id;
    std::string client_secret;
};
platform_credentials_t read_platform_credentials(const settings_file_t& settings);

// Creates and initialises the platform instance, asks for sign-in and pumps the platform every
// 100 ms until it answers or the wait runs out. A platform error leaves the program unsigned.
void start_online_platform(const platform_credentials_t& credentials);

// The language number of a platform language name; 0 (english) for any other name.
int32_t language_from_platform_name(const std::string& name);
// The platform's game language as a number; 0 without a query when default_language is set, and
// 0 when the platform fails.
int32_t query_game_language(bool default_language);
