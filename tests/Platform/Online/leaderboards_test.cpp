/*
 * Checks how boards order their entries, how requests for ranges of them are answered and how
 * posted scores change them, all against the in-process online service. A request or post only
 * queues its answer: process_data later delivers it to the listener, which writes it down as a
 * short string, and the tests compare those strings. Once an entries answer has arrived, the
 * entries themselves are read by index from the last result. Tests reach into the service through
 * service_faults, set_call_fault and cut_connection, and count on reset_service between tests to
 * undo that.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Platform/Online/call_names.h"
#include "Platform/Online/calls.h"
#include "Platform/Online/online.h"

namespace {

using namespace platform::online;

// Records every leaderboard answer.
struct answers_t final : leaderboards_retrieve_listener_t,
                         leaderboard_entries_retrieve_listener_t,
                         leaderboard_score_update_listener_t {
    // Each static_cast selects the base that belongs to the listener type, because the object has
    // three listener bases and so three possible pointers. The destructor repeats the same casts
    // so that the pointers it unregisters match those registered here.
    answers_t() {
        listener_registrar().register_listener(listener_type::leaderboards_retrieve,
                                               static_cast<leaderboards_retrieve_listener_t*>(this));
        listener_registrar().register_listener(listener_type::leaderboard_entries_retrieve,
                                               static_cast<leaderboard_entries_retrieve_listener_t*>(this));
        listener_registrar().register_listener(listener_type::leaderboard_score_update,
                                               static_cast<leaderboard_score_update_listener_t*>(this));
    }
    ~answers_t() override {
        listener_registrar().unregister_listener(listener_type::leaderboards_retrieve,
                                                 static_cast<leaderboards_retrieve_listener_t*>(this));
        listener_registrar().unregister_listener(listener_type::leaderboard_entries_retrieve,
                                                 static_cast<leaderboard_entries_retrieve_listener_t*>(this));
        listener_registrar().unregister_listener(listener_type::leaderboard_score_update,
                                                 static_cast<leaderboard_score_update_listener_t*>(this));
    }
    void on_leaderboards_retrieve_success() override { log.push_back("definitions"); }
    void on_leaderboards_retrieve_failure(failure_reason) override { log.push_back("definitions failed"); }
    void on_leaderboard_entries_retrieve_success(const char* name, uint32_t count, request_t request) override {
        log.push_back(std::string("entries ") + name + " " + std::to_string(count));
        requests.push_back(request);
    }
    void on_leaderboard_entries_retrieve_failure(const char* name, failure_reason, request_t request) override {
        log.push_back(std::string("entries failed ") + name);
        requests.push_back(request);
    }
    // An old rank of 0 means the user had no entry before, so a first post that takes the top
    // place is logged as "score b 50 0->1". The score is the one posted, which need not be the one
    // the board keeps.
    void on_leaderboard_score_update_success(const char* name, int32_t score, uint32_t old_rank, uint32_t new_rank,
                                             request_t request) override {
        log.push_back(std::string("score ") + name + " " + std::to_string(score) + " " + std::to_string(old_rank) +
                      "->" + std::to_string(new_rank));
        requests.push_back(request);
    }
    void on_leaderboard_score_update_failure(const char* name, int32_t, failure_reason, request_t request) override {
        log.push_back(std::string("score failed ") + name);
        requests.push_back(request);
    }
    std::vector<std::string> log;
    std::vector<request_t> requests; // the number each entries or score answer carried
};

class OnlineLeaderboards : public testing::Test {
protected:
    // The order matters: sign_in throws before init, and the pump delivers the sign-in answer so
    // that a test starts with a signed-in user. The listener is made last, after the reset.
    void SetUp() override {
        reset_service();
        instance_t* i = create_instance();
        i->init({});
        i->user().sign_in(0);
        i->process_data();
        answers = std::make_unique<answers_t>();
    }
    // The listener goes first, so that its destructor unregisters it before the service is reset.
    void TearDown() override {
        answers.reset();
        reset_service();
    }
    instance_t& platform() { return *get_instance(); }
    stats_t& stats() { return platform().stats(); }
    // Clearing the log first makes the result just the answers of this one process_data call. The
    // requests vector is not cleared and keeps growing over the whole test.
    std::vector<std::string> pump() {
        answers->log.clear();
        platform().process_data();
        return answers->log;
    }
    // A pump that adds to what the listener heard.
    void pump_keeping() { platform().process_data(); }
    // Scores 100, 90, ... of users 1, 2, ... named "p1", "p2", ...
    static void fill(const char* board, int n) {
        // Scores fall as k rises (user 1 has 100, user 10 has 10), so user k stands at zero-based
        // position k - 1 and has rank k. The single details byte is k as well.
        for (int k = 1; k <= n; ++k)
            add_leaderboard_entry(board, {uint64_t(k), std::string("p").append(std::to_string(k)), 110 - 10 * k,
                                          {uint8_t(k)}});
    }
    // The users of the retrieved entries, in order.
    std::vector<uint64_t> retrieved(uint32_t count) {
        std::vector<uint64_t> users;
        for (uint32_t i = 0; i < count; ++i) {
            // The index i counts within the last retrieved result, while the rank is the place on
            // the whole board: after a request for positions 2 to 4, index 0 gives rank 3. The
            // rank check below holds only for boards made by fill alone.
            uint32_t rank = 0, size = 0;
            int32_t score = 0;
            uint64_t user = 0;
            uint8_t details[8] = {};
            stats().requested_leaderboard_entry_with_details(i, rank, score, details, 8, size, user);
            EXPECT_EQ(rank, user); // the fill gives user k rank k
            users.push_back(user);
        }
        return users;
    }
    std::unique_ptr<answers_t> answers;
};

TEST_F(OnlineLeaderboards, BoardsKeepTheHighestScoreFirstAndTiesInArrivalOrder) {
    add_leaderboard_entry("b", {1, "a", 5, {}});
    add_leaderboard_entry("b", {2, "b", 9, {}});
    add_leaderboard_entry("b", {3, "c", 5, {}});
    add_leaderboard_entry("b", {4, "d", -1, {}});
    add_leaderboard_entry("b", {1, "a", 7, {}}); // replaces user 1's entry
    std::vector<uint64_t> order;
    for (const board_entry_t& e : *find_leaderboard("b"))
        order.push_back(e.user_id);
    // User 1's second entry takes the place of the first, so the scores left are 9, 7, 5 and -1,
    // which belong to users 2, 1, 3 and 4.
    EXPECT_EQ(order, (std::vector<uint64_t>{2, 1, 3, 4}));
    EXPECT_EQ(find_leaderboard("none"), nullptr);
}

TEST_F(OnlineLeaderboards, DefinitionsAnswerThroughTheirType) {
    stats().request_leaderboards();
    EXPECT_EQ(pump(), (std::vector<std::string>{"definitions"}));
    // A refused call does not throw; the refusal reaches the listener as a failure at the next
    // pump.
    set_call_fault(call::request_leaderboards, {call_outcome::refuse});
    stats().request_leaderboards();
    EXPECT_EQ(pump(), (std::vector<std::string>{"definitions failed"}));
}

TEST_F(OnlineLeaderboards, RangesAreFromPositionZeroWithBothEndsIncluded) {
    fill("b", 10);
    // Positions 2, 3 and 4 make three entries, and as position p holds user p + 1 they are users
    // 3, 4 and 5.
    stats().request_leaderboard_entries_global("b", 2, 4);
    EXPECT_EQ(pump(), (std::vector<std::string>{"entries b 3"}));
    EXPECT_EQ(retrieved(3), (std::vector<uint64_t>{3, 4, 5}));
    EXPECT_EQ(stats().leaderboard_entry_count("b"), 10u);

    // Ten entries end at position 9, so only positions 8 and 9 are left of this range.
    stats().request_leaderboard_entries_global("b", 8, 20); // clipped to the board
    EXPECT_EQ(pump(), (std::vector<std::string>{"entries b 2"}));
    stats().request_leaderboard_entries_global("unknown", 0, 9); // an empty board
    EXPECT_EQ(pump(), (std::vector<std::string>{"entries unknown 0"}));
    EXPECT_EQ(stats().leaderboard_entry_count("unknown"), 0u);
    uint32_t rank, size;
    int32_t score;
    uint64_t user;
    uint8_t details[8];
    // The last result was empty, so even index 0 is out of range and the read throws instead of
    // leaving the outputs unset.
    EXPECT_THROW(stats().requested_leaderboard_entry_with_details(0, rank, score, details, 8, size, user),
                 online_error_t);
}

TEST_F(OnlineLeaderboards, AroundTheUserAndForUsers) {
    // User 5 stands at position 4. Two before and three after give positions 2 to 7, which are
    // users 3 to 8. The calls without a fourth argument are centred on this own user.
    service_faults().own_user_id = 5;
    fill("b", 10);
    stats().request_leaderboard_entries_around_user("b", 2, 3);
    EXPECT_EQ(pump(), (std::vector<std::string>{"entries b 6"}));
    EXPECT_EQ(retrieved(6), (std::vector<uint64_t>{3, 4, 5, 6, 7, 8}));
    // User 2 has a single entry above, so asking for nine before and none after gives just users 1
    // and 2.
    stats().request_leaderboard_entries_around_user("b", 9, 0, 2); // clipped at the top
    EXPECT_EQ(pump(), (std::vector<std::string>{"entries b 2"}));
    stats().request_leaderboard_entries_around_user("b", 1, 1, 99); // no entry: none around it
    EXPECT_EQ(pump(), (std::vector<std::string>{"entries b 0"}));

    const uint64_t users[] = {9, 2, 42};
    stats().request_leaderboard_entries_for_users("b", users, 3);
    // The log holds the ids as they were sent, in the caller's order and with user 42, who has no
    // entry and is therefore missing from the answer. It is read before the pump, since the call
    // is logged when it is made.
    EXPECT_EQ(call_log().back().arguments, "b 9 2 42");
    EXPECT_EQ(pump(), (std::vector<std::string>{"entries b 2"}));
    EXPECT_EQ(retrieved(2), (std::vector<uint64_t>{2, 9})); // in board order
}

TEST_F(OnlineLeaderboards, APostKeepsTheBetterScoreUnlessForced) {
    const uint64_t me = service_faults().own_user_id;
    const uint8_t details[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    stats().set_leaderboard_score_with_details("b", 50, details, 8, false);
    ASSERT_TRUE(find_leaderboard("b") != nullptr) << "taken when sent; only the answer waits for the pump";
    EXPECT_EQ(find_leaderboard("b")->front().score, 50);
    EXPECT_EQ(pump(), (std::vector<std::string>{"score b 50 0->1"}));
    EXPECT_EQ(call_log().back().arguments, "b 50 0102030405060708");
    // A lower score without force still succeeds: the answer carries the posted 40 and an
    // unchanged rank, while the board keeps 50. A success therefore does not prove that the posted
    // score was stored.
    stats().set_leaderboard_score_with_details("b", 40, details, 8, false);
    EXPECT_EQ(pump(), (std::vector<std::string>{"score b 40 1->1"}));
    EXPECT_EQ(find_leaderboard("b")->front().score, 50);
    stats().set_leaderboard_score_with_details("b", 40, details, 8, true);
    pump();
    const board_entry_t& mine = find_leaderboard("b")->front();
    EXPECT_EQ(mine.score, 40);
    EXPECT_EQ(mine.user_id, me);
    EXPECT_EQ(mine.persona_name, platform().user().name());
    EXPECT_EQ(mine.details, std::vector<uint8_t>(details, details + 8));

    // 99 would beat the stored 40, so the unchanged board shows that a refused post is dropped
    // rather than applied and then reported as failed.
    set_call_fault(call::set_score, {call_outcome::refuse});
    stats().set_leaderboard_score_with_details("b", 99, details, 8, false);
    EXPECT_EQ(pump(), (std::vector<std::string>{"score failed b"}));
    EXPECT_EQ(find_leaderboard("b")->front().score, 40);
}

TEST_F(OnlineLeaderboards, EntryReadsGiveRankScoreDetailsAndUser) {
    add_leaderboard_entry("b", {7, "seven", -1, std::vector<uint8_t>(200, 0xAB)});
    add_leaderboard_entry("b", {8, "eight", 3, {9, 9, 9}});
    stats().request_leaderboard_entries_global("b", 0, 1);
    pump();
    uint32_t rank = 0, size = 0;
    int32_t score = 0;
    uint64_t user = 0;
    uint8_t buffer[12];
    // The buffer has 12 bytes but the reads pass a capacity of 8, so the 0xEE left in byte 8 shows
    // that the copy of the 200 bytes stopped at the capacity.
    std::memset(buffer, 0xEE, sizeof buffer);
    stats().requested_leaderboard_entry_with_details(1, rank, score, buffer, 8, size, user);
    EXPECT_EQ(rank, 2u);
    EXPECT_EQ(score, -1);
    EXPECT_EQ(user, 7u);
    EXPECT_EQ(size, 200u);          // the size is told as it is
    EXPECT_EQ(buffer[7], 0xAB);     // but only the capacity is written
    EXPECT_EQ(buffer[8], 0xEE);

    // Score 0 falls between 3 and -1, so the new entry is at position 1 and is the only one in the
    // range 1 to 1, read back as index 0.
    add_leaderboard_entry("b", {9, "nine", 0, {}}); // no details at all
    stats().request_leaderboard_entries_global("b", 1, 1);
    pump();
    stats().requested_leaderboard_entry_with_details(0, rank, score, buffer, 8, size, user);
    EXPECT_EQ(user, 9u);
    EXPECT_EQ(size, 0u);
    // The bytes of the previous read are still there, so a caller must go by the returned size and
    // not by what the buffer holds.
    EXPECT_EQ(buffer[0], 0xAB); // untouched
}

TEST_F(OnlineLeaderboards, PersonaNamesFitTheirBuffer) {
    add_leaderboard_entry("b", {7, std::string(40, 'n'), 1, {}});
    set_friends({{11, "friend"}});
    // Names come from three places here: a board entry (user 7), the friend list (11) and the
    // signed-in user. An id found in none of them gives an empty string. The 40-character name is
    // cut to 31 characters plus the terminator.
    char name[32];
    platform().friends().persona_name_copy(7, name, sizeof name);
    EXPECT_EQ(std::strlen(name), 31u);
    platform().friends().persona_name_copy(11, name, sizeof name);
    EXPECT_STREQ(name, "friend");
    platform().friends().persona_name_copy(service_faults().own_user_id, name, sizeof name);
    EXPECT_EQ(name, platform().user().name().substr(0, 31));
    platform().friends().persona_name_copy(12345, name, sizeof name);
    EXPECT_STREQ(name, "");

    service_faults().unterminated_persona_names = true; // hostile: no NUL anywhere
    // The extra byte at index 32 is a guard outside the size passed. All 32 bytes before it are
    // filled with no terminator, so the check below builds its string with an explicit length
    // instead of using strlen.
    char hostile[33];
    hostile[32] = '!';
    platform().friends().persona_name_copy(7, hostile, 32);
    EXPECT_EQ(std::string(hostile, 32), std::string(32, 'n'));
    EXPECT_EQ(hostile[32], '!');
}

TEST_F(OnlineLeaderboards, MinimalFriendList) {
    set_friends({{11, "a"}, {12, "b"}});
    EXPECT_EQ(platform().friends().friend_count(), 2u);
    EXPECT_EQ(platform().friends().friend_by_index(1), 12u);
    EXPECT_THROW(platform().friends().friend_by_index(2), online_error_t);
}

TEST_F(OnlineLeaderboards, HostileAnswersGiveMoreThanAskedOrLie) {
    fill("b", 10);
    service_faults().answer_whole_board = true;
    stats().request_leaderboard_entries_global("b", 0, 1);
    EXPECT_EQ(pump(), (std::vector<std::string>{"entries b 10"}));
    // The whole-board answer must be off again, or the result would hold ten entries. Now the
    // listener is told 1000 while the result has the two asked for, so the count in an answer is
    // no bound for reading.
    service_faults().answer_whole_board = false;
    service_faults().reported_entry_count = 1000;
    stats().request_leaderboard_entries_global("b", 0, 1);
    EXPECT_EQ(pump(), (std::vector<std::string>{"entries b 1000"}));
    EXPECT_EQ(retrieved(2).size(), 2u); // only two can be read
}

// Entries requests and score posts are numbered from 1 in the order they are made, and each answer
// carries its request's number, whatever order the answers come in; a repeated answer carries the same.
TEST_F(OnlineLeaderboards, EachAnswerCarriesItsRequestsNumber) {
    fill("b", 5);
    const uint8_t details[8] = {};
    // The fault in force when a call is made stays with that call: clearing it on the next line
    // does not speed up the slow request.
    set_call_fault(call::request_entries_global, {call_outcome::answer, 3});
    const request_t slow = stats().request_leaderboard_entries_global("b", 0, 1);
    set_call_fault(call::request_entries_global, {});
    const request_t quick = stats().request_leaderboard_entries_global("b", 2, 2);
    set_call_fault(call::set_score, {call_outcome::twice});
    const request_t post = stats().set_leaderboard_score_with_details("b", 1, details, 8, false);
    set_call_fault(call::request_entries_around_user, {call_outcome::refuse});
    const request_t around = stats().request_leaderboard_entries_around_user("b", 1, 1);
    const uint64_t users[] = {1};
    const request_t friends = stats().request_leaderboard_entries_for_users("b", users, 1);
    EXPECT_EQ(std::vector<request_t>({slow, quick, post, around, friends}), (std::vector<request_t>{1, 2, 3, 4, 5}));
    for (int i = 0; i < 3; ++i)
        pump_keeping();
    // The first pump answers the quick request, the post, the refused request and the one for
    // users. The post's repeat and then the slow answer follow. The board's five scores run from
    // 100 to 60, so a post of 1 enters at rank 6, and the repeat gives the same 0->6.
    EXPECT_EQ(answers->log, (std::vector<std::string>{"entries b 1", "score b 1 0->6", "entries failed b",
                                                      "entries b 1", "score b 1 0->6", "entries b 2"}));
    EXPECT_EQ(answers->requests, (std::vector<request_t>{quick, post, around, friends, post, slow}));
}

TEST_F(OnlineLeaderboards, ACutConnectionFailsAPendingRequest) {
    fill("b", 3);
    stats().request_leaderboard_entries_global("b", 0, 2);
    cut_connection();
    // The request was made while connected, yet it still gets an answer, a failure. Calls that
    // return their value directly have no listener to tell, so they throw instead.
    EXPECT_EQ(pump(), (std::vector<std::string>{"entries failed b"}));
    EXPECT_THROW(stats().leaderboard_entry_count("b"), online_error_t);
}

} // namespace
