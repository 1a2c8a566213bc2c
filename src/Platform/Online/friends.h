#pragma once
// The friends interface of the online stand-in: the signed-in user's friend list and the persona name
// of any user the service knows (a friend, the signed-in user, anyone with a leaderboard entry).
#include <cstdint>
#include <string>
#include <vector>

namespace platform::online {

struct friend_t {
    uint64_t id = 0;
    std::string persona_name;
};

class friends_t {
public:
    // The signed-in user's friend list (type 23).
    void request_friend_list();
    uint32_t friend_count();
    // Throws past the end of the list.
    uint64_t friend_by_index(uint32_t index);
    // The user's persona name into the buffer, cut to fit and always ended with a NUL (an unknown user
    // has an empty name). A buffer of size 0 receives nothing.
    void persona_name_copy(uint64_t user, char* buffer, uint32_t size);
};

// Test controls.
void set_friends(std::vector<friend_t> friends);
const std::vector<friend_t>& friend_list();
// The persona name the service keeps for a user, "" when unknown.
std::string persona_name_of(uint64_t user);
void reset_friends();

// For the stand-in's operations: the name a user posted or was entered under.
void remember_persona_name(uint64_t user, const std::string& name);

} // namespace platform::online
