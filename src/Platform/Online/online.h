#pragma once
// Stand-in for the online platform's client library: one instance that is created, initialised with
// the product's client identifier and secret, asked to sign in, and pumped; the pump delivers
// notifications to the listeners registered for their type. The local service signs in the
// operating-system user at the first pump after the request, reports the game language from the
// locale, and keeps leaderboards and a friend list in memory (stats.h, friends.h). Tests choose how
// initialisation, sign-in and the language query behave; the other calls take their faults and leave
// their traces through calls.h.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Platform/Online/friends.h"
#include "Platform/Online/stats.h"
#include "Platform/Online/storage.h"

namespace platform::online {

// Every failure of the library is thrown as this.
class online_error_t : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The storage has no file of that name: the one error that means a file is absent. Any other error of
// a storage call leaves open whether the file is there.
class no_such_file_error_t : public online_error_t {
public:
    using online_error_t::online_error_t;
};

enum class listener_type : int {
    auth = 7,
    user_stats_and_achievements_retrieve = 12,
    stats_and_achievements_store = 13,
    leaderboards_retrieve = 15,
    leaderboard_entries_retrieve = 16,
    leaderboard_score_update = 17,
    friend_list = 23,
};

class listener_t {
public:
    virtual ~listener_t() = default;
};

enum class auth_failure_reason : int { undefined, service_unavailable, no_license, invalid_credentials };

class auth_listener_t : public listener_t {
public:
    virtual void on_auth_success() = 0;
    virtual void on_auth_failure(auth_failure_reason reason) = 0;
    virtual void on_auth_lost() = 0;
};

// Why an asynchronous request failed.
enum class failure_reason : int { undefined, connection_failure };

// A user's statistics and achievements arrived (type 12); they can be read through stats_t.
class user_stats_and_achievements_retrieve_listener_t : public listener_t {
public:
    virtual void on_user_stats_and_achievements_retrieve_success(uint64_t user) = 0;
    virtual void on_user_stats_and_achievements_retrieve_failure(uint64_t user, failure_reason reason) = 0;
};

// The achievements set since the last store were stored (type 13).
class stats_and_achievements_store_listener_t : public listener_t {
public:
    virtual void on_user_stats_and_achievements_store_success() = 0;
    virtual void on_user_stats_and_achievements_store_failure(failure_reason reason) = 0;
};

// The friend list arrived (type 23); it can be read through friends_t.
class friend_list_listener_t : public listener_t {
public:
    virtual void on_friend_list_retrieve_success() = 0;
    virtual void on_friend_list_retrieve_failure(failure_reason reason) = 0;
};

// The leaderboard definitions arrived (type 15).
class leaderboards_retrieve_listener_t : public listener_t {
public:
    virtual void on_leaderboards_retrieve_success() = 0;
    virtual void on_leaderboards_retrieve_failure(failure_reason reason) = 0;
};

// Entries of a board arrived (type 16) for the request of that number (stats.h); entry_count of them
// can be read through stats_t.
class leaderboard_entries_retrieve_listener_t : public listener_t {
public:
    virtual void on_leaderboard_entries_retrieve_success(const char* name, uint32_t entry_count,
                                                         request_t request) = 0;
    virtual void on_leaderboard_entries_retrieve_failure(const char* name, failure_reason reason,
                                                         request_t request) = 0;
};

// The score post of that number (stats.h) was taken (type 17); the ranks are from 1, 0 for none.
class leaderboard_score_update_listener_t : public listener_t {
public:
    virtual void on_leaderboard_score_update_success(const char* name, int32_t score, uint32_t old_rank,
                                                     uint32_t new_rank, request_t request) = 0;
    virtual void on_leaderboard_score_update_failure(const char* name, int32_t score, failure_reason reason,
                                                     request_t request) = 0;
};

// Listeners by type. One registrar serves the process, so a listener outliving an instance stays safe.
class listener_registrar_t {
public:
    void register_listener(listener_type type, listener_t* listener);
    void unregister_listener(listener_type type, listener_t* listener);
    std::vector<listener_t*> listeners(listener_type type) const;
    bool is_registered(listener_type type, listener_t* listener) const;
    size_t count() const { return entries_.size(); }

private:
    struct entry {
        listener_type type;
        listener_t* listener;
    };
    std::vector<entry> entries_;
};

listener_registrar_t& listener_registrar();

// Tells every listener of the type, skipping one that an earlier listener unregistered meanwhile.
template <class Listener, class Tell>
void notify_listeners(listener_type type, Tell tell) {
    for (listener_t* l : listener_registrar().listeners(type))
        if (listener_registrar().is_registered(type, l))
            tell(*static_cast<Listener*>(l));
}

// A listener that registers itself for its type on construction and unregisters on destruction.
template <class Interface, listener_type Type>
class self_registering_listener_t : public Interface {
public:
    self_registering_listener_t() { listener_registrar().register_listener(Type, this); }
    ~self_registering_listener_t() override { listener_registrar().unregister_listener(Type, this); }
    self_registering_listener_t(const self_registering_listener_t&) = delete;
    self_registering_listener_t& operator=(const self_registering_listener_t&) = delete;
};

struct init_options_t {
    std::string client_id;
    std::string client_secret;
    bool throttle = true;
};

class user_t {
public:
    // Asks the service to sign in; the answer arrives through the pump. Throws before init.
    void sign_in(uint32_t flags);
    bool signed_in() const { return signed_in_; }
    const std::string& name() const { return name_; }
    // The signed-in user's 64-bit platform id.
    uint64_t id();

private:
    friend class instance_t;
    bool requested_ = false;
    bool answered_ = false;
    bool signed_in_ = false;
    std::string name_;
};

class apps_t {
public:
    // The platform's name of the language the user plays in ("english", "german", ...).
    std::string current_game_language(uint64_t product_id);
};

class instance_t {
public:
    // Throws online_error_t when already initialised or when a failure is injected.
    void init(const init_options_t& options);
    listener_registrar_t& listener_registrar() { return online::listener_registrar(); }
    user_t& user();
    apps_t& apps();
    stats_t& stats() { return stats_; }
    friends_t& friends() { return friends_; }
    storage_t& storage() { return storage_; }
    // Delivers pending notifications to the registered listeners.
    void process_data();
    void shutdown();

