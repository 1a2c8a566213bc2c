/*
 * Holds the counters of a run and turns a filled summary into one line of text. The formatter
 * reads only the run_summary_t it is given and neither global, so the caller has to copy the
 * figures in, with the separate snapshot count added, before the call.
 */
#include "App/run_summary.h"

#include <cinttypes>
#include <cstdio>

#include "App/application.h"

game_figures_t game_figures;
std::atomic<uint64_t> snapshots_saved{0};

namespace {
const char* plural(uint64_t n) { return n == 1 ? "" : "s"; }
} // namespace

// Empty slots are not counted: a logo scene and slots {A, null, B} give 3.
uint32_t count_scene_roots(const application_t& app) {
    uint32_t roots = app.logo_scene ? 1 : 0;
    for (uint32_t i = 0; i < app.scene_count; ++i)
        roots += app.scenes[i] ? 1 : 0;
    return roots;
}

std::string format_run_summary(const run_summary_t& s) {
    char line[640];
    // Each count is passed twice, for its number and for its ending, so the arguments must keep
    // the order of the format.
    std::snprintf(line, sizeof line,
                  "kelodrav: %" PRIu64 " frame%s presented, %" PRIu64 " draw%s, %u scene root%s loaded, %" PRIu64
                  " sound%s made, %u object%s alive, %" PRIu64 " call%s refused, %" PRIu64 " misuse%s",
                  s.frames_presented, s.frames_presented == 1 ? "" : "s", s.draws, s.draws == 1 ? "" : "s",
                  s.scene_roots, s.scene_roots == 1 ? "" : "s", s.sounds_made, s.sounds_made == 1 ? "" : "s",
                  s.objects_alive, s.objects_alive == 1 ? "" : "s", s.refused_calls, s.refused_calls == 1 ? "" : "s",
                  s.misuses, s.misuses == 1 ? "" : "s");
    const game_figures_t& g = s.game;
    std::string out = line;
    // The buffer can be reused because out already holds a copy of the first part.
    std::snprintf(line, sizeof line,
                  "; %u stage%s started, %u finished, score %" PRId64 ", %" PRIu64 " enem%s destroyed, %" PRIu64
                  " bullet%s fired by the players, %" PRIu64 " by the enemies, %u rewind%s used, %" PRIu64
                  " snapshot%s saved",
                  g.stages_started, plural(g.stages_started), g.stages_finished, g.final_score, g.enemies_destroyed,
                  g.enemies_destroyed == 1 ? "y" : "ies", g.player_bullets_fired, plural(g.player_bullets_fired),
                  g.enemy_bullets_fired, g.rewinds_used, plural(g.rewinds_used), g.snapshots_saved,
                  plural(g.snapshots_saved));
    out += line;
    std::snprintf(line, sizeof line, "; %u content file%s damaged", s.content_files_damaged,
                  plural(s.content_files_damaged));
    out += line;
    // The path is joined as a string, so the size of line does not cut it short.
    return out + (s.profile_saved_to.empty() ? "; profile not saved" : "; profile saved to " + s.profile_saved_to);
}
