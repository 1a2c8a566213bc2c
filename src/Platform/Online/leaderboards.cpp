/*
 * Keeps the leaderboards in memory and answers the requests to read them and to post scores. Each
 * board is a vector sorted from the highest score down with one entry per user, so a position plus
 * one is the rank. Entries requests choose and copy their rows at once through answer_entries, but
 * the rows become readable by index only when a successful answer is delivered. Posted scores
 * change the board during the call itself, and their answer carries the ranks from before and
 * after.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "Platform/Online/call_names.h"
#include "Platform/Online/calls.h"
#include "Platform/Online/leaderboards_file.h"
#include "Platform/Online/online.h"

namespace platform::online {
namespace {

struct retrieved_t {
    // Stored with the copied entry because the board may change before the entry is read.
    uint32_t rank; // from 1
    board_entry_t entry;
};

struct leaderboards_state_t {
    // add_leaderboard_entry and set_leaderboard both keep the order and the single entry per user
    // that rank_of and slice depend on; other code that changes a board must do the same.
    std::map<std::string, std::vector<board_entry_t>, std::less<>> boards;
    std::vector<retrieved_t> retrieved; // the entries of the last answer
    request_t last_request = 0;        // the number of the latest entries request or score post
};

leaderboards_state_t& state() {
    static leaderboards_state_t s;
    return s;
}

request_t next_request() { return ++state().last_request; }

const std::vector<board_entry_t>& entries_of(std::string_view board) {
    // An unknown board reads as empty without being created. The shared empty vector gives the
    // returned reference something lasting to refer to.
    static const std::vector<board_entry_t> none;
    auto found = state().boards.find(board);
    return found == state().boards.end() ? none : found->second;
}

using positions_t = std::vector<uint32_t>;

// Positions first to last of the board, both included, clipped to it.
positions_t slice(const std::vector<board_entry_t>& entries, uint64_t first, uint64_t last) {
    positions_t picked;
    // Positions count from 0, and the board's size ends the loop even for last = UINT64_MAX. With
    // five entries, 3 to 9 picks 3 and 4; a first beyond last picks nothing.
    for (uint64_t at = first; at <= last && at < entries.size(); ++at)
        picked.push_back(uint32_t(at));
    return picked;
}

std::string hex(const void* bytes, uint32_t size) {
    std::string text;
    // Room for two hex digits and the NUL that snprintf writes.
    char two[3];
    for (uint32_t i = 0; i < size; ++i) {
        std::snprintf(two, sizeof two, "%02x", static_cast<const uint8_t*>(bytes)[i]);
        text += two;
    }
    return text;
}

uint64_t signed_in_user(uint64_t user) { return user == 0 ? service_faults().own_user_id : user; }

// Queues the answer to an entries request; pick chooses the entries from the board as it is when asked
// (the service does the work on receipt, as it takes a posted score; only the answer waits for the pump).
template <class Pick>
request_t answer_entries(const call_fault_t& fault, std::string name, Pick pick) {
    // The number is drawn after the caller's begin_call, so a call that throws there uses none up.
    // It ties the later answer to the value returned to the caller.
    const request_t request = next_request();
    const std::vector<board_entry_t>& entries = entries_of(name);
    const positions_t picked = service_faults().answer_whole_board ? slice(entries, 0, UINT64_MAX) : pick(entries);
    std::vector<retrieved_t> answer;
    for (uint32_t at : picked)
        answer.push_back({at + 1, entries[at]});
    // The reported count can be overridden apart from the rows, so listeners may be told a number
    // that differs from what can actually be read.
    const uint32_t count = service_faults().reported_entry_count.value_or(uint32_t(answer.size()));
    // The answer outlives this call, so it owns the name and the rows; nothing in it refers to the
    // caller's memory or to the board.
    queue_answer(fault, [name = std::move(name), answer = std::move(answer), count, request](bool ok) {
        if (!ok) {
            notify_listeners<leaderboard_entries_retrieve_listener_t>(
                listener_type::leaderboard_entries_retrieve, [&](auto& l) {
                    l.on_leaderboard_entries_retrieve_failure(name.c_str(), failure_reason::connection_failure,
                                                              request);
                });
            return;
        }
        // Set before the listeners run, so they can read the rows from inside their callback. A
        // failed answer returns earlier and leaves the rows of the last successful one in place.
        state().retrieved = answer;
        notify_listeners<leaderboard_entries_retrieve_listener_t>(
            listener_type::leaderboard_entries_retrieve,
            [&](auto& l) { l.on_leaderboard_entries_retrieve_success(name.c_str(), count, request); });
    });
    return request;
}

// The user's rank from 1, 0 when the board has no entry of his.
uint32_t rank_of(const std::vector<board_entry_t>& entries, uint64_t user) {
    auto found = std::find_if(entries.begin(), entries.end(), [&](const board_entry_t& e) { return e.user_id == user; });
    return found == entries.end() ? 0 : uint32_t(found - entries.begin()) + 1;
}

} // namespace

void stats_t::request_leaderboards() {
    const call_fault_t fault = begin_call(call::request_leaderboards);
    queue_answer(fault, [](bool ok) {
        notify_listeners<leaderboards_retrieve_listener_t>(listener_type::leaderboards_retrieve, [&](auto& l) {
            if (ok)
                l.on_leaderboards_retrieve_success();
            else
                l.on_leaderboards_retrieve_failure(failure_reason::connection_failure);
        });
    });
}

request_t stats_t::request_leaderboard_entries_global(const char* name, uint32_t first, uint32_t last) {
    const call_fault_t fault =
        begin_call(call::request_entries_global, std::string(name) + " " + std::to_string(first) + " " +
                                                     std::to_string(last));
    return answer_entries(fault, name, [first, last](const std::vector<board_entry_t>& entries) {
        return slice(entries, first, last);
    });
}

request_t stats_t::request_leaderboard_entries_around_user(const char* name, uint32_t before, uint32_t after,
                                                           uint64_t user) {
    const call_fault_t fault =
        begin_call(call::request_entries_around_user, std::string(name) + " " + std::to_string(before) + " " +
                                                          std::to_string(after) + " " + std::to_string(user));
    const uint64_t whom = signed_in_user(user);
    return answer_entries(fault, name, [before, after, whom](const std::vector<board_entry_t>& entries) {
        const uint32_t rank = rank_of(entries, whom);
        // A user without an entry gets a successful answer with no rows, not a failure.
        if (rank == 0)
            return positions_t{};
        const uint64_t at = rank - 1;
        // Clipping at 0 prevents the unsigned subtraction from wrapping, and the 64-bit position
        // keeps the sum from overflowing. Rank 3 with one before and one after gives at = 2 and
        // positions 1 to 3, so ranks 2 to 4; with five before it starts at 0.
        return slice(entries, at >= before ? at - before : 0, at + after);
    });
}

request_t stats_t::request_leaderboard_entries_for_users(const char* name, const uint64_t* users, uint32_t count) {
    std::string arguments = name;
    for (uint32_t i = 0; i < count; ++i) {
        arguments += ' ';
        arguments += std::to_string(users[i]);
    }
    const call_fault_t fault = begin_call(call::request_entries_for_users, std::move(arguments));
    std::vector<uint64_t> wanted(users, users + count);
    return answer_entries(fault, name, [wanted = std::move(wanted)](const std::vector<board_entry_t>& entries) {
        positions_t picked;
        // Walking the board and not the wanted list returns the rows in rank order. A user listed
        // twice still yields one row, and users without an entry are left out.
        for (size_t at = 0; at < entries.size(); ++at)
            if (std::find(wanted.begin(), wanted.end(), entries[at].user_id) != wanted.end())
                picked.push_back(uint32_t(at));
        return picked;
    });
}

uint32_t stats_t::leaderboard_entry_count(const char* name) {
    begin_call(call::leaderboard_entry_count, name);
    return uint32_t(entries_of(name).size());
}

void stats_t::requested_leaderboard_entry_with_details(uint32_t index, uint32_t& rank, int32_t& score,
                                                       void* details, uint32_t capacity, uint32_t& details_size,
                                                       uint64_t& user) {
    begin_call(call::requested_entry);
    const std::vector<retrieved_t>& retrieved = state().retrieved;
    // Checked against the rows really held, not the count reported to the listeners, so an index
    // below an inflated count can still throw.
    if (index >= retrieved.size())
        throw online_error_t("entry index out of range");
    const board_entry_t& e = retrieved[index].entry;
    rank = retrieved[index].rank;
    score = e.score;
    user = e.user_id;
    // The full size is reported even when the buffer is smaller: 12 bytes of details with a
    // capacity of 8 copy 8 and report 12, which tells the caller that the copy was cut.
    details_size = uint32_t(e.details.size());
    // Empty details are skipped because an empty vector's data may be null, which memcpy must not
    // be given.
    if (!e.details.empty())
        std::memcpy(details, e.details.data(), std::min<size_t>(e.details.size(), capacity));
}

request_t stats_t::set_leaderboard_score_with_details(const char* name, int32_t score, const void* details,
                                                      uint32_t size, bool force_update) {
    const call_fault_t fault =
        begin_call(call::set_score, std::string(name) + " " + std::to_string(score) + " " + hex(details, size) +
                                        (force_update ? " forced" : ""));
    board_entry_t entry{service_faults().own_user_id, persona_name_of(service_faults().own_user_id), score,
                        std::vector<uint8_t>(static_cast<const uint8_t*>(details),
                                             static_cast<const uint8_t*>(details) + size)};
    const request_t request = next_request();
    // The service takes the score when it is sent, unless it refuses it; only the answer waits for the
    // pump, so a score sent in a run's last frame is kept although its answer never comes.
    const uint32_t old_rank = rank_of(entries_of(name), entry.user_id);
    if (fault.outcome != call_outcome::refuse) {
        const std::vector<board_entry_t>& entries = entries_of(name);
        auto kept = std::find_if(entries.begin(), entries.end(),
                                 [&](const board_entry_t& e) { return e.user_id == entry.user_id; });
        // An equal score does not replace the kept one unless forced, so the older details and the
        // place among ties stay.
        if (force_update || kept == entries.end() || entry.score > kept->score) {
            // Passes a copy, as entry is still needed below. The call changes the vector behind
            // entries and kept, so neither may be relied on afterwards as it was before.
            add_leaderboard_entry(name, entry);
            keep_leaderboards();
        }
    }
    // Looked up again by name because a first score may just have created the board. After a
    // refused or lower score both ranks are equal.
    const uint32_t new_rank = rank_of(entries_of(name), entry.user_id);
    queue_answer(fault, [name = std::string(name), score = entry.score, old_rank, new_rank, request](bool ok) {
        notify_listeners<leaderboard_score_update_listener_t>(listener_type::leaderboard_score_update, [&](auto& l) {
            if (ok)
                l.on_leaderboard_score_update_success(name.c_str(), score, old_rank, new_rank, request);
            else
                l.on_leaderboard_score_update_failure(name.c_str(), score, failure_reason::connection_failure,
                                                      request);
        });
    });
    return request;
}

void add_leaderboard_entry(const std::string& board, board_entry_t entry) {
    // Must come before the entry is moved into the board, which would leave its name unspecified.
    remember_persona_name(entry.user_id, entry.persona_name);
    std::vector<board_entry_t>& entries = state().boards[board];
    // The old entry goes before the place is searched, because erasing afterwards would invalidate
    // the iterator.
    std::erase_if(entries, [&](const board_entry_t& e) { return e.user_id == entry.user_id; });
    // Finds the first entry with a lower score, so a new one lands behind its equals: 80 added to
    // 90, 80, 70 goes to position 2 and gets rank 3.
    auto place = std::upper_bound(entries.begin(), entries.end(), entry.score,
                                  [](int32_t score, const board_entry_t& e) { return score > e.score; });
    entries.insert(place, std::move(entry));
}

void set_leaderboard(const std::string& board, std::vector<board_entry_t> entries) {
    std::vector<board_entry_t> kept;
    std::set<uint64_t> seen;
    // Walking backwards keeps the last entry given for each user and drops the earlier ones.
    for (auto e = entries.rbegin(); e != entries.rend(); ++e)
        if (seen.insert(e->user_id).second)
            kept.push_back(std::move(*e));
    // Restores the given order, which the stable sort then keeps among equal scores. From A 50, B
    // 70, A 70 the walk keeps A 70 and B 70, and the result is B, then A.
    std::reverse(kept.begin(), kept.end());
    std::stable_sort(kept.begin(), kept.end(), [](const board_entry_t& a, const board_entry_t& b) { return a.score > b.score; });
    for (const board_entry_t& e : kept)
        remember_persona_name(e.user_id, e.persona_name);
    state().boards[board] = std::move(kept);
}

// The names come out sorted, in the map's key order.
std::vector<std::string> leaderboard_names() {
    std::vector<std::string> names;
    for (const auto& [name, entries] : state().boards)
        names.push_back(name);
    return names;
}

// Null means the board does not exist, while a board without entries gives a pointer to an empty
// vector.
const std::vector<board_entry_t>* find_leaderboard(const std::string& board) {
    auto found = state().boards.find(board);
    return found == state().boards.end() ? nullptr : &found->second;
}

void reset_leaderboards() {
    // Also drops the retrieved rows and restarts the request numbers, so the next request is 1
    // again.
    state() = leaderboards_state_t{};
    forget_leaderboards_file();
}

} // namespace platform::online
