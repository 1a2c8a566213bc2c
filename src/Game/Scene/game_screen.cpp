#include "Game/Scene/game_screen.h"

cUIGameScreen* game_screen = nullptr;

// Fades in at once, on the stack, without covers.
cUIGameScreen::cUIGameScreen()
    : cUIScreen("game_screen", ui_screen_flag::fade | ui_screen_flag::instant | ui_screen_flag::kind_info,
                ui_screen_flag::covers | ui_screen_flag::given_x) {
    game_screen = this;
}

cUIGameScreen::~cUIGameScreen() {
    if (game_screen == this)
        game_screen = nullptr;
}
