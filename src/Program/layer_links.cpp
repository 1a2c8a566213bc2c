/*
 * Calls each layer's link function, from the renderer up to the frontend, then points the
 * application's focus hook at its handler.
 */
#include "Program/layer_links.h"

#include "App/application_links.h"
#include "Frontend/frontend_links.h"
#include "Frontend/frontend_manager.h"
#include "Game/game_links.h"
#include "Program/main_window.h"
#include "Render/render_links.h"
#include "Sound/sound_links.h"

void link_layers() {
    link_render();
    link_sound();
    link_application();
    link_game();
    link_frontend();
    application_focus_handler = on_application_focus_changed;
}
