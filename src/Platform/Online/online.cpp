/*
 * Runs the life of the single instance and its sign-in exchange. A caller creates the instance,
 * calls init, then user_t::sign_in, which only records the request; process_data later answers it,
 * tells the auth listeners through the process-wide registrar, and then delivers the answers of
 * other calls. One faults record, open to tests through service_faults, is read at the time of
 * each call and decides its outcome. Shutdown keeps the instance object, while reset_instance
 * destroys it.
 */
#include "Platform/Online/online.h"

#include <algorithm>
#include <memory>
#include <strings.h>

#include "Platform/Online/call_names.h"
#include "Platform/Online/calls.h"
#include "Platform/Online/fault_switch.h"
#include "Platform/Online/leaderboards_file.h"
#include "Platform/System/process.h"

namespace platform::online {
namespace {

std::unique_ptr<instance_t>& current() {
    static std::unique_ptr<instance_t> instance;
    return instance;
}

service_faults_t faults;

} // namespace

void listener_registrar_t::register_listener(listener_type type, listener_t* listener) {
    entries_.push_back({type, listener});
}

void listener_registrar_t::unregister_listener(listener_type type, listener_t* listener) {
    // A pair registered twice is held and told twice; one call here removes both.
    std::erase_if(entries_, [&](const entry& e) { return e.type == type && e.listener == listener; });
}

std::vector<listener_t*> listener_registrar_t::listeners(listener_type type) const {
    // The result is a copy, so notify_listeners can go on iterating while a listener registers or
    // unregisters others.
    std::vector<listener_t*> found;
    for (const entry& e : entries_)
        if (e.type == type)
            found.push_back(e.listener);
    return found;
}

bool listener_registrar_t::is_registered(listener_type type, listener_t* listener) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const entry& e) { return e.type == type && e.listener == listener; });
}

listener_registrar_t& listener_registrar() {
    static listener_registrar_t registrar;
    return registrar;
}

void user_t::sign_in(uint32_t) {
    instance_t* instance = get_instance();
    if (!instance || !instance->initialised())
        throw online_error_t("sign-in before initialisation");
    if (faults.throw_on_sign_in)
        throw online_error_t("sign-in refused");
    // Clearing answered_ lets a repeated request be answered again.
    requested_ = true;
    answered_ = false;
}

uint64_t user_t::id() {
    begin_call(call::user_id);
    return faults.own_user_id;
}

std::string apps_t::current_game_language(uint64_t) {
    if (faults.throw_on_language)
        throw online_error_t("language unavailable");
    if (faults.language)
        return *faults.language;
    // An empty variable counts as unset, and the first non-empty one decides alone: LC_ALL=C gives
    // english even when LANG is de_DE.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (auto value = environment_variable(variable); value && !value->empty())
            return language_name_from_locale(*value);
    return "english";
}

void instance_t::init(const init_options_t& options) {
    if (initialised_)
        throw online_error_t("already initialised");
    // Thrown before anything is stored, so a later init can still succeed.
    if (faults.throw_on_init)
        throw online_error_t("initialisation failed");
    options_ = options;
    initialised_ = true;
    if (const std::string boards = leaderboards_file_path(); !boards.empty())
        load_leaderboards_file(boards);
    apply_online_faults_from_environment();
}

user_t& instance_t::user() { return user_; }

apps_t& instance_t::apps() { return apps_; }

void instance_t::process_data() {
    if (user_.requested_ && !user_.answered_ && faults.sign_in != sign_in_outcome::no_answer) {
        // Set before the listeners run: one that calls sign_in again clears it and is answered at
        // the next pump, and one that pumps gets no second answer. With no_answer the request
        // stays open.
        user_.answered_ = true;
        if (faults.sign_in == sign_in_outcome::success) {
            user_.signed_in_ = true;
            user_.name_ = user_name();
        }
        notify_listeners<auth_listener_t>(listener_type::auth, [](auth_listener_t& auth) {
            switch (faults.sign_in) {
            case sign_in_outcome::success: auth.on_auth_success(); break;
            case sign_in_outcome::failure: auth.on_auth_failure(auth_failure_reason::service_unavailable); break;
            case sign_in_outcome::lost: auth.on_auth_lost(); break;
            case sign_in_outcome::no_answer: break;
            }
        });
    }
    deliver_answers();
}

// get_instance still returns the object afterwards, but sign_in throws until init is called again.
void instance_t::shutdown() {
    shut_down_ = true;
    initialised_ = false;
    user_ = user_t{};
    drop_pending_answers();
}

instance_t* create_instance() {
    if (!current())
        current() = std::make_unique<instance_t>();
    return current().get();
}

instance_t* get_instance() { return current().get(); }

void reset_instance() {
    // Pointers from create_instance and get_instance dangle from here on.
    current().reset();
    drop_pending_answers();
}

std::string language_name_from_locale(const std::string& locale) {
    // "ll_CC.codeset@modifier": the language, then the country where it matters.
    std::string language = locale.substr(0, locale.find_first_of("_.@"));
    std::string country;
    // The underscore must directly follow the language, since in de.ISO_8859-1 it belongs to the
    // codeset. For de_DE.UTF-8 it is at 2 and the dot at 5, so 5 - 2 - 1 = 2 characters, DE, are
    // taken; with no dot the count is huge and substr stops at the end.
    if (size_t underscore = locale.find('_'); underscore != std::string::npos && underscore == language.size())
        country = locale.substr(underscore + 1, locale.find_first_of(".@", underscore) - underscore - 1);
    struct row {
        const char* code;
        const char* name;
    };
    static const row names[] = {
        {"de", "german"},   {"es", "spanish"}, {"fr", "french"},    {"it", "italian"},   {"ja", "japanese"},
        {"zh", "chinese"},  {"hu", "hungarian"}, {"pl", "polish"},  {"ru", "russian"},   {"nl", "dutch"},
        {"ko", "korean"},   {"tr", "turkish"}, {"cs", "czech"},     {"sv", "swedish"},   {"da", "danish"},
        {"fi", "finnish"},  {"no", "norwegian"}, {"nb", "norwegian"},
    };
    // Only here does the country choose: pt_BR gives brazilian-portuguese, while pt_PT and plain
    // pt give portuguese.
    if (strcasecmp(language.c_str(), "pt") == 0)
        return strcasecmp(country.c_str(), "BR") == 0 ? "brazilian-portuguese" : "portuguese";
    for (const row& r : names)
        if (strcasecmp(language.c_str(), r.code) == 0)
            return r.name;
    return "english";
}

service_faults_t& service_faults() { return faults; }

void reset_service() {
    reset_instance();
    faults = service_faults_t{};
    // Listeners still alive are only forgotten, not deleted; their later unregister call finds
    // nothing to erase.
    listener_registrar() = listener_registrar_t{};
    reset_calls();
    reset_leaderboards();
    reset_friends();
    reset_achievements();
}

} // namespace platform::online
