/*
 * Runs a four-state alpha envelope: start and stop only switch the state, and each update moves
 * the level and writes it, smoothed, to the element's alpha.
 */
#include "Frontend/Screens/gui_pulse.h"

#include <cmath>

namespace {
constexpr float half_pi = 1.57079632679f;
}

void gui_pulse_t::clear() {
    element = {};
    state = off;
    phase = 0.0f;
    level = 0.0f;
}

void gui_pulse_t::attach(gui_elem_t* e) {
    element = entity_ref_t<gui_elem_t>(e);
    state = off;
    phase = 0.0f;
    level = 0.0f;
    if (e) {
        float4 c = e->get_color();
        c.w = 0.0f;
        e->set_color(c);
    }
}

void gui_pulse_t::reset() {
    state = off;
    element = {};
}

void gui_pulse_t::start() {
    if (state == off || state == fading_out)
        state = fading_in;
}

void gui_pulse_t::stop() {
    if (state == fading_in || state == pulsing)
        state = fading_out;
}

void gui_pulse_t::update() {
    switch (state) {
    case fading_in:
        level += 0.05f;
        // Clamping to 1 and zeroing the phase lets the swing begin at full level, since
        // sin(half_pi) is 1, so there is no jump.
        if (level >= 1.0f) {
            level = 1.0f;
            phase = 0.0f;
            state = pulsing;
        }
        break;
    case pulsing:
        phase += 0.05f;
        // The level stays within 0 to 1: phase 0 gives 1, and about 63 updates later it reaches 0.
        level = (std::sin(phase + half_pi) + 1.0f) * 0.5f;
        break;
    case fading_out:
        level -= 1.0f / 30.0f;
        if (level <= 0.0f) {
            level = 0.0f;
            state = off;
        }
        break;
    default:
        break;
    }
    if (gui_elem_t* e = element.get()) {
        float4 c = e->get_color();
        c.w = level * level * (3.0f - 2.0f * level);
        e->set_color(c);
    }
}
