#include "Gui/merge_entity.h"

#include <algorithm>
#include <vector>

#include "Core/property_types.h"
#include "Core/scene_loader.h"
#include "Core/string_utils.h"

KD_ENTITY_FACTORY(merge_entity_t, gui_elem_t, "Icons\\gui.png") {
    add_string_property(this, "scene_file", &merge_entity_t::scene_file);
}

namespace {
// The documents being merged by the loads in progress, outermost first (main thread only).
std::vector<std::string>& merges_in_progress() {
    static std::vector<std::string> files;
    return files;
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
    // A document that merges itself, directly or through other merge entities, would load for ever.
    std::vector<std::string>& in_progress = merges_in_progress();
    const std::string file = path_normalise(scene_file);
    if (std::find(in_progress.begin(), in_progress.end(), file) != in_progress.end())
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
