#pragma once
// The HUD's two small animators. Each drives only the alpha of its element, one fixed 1/60 s step per
// call, one call per frame. The element is held by id: one deleted under the animator (the stage owns
// the HUD tree) is skipped, as is an animator without one.
#include <cstdint>

#include "Core/entity.h"
#include "Gui/gui_elem.h"

// The HUD's easing curve: x²(3 − 2x).
constexpr float hud_smooth(float x) { return x * x * (3.0f - 2.0f * x); }

// A fade towards a target visibility, with an optional blink (dips of the visibility) on top.
struct hud_fader_t {
    entity_ref_t<gui_elem_t> element;
    float target = 0.0f;
    float current = 0.0f;
    float rise_rate = 6.0f; // per second while current < target
    float fall_rate = 4.0f; // per second while current > target
    int32_t blink_state = 0; // 0 steady, 1 dipping, 2 rising
    float blink_value = 1.0f;
    int32_t blink_count = 0; // dips still to run after this one; 0 blinks until stopped
    float blink_rise_speed = 2.0f;
    float blink_dip_speed = 2.0f;

    void attach(gui_elem_t* e) { element = entity_ref_t<gui_elem_t>(e); }
    void set_rates(float rise, float fall) {
        rise_rate = rise;
        fall_rate = fall;
    }
    // Both target and current.
    void set(float value) { target = current = value; }
    // n dips (0: endless); a steady fader starts dipping.
    void start_blink(int32_t n) {
        blink_count = n;
        if (blink_state == 0)
            blink_state = 1;
    }
    // The running dip finishes, then the fader stays steady.
    void stop_blink() { blink_count = 1; }
    // One frame; then the element's alpha := s(blink_value × current). Nothing without an element.
    void Update();
};

// A flash: invisible at rest, it lights up and fades once per count.
struct hud_blinker_t {
    entity_ref_t<gui_elem_t> element;
    int32_t blink_state = 0; // 0 steady, 1 rising, 2 falling
    float blink_value = 0.0f;
    int32_t blink_count = 0;
    float rise_speed = 6.0f;
    float fall_speed = 4.0f;

    void attach(gui_elem_t* e) { element = entity_ref_t<gui_elem_t>(e); }
    void set_speeds(float rise, float fall) {
        rise_speed = rise;
        fall_speed = fall;
    }
    // n flashes (0: endless); a resting blinker starts rising.
    void start(int32_t n) {
        blink_count = n;
        if (blink_state == 0)
            blink_state = 1;
    }
    // One frame; then the element's alpha := s(blink_value). Nothing without an element.
    void Update();
};

// The GUI element of that name in the subtree of `in` (null for none, or for a null `in`).
gui_elem_t* hud_find(gui_elem_t* in, const char* name);
// A handle on the element when it is a T, else an empty one.
template <class T>
entity_ref_t<T> hud_ref(gui_elem_t* e) {
    return entity_ref_t<T>(e && e->is_kind_of(T::static_class_index()) ? static_cast<T*>(e) : nullptr);
}
// A whole number truncated towards 0, held to ±10⁹ (what the HUD's texts print); 0 for what is not a
// number.
int32_t hud_whole(float v);

// The element's alpha, its colour kept; nothing for null.
void set_alpha(gui_elem_t* element, float alpha);

class gui_text_t;
// The text element shows the text; set only when it differs, so a steady frame measures nothing.
void set_changed_text(gui_text_t* element, const char* text);
