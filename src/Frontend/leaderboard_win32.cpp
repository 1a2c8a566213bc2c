/*
 * Carries posts and queries to the platform's stats interface and turns its answers into results
 * for the service. A submit records the request id and send time in leaderboard_platform; the
 * listeners accept only an answer with that id and note the outcome there; PollPost and PollQuery
 * later read it, return the state to idle and notify. The service's callbacks therefore run from
 * the poll, not from inside the platform's answer. A request id of 0 means nothing is awaited,
 * which is how timeouts and closes shut out late answers.
 */
#include "Frontend/leaderboard_win32.h"

#include <algorithm>
#include <cstring>

#include "Frontend/online_session.h"

namespace online = platform::online;

leaderboard_platform_state_t leaderboard_platform;

namespace {

// A request sent at sent_at (milliseconds) has waited as long as the other platform waits do.
bool wait_over(int64_t now, int64_t sent_at) { return now - sent_at >= sign_in_wait_seconds * 1000; }

} // namespace

bool leaderboard_keeps_details(int32_t board_id) {
    // The four plain rows of the board table, which declare only the score column; this list has
    // to change with that table.
    return board_id != 0 && board_id != 1 && board_id != 18 && board_id != 19;
}

void cLeaderboard_Win32::Init() {
    if (!platform_signed_in)
        return;
    // The listeners are in place before the board list is requested, so its answer finds one to
    // receive it.
    platform_listeners.push_back(new LeaderboardsRetrieveListener());
    platform_listeners.push_back(new LeaderboardEntriesRetrieveListener());
    platform_listeners.push_back(new LeaderboardScoreUpdateListener());
    try {
        // 0 stands for unanswered; the listener turns it into 1 or -1, so it must be reset before
        // the request and not after.
        leaderboard_platform.board_list = 0;
        online::get_instance()->stats().request_leaderboards();
        if (!wait_for_platform_answer(leaderboard_platform.board_list))
            leaderboard_platform.board_list = -1;
    } catch (const online::online_error_t&) {
        leaderboard_platform.board_list = -1;
    }
}

int32_t cLeaderboard_Win32::SubmitPost() {
    // Signed out, a post counts as done with nothing sent, whereas RequestEntries answers
    // unavailable.
    if (!platform_signed_in)
        return leaderboard_ok;
    // An answer moves the state away from idle until PollPost has reported it; a new post before
    // that would have its state mixed up with the old outcome.
    if (leaderboard_platform.post_state != leaderboard_post_idle)
        return leaderboard_busy;
    // Only the first board post of the first user goes out; PostScore made sure it has a score.
    const cLeaderboardBoardPost& post = posts.front().boards.front();
    // A post without a second column still sends 8 detail bytes, all zero.
    uint8_t details[8] = {};
    if (post.columns.size() >= 2)
        std::memcpy(details, post.columns[1].value, sizeof details);
    // The platform takes a 32-bit score, so the low 32 bits of the column go out.
    const int32_t score = int32_t(uint32_t(post.columns[0].AsUInt64()));
    online::request_t request = 0;
    try {
        request = online::get_instance()->stats().set_leaderboard_score_with_details(
            FindBoard(post.board_id)->name.c_str(), score, details, sizeof details, false);
    } catch (const online::online_error_t&) {
        return leaderboard_failed;
    }
    // Reached only when the call did not throw, so a failed submit starts no wait.
    leaderboard_platform.post_request = request;
    leaderboard_platform.post_sent_at = NowMs();
    return leaderboard_pending;
}

void cLeaderboard_Win32::PollPost() {
    leaderboard_platform_state_t& s = leaderboard_platform;
    switch (s.post_state) {
    case leaderboard_post_failed:
        // Back to idle before the callbacks hear, since SubmitPost answers busy in any other
        // state.
        s.post_state = leaderboard_post_idle;
        NotifyPost(leaderboard_failed);
        return;
    case leaderboard_post_done:
        s.post_state = leaderboard_post_idle;
        NotifyPost(leaderboard_ok);
        return;
    default:
        break;
    }
    // No answer in time: the post failed, and its answer, should it come yet, is dropped.
    if (s.post_request != 0 && wait_over(NowMs(), s.post_sent_at)) {
        s.post_request = 0;
        NotifyPost(leaderboard_failed);
    }
}

int32_t cLeaderboard_Win32::ClosePost() {
    leaderboard_platform.post_state = leaderboard_post_idle;
    // With the id at 0, take_post_answer turns away an answer that is still on its way.
    leaderboard_platform.post_request = 0;
    return leaderboard_ok;
}

