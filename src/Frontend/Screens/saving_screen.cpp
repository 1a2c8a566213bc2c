/*
 * Keeps the saving overlay open until its timer has run out and the hold is released, whichever
 * comes last.
 */
#include "Frontend/Screens/saving_screen.h"

#include "Frontend/frontend_manager.h"

cUISavingScreen* saving_screen = nullptr;

cUISavingScreen::cUISavingScreen() : cUIScreen("saving_screen", 0x181, 0x224) { saving_screen = this; }

cUISavingScreen::~cUISavingScreen() {
    if (saving_screen == this)
        saving_screen = nullptr;
}

void cUISavingScreen::Show() {
    if (!IsOpen())
        frontend_manager.OpenScreen(this, false);
    timer = shown_seconds;
    hold = true;
}

void cUISavingScreen::Release(bool reset) {
    hold = false;
    if (reset)
        timer = 0.0f;
}

void cUISavingScreen::Update() {
    cUIScreen::Update();
    // Counting stops below zero, so after a long save the release alone lets the next update close
    // it.
    if (timer >= 0.0f)
        timer -= update_seconds;
    if (timer <= 0.0f && !hold)
        frontend_manager.CloseScreen(this);
}
