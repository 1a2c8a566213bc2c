/*
 * Keeps the known achievements in one process-wide map and answers the stats_t calls on them.
 * Setting an achievement only adds its name to unsaved_; a store call hands those names to a
 * queued answer, and the map changes when that answer is delivered with success. Reads lay the
 * unsaved names over the map, so a caller sees its own unlock before it is stored. The stats_t
 * operations go through begin_call first, so a call that throws there changes nothing here.
 */
#include <map>

#include "Platform/Online/call_names.h"
#include "Platform/Online/calls.h"
#include "Platform/Online/online.h"
#include "Platform/System/wall_clock.h"

namespace platform::online {
namespace {

struct achievements_state_t {
    std::map<std::string, achievement_state_t, std::less<>> stored;
    uint32_t sets = 0;
    uint32_t stores = 0;

    // The map starts with twelve entries, ACHIEVEMENT_0 to ACHIEVEMENT_11; another name is unknown
    // until define_achievement adds it.
    achievements_state_t() {
        for (int n = 0; n < 12; ++n)
            stored.emplace("ACHIEVEMENT_" + std::to_string(n), achievement_state_t{});
    }
};

achievements_state_t& state() {
    static achievements_state_t s;
    return s;
}

achievement_state_t& defined(const char* name) {
    // A null name takes the same path as an unknown one, because a string_view must not be built
    // from null; both end in the throw below.
    auto found = name ? state().stored.find(std::string_view(name)) : state().stored.end();
    if (found == state().stored.end())
        throw online_error_t("unknown achievement");
    return found->second;
}

uint32_t unix_seconds() {
    return uint32_t((system_time_as_filetime() - filetime_of_unix_epoch) / filetime_ticks_per_second);
}

} // namespace

void stats_t::request_user_stats_and_achievements(uint64_t user) {
    const call_fault_t fault = begin_call(call::request_user_stats, std::to_string(user));
    const uint64_t whom = user == 0 ? service_faults().own_user_id : user;
    queue_answer(fault, [whom](bool ok) {
        notify_listeners<user_stats_and_achievements_retrieve_listener_t>(
            listener_type::user_stats_and_achievements_retrieve, [&](auto& l) {
                if (ok)
                    l.on_user_stats_and_achievements_retrieve_success(whom);
                else
                    l.on_user_stats_and_achievements_retrieve_failure(whom, failure_reason::connection_failure);
            });
    });
}

void stats_t::get_achievement(const char* name, bool& unlocked, uint32_t& unlock_time, uint64_t) {
    const call_fault_t fault = begin_call(call::get_achievement, name ? name : "");
    if (fault.outcome == call_outcome::refuse)
        throw online_error_t("achievement refused");
    const achievement_state_t& a = defined(name);
    unlocked = a.unlocked;
    unlock_time = a.unlock_time;
    for (const std::string& set : unsaved_)
        if (set == name) {
            unlocked = true;
            // An unsaved unlock has no stored time yet, so the current time is reported, and a
            // later read can report a later one. A stored time other than zero is kept.
            unlock_time = unlock_time ? unlock_time : unix_seconds();
        }
}

void stats_t::set_achievement(const char* name) {
    const call_fault_t fault = begin_call(call::set_achievement, name ? name : "");
    if (fault.outcome == call_outcome::refuse)
        throw online_error_t("achievement refused");
    // Called only for its throw: an unknown or null name stops here, before it is counted or
    // turned into a string by push_back.
    defined(name);
    ++state().sets;
    unsaved_.push_back(name);
}

void stats_t::store_stats_and_achievements() {
    const call_fault_t fault = begin_call(call::store_stats);
    ++state().stores;
    std::vector<std::string> storing = std::move(unsaved_);
    // A moved-from vector has unspecified contents, so it is emptied explicitly before the next
    // set_achievement adds to it.
    unsaved_.clear();
    queue_answer(fault, [storing = std::move(storing)](bool ok) {
        // Each name is looked up again because it may have been removed since the call. One
        // already unlocked keeps its time, so a name set twice, or an answer delivered twice,
        // changes the map once.
        if (ok)
            for (const std::string& name : storing)
                if (auto found = state().stored.find(name); found != state().stored.end() && !found->second.unlocked)
                    found->second = {true, unix_seconds()};
        notify_listeners<stats_and_achievements_store_listener_t>(listener_type::stats_and_achievements_store,
                                                                  [&](auto& l) {
                                                                      if (ok)
                                                                          l.on_user_stats_and_achievements_store_success();
                                                                      else
                                                                          l.on_user_stats_and_achievements_store_failure(
                                                                              failure_reason::connection_failure);
                                                                  });
    });
}

void define_achievement(const std::string& name, achievement_state_t s) { state().stored.insert_or_assign(name, s); }

void remove_achievement(const std::string& name) { state().stored.erase(name); }

// The pointer leads into the map and is valid until that achievement is removed or everything is
// reset.
const achievement_state_t* stored_achievement(const std::string& name) {
    auto found = state().stored.find(name);
    return found == state().stored.end() ? nullptr : &found->second;
}

uint32_t achievement_sets() { return state().sets; }

uint32_t achievement_stores() { return state().stores; }

void reset_achievements() { state() = achievements_state_t{}; }

} // namespace platform::online
