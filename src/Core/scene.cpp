#include "Core/scene.h"

#include "App/application.h"
#include "Render/shader_constants.h"
#include "Sound/sound_master_group.h"

void scene_t::activate(bool force) {
    if (application) {
        application->fog_color = {1, 1, 1, 0};
        application->bloom_exposure = 1.0f;
        application->bloom_intensity = 1.0f;
        qorrender::set_constant_float4(name_hash("qor_constant_paint"), {4, 4, 0, 0});
    } else {
        qorrender::set_constant_float4(name_hash("qor_constant_bloom"), {1, 0, 0, 1});
        qorrender::set_constant_float4(name_hash("qor_constant_paint"), {4, 4, 0, 0});
        qorrender::set_constant_float4(name_hash("qor_constant_postcolor"), {1, 1, 1, 1});
    }
    for (entity_t* e = this; e; e = e->next_in_tree(this)) {
        if (e->activate_at_startup)
            e->flags |= entity_flag_pending;
        else
            e->flags &= ~entity_flag_pending;
    }
    entity_t::activate(force);
}

void scene_t::on_activated() {
    if (sound_master_group)
        sound_master_group->set_volume(1.0f);
}

void scene_t::deactivate() { entity_t::deactivate(); }
