#include "Game/Scene/game_screen.h"

cUIGameScreen* game_screen = nullptr;

cUIGameScreen::cUIGameScreen() { game_screen = this; }

cUIGameScreen::~cUIGameScreen() {
    if (game_screen == this)
        game_screen = nullptr;
}
