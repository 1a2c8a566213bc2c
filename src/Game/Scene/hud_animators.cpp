/*
 * Steps the alpha animations of HUD elements and holds the small helpers the panels share. Callers
 * set a target or start a blink, and the next Update moves the stored values by one fixed step and
 * writes the eased result to the element. Values stay linear in the animator; only the written
 * alpha is eased.
 */
#include "Game/Scene/hud_animators.h"

#include <algorithm>

#include "Gui/gui_text.h"

namespace {

constexpr float step = 1.0f / 60.0f;

// The count rule both animators share at the end of a dip: more to come dips again, the last one
// rests, and a count of 0 never ends.
int32_t next_state_after_count(int32_t& count) {
    // A count of 3 goes 3, 2, 1, 0: the first two ends start another round and the third returns
    // the resting state.
    if (count > 0) {
        const bool more = count > 1;
        --count;
        return more ? 1 : 0;
    }
    return 1;
}

} // namespace

gui_elem_t* hud_find(gui_elem_t* in, const char* name) {
    return in ? as_gui_elem(in->find_by_name_hash(stringhash(name))) : nullptr;
}

int32_t hud_whole(float v) {
    if (!(v == v))
        return 0;
    // Clamped before the cast, because converting a float outside the int32_t range is undefined.
    return int32_t(std::clamp(v, -1.0e9f, 1.0e9f));
}

void set_alpha(gui_elem_t* element, float alpha) {
    if (!element)
        return;
    float4 c = element->get_color();
    c.w = alpha;
    element->set_color(c);
}

void hud_fader_t::Update() {
    gui_elem_t* e = element.get();
    if (!e)
        return;
    // At the default rates a full rise takes about 10 frames and a full fall about 15. The step
    // that would pass the target lands on it, so the value cannot oscillate around it.
    if (current < target)
        current = current + rise_rate * step < target ? current + rise_rate * step : target;
    else if (current > target)
        current = current - fall_rate * step > target ? current - fall_rate * step : target;
    if (blink_state == 1) {
        blink_value -= blink_dip_speed * step;
        if (blink_value <= 0.0f) {
            blink_value = 0.0f;
            blink_state = 2;
        }
    } else if (blink_state == 2) {
        blink_value += blink_rise_speed * step;
        if (blink_value >= 1.0f) {
            blink_value = 1.0f;
            blink_state = next_state_after_count(blink_count);
        }
    }
    set_alpha(e, hud_smooth(blink_value * current));
}

void hud_blinker_t::Update() {
    gui_elem_t* e = element.get();
    if (!e)
        return;
    if (blink_state == 1) {
        blink_value += rise_speed * step;
        if (blink_value >= 1.0f) {
            blink_value = 1.0f;
            blink_state = 2;
        }
    } else if (blink_state == 2) {
        blink_value -= fall_speed * step;
        if (blink_value <= 0.0f) {
            blink_value = 0.0f;
            blink_state = next_state_after_count(blink_count);
        }
    }
    set_alpha(e, hud_smooth(blink_value));
}

void set_changed_text(gui_text_t* element, const char* text) {
    if (element && element->get_text() != text)
        element->set_text(text);
}
