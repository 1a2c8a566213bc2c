/*
 * Signs in to the online platform at start-up and takes the game language from it.
 * start_online_platform blocks until the listener's callbacks change auth_state or the wait gives
 * up, then writes the outcome to platform_signed_in. query_game_language asks the same platform
 * instance, so it has to come later. Both catch the platform's own errors, and the program goes
 * on.
 */
#include "Program/online_startup.h"

#include <strings.h>

#include <memory>

#include "Core/settings_file.h"

namespace online = platform::online;

int32_t auth_state = 0;

platform_credentials_t read_platform_credentials(const settings_file_t& settings) {
    platform_credentials_t credentials;
    if (const settings_entry_t* id = settings.find(platform_credential_keys[0]))
        credentials.client_id = id->text;
    if (const settings_entry_t* secret = settings.find(platform_credential_keys[1]))
        credentials.client_secret = secret->text;
    return credentials;
}

namespace {

// Reports the sign-in answer through auth_state; registered for its lifetime.
class AuthListener final : public online::self_registering_listener_t<online::auth_listener_t, online::listener_type::auth> {
public:
    void on_auth_success() override { auth_state = 1; }
    void on_auth_failure(online::auth_failure_reason) override { auth_state = -1; }
    void on_auth_lost() override { auth_state = -1; }
};

} // namespace

void start_online_platform(const platform_credentials_t& credentials) {
    std::unique_ptr<AuthListener> listener;
    try {
        online::instance_t* instance = online::create_instance();
        instance->init({credentials.client_id, credentials.client_secret, true});
        // Registered before sign_in, so that an answer given at once still finds a listener.
        listener = std::make_unique<AuthListener>();
        online::get_instance()->user().sign_in(0);
        wait_for_platform_answer(auth_state); // unanswered: on unsigned
        // An auth_state still 0 after the wait counts as unsigned, like -1; a thrown error skips
        // this line and leaves platform_signed_in as it was.
        platform_signed_in = auth_state == 1 ? 1 : 0;
    } catch (const online::online_error_t&) {
        // The program runs unsigned.
    }
    listener.reset();
}

// Program entry uses the number as an index into text_language_stems, so a number added here needs
// a stem there.
int32_t language_from_platform_name(const std::string& name) {
    if (name == "spanish")
        return 2;
    struct row {
        const char* name;
        int32_t number;
    };
    static const row languages[] = {
        {"german", 1},     {"italian", 3},  {"french", 4},  {"portuguese", 5},
        {"brazilian-portuguese", 6}, {"japanese", 8}, {"chinese", 9},
    };
    for (const row& r : languages)
        if (strcasecmp(name.c_str(), r.name) == 0)
            return r.number;
    return 0;
}

int32_t query_game_language(bool default_language) {
    if (default_language)
        return 0;
    try {
        if (online::instance_t* instance = online::get_instance())
            return language_from_platform_name(instance->apps().current_game_language(0));
    } catch (const online::online_error_t&) {
    }
    return 0;
}