int32_t cLeaderboard_Win32::RequestEntries() {
    leaderboard_platform_state_t& s = leaderboard_platform;
    if (!platform_signed_in)
        return leaderboard_unavailable;
    if (s.query_state != leaderboard_query_idle)
        return leaderboard_busy;
    // Without the player's own id there is nobody to ask for.
    if (query.type == leaderboard_friends && friend_ids.empty())
        return leaderboard_failed;
    // State and board name are set before the request because awaited compares an answer with
    // both; if the request throws, the state is taken back below.
    s.query_state = leaderboard_query_requested;
    s.board_id = query.board_id;
    s.board_name = FindBoard(query.board_id)->name;
    try {
        online::stats_t& stats = online::get_instance()->stats();
        const char* name = s.board_name.c_str();
        if (query.type == leaderboard_around) {
            // The player's own entry comes on top of the two halves: a count of 10 gives half 5
            // and asks for 5 + 1 + 5 = 11 entries, a count of 1 asks for the player alone.
            const uint32_t half = uint32_t(query.count / 2);
            s.asked = 2 * half + 1;
            s.query_request = stats.request_leaderboard_entries_around_user(name, half, half);
        } else if (query.type == leaderboard_friends) {
            s.asked = uint32_t(friend_ids.size());
            s.query_request = stats.request_leaderboard_entries_for_users(name, friend_ids.data(), s.asked);
        } else {
            s.asked = uint32_t(query.count);
            // The last position is inclusive: start 1 and count 10 ask for positions 1 to 10.
            // Query refuses a range with a count below 1, so the end cannot fall before the start.
            s.query_request = stats.request_leaderboard_entries_global(
                name, uint32_t(query.start), uint32_t(query.start) + uint32_t(query.count) - 1);
        }
    } catch (const online::online_error_t&) {
        s.query_state = leaderboard_query_idle;
        s.query_request = 0;
        return leaderboard_failed;
    }
    s.query_sent_at = NowMs();
    return leaderboard_pending;
}

int32_t cLeaderboard_Win32::CloseQuery() {
    leaderboard_platform_state_t& s = leaderboard_platform;
    s.query_state = leaderboard_query_idle;
    s.query_request = 0;
    s.entries.clear();
    s.own_index = -1;
    return leaderboard_ok;
}

void cLeaderboard_Win32::PollQuery() {
    leaderboard_platform_state_t& s = leaderboard_platform;
    switch (s.query_state) {
    case leaderboard_query_cancelled:
        s.query_state = leaderboard_query_idle;
        NotifyQuery(leaderboard_cancelled);
        break;
    case leaderboard_query_failed:
        s.query_state = leaderboard_query_idle;
        NotifyQuery(leaderboard_failed);
        break;
    case leaderboard_query_ready:
        // The fetched list reaches the open query only here, so query.entries does not change
        // between polls when an answer arrives.
        query.total = s.total;
        query.own_index = s.own_index;
        query.entries = std::move(s.entries);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly.
        s.entries.clear();
        s.query_state = leaderboard_query_idle;
        NotifyQuery(leaderboard_ok);
        break;
    case leaderboard_query_requested:
    case leaderboard_query_cancel_requested:
        // No answer in time: the query failed (or its cancel is done), and its answer, should it
        // come yet, is dropped.
        if (s.query_request != 0 && wait_over(NowMs(), s.query_sent_at)) {
            // Taken before the state is reset, as it decides which result the callbacks get.
            const bool cancelled = s.query_state == leaderboard_query_cancel_requested;
            s.query_request = 0;
            s.query_state = leaderboard_query_idle;
            NotifyQuery(cancelled ? leaderboard_cancelled : leaderboard_failed);
        }
        break;
    default:
        break;
    }
}

int32_t cLeaderboard_Win32::SubmitCancel() {
    // The platform's request is not withdrawn; the query ends as cancelled when its answer or the
    // timeout comes. A query already answered keeps its ready or failed outcome, which the next
    // poll reports.
    if (leaderboard_platform.query_state == leaderboard_query_requested)
        leaderboard_platform.query_state = leaderboard_query_cancel_requested;
    return leaderboard_ok;
}

void LeaderboardsRetrieveListener::on_leaderboards_retrieve_success() { leaderboard_platform.board_list = 1; }

void LeaderboardsRetrieveListener::on_leaderboards_retrieve_failure(online::failure_reason) {
    leaderboard_platform.board_list = -1;
}

