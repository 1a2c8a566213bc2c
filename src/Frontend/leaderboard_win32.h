#pragma once
// The leaderboard service over the online platform. Requests go out from the operations; the
// platform's answers arrive in its listeners inside the data pump, which only write the process-wide
// state below; the service's poll reads that state in the next update and notifies its callbacks.
// Each answer is matched to its request by the request's number; the wait for it is bounded as the
// other platform waits are, after which the request counts as failed and its late answer is dropped.
// Ending a post or a query lets go of its request, so one that is never answered blocks nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "Frontend/leaderboard.h"
#include "Platform/Online/online.h"

enum : int32_t {
    leaderboard_query_idle = 0,
    leaderboard_query_requested = 1,
    leaderboard_query_cancel_requested = 2,
    leaderboard_query_cancelled = 3,
    leaderboard_query_failed = 4,
    leaderboard_query_ready = 5,
};
enum : int32_t { leaderboard_post_idle = 0, leaderboard_post_failed = 4, leaderboard_post_done = 5 };

// What the service and its listeners share.
struct leaderboard_platform_state_t {
    int32_t query_state = leaderboard_query_idle;
    int32_t post_state = leaderboard_post_idle;
    // The platform requests whose answers are awaited (0 none): only their answers count, once, so a
    // late, repeated or abandoned request's answer leaves nothing behind.
    platform::online::request_t query_request = 0;
    platform::online::request_t post_request = 0;
    // When they went out (milliseconds of the service's clock), for the bound of the wait.
    int64_t query_sent_at = 0;
    int64_t post_sent_at = 0;
    int32_t board_list = 0; // the definitions: 0 waiting, 1 ok, -1 failed or not answered in time
    int32_t board_id = -1;  // the running query's board
    std::string board_name;
    uint32_t asked = 0; // the most entries the running query can answer
    std::vector<cLeaderboardEntry> entries;
    int32_t total = 0;
    int32_t own_index = -1;
};
extern leaderboard_platform_state_t leaderboard_platform;

class cLeaderboard_Win32 : public cLeaderboard {
public:
    // Only when signed in: creates the three listeners (kept in platform_listeners), asks for the
    // leaderboard definitions and waits for them as long as the other platform waits; a platform error
    // ends the wait.
    void Init() override;

protected:
    // Sends the first board post of the first user: 0 without sending when not signed in, 6 while a
    // post's state is not idle, 2 when sent, 1 on a platform error.
    int32_t SubmitPost() override;
    // The answer, or the failure of a wait that ran out.
    void PollPost() override;
    // Lets go of the post's request and its answer: the post state is idle again.
    int32_t ClosePost() override;
    int32_t ReadEntry(int32_t) override { return leaderboard_unavailable; }
    // 10 when not signed in, 6 while a request runs, 1 on a platform error or a friends query without
    // friend ids, else 2.
    int32_t RequestEntries() override;
    // The answer, or the failure (a cancelled query: the cancel) of a wait that ran out.
    void PollQuery() override;
    // Lets go of the query's request and its answer: the query state is idle again.
    int32_t CloseQuery() override;
    int32_t SubmitCancel() override;
};

// Boards 0, 1, 18 and 19 (the story boards) keep no details.
bool leaderboard_keeps_details(int32_t board_id);

// The listeners, each registered for its type while it lives.
class LeaderboardsRetrieveListener final
    : public platform::online::self_registering_listener_t<platform::online::leaderboards_retrieve_listener_t,
                                                           platform::online::listener_type::leaderboards_retrieve> {
public:
    void on_leaderboards_retrieve_success() override;
    void on_leaderboards_retrieve_failure(platform::online::failure_reason) override;
};

class LeaderboardEntriesRetrieveListener final
    : public platform::online::self_registering_listener_t<
          platform::online::leaderboard_entries_retrieve_listener_t,
          platform::online::listener_type::leaderboard_entries_retrieve> {
public:
    // Reads at most the entries asked for, each with its rank, score, details and persona name.
    void on_leaderboard_entries_retrieve_success(const char* name, uint32_t entry_count,
                                                 platform::online::request_t request) override;
    void on_leaderboard_entries_retrieve_failure(const char* name, platform::online::failure_reason,
                                                 platform::online::request_t request) override;
};

class LeaderboardScoreUpdateListener final
    : public platform::online::self_registering_listener_t<
          platform::online::leaderboard_score_update_listener_t,
          platform::online::listener_type::leaderboard_score_update> {
public:
    void on_leaderboard_score_update_success(const char*, int32_t, uint32_t, uint32_t,
                                             platform::online::request_t request) override;
    void on_leaderboard_score_update_failure(const char*, int32_t, platform::online::failure_reason,
                                             platform::online::request_t request) override;
};
