#include "Program/logos.h"

#include "App/application.h"
#include "Core/deferred_deletion.h"
#include "Core/entity.h"
#include "Core/package.h"
#include "Core/process_flags.h"
#include "Core/startup_values.h"
#include "Gui/Widgets/gui_logo_changer.h"
#include "Gui/Widgets/logo_sequence.h"
#include "Gui/input.h"
#include "Platform/System/clock.h"
#include "Platform/Window/window.h"
#include "Program/message_pump.h"
#include "Render/material_programs.h"
#include "Render/render_state.h"

void loading_tick(void* context) {
    application_t& app = *static_cast<application_t*>(context);
    if (input)
        input->poll();
    if (app.loading_overlay) {
        app.post_color = {1, 1, 1, 1};
        entity_update_scope_t scope;
        app.loading_overlay->update_tree();
    }
    loading_tick_active = 1;
    pump_messages();
    // These frames are the loading screen's, not the main loop's: a headless frame limit ignores them.
    platform::set_loading_frames(true);
    // A lost device renders nothing; wait for it without spinning, or for the end.
    bool rendered = app.render_frame();
    while (!rendered && !quit_requested.load()) {
        platform::sleep_ms(100);
        pump_messages();
        rendered = app.render_frame();
    }
    platform::set_loading_frames(false);
    loading_tick_active = 0;
}

void run_logos(application_t& app) {
    entity_t*& loading_overlay = app.loading_overlay;
    entity_t* const remembered = loading_overlay;
    loading_overlay = app.logo_scene;
    gui_logo_changer_t* changer = nullptr;
    if (loading_overlay) {
        entity_t* e = loading_overlay->find_by_name_hash(name_hash("logo_screen"));
        if (e && e->is_kind_of(gui_logo_changer_t::static_class_index())) {
            changer = static_cast<gui_logo_changer_t*>(e);
            changer->speed = 2.0f; // the logos hurry while the data loads
        }
    }
    logos_running = 1;
    if (loading_overlay)
        loading_overlay->activate(false);

    package_load("kelodrav_data.bin", 0, loading_tick, &app, 1.0f / 30.0f);

    // Without a logo sequence nothing would ever end the wait. While the logos play on, the shader
    // pairs the content's materials draw with are made, a material a tick; what is left is made after.
    if (changer) {
        changer->speed = 1.0f;
        while (logos_running && !quit_requested.load() && startup_values.skip_logos == 0) {
            qor3d::prepare_material_programs(1);
            loading_tick(&app);
        }
    }
    qor3d::prepare_material_programs();

    if (loading_overlay)
        loading_overlay->deactivate();
    loading_overlay = remembered;
}
