#pragma once
// The statistics interface of the online stand-in: the user's achievements and the leaderboards. The
// service keeps each achievement's stored state by name (ACHIEVEMENT_0 to ACHIEVEMENT_11 are defined
// from the start); an instance's sets count once a store is answered. The local service keeps its
// boards in memory by name, each a list of entries ordered by score, highest first (ties in the order
// they came). Requests are answered inside the data pump: the definitions through listener type 15,
// entries through type 16 (after which the retrieved entries can be read by index), score posts
// through type 17. Each entries request and score post answers with its request number, which its
// answer carries: a caller tells the answer it waits for from a late one of a request it gave up.
// Every call takes its fault and leaves its trace through calls.h.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::online {

// The number of an entries request or a score post, from 1; 0 names none.
using request_t = uint64_t;

struct board_entry_t {
    uint64_t user_id = 0;
    std::string persona_name;
    int32_t score = 0;
    std::vector<uint8_t> details; // 8 bytes from a post; a test may store any size
};

class stats_t {
public:
    // The user's statistics and achievements (type 12); user 0 is the signed-in user.
    void request_user_stats_and_achievements(uint64_t user = 0);
    // Whether the achievement is unlocked, and when (seconds since 1970, 0 while locked). Throws for a
    // name the service does not define.
    void get_achievement(const char* name, bool& unlocked, uint32_t& unlock_time, uint64_t user = 0);
    // Unlocks the achievement for the signed-in user until the next store; throws for an unknown name.
    void set_achievement(const char* name);
    // Stores what was set since the last store (type 13).
    void store_stats_and_achievements();

    // The definitions of every board (type 15).
    void request_leaderboards();
    // Entries at positions first to last, both included, counted from 0 (type 16).
    request_t request_leaderboard_entries_global(const char* name, uint32_t first, uint32_t last);
    // The user's entry with up to before entries above it and after below it; user 0 is the signed-in
    // user (type 16). A user without an entry gets none.
    request_t request_leaderboard_entries_around_user(const char* name, uint32_t before, uint32_t after,
                                                      uint64_t user = 0);
    // The entries of the given users, in board order (type 16).
    request_t request_leaderboard_entries_for_users(const char* name, const uint64_t* users, uint32_t count);
    // How many entries the board holds.
    uint32_t leaderboard_entry_count(const char* name);
    // Entry index of the last retrieved answer: rank from 1, score, user; up to capacity detail bytes
    // are written and details_size is the size of the entry's details. Throws past the retrieved entries.
    void requested_leaderboard_entry_with_details(uint32_t index, uint32_t& rank, int32_t& score, void* details,
                                                  uint32_t capacity, uint32_t& details_size, uint64_t& user);
    // Posts the signed-in user's score with its details (type 17). Without force_update a lower or
    // equal score leaves the stored entry as it is.
    request_t set_leaderboard_score_with_details(const char* name, int32_t score, const void* details,
                                                 uint32_t size, bool force_update);

private:
    std::vector<std::string> unsaved_; // set, not yet stored
};

// Test controls.
struct achievement_state_t {
    bool unlocked = false;
    uint32_t unlock_time = 0;
};
// Defines an achievement (or changes its stored state).
void define_achievement(const std::string& name, achievement_state_t state = {});
// The service no longer defines the achievement: reading or setting it throws.
void remove_achievement(const std::string& name);
// The stored state of an achievement the service defines.
const achievement_state_t* stored_achievement(const std::string& name);
// set_achievement and store_stats_and_achievements calls that did not throw.
uint32_t achievement_sets();
uint32_t achievement_stores();
void reset_achievements();

// Stores the entry in its place on the board (made when missing), replacing the user's earlier one.
void add_leaderboard_entry(const std::string& board, board_entry_t entry);
// Replaces the board with the entries ordered by score, highest first (ties in the order given), each
// user's last entry alone kept.
void set_leaderboard(const std::string& board, std::vector<board_entry_t> entries);
// The board's entries in order; null when no board has that name.
const std::vector<board_entry_t>* find_leaderboard(const std::string& board);
// The names of the boards the service holds, in name order.
std::vector<std::string> leaderboard_names();
void reset_leaderboards();

} // namespace platform::online
