// The summary a black-box run reads: KELODRAV_GPU_REPORT=FILE makes the device's final release write it.
#include <cinttypes>
#include <cstdio>

#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_system.h"
#include "Platform/System/process.h"

namespace platform {

// Writes one JSON object on a single line: counters first, then the arrays of presented display
// modes, of draws per target and of draws per event, and last the refused calls and misuses.
// Without a file name it does nothing. An existing file is replaced; one that cannot be opened is
// reported on stderr and the method returns.
void gpu_device_t::write_report() const {
    const auto path = environment_variable("KELODRAV_GPU_REPORT");
    if (!path || path->empty())
        return;
    std::FILE* file = std::fopen(path->c_str(), "w");
    if (!file) {
        std::fprintf(stderr, "gpu report: cannot write %s\n", path->c_str());
        return;
    }
    const gpu_counters_t& c = *counters_;
    std::fprintf(file,
                 "{\"frames_presented\": %" PRIu64 ", \"draw_calls\": %" PRIu64 ", \"objects_created\": %" PRIu64
                 ", \"objects_alive\": %u, \"device_losses\": %" PRIu64 ", \"resets\": %" PRIu64
                 ", \"display_modes\": [",
                 c.frames_presented, c.draw_calls(), gpu_objects_created() - objects_created_before_,
                 gpu_census_total(), c.device_losses, c.reset);
    // Empty before an array's first element and a comma after it, so no comma trails and an empty
    // list prints as []. It is reset for each array.
    const char* separator = "";
    for (const gpu_presented_mode_t& m : presented_modes_) {
        std::fprintf(file, "%s{\"width\": %u, \"height\": %u, \"windowed\": %d, \"refresh_rate\": %u}", separator,
                     m.width, m.height, m.windowed, m.refresh_rate);
        separator = ", ";
    }
    std::fprintf(file, "], \"targets\": [");
    separator = "";
    for (const gpu_target_draws_t& t : target_draws_) {
        std::fprintf(file, "%s{\"width\": %u, \"height\": %u, \"format\": %u, \"draws\": %" PRIu64 "}", separator,
                     t.width, t.height, t.format, t.draws);
        separator = ", ";
    }
    std::fprintf(file, "], \"events\": [");
    separator = "";
    for (const gpu_event_draws_t& e : event_draws_) {
        // Names are the engine's own; quotes, backslashes and control bytes are escaped all the same.
        std::fprintf(file, "%s{\"name\": \"", separator);
        // This c hides the counters' c until the loop ends.
        for (const char* c = e.name; *c; ++c) {
            if (*c == '"' || *c == '\\')
                std::fprintf(file, "\\%c", *c);
            else if (static_cast<unsigned char>(*c) < 0x20)
                std::fprintf(file, "\\u%04x", unsigned(static_cast<unsigned char>(*c)));
            else
                std::fputc(*c, file);
        }
        std::fprintf(file, "\", \"draws\": %" PRIu64 "}", e.draws);
        separator = ", ";
    }
    std::fprintf(file, "], \"refused_calls\": %" PRIu64 ", \"misuses\": %" PRIu64 "}\n", c.refused, c.misuses);
    std::fclose(file);
}

} // namespace platform
