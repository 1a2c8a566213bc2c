#pragma once
// The boss health bar at the bottom of the HUD, opened by the stage's boss-bar handler with the names of
// the enemies it tracks. Temporary: it binds its root and keeps its state; the segments, tracking and
// folding come with the bar's own work.
#include <cstdint>

#include "Core/entity.h"
#include "Gui/gui_elem.h"


class hud_boss_bar_t {
public:
    enum state_t : int32_t { unbound = 0, open_pending = 1, idle = 2, tracking = 3 };

    // Finds "boss_hp_bar" below the node (hidden); an open that came first starts now.
    void Bind(gui_elem_t* boss_node);
    // The handler's enemy list; waits for the binding while unbound.
    void Open(message_params_t* params);
    void Update() {}
    // The HUD lets its GUI go: unbound again.
    void Release();

    entity_ref_t<gui_elem_t> root;
    int32_t state = unbound;
};
