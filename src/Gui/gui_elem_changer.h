#pragma once
// gui_elem_changer: a flip-book that shows its children one at a time, each for frame_change_time
// seconds of fixed 1/60 s updates, looping or stopping on the last. Its children are GUI elements:
// it writes their visible flags.
#include <cstdint>

#include "Gui/gui_elem.h"

class gui_elem_changer : public gui_elem_t {
    KD_ENTITY_CLASS(gui_elem_changer)
public:
    // The base activation; counts the children and starts from the first.
    void on_activated() override;
    // The update script, then one step while playing.
    void update() override;

    // Nothing without children; else plays (from the first child and a full frame time when
    // restart is set) and shows the current child.
    void start(bool restart, bool loop);
    void start(bool restart) { start(restart, looped != 0); }
    // Stops, on the current child when keep_frame is set, else on the first.
    void stop(bool keep_frame);
    void stop() { stop(keeplastframe != 0); }
    // Makes exactly the child at the current index visible.
    void refresh();

    // Reflected.
    float frame_change_time = 0.2f;
    uint8_t autostart = 1;
    uint8_t looped = 1;
    uint8_t keeplastframe = 1;

    // Run-time.
    bool playing = false;
    float timer = 0.0f;
    int32_t index = 0;
    bool looping = false;
    int32_t child_count = 0;

private:
    void step();
};
