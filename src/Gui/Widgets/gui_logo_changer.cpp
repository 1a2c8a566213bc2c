/*
 * Runs a list of logos through fade-in, display and fade-out, one small step per update.
 * Activation builds the list and shows the first logo; update then advances the timer, changes the
 * state when a phase has run its time, and last writes the eased fade into the current logo's
 * alpha. The phases index the list with current unchecked, so it must point inside the list
 * whenever one of them is entered. Once it runs past the end, the closing step activates the
 * follow-up element and clears the global flag.
 */
#include "Gui/Widgets/gui_logo_changer.h"

#include <cmath>
#include <cstdio>

#include "Core/package.h"
#include "Gui/Widgets/logo_sequence.h"
#include "Gui/gui_textformatter.h"

const logo_screen_t* logo_screen_timing = nullptr;
uint8_t logos_running = 0;

// Clears the global pointer only while it still names this object: destroying another instance
// leaves the timings in use alone, and timing() falls back to its defaults instead of reading a
// destroyed object.
logo_screen_t::~logo_screen_t() {
    if (logo_screen_timing == this)
        logo_screen_timing = nullptr;
}

KD_ENTITY_FACTORY(gui_logo_changer_t, gui_elem_t, "Icons\\gui.png") {}

namespace {

// The timings of the global game data; its defaults before the data exists.
const logo_screen_t& timing() {
    static const logo_screen_t defaults;
    return logo_screen_timing ? *logo_screen_timing : defaults;
}

// A time that is not finite would never be reached and would hold the start-up for ever: it counts as 0.
float finite_or_zero(float seconds) {
    return std::isfinite(seconds) ? seconds : 0.0f;
}

} // namespace

void gui_logo_changer_t::activate(bool force) {
    const bool was_active = is_active();
    gui_elem_t::activate(force);
    // Only the change from inactive to active starts the sequence, so a repeated activation does
    // not restart logos that are already running.
    if (was_active || !is_active())
        return;

    // Rebuilt from scratch: a clone carries its original's list.
    logos.clear();
    const float display_time = finite_or_zero(timing().display_time);
    if (entity_t* list = find_by_name("logos"))
        for (entity_t* c = list->first_child; c; c = c->next_sibling)
            if (gui_elem_t* logo = as_gui_elem(c)) {
                logo->set_visible(false);
                logos.push_back({entity_ref_t<gui_elem_t>(logo), display_time});
            }
    current = 0;
    // Has to come before show_current, which reads logos at current without a check. All entries
    // got the same time above, so a time of zero or less skips the whole list.
    skip_empty_logos();
    timer = 0.0f;
    fade = 0.0f;
    // Nothing to show: finished, so the next update still lets the application go on.
    if (size_t(current) >= logos.size()) {
        state = FINISHED;
        return;
    }
    show_current();
    state = FADE_IN;
}

void gui_logo_changer_t::skip_empty_logos() {
    while (size_t(current) < logos.size() && !(logos[size_t(current)].display_time > 0.0f))
        ++current;
}

void gui_logo_changer_t::show_current() {
    gui_elem_t* logo = logos[size_t(current)].element.get();
    if (!logo)
        return;
    logo->set_visible(true);
    float4 c = logo->get_color();
    // Transparent from the start, so the logo cannot appear at its old opacity before update
    // writes the first faded alpha.
    c.w = 0.0f;
    logo->set_color(c);
}

void gui_logo_changer_t::update() {
    gui_elem_t::update();
    // A fixed step per call, not measured time: at speed 2 a display time of one second passes in
    // 30 updates.
    timer += speed * (1.0f / 60.0f);
    const float fade_time = finite_or_zero(timing().fade_time);

    switch (state) {
    case FADE_IN:
        // Testing the time before dividing also covers a fade time of 0: the phase ends at once
        // and the division below is not reached.
        if (timer >= fade_time) {
            fade = 1.0f;
            state = DISPLAY;
            timer = 0.0f;
        } else {
            fade = timer / fade_time;
        }
        break;
    case DISPLAY:
        fade = 1.0f;
        if (timer >= logos[size_t(current)].display_time) {
            state = FADE_OUT;
            timer = 0.0f;
        }
        break;
    case FADE_OUT:
        if (timer >= fade_time) {
            if (gui_elem_t* logo = logos[size_t(current)].element.get())
                logo->set_visible(false);
            ++current;
            skip_empty_logos();
            if (size_t(current) < logos.size()) {
                show_current();
                state = FADE_IN;
                timer = 0.0f;
                fade = 0.0f;
            } else {
                state = FINISHED;
            }
        } else {
            fade = 1.0f - timer / fade_time;
        }
        break;
    case FINISHED:
        // Leaving FINISHED first makes this a one-time step. The flag is cleared after the
        // activation, so whoever waits on it finds "afterlogo" already handled.
        state = LOADING_DISPLAY;
        if (entity_t* after = find_by_name("afterlogo"))
            after->activate_now(false);
        logos_running = 0;
        break;
    case LOADING_DISPLAY:
        if (entity_t* number = find_by_name("loading_number"))
            if (number->is_kind_of(gui_textformatter_t::static_class_index())) {
                char text[16];
                std::snprintf(text, sizeof text, "%i%%", int(package_progress_percent.load()));
                static_cast<gui_textformatter_t*>(number)->set_text(text);
            }
        break;
    default:
        break;
    }

    // After the last logo current equals the list size, so the two closing states write no alpha
    // here.
    if (current >= 0 && size_t(current) < logos.size())
        if (gui_elem_t* logo = logos[size_t(current)].element.get()) {
            float4 c = logo->get_color();
            // A fade of 0.25 gives 2.5 * 0.0625, about 0.16, while 0.5 stays 0.5: slow at both
            // ends, quick in the middle.
            c.w = (3.0f - 2.0f * fade) * fade * fade;
            logo->set_color(c);
        }
}

void gui_logo_changer_t::on_deactivated() {
    gui_elem_t::on_deactivated();
    state = INACTIVE;
    logos.clear();
}
