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

// Whether the token is one of the switches below ("/default:language", or a token that holds
// "/forcewidth:" or another "/force...:" switch).
bool names_a_switch(const std::string& token);

// Whether the token has a switch's form: one of the switches (names_a_switch), a '/' and a name with
// a value ("/name:value", "/name=value", no further '/'), or a switch's name without its value
// ("/forcewidth"). Any other word, "/games" too, is no switch.
bool has_switch_form(const std::string& token);

// Applies the switches among the tokens (the program name is not one of them). Returns true when
// "/default:language" was given: the language is then not asked of the platform. A token that is no
// switch is ignored, and a switch's value is read as atoi reads it; each such token, a value with
// more than a number and a negative size (taken as 0, not forced: it would render 1 x 1) is told by
// one line appended to `told`, for standard error.
bool apply_command_line(const std::vector<std::string>& tokens, std::vector<std::string>* told = nullptr);

// The settings file's keys replace the values they name; absent keys leave them alone. A key the
// program does not read is ignored, and told in `told` as the command line's faults are; so are a
// value that is not just a number and a negative size. The credentials' values are never shown.
void apply_settings_overrides(const settings_file_t& settings, std::vector<std::string>* told = nullptr);

// Whether the command line or the settings file named the start-up value of this settings key
// ("force_shadow"), since the program started (or the last forget_named_startup_values): what the
// user named wins over what the program would choose for the machine.
bool startup_value_named(const std::string& key);
void forget_named_startup_values();
