// Records borrow the action trees they run. When a tree goes (a spawned enemy's own pattern, say), the
// records of the stage's pools running it drop their action and fly on. Trees are deleted children
// first, so the first of a tree's actions to go finds the rest of the tree still there: that one scans
// the pools, once for the whole tree, and the tree's top, which goes last, closes the tree.
#include "Game/Actors/Bullets/bullet_action.h"

#include "Game/Actors/Bullets/bullet.h"
#include "Game/Actors/Bullets/bullet_controller.h"
#include "Game/Scene/kelodrav_scene.h"

namespace {

// The tree whose records were dropped, until its top goes.
const entity_t* dropped_tree = nullptr;

// The outermost action above a (a itself when its parent is no action).
const entity_t* tree_top(const entity_t* a) {
    const uint32_t action = kdr_bullet_action_t::static_class_index();
    while (a->parent && a->parent->is_kind_of(action))
        a = a->parent;
    return a;
}

void drop_records_running(const entity_t* top) {
    kdr_bullet_controller_t* controller = current_stage ? current_stage->get_bullet_controller() : nullptr;
    if (!controller)
        return;
    for (kdr_bullet_system_t& pool : controller->pools)
        for (kdr_bullet_t& b : pool.bullets)
            if (b.action && tree_top(b.action) == top) {
                b.action = nullptr;
                b.depth = 0;
            }
}

} // namespace

kdr_bullet_action_t::~kdr_bullet_action_t() {
    const entity_t* top = tree_top(this);
    if (top == dropped_tree) {
        if (top == this)
            dropped_tree = nullptr;
        return;
    }
    if (top != this)
        dropped_tree = top;
    drop_records_running(top);
}