    bool initialised() const { return initialised_; }
    bool is_shut_down() const { return shut_down_; }
    // The credentials the product gave at init; kept for the service, never printed.
    const init_options_t& options() const { return options_; }

private:
    bool initialised_ = false;
    bool shut_down_ = false;
    init_options_t options_;
    user_t user_;
    apps_t apps_;
    stats_t stats_;
    friends_t friends_;
    storage_t storage_;
};

// The one instance: create replaces nothing when one exists, get is null before create and after
// reset.
instance_t* create_instance();
instance_t* get_instance();
void reset_instance();

// The platform's language name for a locale text such as "de_DE.UTF-8"; "english" when unknown.
std::string language_name_from_locale(const std::string& locale);

// Test controls.
enum class sign_in_outcome { success, failure, lost, no_answer };
struct service_faults_t {
    bool throw_on_init = false;
    bool throw_on_sign_in = false;
    bool throw_on_language = false;
    sign_in_outcome sign_in = sign_in_outcome::success;
    std::optional<std::string> language; // reported instead of the locale's
    uint64_t own_user_id = 0x0000'0001'0000'03E9; // the signed-in user's platform id

    // Hostile leaderboard answers: all of a board instead of the asked entries, an entry count that
    // lies, persona names that fill the whole buffer without a terminating NUL.
    bool answer_whole_board = false;
    std::optional<uint32_t> reported_entry_count;
    bool unterminated_persona_names = false;

    // Storage: a read returns at most this many bytes; the size query adds this to the true size
    // (wrapping); a write fails after this many bytes (the stored file stays as it was, the call throws).
    std::optional<uint32_t> storage_read_limit;
    int64_t storage_size_lie = 0;
    std::optional<uint32_t> storage_write_cut_at;
};
service_faults_t& service_faults();
// Drops the instance, every registered listener, every fault, the call log, the boards and the friends.
void reset_service();

} // namespace platform::online
