#pragma once
// The saving indicator ("saving_screen"): a small overlay the manager shows while a profile is being
// saved and keeps for at least three seconds. Temporary: Show and Release keep the timer and the hold
// and count their calls; the indicator's look and its closing come with the other screens.
#include <cstdint>

#include "Gui/Widgets/ui_screen.h"

class cUISavingScreen : public cUIScreen {
public:
    cUISavingScreen();
    ~cUISavingScreen() override;

    // Opens as an overlay when not open; held, with three seconds on the timer.
    void Show();
    // No longer held; with reset the timer runs out at once.
    void Release(bool reset);

    float timer = 0.0f;
    bool hold = false;
    int show_calls = 0;
    int release_calls = 0;
};

// The one instance while it exists.
extern cUISavingScreen* saving_screen;
