#pragma once
// How the online stand-in's operations behave and what they leave behind: every call is noted in a
// call log and can be made to fail in the ways a real service fails. A call can succeed, throw, or
// have its answer refused, delayed by some pumps, never sent or sent twice; the connection can be cut
// from a given call on, after which every call throws and every pending answer fails. Answers are
// queued and run only inside the data pump, as the real library runs its listeners.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::online {

enum class call_outcome {
    answer,      // the call succeeds; an asynchronous call is answered with success
    refuse,      // the answer reports failure
    throw_error, // the call throws online_error_t
    never,       // no answer comes
    twice,       // the answer comes, and again one pump later
    // The process stops itself as the call begins (SIGSTOP), as a computer put to sleep mid-call would
    // stop; once continued (SIGCONT) the call goes on as answered. For whole-program tests only.
    hold,
};

struct call_fault_t {
    call_outcome outcome = call_outcome::answer;
    // The answer comes at this pump after the call (1: the next one).
    uint32_t after_pumps = 1;
    // The fault holds from this call of its name on (0: from the first), so a loop can fail halfway.
    uint32_t from_call = 0;
};

struct call_record_t {
    std::string_view name; // one of the names in call_names.h
    std::string arguments;
};

// Test controls; reset_service clears them all.
void set_call_fault(std::string_view call, const call_fault_t& fault);
// The call at this position of the log and every later one throws; the connection is cut from then on.
void cut_connection_at_call(uint64_t index);
// Cuts the connection now: pending answers fail at the next pump, later calls throw.
void cut_connection();
bool connection_is_cut();
// Every call since the reset, in order (the first max_logged_calls; calls_made() counts them all).
const std::vector<call_record_t>& call_log();
uint64_t calls_made();
size_t pending_answers();
constexpr size_t max_logged_calls = 1 << 16;

// For the stand-in's operations: notes the call and throws online_error_t when the connection is cut
// or the call's fault is a throw; returns the fault in force, which decides the call's answer.
call_fault_t begin_call(std::string_view name, std::string arguments = {});
// Queues an answer: deliver(true) when it succeeds, deliver(false) when it is refused or the
// connection is cut by then; "never" drops it, "twice" queues it again one pump later.
void queue_answer(const call_fault_t& fault, std::function<void(bool ok)> deliver);
// The pump's part: runs the answers that are due, in the order they were queued.
void deliver_answers();
// The instance went away: its pending answers with it.
void drop_pending_answers();
void reset_calls();

} // namespace platform::online
