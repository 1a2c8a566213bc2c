#pragma once
// The achievement-unlocked overlay ("achievement_unlocked_screen"): shows each queued platform
// achievement for a while. Temporary: Enqueue queues the number and opens the overlay; showing and
// closing come with the achievement screens.
#include <cstdint>
#include <vector>

#include "Gui/Widgets/ui_screen.h"

class cUIAchievementUnlockedScreen : public cUIScreen {
public:
    cUIAchievementUnlockedScreen();
    ~cUIAchievementUnlockedScreen() override;

    // Queues achievement n on the one instance and opens it as an overlay when it is not open;
    // nothing without the instance.
    static void Enqueue(int32_t n);

    std::vector<int32_t> queue;
};

// The one instance while it exists.
extern cUIAchievementUnlockedScreen* achievement_unlocked_screen;
