#pragma once
// Small helpers the result and story screens share: their GUI nodes looked up by name under a root
// (an absent node, or one of another kind, stays empty and every use of it is skipped), alpha writes
// that skip an absent node, and the easing curves of their fades.
#include <algorithm>

#include "Core/entity.h"
#include "Gui/gui_elem.h"

template <class T>
entity_ref_t<T> find_screen_node(entity_t* root, const char* name) {
    entity_t* e = root ? root->find_by_name(name) : nullptr;
    return entity_ref_t<T>(e && e->is_kind_of(T::static_class_index()) ? static_cast<T*>(e) : nullptr);
}

inline void set_node_alpha(gui_elem_t* e, float alpha) {
    if (!e)
        return;
    float4 c = e->get_color();
    c.w = alpha;
    e->set_color(c);
}

inline float node_alpha(const gui_elem_t* e) { return e ? e->get_color().w : 0.0f; }

// a + (target - a) x rate: one frame of an eased alpha.
inline void ease_node_alpha(gui_elem_t* e, float target, float rate) {
    if (e)
        set_node_alpha(e, node_alpha(e) + (target - node_alpha(e)) * rate);
}

inline void show_node(gui_elem_t* e, bool on) {
    if (e)
        e->set_visible(on);
}

// t x t x (3 - 2t).
inline float smooth_step(float t) { return t * t * (3.0f - 2.0f * t); }
