#pragma once
// The achievement-unlocked overlay ("achievement_unlocked_screen"): shows the icon of each newly
// unlocked platform achievement for two seconds, one after the other, then fades out.
#include <cstdint>
#include <vector>

#include "Gui/Widgets/ui_screen.h"

class gui_texture_t;

class cUIAchievementUnlockedScreen : public cUIScreen {
public:
    static constexpr float show_seconds = 2.0f;

    cUIAchievementUnlockedScreen();
    ~cUIAchievementUnlockedScreen() override;

    void Build() override;
    void OnOpen() override;
    void Update() override;
    void OnReleaseGui() override;
    // 40 updates.
    float TransitionStep() override { return 0.025f; }

    // Queues achievement n on the one instance and opens it as an overlay when it is not open;
    // nothing without the instance.
    static void Enqueue(int32_t n);

    entity_ref_t<gui_texture_t> image;
    std::vector<int32_t> queue;
    float timer = 0.0f;
    int32_t shown = -1; // the achievement on show, -1 none

private:
    // Takes the first queued number and shows its icon for two seconds.
    void ShowNext();
};

// The one instance while it exists.
extern cUIAchievementUnlockedScreen* achievement_unlocked_screen;
