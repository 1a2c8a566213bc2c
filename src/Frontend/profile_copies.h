#pragma once
// The two stored copies of a profile, the local file and the cloud copy, as the loader judges them:
// each is checked before anything parses it (whole, cut short or refused; one over 64 KiB is refused
// unread, one that exists but could not be read whole is not read at all), and a whole copy's save
// time is read from its tail.
//
// Which copy is loaded, and what happens to the other, is one rule: a copy saved by a run that had
// loaded the other (as the record of this computer's runs tells, profile_lineage.h, and as its progress
// confirms: it lacks none of the other's, profile_progress_held.h) supersedes it, whatever the clocks
// say; two whole copies neither of which comes from the other were saved apart:
// the later saved is loaded (the cloud copy on a tie) and the other is kept aside byte for byte before
// anything replaces it. A copy that is not whole is kept aside too and never written over.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Frontend/profile_image_check.h"
#include "Frontend/profile_lineage.h"

// The longest copy that is read at all.
constexpr uint64_t max_profile_copy_size = 64 * 1024;

struct profile_copy_t {
    const char* source = "";     // "local" or "cloud"
    bool asked = true;           // false: not looked for (the cloud copy while signed out)
    bool present = false;        // a copy was there (also one refused or not read)
    bool read = false;           // its bytes were read whole (they can be kept aside)
    std::string unread;          // why a copy that is there was not read; empty otherwise
    std::vector<uint8_t> bytes;  // the bytes read; empty when absent or not read
    profile_image_check_t check; // of the bytes
    uint64_t time = 0;           // the save time of a whole copy; 0 otherwise
    uint64_t print = 0;          // the fingerprint of the bytes read

    // Read and not refused: the choice may take it.
    bool usable() const { return present && read && check.accepted(); }
    // Read whole and whole: its lineage can be told.
    bool whole() const { return usable() && check.status == profile_image_status::whole; }
    // Present but not whole (not read, refused or cut): kept aside before any save, never overwritten.
    bool damaged() const { return present && (!read || check.status != profile_image_status::whole); }
    // What a run can tell of the bytes on its side: it asked, and they are absent or were read.
    bool seen() const { return asked && (!present || read); }
};

// A copy that is not there.
profile_copy_t missing_profile_copy(const char* source);
// A copy that was not looked for: nothing is known of it.
profile_copy_t unasked_profile_copy(const char* source);
// A copy that was read whole with these bytes (an empty file too), checked, with its time when whole.
profile_copy_t examine_profile_copy(const char* source, std::vector<uint8_t> bytes);
// A copy of size bytes that is not read: refused.
profile_copy_t oversized_profile_copy(const char* source, uint64_t size);
// A copy that is there but could not be read whole, and why.
profile_copy_t unread_profile_copy(const char* source, std::string why);

// The choice by save time alone: the cloud copy when its time is later than the local one's, or equal
// and not 0; else the local copy when its time is not 0; else the cloud copy, else the local copy when
// usable; else none (null). Only usable copies count.
const profile_copy_t* choose_profile_copy(const profile_copy_t& local, const profile_copy_t& cloud);

// What a load does with a copy.
enum class copy_action : uint8_t {
    none,         // not there or not seen, or the copy loaded (whole)
    replace,      // the loaded copy comes from it (or holds its bytes): a save may replace it
    already_kept, // an earlier run kept it aside byte for byte: a save may replace it
    keep_damaged, // not whole (a cut copy may still be loaded in part): kept aside before any save
    keep_apart,   // whole, saved apart from the loaded copy: kept aside before any save
};

struct copy_choice_t {
    const profile_copy_t* chosen = nullptr; // the copy to load; null: the defaults
    copy_action local = copy_action::none;
    copy_action cloud = copy_action::none;
    // The chosen copy comes from the head of the record (what the last run here held).
    bool continues = false;
};

// The record as it stands for this load: a save the last run began (saving) that a copy holds comes
// from the head and becomes it; one that no copy holds is forgotten.
profile_lineage_t lineage_at_load(const profile_lineage_t& record, const profile_copy_t& local,
                                  const profile_copy_t& cloud);
// The copy to load and the fate of each, from what the record knows (as lineage_at_load gives it).
copy_choice_t choose_profile_copies(const profile_copy_t& local, const profile_copy_t& cloud,
                                    const profile_lineage_t& known);

// The record once the load is done: kept tells, for a copy that was to be kept aside, whether it was.
// A side the run did not see keeps what the record said of it while that still holds.
profile_lineage_t lineage_after_load(const profile_lineage_t& before, const profile_copy_t& local,
                                     const profile_copy_t& cloud, const copy_choice_t& choice, bool local_kept,
                                     bool cloud_kept);
// The record as written before a save of the image with this print.
profile_lineage_t lineage_before_save(const profile_lineage_t& before, uint64_t print);
// The record once a save of the image with this print reached the sides it says.
profile_lineage_t lineage_after_save(const profile_lineage_t& before, uint64_t print, bool local_written,
                                     bool cloud_written);

// What a save does with the cloud copy it finds just before it writes its own there. Another computer
// may have saved there while this run ran (it loaded before that save and saves after it): a copy that
// is not what this computer's runs last saw or wrote there is kept aside first, as the load keeps a
// copy it has not loaded, so that a run never replaces a cloud copy it neither loaded nor kept.
enum class cloud_before_save : uint8_t {
    write,      // the copy the record names there or the head (or none there): replaced
    keep_first, // another copy, read (whole or not): kept aside byte for byte, then replaced
    leave,      // a copy that could not be read: it cannot be kept, so it is not written over
};
// known: what this run knows of the copies (its record as of its load or its last save).
cloud_before_save check_cloud_before_save(const profile_copy_t& found, const profile_lineage_t& known);

// "profile: <source> copy: cut at byte N: ...", "... damaged at byte N: ..." or "... not read: why";
// empty for a whole or absent copy.
std::string describe_profile_copy(const profile_copy_t& copy);
// The first of base, base-2, base-3 ... that names no file; empty when all are taken.
std::string free_profile_file_name(const std::string& base);
