#include "Program/frame_census.h"

#include <sys/resource.h>

#include <cinttypes>
#include <cstdio>

#include "App/application.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Platform/System/process.h"

uint64_t (*allocation_count)() = nullptr;

namespace {

frame_census_t census;

// What a pass starts from: the stage it plays (null when the pass is no stage frame), its clones and
// the process's allocations so far.
struct pass_start_t {
    const kelodrav_scene_t* stage = nullptr;
    uint64_t clones = 0;
    uint64_t allocations = 0;
} start;

// The stage being played from this point on, or null.
const kelodrav_scene_t* playing_stage(const application_t& app) {
    const kelodrav_scene_t* stage = current_stage;
    if (!stage || app.root_scene != stage || !stage->play_active || app.pending_scene_index != app.no_switch)
        return nullptr;
    return stage;
}

} // namespace

void frame_census_before(const application_t& app) {
    start.stage = playing_stage(app);
    if (!start.stage)
        return;
    start.clones = start.stage->clones_spawned;
    start.allocations = allocation_count ? allocation_count() : 0;
}

void frame_census_after(const application_t& app) {
    if (!start.stage || playing_stage(app) != start.stage)
        return;
    const uint64_t allocations = allocation_count ? allocation_count() - start.allocations : 0;
    ++census.stage_frames;
    if (start.stage->clones_spawned != start.clones)
        return;
    ++census.frames_without_clones;
    if (allocations == 0)
        return;
    ++census.allocating_frames;
    census.allocations += allocations;
}

const frame_census_t& frame_census() { return census; }

void frame_census_reset() {
    census = {};
    start = {};
}

void write_frame_report() {
    const auto path = platform::environment_variable("KELODRAV_FRAME_REPORT");
    if (!path || path->empty())
        return;
    std::FILE* file = std::fopen(path->c_str(), "w");
    if (!file) {
        std::fprintf(stderr, "frame report: cannot write %s\n", path->c_str());
        return;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::fprintf(file,
                 "{\"stage_frames\": %" PRIu64 ", \"frames_without_clones\": %" PRIu64 ", \"allocating_frames\": %" PRIu64
                 ", \"allocations\": %" PRIu64 ", \"peak_memory_kb\": %ld}\n",
                 census.stage_frames, census.frames_without_clones, census.allocating_frames, census.allocations,
                 long(usage.ru_maxrss));
    if (std::fclose(file) != 0)
        std::fprintf(stderr, "frame report: cannot write %s\n", path->c_str());
}
