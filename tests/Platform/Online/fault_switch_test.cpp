#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "Platform/Online/calls.h"
#include "Platform/Online/fault_switch.h"
#include "Platform/Online/online.h"
#include "Platform/Online/stats.h"
#include "support/scoped_env.h"

namespace {

using namespace platform::online;

struct case_t {
    const char* text;
    std::vector<std::pair<std::string, call_fault_t>> faults; // none when refused
    const char* error;                                       // "" when read
};

bool same(const call_fault_t& a, const call_fault_t& b) {
    return a.outcome == b.outcome && a.after_pumps == b.after_pumps && a.from_call == b.from_call;
}

// What a switch's text reads as: each entry a call, an outcome and the pumps its answer waits.
TEST(OnlineFaultSwitch, ReadsEntriesAndRefusesWhatItCannotRead) {
    const call_fault_t refuse_later{call_outcome::refuse, 300, 0};
    const std::vector<case_t> cases = {
        {"", {}, ""},
        {"set_leaderboard_score:refuse", {{"set_leaderboard_score", {call_outcome::refuse, 1, 0}}}, ""},
        {"set_leaderboard_score:refuse:300", {{"set_leaderboard_score", refuse_later}}, ""},
        {"file_write:throw,request_leaderboards:never,",
         {{"file_write", {call_outcome::throw_error, 1, 0}}, {"request_leaderboards", {call_outcome::never, 1, 0}}},
         ""},
        {"get_achievement:twice:1000000", {{"get_achievement", {call_outcome::twice, 1000000, 0}}}, ""},
        {"file_write:hold", {{"file_write", {call_outcome::hold, 1, 0}}}, ""},
        {"set_score:refuse", {}, "entry 1: no call is named \"set_score\""},
        {"set_leaderboard_score", {}, "entry 1: the outcome \"\" is none of answer, refuse, throw, never, twice, hold"},
        {"file_read:answer,file_write:fail", {}, "entry 2: the outcome \"fail\" is none of answer, refuse, throw, never, twice, hold"},
        {"file_read:answer:0", {}, "entry 1: the pumps \"0\" are not a number from 1 to 1000000"},
        {"file_read:answer:1000001", {}, "entry 1: the pumps \"1000001\" are not a number from 1 to 1000000"},
        {"file_read:answer:", {}, "entry 1: the pumps \"\" are not a number from 1 to 1000000"},
        {"file_read:answer:5:6", {}, "entry 1: the pumps \"5:6\" are not a number from 1 to 1000000"},
        {"file_read:answer:-5", {}, "entry 1: the pumps \"-5\" are not a number from 1 to 1000000"},
        {",file_read:answer", {}, "entry 1: no call is named \"\""},
        {"sign_in:refuse", {{"sign_in", {call_outcome::refuse, 1, 0}}}, ""},
        {"sign_in:twice", {}, "entry 1: sign_in takes answer, refuse, throw or never, without pumps"},
        {"sign_in:hold", {}, "entry 1: sign_in takes answer, refuse, throw or never, without pumps"},
        {"sign_in:refuse:2", {}, "entry 1: sign_in takes answer, refuse, throw or never, without pumps"},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<named_fault_t> out{{"stale", {}}};
        std::string error = "stale";
        EXPECT_EQ(parse_online_faults(c.text, out, error), std::string(c.error).empty());
        EXPECT_EQ(error, c.error);
        ASSERT_EQ(out.size(), c.faults.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].call, c.faults[i].first);
            EXPECT_TRUE(same(out[i].fault, c.faults[i].second)) << i;
        }
    }

    // Bounds: at most 64 entries and 4 KiB of text.
    std::string many;
    for (int i = 0; i < 65; ++i)
        many += "file_read:answer,";
    std::vector<named_fault_t> out;
    std::string error;
    EXPECT_FALSE(parse_online_faults(many, out, error));
    EXPECT_EQ(error, "more than 64 entries");
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(parse_online_faults(std::string(4097, 'x'), out, error));
    EXPECT_EQ(error, "longer than 4096 bytes");
}

