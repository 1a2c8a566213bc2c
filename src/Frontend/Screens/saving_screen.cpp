#include "Frontend/Screens/saving_screen.h"

#include "Frontend/frontend_manager.h"

cUISavingScreen* saving_screen = nullptr;

cUISavingScreen::cUISavingScreen() : cUIScreen("saving_screen", 0x181, 0x224) { saving_screen = this; }

cUISavingScreen::~cUISavingScreen() {
    if (saving_screen == this)
        saving_screen = nullptr;
}

void cUISavingScreen::Show() {
    ++show_calls;
    if (!IsOpen())
        frontend_manager.OpenScreen(this, false);
    timer = 3.0f;
    hold = true;
}

void cUISavingScreen::Release(bool reset) {
    ++release_calls;
    hold = false;
    if (reset)
        timer = 0.0f;
}
