#pragma once
// kdr_boss_hp_bar_handler_t: placed in a stage document beside a boss fight, it opens the HUD's boss bar
// for the enemies its "activate" message names and hides the bar when it is deactivated.
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class kdr_boss_hp_bar_handler_t : public entity_t {
    KD_ENTITY_CLASS(kdr_boss_hp_bar_handler_t)
public:
    // "activate" opens the bar with the message's list first; every message then goes to the entity.
    int handle_message(const stringhash& message, message_params_t* params) override;
    // The bar, while it shows, hides at once.
    void on_deactivated() override;
};