// Takes the score answer and nothing else.
struct posted_t final
    : self_registering_listener_t<leaderboard_score_update_listener_t, listener_type::leaderboard_score_update> {
    void on_leaderboard_score_update_success(const char*, int32_t, uint32_t, uint32_t, request_t) override {
        answers.push_back(1);
    }
    void on_leaderboard_score_update_failure(const char*, int32_t, failure_reason, request_t) override {
        answers.push_back(0);
    }
    std::vector<int> answers;
};

// The instance's init sets the faults the environment names: here a score post refused three pumps
// after it is sent; a text it cannot read sets none.
TEST(OnlineFaultSwitch, TheInstancesInitSetsTheFaultsTheEnvironmentNames) {
    for (const bool readable : {true, false}) {
        SCOPED_TRACE(readable);
        reset_service();
        scoped_env_t env;
        env.set("KELODRAV_ONLINE_FAULTS", readable ? "set_leaderboard_score:refuse:3" : "set_leaderboard_score:no");
        testing::internal::CaptureStderr();
        create_instance()->init({});
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, readable ? ""
                                : "online faults: KELODRAV_ONLINE_FAULTS: entry 1: the outcome \"no\" is none of "
                                  "answer, refuse, throw, never, twice, hold; no fault set\n");
        posted_t posted;
        const uint8_t details[8] = {};
        get_instance()->stats().set_leaderboard_score_with_details("Arcade_Hard", 900, details, 8, false);
        for (int pump = 1; pump <= 3; ++pump) {
            get_instance()->process_data();
            EXPECT_EQ(posted.answers.size(), readable ? size_t(pump / 3) : size_t(1)) << pump;
        }
        ASSERT_EQ(posted.answers.size(), 1u);
        EXPECT_EQ(posted.answers[0], readable ? 0 : 1);
        EXPECT_EQ(find_leaderboard("Arcade_Hard") != nullptr, !readable);
    }
    reset_service();
}

// Records the sign-in's answer.
struct auth_t final : self_registering_listener_t<auth_listener_t, listener_type::auth> {
    void on_auth_success() override { answers.push_back(1); }
    void on_auth_failure(auth_failure_reason) override { answers.push_back(0); }
    void on_auth_lost() override { answers.push_back(-1); }
    std::vector<int> answers;
};

// A sign-in fault is the instance's: refused, the sign-in fails at the first pump and nobody is signed
// in; thrown, the request itself throws; never, no answer comes.
TEST(OnlineFaultSwitch, ASignInFaultDecidesTheSignInsAnswer) {
    struct row {
        const char* text;
        bool throws;
        std::vector<int> answers;
    };
    for (const row& r : {row{"sign_in:answer", false, {1}}, row{"sign_in:refuse", false, {0}},
                         row{"sign_in:throw", true, {}}, row{"sign_in:never", false, {}}}) {
        SCOPED_TRACE(r.text);
        reset_service();
        scoped_env_t env;
        env.set("KELODRAV_ONLINE_FAULTS", r.text);
        create_instance()->init({});
        auth_t auth;
        bool threw = false;
        try {
            get_instance()->user().sign_in(0);
        } catch (const online_error_t&) {
            threw = true;
        }
        EXPECT_EQ(threw, r.throws);
        for (int pump = 0; pump < 3; ++pump)
            get_instance()->process_data();
        EXPECT_EQ(auth.answers, r.answers);
        EXPECT_EQ(get_instance()->user().signed_in(), r.answers == std::vector<int>{1});
    }
    reset_service();
}

// A held call stops its process as it begins, as a computer put to sleep mid-call: the process stays
// stopped until it is continued, and the call then goes on as answered. Seen from a parent process, as a
// whole-program test sees the program it runs.
TEST(OnlineFaultSwitch, AHeldCallStopsItsProcessUntilItIsContinued) {
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        reset_service();
        scoped_env_t env;
        env.set("KELODRAV_ONLINE_FAULTS", "file_write:hold");
        create_instance()->init({});
        // Nothing is written: the stored name is not a plain file name, which the call finds once it
        // goes on.
        try {
            get_instance()->storage().file_write("..", "x", 1);
        } catch (const online_error_t&) {
            ::_exit(call_log().size() == 1 && call_log()[0].name == "file_write" ? 0 : 2);
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << "stopped at the call";
    ::kill(child, SIGCONT);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the call went on once continued";
}

} // namespace
