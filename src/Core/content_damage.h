#pragma once
// Content files found damaged while they load (the in-memory file table, a package): each finding is
// told on standard error, "kelodrav: FILE: WHAT", with the byte of the damage and what was loaded of
// the file, and the run's summary counts the files.
#include <cstdint>
#include <string>
#include <vector>

struct content_damage_t {
    std::string file;
    std::string what;
};

// This run's findings, in the order found.
extern std::vector<content_damage_t> content_damages;

// Records and tells one finding.
void report_content_damage(const std::string& file, const std::string& what);
// The files with a finding, each counted once however often it was loaded.
uint32_t content_files_damaged();
void content_damage_clear();

// Why a file that is there cannot be opened for reading: a folder, over 4 GiB, or the system's reason.
std::string content_unreadable_reason(const std::string& path);
// "; N entries of it are loaded", or "; nothing of it is loaded".
std::string content_loaded_words(size_t entries);
