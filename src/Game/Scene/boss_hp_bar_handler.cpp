/*
 * Passes a stage entity's activation and deactivation on to the HUD's boss bar, which belongs to
 * the global game screen; while there is no screen, neither reaches a bar.
 */
#include "Game/Scene/boss_hp_bar_handler.h"

#include "Game/Scene/game_screen.h"

KD_ENTITY_FACTORY(kdr_boss_hp_bar_handler_t, entity_t, nullptr) {}

int kdr_boss_hp_bar_handler_t::handle_message(const stringhash& message, message_params_t* params) {
    if (message == stringhash("activate") && game_screen)
        game_screen->boss_bar.Open(params);
    return entity_t::handle_message(message, params);
}

void kdr_boss_hp_bar_handler_t::on_deactivated() {
    if (game_screen)
        game_screen->boss_bar.Hide();
}
