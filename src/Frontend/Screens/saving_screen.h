#pragma once
// The saving indicator ("saving_screen"): a small overlay the manager shows while a profile is being
// saved. It fades in over 30 updates, never takes input, and stays for at least three seconds after
// it appeared, however short the save; a failed save takes it away at once.
#include <cstdint>

#include "Gui/Widgets/ui_screen.h"

class cUISavingScreen : public cUIScreen {
public:
    static constexpr float shown_seconds = 3.0f;
    static constexpr float update_seconds = 1.0f / 60.0f;

    cUISavingScreen();
    ~cUISavingScreen() override;

    // Opens as an overlay when not open; held, with three seconds on the timer.
    void Show();
    // No longer held; with reset the timer runs out at once.
    void Release(bool reset);

    // The timer runs down; once it has and the save is over, the indicator closes.
    void Update() override;
    float TransitionStep() override { return 1.0f / 30.0f; }

    float timer = 0.0f; // seconds
    bool hold = false;
};

// The one instance while it exists.
extern cUISavingScreen* saving_screen;
