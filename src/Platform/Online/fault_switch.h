#pragma once
// Faults of the online stand-in chosen from outside the process, for whole-program tests: when
// KELODRAV_ONLINE_FAULTS is set, the instance's init sets the faults it names. Its text is a
// comma-separated list of CALL:OUTCOME or CALL:OUTCOME:PUMPS, where CALL is a call name of
// call_names.h (such as set_leaderboard_score), OUTCOME one of answer, refuse, throw, never, twice,
// hold (calls.h) and PUMPS the pumps after the call at which the answer comes (1 to 1,000,000; 1 when
// left out).
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Online/calls.h"

namespace platform::online {

struct named_fault_t {
    std::string call;
    call_fault_t fault;
};

// The faults of a switch's text, in order; false with the reason (naming the entry) for a text it
// cannot read, which then sets nothing. At most 64 entries and 4 KiB of text.
bool parse_online_faults(std::string_view text, std::vector<named_fault_t>& out, std::string& error);

// Sets the faults KELODRAV_ONLINE_FAULTS names; a text it cannot read is reported on standard error
// and sets none.
void apply_online_faults_from_environment();

} // namespace platform::online
