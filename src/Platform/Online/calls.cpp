/*
 * Decides the fate of each online call and holds the answers until the pump runs them. An
 * operation first calls begin_call, which logs it, applies a cut connection and picks the fault in
 * force, then passes that fault to queue_answer, which turns it into zero, one or two pending
 * deliveries. deliver_answers advances the pump number and runs those that are due. All of it
 * shares one static state, which reset_calls replaces as a whole.
 */
#include "Platform/Online/calls.h"

#include <signal.h>

#include <algorithm>
#include <map>
#include <optional>

#include "Platform/Online/online.h"

namespace platform::online {
namespace {

struct pending_t {
    uint64_t due_pump;
    bool ok;
    std::function<void(bool)> deliver;
};

struct calls_state_t {
    std::map<std::string, call_fault_t, std::less<>> faults;
    std::map<std::string, uint32_t, std::less<>> counts; // calls made of each name
    std::vector<call_record_t> log;
    uint64_t made = 0;
    std::optional<uint64_t> cut_at;
    bool cut = false;
    uint64_t pump = 0;
    std::vector<pending_t> pending;
};

calls_state_t& state() {
    static calls_state_t s;
    return s;
}

} // namespace

void set_call_fault(std::string_view call, const call_fault_t& fault) {
    state().faults.insert_or_assign(std::string(call), fault);
}

void cut_connection_at_call(uint64_t index) { state().cut_at = index; }

void cut_connection() { state().cut = true; }

bool connection_is_cut() { return state().cut; }

const std::vector<call_record_t>& call_log() { return state().log; }

uint64_t calls_made() { return state().made; }

size_t pending_answers() { return state().pending.size(); }

call_fault_t begin_call(std::string_view name, std::string arguments) {
    calls_state_t& s = state();
    const uint64_t index = s.made++;
    if (s.log.size() < max_logged_calls)
        s.log.push_back({name, std::move(arguments)});
    // Positions count from 0 over calls of all names: with cut_at 3, three calls pass and the
    // fourth throws. The cut call is already logged by then, but it does not count towards
    // from_call below.
    if (s.cut_at && index >= *s.cut_at)
        s.cut = true;
    if (s.cut)
        throw online_error_t("connection lost");

    auto count = s.counts.find(name);
    if (count == s.counts.end())
        count = s.counts.emplace(std::string(name), 0).first;
    // The number before the increment is compared, so from_call 2 leaves the first two calls of
    // this name alone and affects the third and later ones.
    const uint32_t nth = count->second++;
    call_fault_t fault;
    if (auto f = s.faults.find(name); f != s.faults.end() && nth >= f->second.from_call)
        fault = f->second;
    if (fault.outcome == call_outcome::throw_error)
        throw online_error_t("call refused");
    if (fault.outcome == call_outcome::hold) {
        ::raise(SIGSTOP);
        // Execution resumes here after SIGCONT; from now on callers see an ordinary answered call.
        fault.outcome = call_outcome::answer;
    }
    return fault;
}

void queue_answer(const call_fault_t& fault, std::function<void(bool ok)> deliver) {
    calls_state_t& s = state();
    // The minimum of 1 keeps the two deliveries of "twice" apart: at pump 5 with after_pumps 0
    // they are due at 6 and 7, whereas 5 and 6 would both run at pump 6.
    const uint64_t due = s.pump + std::max<uint32_t>(fault.after_pumps, 1);
    switch (fault.outcome) {
    case call_outcome::never:
    case call_outcome::throw_error:
        return;
    case call_outcome::answer:
    case call_outcome::refuse:
    case call_outcome::hold:
        s.pending.push_back({due, fault.outcome != call_outcome::refuse, std::move(deliver)});
        return;
    case call_outcome::twice:
        s.pending.push_back({due, true, deliver});
        s.pending.push_back({due + 1, true, std::move(deliver)});
        return;
    }
}

void deliver_answers() {
    calls_state_t& s = state();
    ++s.pump;
    if (s.pending.empty())
        return;
    // Take the due answers out first: a listener may make calls that queue new ones.
    std::vector<pending_t> due;
    for (auto it = s.pending.begin(); it != s.pending.end();) {
        // A cut makes every pending answer due at once, whatever its delay.
        if (s.cut || it->due_pump <= s.pump) {
            due.push_back(std::move(*it));
            it = s.pending.erase(it);
        } else {
            ++it;
        }
    }
    // The cut is checked again for each answer, so a listener that cuts the connection makes the
    // rest of this batch fail too.
    for (pending_t& p : due)
        p.deliver(p.ok && !s.cut);
}

void drop_pending_answers() { state().pending.clear(); }

void reset_calls() { state() = calls_state_t{}; }

} // namespace platform::online
