#pragma once
// Whole-file reads and writes for the tool's commands (plain disk files, no in-memory table).
#include <string>

// False with a reason in *why when the file cannot be read or is not a regular file.
bool kdtool_read_file(const std::string& path, std::string& bytes, std::string* why);
bool kdtool_write_file(const std::string& path, const std::string& bytes, std::string* why);
