/*
 * Adds to the base enemy's activation the listing of its model for drawing, and to its step a
 * collision pass.
 */
#include "enemy_fixture.h"

#include "App/application.h"

KD_ENTITY_FACTORY(drawn_enemy_t, kelodrav_enemy_t, nullptr) {}

void drawn_enemy_t::on_activated() {
    kelodrav_enemy_t::on_activated();
    if (!model.nodes.empty() && application)
        model.set_render_list(&application->render_world.models);
}

void drawn_enemy_t::update() {
    kelodrav_enemy_t::update();
    last_collide = collide();
}
