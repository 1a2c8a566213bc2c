/*
 * Turns the text of an environment variable into faults for the online calls. parse_online_faults
 * splits the text at commas and has read_entry check each piece against the tables of call and
 * outcome names; the first bad entry rejects the whole text. apply_online_faults_from_environment
 * sets faults only after everything has parsed, sending sign_in to the service faults and the
 * other names to set_call_fault.
 */
#include "Platform/Online/fault_switch.h"

#include <charconv>
#include <cstdio>

#include "Platform/Online/call_names.h"
#include "Platform/Online/online.h"
#include "Platform/System/process.h"

namespace platform::online {
namespace {

// These three limits are also written out as numbers in the error texts below, so a changed limit
// needs its message changed as well.
constexpr size_t max_text = 4096;
constexpr size_t max_entries = 64;
constexpr uint32_t max_pumps = 1'000'000;

// A call name missing from this table is rejected by read_entry, so a new name must be added here
// before the switch can use it.
constexpr std::string_view call_names[] = {
    call::user_id,         call::request_user_stats,     call::get_achievement,
    call::set_achievement, call::store_stats,            call::request_leaderboards,
    call::request_entries_global, call::request_entries_around_user, call::request_entries_for_users,
    call::leaderboard_entry_count, call::requested_entry, call::set_score,
    call::request_friend_list, call::friend_count,       call::friend_by_index,
    call::persona_name,    call::file_size,              call::file_read,
    call::file_write,      call::sign_in};

struct outcome_name_t {
    std::string_view name;
    call_outcome outcome;
};
constexpr outcome_name_t outcomes[] = {{"answer", call_outcome::answer},
                                       {"refuse", call_outcome::refuse},
                                       {"throw", call_outcome::throw_error},
                                       {"never", call_outcome::never},
                                       {"twice", call_outcome::twice},
                                       {"hold", call_outcome::hold}};

// Splits off the part before the separator (all of it when there is none).
std::string_view take(std::string_view& text, char separator) {
    const size_t at = text.find(separator);
    const std::string_view part = text.substr(0, at);
    // Without a separator the rest becomes a view with null data, while a separator at the very
    // end leaves an empty view with non-null data. read_entry relies on this difference to tell
    // left-out pumps from empty ones.
    text = at == std::string_view::npos ? std::string_view() : text.substr(at + 1);
    return part;
}

bool read_entry(std::string_view entry, named_fault_t& out, std::string& reason) {
    const std::string_view call = take(entry, ':');
    const std::string_view outcome = take(entry, ':');
    const std::string_view pumps = entry;
    bool known = false;
    for (std::string_view name : call_names)
        known = known || name == call;
    if (!known) {
        reason = "no call is named \"" + std::string(call) + "\"";
        return false;
    }
    // The result is filled in while the checks are still running, so it is only meaningful when
    // true is returned; the caller discards it otherwise.
    out.call = std::string(call);
    bool outcome_known = false;
    for (const outcome_name_t& o : outcomes)
        if (o.name == outcome) {
            out.fault.outcome = o.outcome;
            outcome_known = true;
        }
    if (!outcome_known) {
        reason = "the outcome \"" + std::string(outcome) + "\" is none of answer, refuse, throw, never, twice, hold";
        return false;
    }
    if (call == call::sign_in &&
        (out.fault.outcome == call_outcome::twice || out.fault.outcome == call_outcome::hold || pumps.data() != nullptr)) {
        reason = "sign_in takes answer, refuse, throw or never, without pumps";
        return false;
    }
    // "file_read:refuse" ends here and keeps the default of one pump. "file_read:refuse:" has
    // non-null but empty pumps and is rejected below.
    if (pumps.data() == nullptr)
        return true;
    uint32_t n = 0;
    const auto [end, ec] = std::from_chars(pumps.data(), pumps.data() + pumps.size(), n);
    // The number must use up all the remaining text, so "3x" and "3:1" fail although from_chars
    // reads a 3 from both; a value too large for 32 bits fails through ec.
    if (ec != std::errc() || end != pumps.data() + pumps.size() || n < 1 || n > max_pumps) {
        reason = "the pumps \"" + std::string(pumps) + "\" are not a number from 1 to 1000000";
        return false;
    }
    out.fault.after_pumps = n;
    return true;
}

} // namespace

bool parse_online_faults(std::string_view text, std::vector<named_fault_t>& out, std::string& error) {
    out.clear();
    error.clear();
    if (text.size() > max_text) {
        error = "longer than 4096 bytes";
        return false;
    }
    std::vector<named_fault_t> faults;
    size_t index = 0;
    // A comma at the end leaves nothing to read and is accepted, but a leading or doubled comma
    // yields an empty entry, which fails as an unknown call name.
    while (!text.empty()) {
        const std::string_view entry = take(text, ',');
        ++index;
        if (faults.size() == max_entries) {
            error = "more than 64 entries";
            return false;
        }
        named_fault_t fault;
        std::string reason;
        if (!read_entry(entry, fault, reason)) {
            error = "entry " + std::to_string(index) + ": " + reason;
            return false;
        }
        faults.push_back(std::move(fault));
    }
    // The caller's list is filled only here, so it stays empty after any failure.
    out = std::move(faults);
    return true;
}

void apply_online_faults_from_environment() {
    const auto text = environment_variable("KELODRAV_ONLINE_FAULTS");
    if (!text || text->empty())
        return;
    std::vector<named_fault_t> faults;
    std::string error;
    if (!parse_online_faults(*text, faults, error)) {
        std::fprintf(stderr, "online faults: KELODRAV_ONLINE_FAULTS: %s; no fault set\n", error.c_str());
        return;
    }
    // Entries are applied in order, and a later one for the same call replaces the earlier one.
    for (const named_fault_t& f : faults) {
        if (f.call != call::sign_in) {
            set_call_fault(f.call, f.fault);
            continue;
        }
        service_faults_t& service = service_faults();
        // Both fields are written for each sign_in entry, so nothing of an earlier one remains:
        // "throw" sets the flag and leaves the outcome at success, "refuse" clears the flag again.
        service.throw_on_sign_in = f.fault.outcome == call_outcome::throw_error;
        service.sign_in = f.fault.outcome == call_outcome::refuse  ? sign_in_outcome::failure
                          : f.fault.outcome == call_outcome::never ? sign_in_outcome::no_answer
                                                                   : sign_in_outcome::success;
    }
}

} // namespace platform::online
