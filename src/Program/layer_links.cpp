#include "Program/layer_links.h"

#include "App/application_links.h"
#include "Frontend/frontend_links.h"
#include "Game/game_links.h"
#include "Render/render_links.h"
#include "Sound/sound_links.h"

void link_layers() {
    link_render();
    link_sound();
    link_application();
    link_game();
    link_frontend();
}
