#pragma once
// The program's start-up values from its command line and its settings file (the record itself is
// Core's startup_values).
#include <string>
#include <vector>

#include "Core/startup_values.h"

class settings_file_t;

// The settings file that overrides the command line, read from the working folder.
inline constexpr const char* settings_file_name = "kelodravvn.settings";

// The command line as the system would give it: the arguments after the program name, joined by
// single spaces.
std::string join_arguments(int argc, const char* const* argv);

// Tokens separated by runs of spaces (only the space); no quoting.
std::vector<std::string> split_command_line(const std::string& line);

// Applies the switches among the tokens (the program name is not one of them). Returns true when
// "/default:language" was given: the language is then not asked of the platform.
bool apply_command_line(const std::vector<std::string>& tokens);

// The settings file's keys replace the values they name; absent keys leave them alone.
void apply_settings_overrides(const settings_file_t& settings);
