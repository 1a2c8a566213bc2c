// The summary a black-box run reads: KELODRAV_AUDIO_REPORT=FILE makes closing the system write it.
#include <cinttypes>
#include <cstdio>

#include "Platform/Audio/audio_system.h"
#include "Platform/System/process.h"

namespace platform {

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
                 ", \"channels_playing\": %u}\n",
                 counters_.sounds_created, live_sounds_, counters_.channels_started, live_channels_);
    std::fclose(file);
}

} // namespace platform
