#include "Program/command_line.h"

#include <cstring>

#include "Core/settings_file.h"

std::string join_arguments(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

std::vector<std::string> split_command_line(const std::string& line) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        size_t end = line.find(' ', i);
        if (end == std::string::npos)
            end = line.size();
        tokens.push_back(line.substr(i, end - i));
        i = end;
    }
    return tokens;
}

bool apply_command_line(const std::vector<std::string>& tokens) {
    struct force_switch {
        const char* text;
        int32_t startup_values_t::*value;
    };
    // Tested in this order; a token sets at most one value.
    static const force_switch force_switches[] = {
        {"/forcewidth:", &startup_values_t::force_width},
        {"/forceshadow:", &startup_values_t::force_shadow},
        {"/forceaniso:", &startup_values_t::force_aniso},
        {"/forceaa:", &startup_values_t::force_aa},
        {"/forceframeskip:", &startup_values_t::force_frameskip},
    };
    bool default_language = false;
    for (const std::string& token : tokens) {
        if (token == "/default:language") {
            default_language = true;
            continue;
        }
        if (token == "/default:gfx_quality") {
            default_gfx_quality = 1;
            continue;
        }
        for (const force_switch& s : force_switches) {
            if (const char* at = std::strstr(token.c_str(), s.text)) {
                startup_values.*s.value = read_int_saturating(at + std::strlen(s.text));
                break;
            }
        }
    }
    return default_language;
}

void apply_settings_overrides(const settings_file_t& settings) {
    startup_values_t& v = startup_values;
    settings.get_int_if_present(v.skip_logos, "skip_logos");
    settings.get_int_if_present(v.force_width, "force_width");
    settings.get_int_if_present(v.force_shadow, "force_shadow");
    settings.get_int_if_present(v.force_aniso, "force_aniso");
    settings.get_int_if_present(v.force_aa, "force_aa");
    settings.get_int_if_present(v.force_frameskip, "force_frameskip");
    settings.get_int_if_present(v.videomode, "videomode");
    settings.get_int_if_present(v.window_width, "window_width");
    settings.get_int_if_present(v.window_height, "window_height");
    settings.get_int_if_present(v.software_sync, "software_sync");
    settings.get_int_if_present(v.adapter, "adapter");
    settings.get_int_if_present(v.diag, "diag");
}
