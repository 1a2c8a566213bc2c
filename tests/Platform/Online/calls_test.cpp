/*
 * Checks how the test online service carries out the faults set on its calls. A call takes two
 * steps: begin_call logs the name and throws or returns the fault in force, then queue_answer
 * holds a listener under that fault until deliver_answers runs it with true or false. Each
 * deliver_answers is one pump, the unit in which delays are counted. Faults, log and queue live
 * outside the fixture, so it resets them before and after each test.
 */
#include <gtest/gtest.h>

#include "Platform/Online/call_names.h"
#include "Platform/Online/calls.h"
#include "Platform/Online/online.h"

namespace {

using namespace platform::online;

class OnlineCalls : public testing::Test {
protected:
    void SetUp() override { reset_service(); }
    // Queued listeners capture this, so none may outlive the fixture.
    void TearDown() override { reset_service(); }

    // A call that is answered: each answer appends "ok" or "failed" to the trace.
    void asynchronous(std::string_view name) {
        // When this throws, queue_answer is never reached, which is why a throwing call leaves
        // nothing pending.
        const call_fault_t fault = begin_call(name, "arg");
        queue_answer(fault, [this](bool ok) { trace.push_back(ok ? "ok" : "failed"); });
    }
    // Pumps n times and gives one entry per pump: "-" for no answer, otherwise the first answer,
    // with "+" added if more came. A pump that delivers "ok" and "failed" reads "ok+".
    std::vector<std::string> pumps(int n) {
        trace.clear();
        std::vector<std::string> seen;
        for (int i = 0; i < n; ++i) {
            deliver_answers();
            seen.push_back(trace.empty() ? "-" : trace.front() + (trace.size() > 1 ? "+" : ""));
            trace.clear();
        }
        return seen;
    }
    std::vector<std::string> trace;
};

struct outcome_case {
    const char* name;
    // Left empty, it means success at the first pump.
    call_fault_t fault;
    std::vector<std::string> pumps; // what each of four pumps delivered
};

class OnlineCallOutcome : public OnlineCalls, public testing::WithParamInterface<outcome_case> {};

TEST_P(OnlineCallOutcome, AnswersAtTheirPump) {
    set_call_fault(call::request_leaderboards, GetParam().fault);
    asynchronous(call::request_leaderboards);
    EXPECT_EQ(pumps(4), GetParam().pumps);
    // Holds for the never outcome too: such an answer is not kept in the queue.
    EXPECT_EQ(pending_answers(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, OnlineCallOutcome,
    testing::Values(outcome_case{"answer", {}, {"ok", "-", "-", "-"}},
                    outcome_case{"refuse", {call_outcome::refuse}, {"failed", "-", "-", "-"}},
                    outcome_case{"slow", {call_outcome::answer, 3}, {"-", "-", "ok", "-"}},
                    outcome_case{"never", {call_outcome::never}, {"-", "-", "-", "-"}},
                    outcome_case{"twice", {call_outcome::twice}, {"ok", "ok", "-", "-"}},
                    outcome_case{"slow_refusal", {call_outcome::refuse, 2}, {"-", "failed", "-", "-"}}),
    [](const testing::TestParamInfo<outcome_case>& info) { return std::string(info.param.name); });

TEST_F(OnlineCalls, AThrowIsTheLibraryErrorAndSendsNothing) {
    set_call_fault(call::request_leaderboards, {call_outcome::throw_error});
    EXPECT_THROW(asynchronous(call::request_leaderboards), online_error_t);
    EXPECT_EQ(pending_answers(), 0u);
    // Other names are not touched.
    EXPECT_NO_THROW(asynchronous(call::set_score));
}

TEST_F(OnlineCalls, AFaultCanHoldFromALaterCallOfItsName) {
    // The last field counts this name's calls from zero, so 2 lets calls 0 and 1 through. Were
    // persona_name counted as well, the second requested_entry would already throw.
    set_call_fault(call::requested_entry, {call_outcome::throw_error, 1, 2});
    EXPECT_NO_THROW(begin_call(call::requested_entry));
    EXPECT_NO_THROW(begin_call(call::persona_name)); // counted apart
    EXPECT_NO_THROW(begin_call(call::requested_entry));
    EXPECT_THROW(begin_call(call::requested_entry), online_error_t);
    EXPECT_THROW(begin_call(call::requested_entry), online_error_t);
}

TEST_F(OnlineCalls, TheLogKeepsEveryCallWithItsArguments) {
    begin_call(call::request_leaderboards);
    set_call_fault(call::set_score, {call_outcome::throw_error});
    EXPECT_THROW(begin_call(call::set_score, "Board 5"), online_error_t);
    ASSERT_EQ(call_log().size(), 2u);
    EXPECT_EQ(call_log()[0].name, call::request_leaderboards);
    EXPECT_EQ(call_log()[1].name, call::set_score); // a refused call was still made
    EXPECT_EQ(call_log()[1].arguments, "Board 5");
    EXPECT_EQ(calls_made(), 2u);
    reset_service();
    EXPECT_TRUE(call_log().empty());
}

TEST_F(OnlineCalls, ACutConnectionThrowsFromItsCallOnAndFailsWhatIsPending) {
    asynchronous(call::request_leaderboards); // call 0, pending
    asynchronous(call::set_score);            // call 1, pending
    // This index runs over calls of every name. Two were made, so the next one is call 2; until it
    // begins, the connection stays up.
    cut_connection_at_call(2);
    EXPECT_FALSE(connection_is_cut());
    EXPECT_THROW(begin_call(call::leaderboard_entry_count), online_error_t);
    EXPECT_TRUE(connection_is_cut());
    EXPECT_THROW(begin_call(call::request_leaderboards), online_error_t);
    trace.clear();
    // Both answers would have been "ok"; the cut turns them into failures, delivered in one pump.
    deliver_answers();
    EXPECT_EQ(trace, (std::vector<std::string>{"failed", "failed"}));
}

TEST_F(OnlineCalls, ACutFailsEvenASlowAnswerAtTheNextPump) {
    // Without the cut this answer would wait for the tenth pump.
    set_call_fault(call::request_leaderboards, {call_outcome::answer, 10});
    asynchronous(call::request_leaderboards);
    cut_connection();
    EXPECT_EQ(pumps(2), (std::vector<std::string>{"failed", "-"}));
}

TEST_F(OnlineCalls, AnAnswerQueuedByAListenerWaitsForALaterPump) {
    const call_fault_t fault = begin_call(call::request_leaderboards);
    queue_answer(fault, [this](bool) {
        trace.push_back("first");
        // Queued while deliver_answers is still running, so its first pump is the next one.
        queue_answer({}, [this](bool) { trace.push_back("second"); });
    });
    deliver_answers();
    EXPECT_EQ(trace, (std::vector<std::string>{"first"}));
    deliver_answers();
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "second"}));
}

TEST_F(OnlineCalls, PendingAnswersGoWithTheInstance) {
    create_instance()->init({});
    asynchronous(call::request_leaderboards);
    get_instance()->shutdown();
    EXPECT_EQ(pending_answers(), 0u);
    // Calls can still be queued after shutdown, which lets reset_instance be checked on its own.
    asynchronous(call::request_leaderboards);
    reset_instance();
    EXPECT_EQ(pending_answers(), 0u);
}

TEST_F(OnlineCalls, TheOwnIdIsACallToo) {
    instance_t* i = create_instance();
    i->init({});
    EXPECT_EQ(i->user().id(), service_faults().own_user_id);
    // The id was read without trouble above; the same getter now throws, as it goes through the
    // faults like other calls.
    set_call_fault(call::user_id, {call_outcome::throw_error});
    EXPECT_THROW(i->user().id(), online_error_t);
}

} // namespace
