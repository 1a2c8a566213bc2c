#include "App/run_summary.h"

#include <cinttypes>
#include <cstdio>

#include "App/application.h"

uint32_t count_scene_roots(const application_t& app) {
    uint32_t roots = app.logo_scene ? 1 : 0;
    for (uint32_t i = 0; i < app.scene_count; ++i)
        roots += app.scenes[i] ? 1 : 0;
    return roots;
}

std::string format_run_summary(const run_summary_t& s) {
    char line[320];
    std::snprintf(line, sizeof line,
                  "kelodrav: %" PRIu64 " frame%s presented, %" PRIu64 " draw%s, %u scene root%s loaded, %" PRIu64
                  " sound%s made, %u object%s alive, %" PRIu64 " call%s refused, %" PRIu64 " misuse%s",
                  s.frames_presented, s.frames_presented == 1 ? "" : "s", s.draws, s.draws == 1 ? "" : "s",
                  s.scene_roots, s.scene_roots == 1 ? "" : "s", s.sounds_made, s.sounds_made == 1 ? "" : "s",
                  s.objects_alive, s.objects_alive == 1 ? "" : "s", s.refused_calls, s.refused_calls == 1 ? "" : "s",
                  s.misuses, s.misuses == 1 ? "" : "s");
    return line;
}
