/*
 * Ties an audio pause bit to the life of the menu's GUI: ParkGui allocates the bit, Build sets it
 * and OnReleaseGui clears it, so ParkGui must run before the other two.
 */
#include "Frontend/ingame_menu_screen.h"

#include "Frontend/frontend_manager.h"

cUIIngameMenuScreen* ingame_menu_screen = nullptr;

cUIIngameMenuScreen::cUIIngameMenuScreen()
    : cUIMenuScreen("ingame_menu", ui_screen_flag::kind_info, ui_screen_flag::covers | ui_screen_flag::given_x) {
    ingame_menu_screen = this;
}

cUIIngameMenuScreen::~cUIIngameMenuScreen() {
    // A later instance may have taken over the pointer, which must then stay.
    if (ingame_menu_screen == this)
        ingame_menu_screen = nullptr;
}

void cUIIngameMenuScreen::ParkGui() {
    cUIMenuScreen::ParkGui();
    pause_bit = frontend_manager.AllocAudioPauseBit(true);
}

void cUIIngameMenuScreen::Build() {
    cUIMenuScreen::Build();
    frontend_manager.SetAudioPause(pause_bit, true);
}

void cUIIngameMenuScreen::OnReleaseGui() {
    cUIMenuScreen::OnReleaseGui();
    frontend_manager.SetAudioPause(pause_bit, false);
}
