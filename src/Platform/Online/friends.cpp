/*
 * Serves the friend list and the persona names from one static state. The list is read by count
 * and index, while names live in a separate map by user id that also takes names from outside the
 * list through remember_persona_name. The signed-in user's own name comes from the instance
 * instead of the map.
 */
#include "Platform/Online/friends.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Platform/Online/call_names.h"
#include "Platform/Online/calls.h"
#include "Platform/Online/online.h"

namespace platform::online {
namespace {

struct friends_state_t {
    std::vector<friend_t> list;
    std::map<uint64_t, std::string> personas;
};

friends_state_t& state() {
    static friends_state_t s;
    return s;
}

} // namespace

void friends_t::request_friend_list() {
    const call_fault_t fault = begin_call(call::request_friend_list);
    queue_answer(fault, [](bool ok) {
        notify_listeners<friend_list_listener_t>(listener_type::friend_list, [&](friend_list_listener_t& l) {
            if (ok)
                l.on_friend_list_retrieve_success();
            else
                l.on_friend_list_retrieve_failure(failure_reason::connection_failure);
        });
    });
}

uint32_t friends_t::friend_count() {
    // The returned fault is not used, so only a cut connection or a throwing fault affects this
    // call; it returns its value directly and queues no answer.
    begin_call(call::friend_count);
    return uint32_t(state().list.size());
}

uint64_t friends_t::friend_by_index(uint32_t index) {
    begin_call(call::friend_by_index, std::to_string(index));
    if (index >= state().list.size())
        throw online_error_t("friend index out of range");
    return state().list[index].id;
}

void friends_t::persona_name_copy(uint64_t user, char* buffer, uint32_t size) {
    begin_call(call::persona_name, std::to_string(user));
    if (size == 0)
        return;
    const std::string name = persona_name_of(user);
    if (service_faults().unterminated_persona_names) {
        // A hostile library: the name fills the buffer and the NUL is left out.
        std::memset(buffer, 'x', size);
        // The name overwrites the start of the filler: "Bob" in a buffer of 5 gives "Bobxx", with
        // no NUL.
        std::memcpy(buffer, name.data(), std::min<size_t>(name.size(), size));
        return;
    }
    // One byte is kept back for the NUL: "Robert" in a buffer of 4 has length min(6, 3) = 3 and
    // becomes "Rob".
    const size_t length = std::min<size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
}

void set_friends(std::vector<friend_t> friends) {
    // Names are added to the map before the list is moved away. Users of an earlier list keep
    // their names, since nothing is removed here.
    for (const friend_t& f : friends)
        state().personas[f.id] = f.persona_name;
    state().list = std::move(friends);
}

const std::vector<friend_t>& friend_list() { return state().list; }

std::string persona_name_of(uint64_t user) {
    // The instance's name wins over a remembered one only while the user is signed in; otherwise
    // the map decides, and an unknown user gets an empty string.
    if (instance_t* instance = get_instance(); instance && instance->user().signed_in() &&
                                               user == service_faults().own_user_id)
        return instance->user().name();
    auto found = state().personas.find(user);
    return found == state().personas.end() ? std::string() : found->second;
}

void remember_persona_name(uint64_t user, const std::string& name) { state().personas[user] = name; }

void reset_friends() { state() = friends_state_t{}; }

} // namespace platform::online
