#pragma once
// The two stored copies of a profile, the local file and the cloud copy, as the loader judges them:
// each is checked before anything parses it (whole, cut short or refused; one over 64 KiB is refused
// unread, one that exists but could not be read whole is not read at all), a whole copy's save time is
// read from its tail, and the newer usable copy is chosen, the cloud copy winning a tie.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Frontend/profile_image_check.h"

// The longest copy that is read at all.
constexpr uint64_t max_profile_copy_size = 64 * 1024;

struct profile_copy_t {
    const char* source = "";     // "local" or "cloud"
    bool present = false;        // a copy was there (also one refused or not read)
    bool read = false;           // its bytes were read whole (they can be kept aside)
    std::string unread;          // why a copy that is there was not read; empty otherwise
    std::vector<uint8_t> bytes;  // the bytes read; empty when absent or not read
    profile_image_check_t check; // of the bytes
    uint64_t time = 0;           // the save time of a whole copy; 0 otherwise

    // Read and not refused: the choice may take it.
    bool usable() const { return present && read && check.accepted(); }
    // Present but not whole (not read, refused or cut): kept aside before any save, never overwritten.
    bool damaged() const { return present && (!read || check.status != profile_image_status::whole); }
};

// A copy that is not there.
profile_copy_t missing_profile_copy(const char* source);
// A copy that was read whole with these bytes (an empty file too), checked, with its time when whole.
profile_copy_t examine_profile_copy(const char* source, std::vector<uint8_t> bytes);
// A copy of size bytes that is not read: refused.
profile_copy_t oversized_profile_copy(const char* source, uint64_t size);
// A copy that is there but could not be read whole, and why.
profile_copy_t unread_profile_copy(const char* source, std::string why);

// The copy to load: the cloud copy when its time is later than the local one's, or equal and not 0;
// else the local copy when its time is not 0; else the cloud copy, else the local copy when usable;
// else none (null). Only usable copies count.
const profile_copy_t* choose_profile_copy(const profile_copy_t& local, const profile_copy_t& cloud);

// "profile: <source> copy: cut at byte N: ...", "... damaged at byte N: ..." or "... not read: why";
// empty for a whole or absent copy.
std::string describe_profile_copy(const profile_copy_t& copy);
