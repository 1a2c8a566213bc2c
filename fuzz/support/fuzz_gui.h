#pragma once
// What the GUI fuzz targets share: the GUI scene a document builds, the input of one update becoming the
// previous, the nth entity of a tree, and the "fuzz_ops" list of a document's root.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "Core/entity.h"
#include "Core/property_types.h"
#include "Core/scene_loader.h"
#include "Gui/gui_scene.h"
#include "Gui/input.h"
#include "Json/json_value.h"

// The GUI scene the document builds, or null; a root of another kind is deleted.
inline gui_scene_t* fuzz_build_gui_scene(const json_object_t& doc) {
    entity_t* root = create_from_document(doc);
    if (root && !root->is_kind_of(gui_scene_t::static_class_index())) {
        destroy_tree(root);
        return nullptr;
    }
    return static_cast<gui_scene_t*>(root);
}

// This update's input becomes the previous.
inline void fuzz_next_input() {
    pad_state_t& pad = *get_pad(-1);
    pad.previous_buttons = pad.buttons;
    std::copy(std::begin(input->keyboard.keys), std::end(input->keyboard.keys), std::begin(input->keyboard.previous_keys));
    input->mouse.previous = input->mouse.current;
}

// The nth entity of the tree below the scene (not the scene itself, n taken modulo their count), or null.
inline entity_t* fuzz_nth_entity(entity_t* scene, uint32_t n) {
    uint32_t count = 0;
    for (entity_t* e = scene->next_in_tree(scene); e; e = e->next_in_tree(scene))
        ++count;
    if (count == 0)
        return nullptr;
    n %= count;
    for (entity_t* e = scene->next_in_tree(scene); e; e = e->next_in_tree(scene))
        if (n-- == 0)
            return e;
    return nullptr;
}

// Deletes the nth entity below the scene (see fuzz_nth_entity), under whatever refers to it.
inline void fuzz_delete_nth_entity(entity_t* scene, uint32_t n) {
    if (entity_t* e = fuzz_nth_entity(scene, n)) {
        e->parent->remove_child(e);
        destroy_tree(e);
    }
}

// The integers of the root object's "fuzz_ops" array, at most `limit`.
inline std::vector<int32_t> fuzz_read_ops(const json_object_t& doc, size_t limit) {
    std::vector<int32_t> ops;
    const json_object_t* controls = doc.members.empty() ? nullptr : doc.members.front().value.object();
    const json_value_t* v = controls ? controls->find(name_hash("fuzz_ops")) : nullptr;
    if (const json_array_t* a = v ? v->array() : nullptr)
        for (size_t i = 0; i < a->elements.size() && i < limit; ++i) {
            int32_t op = 0;
            read_int_value(a->elements[i], op);
            ops.push_back(op);
        }
    return ops;
}
