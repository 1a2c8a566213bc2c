#pragma once
// gui_logo_changer_t: the start-up logo sequence of the logo scene (its element "logo_screen"). Each
// child of its descendant "logos" fades in, stays and fades out in turn, timed by the global game
// data; then the descendant "afterlogo" is activated, logos_running is cleared (the application waits
// on it while the data package loads) and the formatter "loading_number" shows the loading
// percentage until the scene goes. The application runs it at double speed while the package loads.
// The logos are held by id: one deleted during the sequence keeps its time but shows nothing.
#include <cstdint>
#include <vector>

#include "Gui/gui_elem.h"

class gui_logo_changer_t : public gui_elem_t {
    KD_ENTITY_CLASS(gui_logo_changer_t)
public:
    enum state_t : int32_t { INACTIVE = 0, FADE_IN = 1, DISPLAY = 2, FADE_OUT = 3, FINISHED = 4, LOADING_DISPLAY = 5 };
    struct logo_t {
        entity_ref_t<gui_elem_t> element;
        float display_time = 0.0f;
    };

    gui_logo_changer_t() { logos.reserve(8); }

    // The entity activation, then the logo list from "logos" (each logo hidden) and the first logo's
    // fade-in. Without a logo to show the sequence is finished at once.
    void activate(bool force) override;
    // The update script, then one step of the sequence at speed x 1/60 s; the current logo's alpha
    // eases as (3 - 2f)f^2 of its fade f.
    void update() override;
    void on_deactivated() override;

    float speed = 1.0f;
    int32_t state = INACTIVE;
    float timer = 0.0f; // seconds in the current state
    std::vector<logo_t> logos;
    int32_t current = 0;
    float fade = 0.0f; // the current logo's opacity before easing

private:
    // From the current logo on, the first with a positive display time.
    void skip_empty_logos();
    void show_current();
};
