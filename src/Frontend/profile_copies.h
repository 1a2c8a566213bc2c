#pragma once
// The two stored copies of a profile, the local file and the cloud copy, as the loader judges them:
// each is checked before anything parses it (whole, cut short or refused; one over 64 KiB is refused
// unread), a whole copy's save time is read from its tail, and the newer usable copy is chosen, the
// cloud copy winning a tie.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Frontend/profile_image_check.h"

// The longest copy that is read at all.
constexpr uint64_t max_profile_copy_size = 64 * 1024;

struct profile_copy_t {
    const char* source = "";     // "local" or "cloud"
    bool present = false;        // a copy was there (also one refused unread)
    std::vector<uint8_t> bytes;  // empty when absent or refused unread
    profile_image_check_t check; // of the bytes
    uint64_t time = 0;           // the save time of a whole copy; 0 otherwise

    // Present and not refused: the choice may take it.
    bool usable() const { return present && check.accepted(); }
    // Present but not whole: kept aside before any save.
    bool damaged() const { return present && check.status != profile_image_status::whole; }
};

// A copy of these bytes (none when empty), checked, with its time when whole.
profile_copy_t examine_profile_copy(const char* source, std::vector<uint8_t> bytes);
// A copy of size bytes that is not read: refused.
profile_copy_t oversized_profile_copy(const char* source, uint64_t size);

// The copy to load: the cloud copy when its time is later than the local one's, or equal and not 0;
// else the local copy when its time is not 0; else the cloud copy, else the local copy when usable;
// else none (null). Only usable copies count.
const profile_copy_t* choose_profile_copy(const profile_copy_t& local, const profile_copy_t& cloud);

// "profile: <source> copy: cut at byte N: ..." or "... damaged at byte N: ..."; empty for a whole or
// absent copy.
std::string describe_profile_copy(const profile_copy_t& copy);
