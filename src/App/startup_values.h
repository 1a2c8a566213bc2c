#pragma once
// Process-wide start-up values: set once from the command line and then the settings file, read
// directly by the window set-up, the main loop, the render device and the render targets.
#include <cstdint>
#include <string>
#include <vector>

class settings_file_t;

struct startup_values_t {
    int32_t skip_logos = 0;
    int32_t force_width = 0;
    int32_t force_shadow = 0;
    int32_t force_aniso = 0;
    int32_t force_aa = 0;
    int32_t force_frameskip = 0; // updates per rendered frame minus one; -1: none
    int32_t videomode = 0;
    int32_t window_width = 0; // zeroed once the window exists; then the render device's own
    int32_t window_height = 0;
    int32_t software_sync = 0;
    int32_t adapter = 0;
    int32_t diag = 0;
};

extern startup_values_t startup_values;

// Set by "/default:gfx_quality"; the profile settings consume it once.
extern uint8_t default_gfx_quality;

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
