#include "Game/Scene/instruction_panel.h"

#include "Game/frontend_link.h"

hud_instruction_panel_t::hud_instruction_panel_t() : pause_bit(frontend_alloc_audio_pause_bit(false)) {}

void hud_instruction_panel_t::Bind(gui_elem_t* node) {
    root = entity_ref_t<gui_elem_t>(node);
    if (node)
        node->set_visible(false);
}

void hud_instruction_panel_t::Show(const char* first_name, const char* second_name, const char* markup,
                                   hud_fader_t* animator, stage_flag_t a, stage_flag_t b) {
    first = first_name ? first_name : "";
    second = second_name ? second_name : "";
    text = markup ? markup : "";
    hud_animator = animator;
    flag_a = a;
    flag_b = b;
    state = opening;
    frontend_set_audio_pause(pause_bit, true);
}

void hud_instruction_panel_t::Close() {
    state = closed;
    frontend_set_audio_pause(pause_bit, false);
    hud_animator = nullptr;
    flag_a = flag_b = nullptr;
    if (gui_elem_t* r = root.get()) {
        float4 c = r->get_color();
        c.w = 0.0f;
        r->set_color(c);
        r->set_visible(false);
    }
}
