#include "Program/frame_census.h"

#include <sys/resource.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "App/application.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/player_profile_win32.h"
#include "Game/Scene/achievement_rules.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Platform/Audio/audio_output.h"
#include "Platform/Gpu/gl_backend.h"
#include "Platform/Gpu/gl_executor.h"
#include "Platform/Online/calls.h"
#include "Platform/System/process.h"
#include "Program/frame_timing.h"

uint64_t (*allocation_count)() = nullptr;
uint64_t (*heap_peak_bytes)() = nullptr;

namespace {

frame_census_t census;

// What a pass starts from: the stage it plays (null when the pass is no stage frame), its clones, the
// next entity id and the process's allocations so far.
struct pass_start_t {
    const kelodrav_scene_t* stage = nullptr;
    uint64_t updates = 0;
    bool rewinding = false;
    size_t screens = 0;
    uint64_t clones = 0;
    uint32_t next_entity = 0;
    uint64_t services = 0;
    uint64_t allocations = 0;
    uint64_t programs = 0;
} start;

// Whether the last pass rewound: its restore, on a worker, may end inside the pass that follows.
bool rewound_last_pass = false;

// The stage being played from this point on, or null: the root scene, in play and not over, its HUD
// playing (not fading in or out), with the frontend in game, not holding the game (under the in-game
// menu and the screens it opens, the frontend's work is not the stage's), showing no dialog and going
// nowhere.
const kelodrav_scene_t* playing_stage(const application_t& app) {
    const kelodrav_scene_t* stage = current_stage;
    if (!stage || app.root_scene != stage || !stage->play_active || stage->game_over != 0 ||
        app.pending_scene_index != app.no_switch || kelodrav_scene_t::frontend_holds_game())
        return nullptr;
    if (!game_screen || game_screen->phase != cUIGameScreen::Playing)
        return nullptr;
    const cUI& ui = frontend_manager;
    if (ui.current_state != cUI::InGame || ui.requested_state != cUI::InGame || ui.IsDialogOpen())
        return nullptr;
    return stage;
}

// The programs the drawing backend has linked so far (none without one).
uint64_t programs_linked() {
    const platform::gl_executor_t* gl = platform::gl_backend_executor();
    return gl ? gl->counters().links : 0;
}

// The frontend's open screens: a pass that opens or closes one is the frontend's, not the stage's.
size_t open_screens() { return frontend_manager.stack.size() + frontend_manager.overlays.size(); }

// What the player's services have done so far: achievements granted, profile saves begun, calls made
// to the online service. A pass that changes it, or begins with an answer of the service due, stores
// or sends the player's data: an event of the run, as a clone's spawn is, not a steady frame.
uint64_t service_work() {
    return achievements_granted() + profile_saves_begun() + platform::online::calls_made() +
           (platform::online::pending_answers() != 0 ? 1 : 0);
}

} // namespace

void frame_census_before(const application_t& app) {
    frame_timing_pass_start();
    start.programs = programs_linked();
    start.stage = playing_stage(app);
    if (!start.stage)
        return;
    start.updates = uint64_t(start.stage->attract_cursor);
    start.rewinding = start.stage->rewinding;
    start.screens = open_screens();
    start.clones = start.stage->clones_spawned;
    start.next_entity = entity_id_map_next_id();
    start.services = service_work();
    start.allocations = allocation_count ? allocation_count() : 0;
}

void frame_census_after(const application_t& app) {
    // Every pass counts here, menus and scene switches alike: the content's programs are made while it
    // loads, behind the logos.
    if (const uint64_t programs = programs_linked() - start.programs) {
        ++census.program_frames;
        census.programs_made += programs;
    }
    const bool rewound = rewound_last_pass;
    rewound_last_pass = current_stage && current_stage->rewinding;
    if (!start.stage || playing_stage(app) != start.stage || open_screens() != start.screens)
        return;
    // The stage's first update after it began is its warm-up (the first use of the stage's shader
    // constants registers their names): not counted.
    if (start.updates == 0)
        return;
    const uint64_t allocations = allocation_count ? allocation_count() - start.allocations : 0;
    ++census.stage_frames;
    frame_timing_stage_frame();
    // A rewound frame's restore makes the clones of the snapshot again: it spawns clones. A frame that
    // made any other entity (a health bar over an enemy) is no steady frame either, nor one in which the
    // player's services worked.
    if (start.stage->clones_spawned != start.clones || entity_id_map_next_id() != start.next_entity || rewound ||
        start.rewinding || start.stage->rewinding || service_work() != start.services ||
        platform::online::pending_answers() != 0)
        return;
    ++census.frames_without_clones;
    if (allocations == 0)
        return;
    ++census.allocating_frames;
    census.allocations += allocations;
}

uint64_t stage_frame_limit() {
    const auto text = platform::environment_variable("KELODRAV_QUIT_AFTER_STAGE_FRAMES");
    if (!text || text->empty() || text->front() < '0' || text->front() > '9')
        return 0;
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text->c_str(), &end, 10);
    return *end == '\0' ? n : 0;
}

uint64_t stage_frames_counted() { return census.stage_frames; }

bool frame_report_requested() {
    const auto path = platform::environment_variable("KELODRAV_FRAME_REPORT");
    return path && !path->empty();
}

void write_frame_report() {
    if (!frame_report_requested())
        return;
    const auto path = platform::environment_variable("KELODRAV_FRAME_REPORT");
    std::FILE* file = std::fopen(path->c_str(), "w");
    if (!file) {
        std::fprintf(stderr, "frame report: cannot write %s\n", path->c_str());
        return;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(file,
                 "{\"stage_frames\": %" PRIu64 ", \"frames_without_clones\": %" PRIu64 ", \"allocating_frames\": %" PRIu64
                 ", \"allocations\": %" PRIu64 ", \"program_frames\": %" PRIu64 ", \"programs_made\": %" PRIu64
                 ", \"peak_memory_kb\": %ld, \"peak_heap_kb\": %" PRIu64
                 ", \"audio_underruns\": %" PRIu64 ", \"audio_frames_dropped\": %" PRIu64 ", ",
                 census.stage_frames, census.frames_without_clones, census.allocating_frames, census.allocations,
                 census.program_frames, census.programs_made,
                 long(usage.ru_maxrss), heap_peak_bytes ? heap_peak_bytes() / 1024 : 0,
                 platform::audio_output_underruns(), platform::audio_output_frames_dropped());
    write_frame_timing(file);
    std::fprintf(file, "}\n");
    if (std::fclose(file) != 0)
        std::fprintf(stderr, "frame report: cannot write %s\n", path->c_str());
}
