#include "Game/Scene/route_selector.h"

#include "Game/frontend_link.h"

hud_route_selector_t::hud_route_selector_t() : pause_bit(frontend_alloc_audio_pause_bit(false)) {}

void hud_route_selector_t::Bind(gui_elem_t* node) {
    root = entity_ref_t<gui_elem_t>(node);
    if (node)
        node->set_visible(false);
}

void hud_route_selector_t::Open(int32_t owner_handle) {
    owner = owner_handle;
    state = opening;
    frontend_set_audio_pause(pause_bit, true);
}

void hud_route_selector_t::Close() {
    state = closed;
    frontend_set_audio_pause(pause_bit, false);
    if (gui_elem_t* r = root.get()) {
        float4 c = r->get_color();
        c.w = 0.0f;
        r->set_color(c);
        r->set_visible(false);
    }
}
