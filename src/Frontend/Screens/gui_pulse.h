#pragma once
// gui_pulse_t: an alpha animator that fades an element in, swings its alpha slowly while it runs and
// fades it out; the achievements menu's view-details button pulses with it.
#include <cstdint>

#include "Core/entity.h"
#include "Gui/gui_elem.h"

class gui_pulse_t {
public:
    enum state_t : int32_t { off = 0, fading_in = 1, pulsing = 2, fading_out = 3 };

    void clear();
    // Binds the element (its alpha 0) and stops at once.
    void attach(gui_elem_t* e);
    // Stops at once and lets the element go.
    void reset();
    // Off or fading out: fades in from the current level.
    void start();
    // Fading in or pulsing: fades out.
    void stop();
    // One frame: in by 0.05, out by 1/30, the swing by 0.05 rad; the element's alpha is the level
    // smoothed (l l (3 - 2 l)).
    void update();

    entity_ref_t<gui_elem_t> element;
    int32_t state = off;
    float phase = 0.0f;
    float level = 0.0f;
};
