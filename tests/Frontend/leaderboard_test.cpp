/*
 * Drives the leaderboard service end to end against a scripted online platform. A query or post
 * goes out as a platform call; a pump delivers the answer to the listeners, which note it on the
 * platform side, and the service's next poll turns that into a result for the registered
 * callbacks. A request stays open until EndQuery or EndPost, even when answered, and meanwhile the
 * next one of its kind is refused. Faults set per call delay, drop, double or throw answers, and a
 * manual clock moves the bounded waits, so each test decides when an answer comes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "Frontend/leaderboard.h"
#include "Frontend/leaderboard_boards.h"
#include "Frontend/leaderboard_win32.h"
#include "Frontend/online_session.h"
#include "Platform/Online/call_names.h"
#include "Platform/Online/calls.h"
#include "Platform/Online/online.h"
#include "Platform/System/clock.h"

namespace {

namespace online = platform::online;
using online::call_fault_t;
using online::call_outcome;

struct result_t {
    int32_t operation;
    int32_t flags;
    uint8_t ok;
    int32_t code;
    bool operator==(const result_t&) const = default;
};

std::ostream& operator<<(std::ostream& o, const result_t& r) {
    // ok is a uint8_t and would print as a character without the cast.
    return o << "{op " << r.operation << ", flags " << r.flags << ", ok " << int(r.ok) << ", code " << r.code << "}";
}

struct recorder_t final : cPRLeaderboardCallbackBase {
    void OnResult(int32_t operation, const cLeaderboardResult& r) override {
        results.push_back({operation, r.flags, r.ok, r.code});
    }
    std::vector<result_t> results;
};

constexpr uint64_t own_id = 1000;

// Resets everything the service and the stand-in keep between tests.
void reset_all() {
    // The service goes before the platform it calls; the globals that outlive both are put back
    // last.
    Leaderboard_Destroy();
    shutdown_online_platform();
    online::reset_service();
    platform_signed_in = 0;
    leaderboard_platform = {};
}

// Starts each test signed in, with the boards registered, a recorder attached and an empty call
// log.
class Leaderboards : public testing::Test {
protected:
    void SetUp() override {
        reset_all();
        // Comes after reset_all and before the sign-in, so the player who signs in below has this
        // id.
        online::service_faults().own_user_id = own_id;
        online::instance_t* i = online::create_instance();
        i->init({});
        i->user().sign_in(0);
        i->process_data();
        // Without this flag Init registers no listeners and posts are not sent, as the unsigned
        // test shows.
        platform_signed_in = 1;
        // The player's own id stands first; with an empty list the service cannot tell which entry
        // is his.
        friend_ids = {own_id, 2001, 2002};
        ASSERT_TRUE(Leaderboard_Create());
        // Init asks for the definitions and waits for them, sleeping on the manual clock, so the
        // wait takes no real time.
        ASSERT_TRUE(Leaderboard_Init());
        ASSERT_EQ(register_leaderboard_boards(*leaderboard_service), 0);
        service().AddCallback(&recorder);
        online::reset_calls(); // the definitions request is not what the tests look at
    }
    void TearDown() override { reset_all(); }

    static cLeaderboard& service() { return *leaderboard_service; }
    // One update: the platform's pump, then the service's poll.
    static void update(int n = 1) {
        for (int i = 0; i < n; ++i) {
            // Pump before poll: an answer due now reaches the callbacks in this same update. The
            // other way round it would be reported one update later.
            online::get_instance()->process_data();
            Leaderboard_Update();
        }
    }
    // Users 1..n with scores n, n-1, ...; the own id at rank own_rank (none for 0).
    static void fill(const char* board, int n, int own_rank = 0) {
        // With n = 120 and own_rank = 30, position 30 gets the own id in place of user 30, and
        // position k scores 121 - k. The details are eight bytes with k in the first and the last,
        // so both ends can be checked after a read.
        for (int k = 1; k <= n; ++k) {
            const uint64_t user = k == own_rank ? own_id : uint64_t(k);
            online::add_leaderboard_entry(
                board, {user, "user" + std::to_string(k), n + 1 - k, {uint8_t(k), 0, 0, 0, 0, 0, 0, uint8_t(k)}});
        }
    }
    static std::vector<cLeaderboardPost> post(int32_t board, int64_t score, std::vector<cLeaderboardRow> more = {}) {
        cLeaderboardBoardPost b{board, {cLeaderboardRow::Int64(0, score)}};
        b.columns.insert(b.columns.end(), more.begin(), more.end());
        return {{0, {b}}};
    }
    static size_t calls_named(std::string_view name) {
        size_t n = 0;
        for (const online::call_record_t& c : online::call_log())
            n += c.name == name;
        return n;
    }

    // Time stands still unless a test or a wait moves it, so an unanswered request does not time
    // out by accident.
    platform::manual_clock clock;
    platform::scoped_clock use{clock};
    recorder_t recorder;
};

// Operation 1 is a post and 2 a query. Code 5 sets a cancelled query apart from a failed one,
// which has the same flags and ok.
constexpr result_t post_ok{1, 1, 1, 0};
constexpr result_t post_failed{1, 3, 0, 1};
constexpr result_t query_ok{2, 1, 1, 0};
constexpr result_t query_failed{2, 3, 0, 1};
constexpr result_t query_cancelled{2, 3, 0, 5};

TEST_F(Leaderboards, InitRegistersTheListenersAndWaitsForTheDefinitions) {
    EXPECT_EQ(platform_listeners.size(), 3u);
    EXPECT_EQ(leaderboard_platform.board_list, 1);
    for (auto type : {online::listener_type::leaderboards_retrieve, online::listener_type::leaderboard_entries_retrieve,
                      online::listener_type::leaderboard_score_update})
        EXPECT_EQ(online::listener_registrar().listeners(type).size(), 1u);
}

struct definitions_case {
    const char* name;
    call_fault_t fault;
    // 1 once the definitions have come, -1 when the request failed or the wait ran out.
    int32_t board_list;
    size_t sleeps;
};

// No instance, sign-in or Init in SetUp: the fault has to be in place before Init sends the
// request.
class LeaderboardDefinitions : public testing::TestWithParam<definitions_case> {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override { reset_all(); }
};

// An answer due at the fifth pump costs 5 sleeps. A request that throws is not waited for and
// costs none, while a refusal is an answer too and costs one. The listeners stay registered
// however the wait ends.
TEST_P(LeaderboardDefinitions, TheWaitEndsLikeTheOtherPlatformWaits) {
    const definitions_case& c = GetParam();
    platform::manual_clock clock;
    platform::scoped_clock use(clock);
    online::create_instance()->init({});
    platform_signed_in = 1;
    online::set_call_fault(online::call::request_leaderboards, c.fault);
    Leaderboard_Create();
    Leaderboard_Init();
    EXPECT_EQ(leaderboard_platform.board_list, c.board_list);
    EXPECT_EQ(clock.sleeps().size(), c.sleeps);
    EXPECT_EQ(platform_listeners.size(), 3u); // kept for the program's end
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LeaderboardDefinitions,
    testing::Values(definitions_case{"answered", {}, 1, 1},
                    definitions_case{"refused", {call_outcome::refuse}, -1, 1},
                    definitions_case{"slow", {call_outcome::answer, 5}, 1, 5},
                    definitions_case{"twice", {call_outcome::twice}, 1, 1},
                    definitions_case{"thrown", {call_outcome::throw_error}, -1, 0},
                    // 30 s of 100 ms pumps, then the list counts as failed
                    definitions_case{"never", {call_outcome::never}, -1, 300}),
    [](const testing::TestParamInfo<definitions_case>& info) { return std::string(info.param.name); });

// platform_signed_in is left at 0. A post then returns 0, as if done, and a query 10, where a sent
// one gives 2; no call is logged and no callback runs, even after updates.
TEST(LeaderboardsUnsigned, InitDoesNothingAndPostsSucceedUnsent) {
    reset_all();
    online::create_instance()->init({});
    Leaderboard_Create();
    Leaderboard_Init();
    EXPECT_TRUE(platform_listeners.empty());
    EXPECT_TRUE(online::call_log().empty());
    register_leaderboard_boards(*leaderboard_service);
    recorder_t recorder;
    leaderboard_service->AddCallback(&recorder);
    cLeaderboardBoardPost b{17, {cLeaderboardRow::Int64(0, 5)}};
    EXPECT_EQ(leaderboard_service->PostScore({{0, {b}}}), 0);
    EXPECT_EQ(leaderboard_service->Query(17, 0, 0, 10, {}), 10);
    for (int i = 0; i < 3; ++i) {
        online::get_instance()->process_data();
        Leaderboard_Update();
    }
    EXPECT_TRUE(online::call_log().empty());
    EXPECT_TRUE(recorder.results.empty());
    reset_all();
}

// Pins the number each operation returns: 2 for a request sent, 6 while one is open, 7 for an
// unknown board, 9 for bad arguments, and 1 when there is nothing to end or read.
TEST_F(Leaderboards, Results) {
    // Queries.
    EXPECT_EQ(service().Query(2, 3, 0, 10, {}), 9);
    // 3 and 4 lie past the last kind of query: 0 is a range, 1 the places around the player, 2 his
    // friends.
    EXPECT_EQ(service().Query(2, 4, 0, 10, {}), 9);
    EXPECT_EQ(service().Query(2, 0, 0, 0, {}), 9);  // a range of no positions
    EXPECT_EQ(service().Query(2, 0, -1, 5, {}), 9); // before the first
    EXPECT_EQ(service().Query(2, 1, 0, -2, {}), 9);
    EXPECT_EQ(service().Query(20, 0, 0, 10, {}), 7);
    EXPECT_EQ(service().Query(-1, 0, 0, 10, {}), 7);
    EXPECT_EQ(service().EndQuery(), 1);
    EXPECT_EQ(service().CancelQuery(), 0);
    EXPECT_EQ(service().GetEntry(0), 1);
    EXPECT_EQ(service().Query(2, 0, 0, 10, {}), 2);
    EXPECT_EQ(service().Query(3, 0, 0, 10, {}), 6);
    EXPECT_EQ(service().last_result, 6);

    // Posts.
    EXPECT_EQ(service().PostScore({}), 9);
    EXPECT_EQ(service().PostScore({{0, {}}}), 9);
    EXPECT_EQ(service().PostScore({{0, {{2, {}}}}}), 9); // no score column
    EXPECT_EQ(service().PostScore(post(20, 5)), 7);
    EXPECT_EQ(service().PostScore(post(-1, 5)), 7);
    EXPECT_EQ(service().EndPost(), 1);
    // Posts and queries are tracked apart: the query opened above does not refuse this post.
    EXPECT_EQ(service().PostScore(post(2, 5)), 2);
    EXPECT_EQ(service().PostScore(post(2, 5)), 6);

    // Entries, once answered.
    update();
    EXPECT_EQ(service().GetEntry(0), 1); // the board is empty
    EXPECT_EQ(service().EndQuery(), 0);
    EXPECT_EQ(service().EndPost(), 0);
    EXPECT_EQ(service().EndPost(), 1);
    fill("Arcade_Normal", 3);
    ASSERT_EQ(service().Query(2, 0, 0, 10, {}), 2);
    update();
    // Three filled entries and the player's own 5 from the earlier post; index 3 is thus the last
    // one that can be read.
    ASSERT_EQ(service().query.entries.size(), 4u); // with the post above
    EXPECT_EQ(service().GetEntry(3), 10);
    EXPECT_EQ(service().GetEntry(4), 1);
    EXPECT_EQ(service().GetEntry(-1), 1);
}

TEST_F(Leaderboards, APostSendsTheFirstBoardPostWithItsScoreAndDetails) {
    cLeaderboardRow details;
    details.id = 1;
    details.type = cLeaderboardRow::type_int64;
    // The bytes have to reach the platform unchanged and in this order; distinct values would show
    // a swapped or shortened copy.
    const uint8_t bytes[8] = {0x3E, 1, 2, 3, 4, 5, 6, 0xF7};
    std::memcpy(details.value, bytes, 8);
    // The score goes out as 32 bits: of 0x123400000BB8 the low word 0x00000BB8 is sent, which is
    // 3000.
    std::vector<cLeaderboardPost> list = post(17, 0x1234'0000'0BB8, {details});
    list[0].boards.push_back({5, {cLeaderboardRow::Int64(0, 77)}}); // kept, not sent
    list.push_back({1, {{6, {cLeaderboardRow::Int64(0, 88)}}}});
    ASSERT_EQ(service().PostScore(list), 2);
    ASSERT_EQ(online::call_log().size(), 1u);
    EXPECT_EQ(online::call_log()[0].name, online::call::set_score);
    EXPECT_EQ(online::call_log()[0].arguments, "ScoreAttack_Insane_Stage7 3000 3e010203040506f7");
    update();
    EXPECT_EQ(recorder.results, (std::vector<result_t>{post_ok}));
    const online::board_entry_t& mine = online::find_leaderboard("ScoreAttack_Insane_Stage7")->front();
    EXPECT_EQ(mine.user_id, own_id);
    EXPECT_EQ(mine.score, 3000);
    EXPECT_EQ(mine.details, std::vector<uint8_t>(bytes, bytes + 8));
    // The whole list is kept while the post is open, though just its first board post was sent;
    // EndPost empties it.
    EXPECT_EQ(service().posts.size(), 2u);
    EXPECT_EQ(service().PostScore(post(2, 1)), 6); // pending until ended
    EXPECT_EQ(service().EndPost(), 0);
    EXPECT_TRUE(service().posts.empty());

    // Without details the eight bytes are zero.
    ASSERT_EQ(service().PostScore(post(0, -1)), 2);
    EXPECT_EQ(online::call_log().back().arguments, "Story_Easy -1 0000000000000000");
}

struct post_fault_case {
    const char* name;
    call_fault_t fault;
    bool cut_after_sending;
    int32_t post_result;
    int updates;
    // Expected after the given number of updates; empty when no callback may run.
    std::vector<result_t> results;
};

class LeaderboardPostFaults : public Leaderboards, public testing::WithParamInterface<post_fault_case> {};

// A call that throws makes PostScore return 1 and no callback follows. A fault in the answer comes
// after PostScore has returned 2, so it is the callbacks that hear of it.
TEST_P(LeaderboardPostFaults, EndAsTheCallbacksAreTold) {
    const post_fault_case& c = GetParam();
    online::set_call_fault(online::call::set_score, c.fault);
    EXPECT_EQ(service().PostScore(post(3, 10)), c.post_result);
    if (c.cut_after_sending)
        online::cut_connection();
    std::vector<size_t> seen;
    for (int i = 0; i < c.updates; ++i) {
        update();
        seen.push_back(recorder.results.size());
    }
    EXPECT_EQ(recorder.results, c.results);
    EXPECT_EQ(seen.back(), c.results.size());
    // Whatever happened, once ended the next post goes out (unless the connection is gone).
    service().EndPost();
    online::set_call_fault(online::call::set_score, {});
    if (!online::connection_is_cut()) {
        EXPECT_EQ(service().PostScore(post(3, 20)), 2);
    }
}

// The update counts leave room for the answers: slow gets 5 for an answer due at the fourth pump.
// For never the clock stands still, so the wait does not run out and the list stays empty.
INSTANTIATE_TEST_SUITE_P(
    Faults, LeaderboardPostFaults,
    testing::Values(post_fault_case{"answered", {}, false, 2, 2, {post_ok}},
                    post_fault_case{"refused", {call_outcome::refuse}, false, 2, 2, {post_failed}},
                    post_fault_case{"slow", {call_outcome::answer, 4}, false, 2, 5, {post_ok}},
                    post_fault_case{"never", {call_outcome::never}, false, 2, 5, {}},
                    // the repeated answer is dropped: one result, and no state left behind
                    post_fault_case{"twice", {call_outcome::twice}, false, 2, 4, {post_ok}},
                    post_fault_case{"thrown", {call_outcome::throw_error}, false, 1, 2, {}},
                    post_fault_case{"cut", {call_outcome::answer, 3}, true, 2, 3, {post_failed}}),
    [](const testing::TestParamInfo<post_fault_case>& info) { return std::string(info.param.name); });

// An ended post leaves nothing on the platform side: its late answer neither blocks the next post nor
// counts as that post's answer.
TEST_F(Leaderboards, AnEndedPostsLateAnswerIsDropped) {
    // Counted in pumps, this refusal is due at the third. The second post goes out after the first
    // pump and needs four, so its answer is due at the fifth, and the two arrive in separate
    // updates.
    online::set_call_fault(online::call::set_score, {call_outcome::refuse, 3});
    ASSERT_EQ(service().PostScore(post(3, 10)), 2);
    update();
    EXPECT_EQ(service().EndPost(), 0);
    online::set_call_fault(online::call::set_score, {call_outcome::answer, 4});
    ASSERT_EQ(service().PostScore(post(3, 20)), 2);
    update(2); // the first post's refusal arrives
    EXPECT_TRUE(recorder.results.empty());
    update(2);
    EXPECT_EQ(recorder.results, (std::vector<result_t>{post_ok}));
    EXPECT_EQ(service().EndPost(), 0);

    // Answered after its end, a post leaves no state that refuses the next one.
    online::set_call_fault(online::call::set_score, {call_outcome::answer, 2});
    ASSERT_EQ(service().PostScore(post(3, 30)), 2);
    // Ended before any pump, so the answer at the second pump finds no open post.
    EXPECT_EQ(service().EndPost(), 0);
    update(3);
    online::set_call_fault(online::call::set_score, {});
    EXPECT_EQ(service().PostScore(post(3, 40)), 2);
    update();
    // One result from the second post and one from the fourth; the first and third add none.
    EXPECT_EQ(recorder.results, (std::vector<result_t>{post_ok, post_ok}));
}

// A post whose answer never comes fails once the platform waits' bound has passed; an answer after
// that is dropped.
TEST_F(Leaderboards, APostWaitsForItsAnswerAsLongAsThePlatformWaits) {
    online::set_call_fault(online::call::set_score, {call_outcome::answer, 50});
    ASSERT_EQ(service().PostScore(post(3, 10)), 2);
    update();
    // One second short of the bound the post is still open; the second added below reaches it
    // exactly, and that is enough to fail it.
    clock.advance((sign_in_wait_seconds - 1) * platform::ticks_per_second);
    update();
    EXPECT_TRUE(recorder.results.empty());
    clock.advance(platform::ticks_per_second);
    update();
    EXPECT_EQ(recorder.results, (std::vector<result_t>{post_failed}));
    EXPECT_EQ(service().EndPost(), 0);
    online::set_call_fault(online::call::set_score, {});
    ASSERT_EQ(service().PostScore(post(3, 20)), 2);
    // Three of the 50 pumps have passed, so the old answer comes 47 pumps from now and has to be
    // ignored.
    update(60); // the first answer among them
    EXPECT_EQ(recorder.results, (std::vector<result_t>{post_failed, post_ok}));
}

TEST_F(Leaderboards, TheConnectionCutAtThePostRefusesIt) {
    // Call 0 is the next one made, here the sending of the score, so the post is refused on the
    // spot and no result follows later.
    online::cut_connection_at_call(0);
    EXPECT_EQ(service().PostScore(post(3, 10)), 1);
    update(2);
    EXPECT_TRUE(recorder.results.empty());
}

TEST_F(Leaderboards, ARangeOfARankedBoard) {
    fill("Arcade_Hard", 120, 30);
    // Start and count become an inclusive range: 0 and 50 turn into 0 to 49.
    ASSERT_EQ(service().Query(3, 0, 0, 50, {}), 2);
    EXPECT_EQ(online::call_log().front().arguments, "Arcade_Hard 0 49");
    update();
    EXPECT_EQ(recorder.results, (std::vector<result_t>{query_ok}));
    const cLeaderboardQuery& q = service().query;
    EXPECT_EQ(q.total, 120);
    ASSERT_EQ(q.entries.size(), 50u);
    // An index into entries, not a rank: rank 30 on a page from 0 is index 29.
    EXPECT_EQ(q.own_index, 29);
    const cLeaderboardEntry& e = q.entries[4];
    EXPECT_EQ(e.rank, 5);
    EXPECT_EQ(e.name, "user5");
    EXPECT_EQ(e.user_id, 5u);
    ASSERT_EQ(e.columns.size(), 2u);
    EXPECT_EQ(e.columns[0].id, 0);
    EXPECT_EQ(e.columns[0].type, cLeaderboardRow::type_int64);
    EXPECT_EQ(e.columns[0].AsInt64(), 116);
    EXPECT_EQ(e.columns[1].id, 1);
    // The eight detail bytes 5, 0, 0, 0, 0, 0, 0, 5 read as one little-endian number.
    EXPECT_EQ(e.columns[1].AsUInt64(), 0x0500'0000'0000'0005u);
    EXPECT_EQ(service().EndQuery(), 0);

    // A later page without the player.
    ASSERT_EQ(service().Query(3, 0, 50, 50, {}), 2);
    EXPECT_EQ(online::call_log().back().arguments, "Arcade_Hard 50 99");
    update();
    // Ranks count over the whole board, so the second page starts at 51; the player at rank 30 is
    // not on it.
    EXPECT_EQ(service().query.entries.front().rank, 51);
    EXPECT_EQ(service().query.own_index, -1);
    EXPECT_EQ(service().query.start, 50);
}

TEST_F(Leaderboards, AroundThePlayerAndWithHisFriends) {
    fill("Arcade_Hard", 120, 60);
    // A count of 10 is split into 5 places before and 5 after. With the player that makes 11
    // entries, ranks 55 to 65, and puts him at index 5.
    ASSERT_EQ(service().Query(3, 1, 0, 10, {}), 2);
    EXPECT_EQ(online::call_log().back().name, online::call::request_entries_around_user);
    EXPECT_EQ(online::call_log().back().arguments, "Arcade_Hard 5 5 0");
    update();
    const cLeaderboardQuery& q = service().query;
    ASSERT_EQ(q.entries.size(), 11u);
    EXPECT_EQ(q.entries.front().rank, 55);
    EXPECT_EQ(q.own_index, 5);
    EXPECT_EQ(q.entries[5].user_id, own_id);
    service().EndQuery();

    // The own id took position 60, so the friends come back by rank as 7, the player and 90, which
    // puts him at index 1. total stays the size of the board, not of the answer.
    friend_ids = {own_id, 7, 90};
    ASSERT_EQ(service().Query(3, 2, 123, 456, {}), 2); // start and count ignored
    EXPECT_EQ(online::call_log().back().arguments, "Arcade_Hard 1000 7 90");
    update();
    ASSERT_EQ(q.entries.size(), 3u);
    EXPECT_EQ(q.entries[0].user_id, 7u);
    EXPECT_EQ(q.own_index, 1);
    EXPECT_EQ(q.total, 120);
}

TEST_F(Leaderboards, StoryBoardsKeepNoDetailsAndScoresAreSignExtended) {
    // The four story boards and the two ends of the range that keeps details, 2 and 17.
    for (int32_t board : {0, 1, 18, 19, 2, 17}) {
        const char* name = leaderboard_boards[board].name;
        // The bits 0xFFFFFFFF are -1 as int32_t; widened without the sign they would read as
        // 4294967295.
        online::add_leaderboard_entry(name, {5, "five", int32_t(0xFFFFFFFF), {1, 2, 3, 4, 5, 6, 7, 8}});
        ASSERT_EQ(service().Query(board, 0, 0, 1, {}), 2) << board;
        update();
        ASSERT_EQ(service().query.entries.size(), 1u) << board;
        const cLeaderboardEntry& e = service().query.entries[0];
        EXPECT_EQ(e.columns.size(), board == 2 || board == 17 ? 2u : 1u) << board;
        EXPECT_EQ(e.columns[0].AsInt64(), -1) << board;
        service().EndQuery();
    }
}

TEST_F(Leaderboards, TheQueryTakesTheBoardsColumnsRenumberedOrTheGivenOnes) {
    // An empty column list means the board's own columns, with ids counted from 0.
    ASSERT_EQ(service().Query(4, 0, 0, 5, {}), 2);
    EXPECT_EQ(service().query.columns,
              (std::vector<cLeaderboardColumn>{{0, cLeaderboardRow::type_int64}, {1, cLeaderboardRow::type_int64}}));
    update();
    service().EndQuery();
    const std::vector<cLeaderboardColumn> mine = {{7, cLeaderboardRow::type_int32}};
    ASSERT_EQ(service().Query(4, 0, 0, 5, mine), 2);
    EXPECT_EQ(service().query.columns, mine);
}

TEST_F(Leaderboards, CancelRightAfterTheQueryDropsTheAnswer) {
    fill("Arcade_Hard", 10);
    ASSERT_EQ(service().Query(3, 0, 0, 5, {}), 2);
    // The cancel is accepted at once, but its result comes with the answer, whose entries are
    // thrown away.
    EXPECT_EQ(service().CancelQuery(), 0);
    update();
    EXPECT_EQ(recorder.results, (std::vector<result_t>{query_cancelled}));
    EXPECT_TRUE(service().query.entries.empty());
    EXPECT_EQ(service().query.total, 0);
    // The query stays open until ended; then the next one goes out.
    EXPECT_EQ(service().Query(3, 0, 0, 5, {}), 6);
    service().EndQuery();
    EXPECT_EQ(service().Query(3, 0, 0, 5, {}), 2);
}

struct query_fault_case {
    const char* name;
    // The call the fault strikes: the request itself, or one made while its answer is being read.
    std::string_view call;
    call_fault_t fault;
    int32_t query_result;
    int updates;
    std::vector<result_t> results;
};

class LeaderboardQueryFaults : public Leaderboards, public testing::WithParamInterface<query_fault_case> {};

// A request that throws returns 1 and brings no callback. A throw while the answer is read comes
// too late for that: Query has returned 2, so the failure goes to the callbacks. After anything
// but success no entry may be left, not even those read before the throw.
TEST_P(LeaderboardQueryFaults, EndAsTheCallbacksAreTold) {
    const query_fault_case& c = GetParam();
    fill("Arcade_Hard", 20, 3);
    online::set_call_fault(c.call, c.fault);
    EXPECT_EQ(service().Query(3, 0, 0, 10, {}), c.query_result);
    update(c.updates);
    EXPECT_EQ(recorder.results, c.results);
    if (c.results == std::vector<result_t>{query_ok})
        EXPECT_EQ(service().query.entries.size(), 10u);
    else
        EXPECT_TRUE(service().query.entries.empty());
    EXPECT_EQ(service().query.own_index, c.results == std::vector<result_t>{query_ok} ? 2 : -1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LeaderboardQueryFaults,
    testing::Values(
        query_fault_case{"answered", online::call::request_entries_global, {}, 2, 2, {query_ok}},
        query_fault_case{"refused", online::call::request_entries_global, {call_outcome::refuse}, 2, 2, {query_failed}},
        query_fault_case{"slow", online::call::request_entries_global, {call_outcome::answer, 3}, 2, 4, {query_ok}},
        query_fault_case{"never", online::call::request_entries_global, {call_outcome::never}, 2, 4, {}},
        query_fault_case{"twice", online::call::request_entries_global, {call_outcome::twice}, 2, 4, {query_ok}},
        query_fault_case{"thrown", online::call::request_entries_global, {call_outcome::throw_error}, 1, 2, {}},
        query_fault_case{"count_thrown", online::call::leaderboard_entry_count, {call_outcome::throw_error}, 2, 2,
                         {query_failed}},
        // a throw in the middle of the loop over the entries
        query_fault_case{"entry_thrown", online::call::requested_entry, {call_outcome::throw_error, 1, 4}, 2, 2,
                         {query_failed}},
        query_fault_case{"name_thrown", online::call::persona_name, {call_outcome::throw_error, 1, 7}, 2, 2,
                         {query_failed}}),
    [](const testing::TestParamInfo<query_fault_case>& info) { return std::string(info.param.name); });

TEST_F(Leaderboards, AThrowMidLoopFailsTheQueryAndTheNextOneWorks) {
    fill("Arcade_Hard", 20);
    online::set_call_fault(online::call::requested_entry, {call_outcome::throw_error, 1, 3});
    ASSERT_EQ(service().Query(3, 0, 0, 10, {}), 2);
    // A pump without the poll, to see the state between them: the throw does not leave
    // process_data but is noted as a failure, and the callbacks hear of it from
    // Leaderboard_Update.
    online::get_instance()->process_data();
    EXPECT_EQ(leaderboard_platform.query_state, leaderboard_query_failed);
    Leaderboard_Update();
    EXPECT_EQ(recorder.results, (std::vector<result_t>{query_failed}));
    online::set_call_fault(online::call::requested_entry, {});
    service().EndQuery();
    ASSERT_EQ(service().Query(3, 0, 0, 10, {}), 2);
    update();
    EXPECT_EQ(service().query.entries.size(), 10u);
}

TEST_F(Leaderboards, TheConnectionCut) {
    fill("Arcade_Hard", 20);
    // At the request: refused at once, nothing open on the platform side.
    online::cut_connection_at_call(0);
    EXPECT_EQ(service().Query(3, 0, 0, 10, {}), 1);
    EXPECT_EQ(leaderboard_platform.query_state, leaderboard_query_idle);
}

TEST_F(Leaderboards, TheConnectionCutAfterTheRequestFailsItsAnswer) {
    fill("Arcade_Hard", 20);
    online::set_call_fault(online::call::request_entries_global, {call_outcome::answer, 5});
    ASSERT_EQ(service().Query(3, 0, 0, 10, {}), 2);
    update();
    // The answer was due at the fifth pump; after the cut the next pump already brings a failure.
    online::cut_connection();
    update();
    EXPECT_EQ(recorder.results, (std::vector<result_t>{query_failed}));
}

TEST_F(Leaderboards, HostileAnswersStayInBounds) {
    // Ten thousand entries for a request of fifty, details of 200 bytes, names that fill their buffer.
    for (int k = 1; k <= 10000; ++k)
        online::add_leaderboard_entry("Arcade_Hard", {uint64_t(k), std::string(40, char('a' + k % 26)), 20000 - k,
                                                      std::vector<uint8_t>(k == 3 ? 200 : 3, uint8_t(60 + k % 8))});
    online::service_faults().answer_whole_board = true;
    online::service_faults().unterminated_persona_names = true;
    ASSERT_EQ(service().Query(3, 0, 0, 50, {}), 2);
    update();
    const cLeaderboardQuery& q = service().query;
    // The platform hands over all 10000 entries, but no more than the 50 asked for are kept.
    ASSERT_EQ(q.entries.size(), 50u);
    EXPECT_EQ(q.total, 10000);
    for (const cLeaderboardEntry& e : q.entries)
        EXPECT_EQ(e.name.size(), 31u);
    // A detail size above 8 is capped; bytes past a shorter one stay zero; values above 62 pass as they are.
    EXPECT_EQ(q.entries[2].columns[1].AsUInt64(), 0x3F3F'3F3F'3F3F'3F3Fu);
    // Entry 4 has three bytes of 60 + 4 = 64, 0x40; entry 3 above has 63, 0x3F, in the first 8 of
    // its 200.
    EXPECT_EQ(q.entries[3].columns[1].AsUInt64(), 0x0000'0000'0040'4040u);
    service().EndQuery();

    // An answer that claims more entries than it holds: the read past them throws, the query fails.
    online::service_faults().answer_whole_board = false;
    online::service_faults().reported_entry_count = 40;
    // Start 9995 of 10000 leaves 5 entries while the answer claims 40, so the sixth read throws.
    ASSERT_EQ(service().Query(3, 0, 9995, 10, {}), 2);
    update();
    EXPECT_EQ(recorder.results.back(), query_failed);
}

TEST_F(Leaderboards, AnEmptyFriendList) {
    fill("Arcade_Hard", 10, 2);
    friend_ids.clear();
    // A count of 0 is no error for a friends query, which ignores it; it is the empty list that
    // gives 1.
    EXPECT_EQ(service().Query(3, 2, 0, 0, {}), 1);
    EXPECT_TRUE(online::call_log().empty()); // nothing sent
    service().EndQuery();
    ASSERT_EQ(service().Query(3, 0, 0, 5, {}), 2);
    update();
    EXPECT_EQ(service().query.own_index, -1); // no own id to know the player by
}

// A query whose answer is lost: the cancel and the end of the query free the platform side, so the
// next query goes out; the lost answer, if it comes after all, is dropped.
TEST_F(Leaderboards, ALostAnswerDoesNotBlockTheNextQuery) {
    fill("Arcade_Hard", 20);
    online::set_call_fault(online::call::request_entries_global, {call_outcome::never});
    ASSERT_EQ(service().Query(3, 0, 0, 5, {}), 2);
    update(3);
    EXPECT_EQ(service().CancelQuery(), 0);
    update(3);
    // A cancel is reported with an answer or when the wait runs out; neither has happened, so the
    // callbacks are still silent.
    EXPECT_TRUE(recorder.results.empty());
    EXPECT_EQ(service().EndQuery(), 0);
    online::set_call_fault(online::call::request_entries_global, {});
    ASSERT_EQ(service().Query(3, 0, 0, 5, {}), 2);
    update();
    EXPECT_EQ(recorder.results, (std::vector<result_t>{query_ok}));
    EXPECT_EQ(service().query.entries.size(), 5u);
}

// Each answer belongs to its request: a slow answer of an ended query of the same board is not the
// answer of the query that followed it.
TEST_F(Leaderboards, ALateAnswerOfAnEndedQueryIsDropped) {
    fill("Arcade_Hard", 20);
    // Due at the third pump; the query sent after the first pump is due at the fifth. Both ask for
    // 5 entries, so the start tells them apart: rank 1 would head the old answer, 11 heads the
    // new.
    online::set_call_fault(online::call::request_entries_global, {call_outcome::answer, 3});
    ASSERT_EQ(service().Query(3, 0, 0, 5, {}), 2);
    update();
    EXPECT_EQ(service().EndQuery(), 0);
    online::set_call_fault(online::call::request_entries_global, {call_outcome::answer, 4});
    ASSERT_EQ(service().Query(3, 0, 10, 5, {}), 2);
    update(2); // the first query's answer arrives
    EXPECT_TRUE(recorder.results.empty());
    EXPECT_EQ(leaderboard_platform.query_state, leaderboard_query_requested);
    update(2);
    EXPECT_EQ(recorder.results, (std::vector<result_t>{query_ok}));
    ASSERT_EQ(service().query.entries.size(), 5u);
    EXPECT_EQ(service().query.entries.front().rank, 11);
}

// The wait for a query's answer is bounded as the platform waits are: the query then fails (or, when
// it was cancelled, ends as cancelled), and the answer that comes later is dropped.
TEST_F(Leaderboards, AQueryWaitsForItsAnswerAsLongAsThePlatformWaits) {
    fill("Arcade_Hard", 20);
    // The same wait is run with and without a cancel; the difference lies in the result that is
    // reported.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        recorder.results.clear();
        online::set_call_fault(online::call::request_entries_global, {call_outcome::answer, 50});
        ASSERT_EQ(service().Query(3, 0, 0, 5, {}), 2);
        if (cancel)
            service().CancelQuery();
        update();
        clock.advance((sign_in_wait_seconds - 1) * platform::ticks_per_second);
        update();
        EXPECT_TRUE(recorder.results.empty());
        clock.advance(platform::ticks_per_second);
        update();
        EXPECT_EQ(recorder.results, (std::vector<result_t>{cancel ? query_cancelled : query_failed}));
        EXPECT_EQ(service().EndQuery(), 0);
        online::set_call_fault(online::call::request_entries_global, {});
        // Starts at 5 so that its first rank, 6, cannot come from the old answer, which would
        // begin at 1.
        ASSERT_EQ(service().Query(3, 0, 5, 5, {}), 2);
        update(60); // the first answer among them
        EXPECT_EQ(recorder.results.size(), 2u);
        EXPECT_EQ(recorder.results.back(), query_ok);
        ASSERT_EQ(service().query.entries.size(), 5u);
        EXPECT_EQ(service().query.entries.front().rank, 6);
        EXPECT_EQ(service().EndQuery(), 0);
    }
}

// With a clock of its own (a scripted run's, which counts updates) the bound counts that clock alone:
// the machine's half minute passing ends no wait, the service's does.
int64_t service_clock_now = 0;

TEST_F(Leaderboards, TheWaitCountsTheServicesClockWhenItHasOne) {
    service_clock_now = 1000;
    // In milliseconds. The lambda captures nothing, so the value it reads lives at namespace
    // scope.
    service().clock_ms = [] { return service_clock_now; };
    online::set_call_fault(online::call::set_score, {call_outcome::answer, 50});
    online::set_call_fault(online::call::request_entries_global, {call_outcome::answer, 50});
    ASSERT_EQ(service().PostScore(post(3, 10)), 2);
    ASSERT_EQ(service().Query(3, 0, 0, 5, {}), 2);
    update();
    // Twice the bound on the machine's clock, yet the service's own clock is 1 ms short of it and
    // alone decides.
    clock.advance(2 * sign_in_wait_seconds * platform::ticks_per_second);
    service_clock_now += sign_in_wait_seconds * 1000 - 1;
    update();
    EXPECT_TRUE(recorder.results.empty());
    service_clock_now += 1;
    update();
    // Both waits began at 1000 and run out in the same update; the post is told before the query.
    EXPECT_EQ(recorder.results, (std::vector<result_t>{post_failed, query_failed}));
    service().clock_ms = nullptr;
}

TEST_F(Leaderboards, AnswersForAnotherBoardOrNoRequestAreDropped) {
    fill("Arcade_Hard", 10);
    fill("Arcade_Normal", 10);
    // A slow answer for the first board arrives while a query of the second runs.
    online::set_call_fault(online::call::request_entries_global, {call_outcome::answer, 3});
    // Due at the third pump. The second query goes out before any pump and is due at the fifth, so
    // update(3) below brings the old answer alone.
    ASSERT_EQ(service().Query(3, 0, 0, 5, {}), 2);
    service().CancelQuery();
    leaderboard_platform.query_state = leaderboard_query_idle; // as if the platform had dropped it
    service().EndQuery();
    online::set_call_fault(online::call::request_entries_global, {call_outcome::answer, 5});
    ASSERT_EQ(service().Query(2, 0, 0, 2, {}), 2);
    update(3);
    EXPECT_TRUE(recorder.results.empty());
    update(2);
    EXPECT_EQ(recorder.results, (std::vector<result_t>{query_ok}));
    EXPECT_EQ(service().query.entries.size(), 2u);
}

TEST_F(Leaderboards, CallbacksAddedOrRemovedDuringANotification) {
    struct chain_t final : cLeaderboardCallback {
        // Run inside OnResult, so the test can change the callback list while it is being walked.
        std::function<void()> action;
        int calls = 0;
        void OnResult(int32_t, const cLeaderboardResult&) override {
            ++calls;
            if (action)
                action();
        }
    };
    // The fixture's recorder leaves, so the list holds the local callbacks alone and can be
    // compared whole.
    service().RemoveCallback(&recorder);
    chain_t first, second, third, late;
    service().AddCallback(&first);
    service().AddCallback(&second);
    service().AddCallback(&third);
    first.action = [&] {
        service().AddCallback(&late);
        service().RemoveCallback(&second);
    };
    fill("Arcade_Hard", 3);
    ASSERT_EQ(service().Query(3, 0, 0, 5, {}), 2);
    update();
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(second.calls, 0); // removed before its turn
    EXPECT_EQ(third.calls, 1);
    EXPECT_EQ(late.calls, 0); // first called at the next notification
    EXPECT_EQ(service().callbacks, (std::vector<cLeaderboardCallback*>{&first, &third, &late}));

    // Otherwise the next notification would add late a second time.
    first.action = nullptr;
    service().EndQuery();
    ASSERT_EQ(service().Query(3, 0, 0, 5, {}), 2);
    service().CancelQuery();
    update();
    EXPECT_EQ(late.calls, 1);
    // These are locals of the test and derive from the plain callback, not from the frontend base,
    // so they are taken out by hand before they go.
    service().RemoveCallback(&first);
    service().RemoveCallback(&third);
    service().RemoveCallback(&late);
}

TEST_F(Leaderboards, AFrontendListenerLeavesTheServiceWhenItGoes) {
    {
        recorder_t gone;
        service().AddCallback(&gone);
    }
    // The destructor leaves a null in the list instead of erasing the slot; it stays there until a
    // notification compacts the list.
    EXPECT_EQ(std::count(service().callbacks.begin(), service().callbacks.end(), nullptr), 1);
    ASSERT_EQ(service().PostScore(post(3, 10)), 2);
    update(); // the null slot is skipped and compacted
    EXPECT_EQ(service().callbacks, (std::vector<cLeaderboardCallback*>{&recorder}));
    EXPECT_EQ(recorder.results, (std::vector<result_t>{post_ok}));
}

// The base answers no to both questions, and StartService succeeds and sets last_result back to 0,
// here from a 7 put there by hand.
TEST_F(Leaderboards, TheBaseOperations) {
    EXPECT_FALSE(service().IsServiceAvailable());
    EXPECT_FALSE(service().QueryOption());
    service().last_result = 7;
    EXPECT_EQ(service().StartService(), 0);
    EXPECT_EQ(service().last_result, 0);
}

} // namespace
