#include "Game/Scene/boss_bar.h"

void hud_boss_bar_t::Bind(gui_elem_t* boss_node) {
    gui_elem_t* r = boss_node ? as_gui_elem(boss_node->find_by_name("boss_hp_bar")) : nullptr;
    root = entity_ref_t<gui_elem_t>(r);
    if (r)
        r->set_visible(false);
    state = state == open_pending ? tracking : idle;
}

void hud_boss_bar_t::Open(message_params_t*) { state = state == unbound ? open_pending : tracking; }

void hud_boss_bar_t::Release() {
    root = {};
    state = unbound;
}
