// The summary a black-box run reads: KELODRAV_AUDIO_REPORT=FILE makes closing the system write it.
#include <cinttypes>
#include <cstdio>
#include <string>

#include "Platform/Audio/audio_system.h"
#include "Platform/System/process.h"

namespace platform {
namespace {

// A name as a JSON string: quotes, backslashes and control bytes escaped.
void write_name(std::FILE* file, const std::string& name) {
    std::fputc('"', file);
    for (const char c : name) {
        if (c == '"' || c == '\\')
            std::fprintf(file, "\\%c", c);
        else if (static_cast<unsigned char>(c) < 0x20)
            std::fprintf(file, "\\u%04x", unsigned(static_cast<unsigned char>(c)));
        else
            std::fputc(c, file);
    }
    std::fputc('"', file);
}

} // namespace

void audio_system_t::write_report() const {
    const auto path = environment_variable("KELODRAV_AUDIO_REPORT");
    if (!path || path->empty())
        return;
    std::FILE* file = std::fopen(path->c_str(), "w");
    if (!file) {
        std::fprintf(stderr, "audio report: cannot write %s\n", path->c_str());
        return;
    }
    std::fprintf(file,
                 "{\"sounds_created\": %" PRIu64 ", \"sounds_alive\": %u, \"channels_started\": %" PRIu64
                 ", \"channels_playing\": %u, \"groups\": [",
                 counters_.sounds_created, live_sounds_, counters_.channels_started, live_channels_);
    // Each group's own volume as the system closes (in the order they were made), so a run shows what
    // the settings left in the mix.
    const char* separator = "";
    for (const auto& g : groups_) {
        std::fprintf(file, "%s{\"name\": ", separator);
        write_name(file, g->name());
        std::fprintf(file, ", \"volume\": %.2f}", double(g->volume()));
        separator = ", ";
    }
    std::fprintf(file, "]}\n");
    std::fclose(file);
}

} // namespace platform
