#pragma once
// merge_entity_t: splices the content of another scene document into the tree at load time, so a
// shared piece of GUI (a panel used by several screens) lives in one document of its own. At run
// time it is a plain GUI element. Classes derived from it inherit the merge.
#include <string>

#include "Gui/gui_elem.h"

// Documents merged by one load at most, however they nest: beyond it a merge entity stays childless.
constexpr uint32_t merge_entity_max_merges = 1024;

class merge_entity_t : public gui_elem_t {
    KD_ENTITY_CLASS(merge_entity_t)
public:
    // The entity's post-load; drops the children it has so far; loads scene_file and takes the
    // loaded root's children, in order, as its own; the root itself is deleted. A document that does
    // not load, one already being merged further up the same load (a cycle, whatever its spelling), or
    // one past the load's budget of merges leaves it childless.
    void post_load() override;

    // Reflected: a scene document path without ".bson".
    std::string scene_file;
};
