#include "Game/Actors/Bullets/bullet_controller.h"

#include "Game/Scene/kelodrav_scene.h"

KD_ENTITY_FACTORY(kdr_bullet_controller_t, entity_t, "Icons\\bullet_controller.png") {}

void kdr_bullet_controller_t::on_activated() {
    for (kdr_bullet_system_t& pool : pools)
        pool.init();
    if (current_stage)
        current_stage->bullet_controller = entity_ref_t<kdr_bullet_controller_t>(this);
}