namespace {

// An answer counts only for the running query's request; a late, repeated or abandoned one is dropped.
bool awaited(const char* name, online::request_t request) {
    const leaderboard_platform_state_t& s = leaderboard_platform;
    // A query being cancelled still waits for its answer, because that answer is what completes
    // the cancel.
    return (s.query_state == leaderboard_query_requested || s.query_state == leaderboard_query_cancel_requested) &&
           request != 0 && request == s.query_request && name && s.board_name == name;
}

cLeaderboardEntry read_entry(online::instance_t& platform, uint32_t index, bool details) {
    uint32_t rank = 0, details_size = 0;
    int32_t score = 0;
    uint64_t user = 0;
    uint8_t bytes[8] = {};
    // The entry is addressed by index alone, without a request id, so this belongs inside the
    // success answer whose request has just been checked.
    platform.stats().requested_leaderboard_entry_with_details(index, rank, score, bytes, sizeof bytes, details_size,
                                                              user);
    // A shorter detail size leaves the rest zero; a larger one is capped at the buffer.
    if (details_size < sizeof bytes)
        std::memset(bytes + details_size, 0, sizeof bytes - details_size);
    char persona[32] = {};
    platform.friends().persona_name_copy(user, persona, sizeof persona);
    persona[sizeof persona - 1] = '\0'; // whatever the platform wrote

    cLeaderboardEntry entry;
    entry.name = persona;
    // Capped so that a rank above the signed range does not turn negative.
    entry.rank = int32_t(std::min<uint32_t>(rank, INT32_MAX));
    entry.user_id = user;
    // The platform's 32-bit score is widened to int64, the type the board table declares for
    // column 0.
    entry.columns.push_back(cLeaderboardRow::Int64(0, score));
    if (details) {
        cLeaderboardRow row;
        row.id = 1;
        row.type = cLeaderboardRow::type_int64;
        // The detail bytes are copied as they are, the reverse of SubmitPost, so a posted run's
        // second column comes back bit for bit.
        std::memcpy(row.value, bytes, sizeof bytes);
        entry.columns.push_back(row);
    }
    return entry;
}

} // namespace

void LeaderboardEntriesRetrieveListener::on_leaderboard_entries_retrieve_success(const char* name,
                                                                                 uint32_t entry_count,
                                                                                 online::request_t request) {
    leaderboard_platform_state_t& s = leaderboard_platform;
    if (!awaited(name, request))
        return;
    // Taking the id uses the answer up: a repeat no longer passes awaited, and the timeout in
    // PollQuery no longer applies.
    s.query_request = 0;
    // A cancelled query's entries are not read at all.
    if (s.query_state == leaderboard_query_cancel_requested) {
        s.query_state = leaderboard_query_cancelled;
        return;
    }
    s.entries.clear();
    s.own_index = -1;
    try {
        online::instance_t* platform = online::get_instance();
        // Thrown to the handler below, so a missing platform ends as a failed query like any other
        // platform error.
        if (!platform)
            throw online::online_error_t("no platform");
        s.total = int32_t(std::min<uint32_t>(platform->stats().leaderboard_entry_count(name), INT32_MAX));
        const bool details = leaderboard_keeps_details(s.board_id);
        // Never reads more than was asked for: an around query with count 10 takes at most 11
        // entries, whatever number is reported.
        const uint32_t count = std::min(entry_count, s.asked);
        s.entries.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            s.entries.push_back(read_entry(*platform, i, details));
            // The first id is the player's own. Range and around queries also run with an empty
            // list, and own_index then stays -1.
            if (!friend_ids.empty() && s.entries.back().user_id == friend_ids.front())
                s.own_index = int32_t(i);
        }
        s.query_state = leaderboard_query_ready;
    } catch (const online::online_error_t&) {
        // Entries read before the error are dropped, so a failure does not leave a partial list
        // behind.
        s.entries.clear();
        s.own_index = -1;
        s.query_state = leaderboard_query_failed;
    }
}

void LeaderboardEntriesRetrieveListener::on_leaderboard_entries_retrieve_failure(const char* name,
                                                                                 online::failure_reason,
                                                                                 online::request_t request) {
    leaderboard_platform_state_t& s = leaderboard_platform;
    if (!awaited(name, request))
        return;
    s.query_request = 0;
    // A failure that arrives during a cancel counts as the cancel's completion, not as an error.
    s.query_state = s.query_state == leaderboard_query_cancel_requested ? leaderboard_query_cancelled
                                                                        : leaderboard_query_failed;
}

namespace {

// The post's answer counts once, for the request it waits for.
bool take_post_answer(online::request_t request) {
    leaderboard_platform_state_t& s = leaderboard_platform;
    // 0 needs its own test: post_request is 0 when no post waits, and an answer with id 0 would
    // otherwise match it.
    if (request == 0 || request != s.post_request)
        return false;
    // Also stops the timeout in PollPost, which runs only while an id is set.
    s.post_request = 0;
    return true;
}

} // namespace

void LeaderboardScoreUpdateListener::on_leaderboard_score_update_success(const char*, int32_t, uint32_t, uint32_t,
                                                                         online::request_t request) {
    // Only the state is noted; the callbacks hear the result at the next PollPost.
    if (take_post_answer(request))
        leaderboard_platform.post_state = leaderboard_post_done;
}

void LeaderboardScoreUpdateListener::on_leaderboard_score_update_failure(const char*, int32_t,
                                                                         online::failure_reason,
                                                                         online::request_t request) {
    if (take_post_answer(request))
        leaderboard_platform.post_state = leaderboard_post_failed;
}
