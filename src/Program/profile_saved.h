#pragma once
// Where the run saved the player profile, for the closing line, so that a user can look at it with
// `kdtool profile`. A save writes a new file and renames it over the copy (the cloud stand-in's copy
// likewise), so a copy whose file is another file after the run than before it was saved: the files
// are looked at before the profile system starts and after it has gone, its last save done.
#include <cstdint>
#include <string>

struct profile_file_seen_t {
    std::string path; // absolute
    bool present = false;
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modified_ns = 0;
    bool operator==(const profile_file_seen_t&) const = default;
};

struct profile_files_t {
    profile_file_seen_t local; // the profile folder's KeloDravVN.dat
    profile_file_seen_t cloud; // the cloud stand-in's kelodravvn.bin
};

profile_files_t look_at_profile_files();

// The saved copies' paths, the local file first ("A" or "A and B"); empty when neither was saved.
std::string profile_saved_where(const profile_files_t& before, const profile_files_t& after);
