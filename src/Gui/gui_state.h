#pragma once
// What the GUI reads and writes of the one application object: the GUI's virtual size and the
// overlay list of the active GUI scenes. The application holds it as its base (application->gui_width
// reads as before from above) and points gui_state at itself while it exists; set_resolution writes
// the size, the GUI scenes join and leave the list, the frame's overlay pass draws it.
#include <vector>

#include "Render/render_world.h"

// An active GUI scene's renderer and its depth; the overlay draws them by ascending depth.
struct gui_overlay_t {
    qor3d::renderobject_t* renderer = nullptr;
    float depth = 0.0f;
};

struct gui_state_t {
    gui_state_t() = default;
    gui_state_t(const gui_state_t&) = delete;
    gui_state_t& operator=(const gui_state_t&) = delete;
    // A record that goes while gui_state points at it takes the pointer with it.
    ~gui_state_t();

    float gui_width = 0.0f;
    float gui_height = 0.0f;
    float gui_aspect = 0.0f;
    std::vector<gui_overlay_t> gui_overlays;
};

// The application's record while it exists; null otherwise.
extern gui_state_t* gui_state;
