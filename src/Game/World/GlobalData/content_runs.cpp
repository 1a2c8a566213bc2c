/*
 * Answers whether a run can load by pairing a bounds check with a lookup of the scene document.
 * Stage, challenge and boss numbers go through the global data's lists, so they answer false until
 * that data exists; arenas use fixed paths.
 */
#include "Game/World/GlobalData/content_runs.h"

#include <string>
#include <vector>

#include "Core/scene_loader.h"
#include "Game/World/GlobalData/global_data.h"

namespace {

bool listed_and_there(const std::vector<std::string>& list, int32_t i) {
    return i >= 0 && size_t(i) < list.size() && scene_document_exists(list[size_t(i)].c_str());
}

} // namespace

const char* versus_arena_scene(int32_t arena) {
    static const char* const arenas[3] = {"scenes/versus_1", "scenes/versus_2", "scenes/versus_3"};
    return arena >= 0 && arena < 3 ? arenas[arena] : nullptr;
}

bool content_holds_stage(int32_t stage) { return kdr_global_data && listed_and_there(kdr_global_data->stages, stage); }

bool content_holds_challenge(int32_t challenge) {
    return kdr_global_data && listed_and_there(kdr_global_data->challenge_stages, challenge);
}

bool content_holds_boss(int32_t boss) {
    const kdr_global_data_t* g = kdr_global_data;
    // A boss has no document of its own: the x of its checkpoint is a stage number, checked like
    // any other.
    return g && boss >= 0 && size_t(boss) < g->boss_checkpoints.size() &&
           content_holds_stage(g->boss_checkpoints[size_t(boss)].x);
}

bool content_holds_arena(int32_t arena) {
    const char* scene = versus_arena_scene(arena);
    return scene && scene_document_exists(scene);
}
