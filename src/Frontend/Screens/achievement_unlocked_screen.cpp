#include "Frontend/Screens/achievement_unlocked_screen.h"

#include "Frontend/frontend_manager.h"

cUIAchievementUnlockedScreen* achievement_unlocked_screen = nullptr;

cUIAchievementUnlockedScreen::cUIAchievementUnlockedScreen()
    : cUIScreen("achievement_unlocked_screen", 0x181, 0x224) {
    achievement_unlocked_screen = this;
}

cUIAchievementUnlockedScreen::~cUIAchievementUnlockedScreen() {
    if (achievement_unlocked_screen == this)
        achievement_unlocked_screen = nullptr;
}

void cUIAchievementUnlockedScreen::Enqueue(int32_t n) {
    cUIAchievementUnlockedScreen* self = achievement_unlocked_screen;
    if (!self)
        return;
    self->queue.push_back(n);
    if (!self->IsOpen())
        frontend_manager.OpenScreen(self, false);
}
