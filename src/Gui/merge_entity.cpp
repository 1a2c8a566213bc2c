#include "Gui/merge_entity.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "Core/property_types.h"
#include "Core/scene_loader.h"
#include "Core/string_utils.h"

KD_ENTITY_FACTORY(merge_entity_t, gui_elem_t, "Icons\\gui.png") {
    add_string_property(this, "scene_file", &merge_entity_t::scene_file);
}

namespace {

// The documents being merged by the loads in progress on this thread, outermost first.
thread_local std::vector<std::string> merges_in_progress;

// The merges of the load in progress. Distinct documents that each merge two others ten levels deep
// are no cycle, yet they would build two thousand copies: one load merges a bounded number.
struct merge_budget_t {
    uint64_t load = 0;
    uint32_t merges = 0;
    bool reported = false;
};
thread_local merge_budget_t budget;

// False, with one log line per load, once the load has merged its share.
bool take_merge(const std::string& file) {
    const uint64_t load = scene_build_serial();
    if (load == 0 || load != budget.load)
        budget = {load, 0, false}; // a merge outside any build is a load of its own
    if (budget.merges < merge_entity_max_merges) {
        ++budget.merges;
        return true;
    }
    if (!budget.reported) {
        std::fprintf(stderr, "merge entity: more than %u documents merged in one load; \"%s\" and later ones left out\n",
                     merge_entity_max_merges, file.c_str());
        budget.reported = true;
    }
    return false;
}

} // namespace

void merge_entity_t::post_load() {
    gui_elem_t::post_load();
    while (entity_t* child = first_child) {
        remove_child(child);
        ::destroy_tree(child);
    }
    if (scene_file.empty())
        return;
    // A document that merges itself, directly or through other merge entities, would load for ever;
    // "m", "./m" and "x/../m" open the same file.
    std::vector<std::string>& in_progress = merges_in_progress;
    const std::string file = path_resolve_dots(path_normalise(scene_file));
    if (std::find(in_progress.begin(), in_progress.end(), file) != in_progress.end() || !take_merge(scene_file))
        return;
    in_progress.push_back(file);
    entity_t* root = load_scene(scene_file.c_str());
    in_progress.pop_back();
    if (!root)
        return;
    while (entity_t* child = root->first_child)
        add_child(child); // unlinks it from the root first
    ::destroy_tree(root);
}
