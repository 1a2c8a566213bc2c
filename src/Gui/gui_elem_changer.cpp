/*
 * Shows its children one at a time, as frames of a flipbook. Activation counts the children and
 * starts playback; each update while playing advances the timer, and refresh then makes the child
 * at index visible and hides the other GUI children.
 */
#include "Gui/gui_elem_changer.h"

#include "Core/property_types.h"

KD_ENTITY_FACTORY(gui_elem_changer, gui_elem_t, "Icons\\gui.png") {
    add_float_property(this, "frame_change_time", &gui_elem_changer::frame_change_time);
    add_bool_property(this, "autostart", &gui_elem_changer::autostart);
    add_bool_property(this, "looped", &gui_elem_changer::looped);
    add_bool_property(this, "keeplastframe", &gui_elem_changer::keeplastframe);
}

void gui_elem_changer::on_activated() {
    gui_elem_t::on_activated();
    child_count = 0;
    // Counts children of every class, as refresh numbers them the same way.
    for (entity_t* c = first_child; c; c = c->next_sibling)
        ++child_count;
    timer = frame_change_time;
    index = 0;
    start(looping, looped != 0);
}

void gui_elem_changer::update() {
    gui_elem_t::update();
    if (playing)
        step();
}

void gui_elem_changer::step() {
    // A frame time of 0 or less would never bring the timer above 0 again: such a changer holds
    // its frame instead of stepping for ever.
    if (!(frame_change_time > 0.0f)) {
        refresh();
        return;
    }
    // Each update counts as a fixed 1/60 second.
    timer -= 1.0f / 60.0f;
    // Loops because one update can span several frames: a frame time of 0.005 advances three.
    while (timer <= 0.0f) {
        ++index;
        if (index >= child_count) {
            if (looping) {
                index = 0;
            } else {
                playing = false;
                // Without looping, playback stops on the last child.
                index = child_count - 1;
            }
        }
        // Added, not reset, so the overshoot carries into the next frame.
        timer += frame_change_time;
        if (!playing)
            break;
    }
    refresh();
}

void gui_elem_changer::start(bool restart, bool loop) {
    if (child_count == 0)
        return;
    looping = loop;
    playing = true;
    if (restart) {
        timer = frame_change_time;
        index = 0;
    }
    refresh();
}

void gui_elem_changer::stop(bool keep_frame) {
    playing = false;
    if (!keep_frame)
        index = 0;
    refresh();
}

void gui_elem_changer::refresh() {
    int32_t i = 0;
    // A child that is not a GUI element still takes up an index, and during its turn nothing is
    // shown.
    for (entity_t* c = first_child; c; c = c->next_sibling, ++i)
        if (gui_elem_t* g = as_gui_elem(c))
            g->set_visible(i == index);
}
