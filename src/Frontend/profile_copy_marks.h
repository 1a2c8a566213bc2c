#pragma once
// What the profile folder remembers between runs about the stored copies: a copy that was there but
// could not be read (and could not be kept aside) is marked by a small file beside the local save, so
// that a later run that can read it keeps it aside before anything replaces it, even when the other
// copy is newer. A mark is a file's presence; its text only explains it to a curious user.
#include <string>

// The mark of the "local" or "cloud" copy of the save at profile_path.
std::string profile_copy_mark_path(const std::string& profile_path, const char* source);
// Whether the mark is there (a query that fails counts as there).
bool profile_copy_marked(const std::string& profile_path, const char* source);
// Sets or clears the mark; false when that could not be done (the reason in why).
bool mark_profile_copy(const std::string& profile_path, const char* source, std::string& why);
bool unmark_profile_copy(const std::string& profile_path, const char* source);
// The first of base, base-2, base-3 ... that names no file; empty when all are taken.
std::string free_profile_file_name(const std::string& base);
