/*
 * Works through a queue of achievement numbers, one icon at a time. Enqueue adds a number and
 * opens the overlay if needed, OnOpen shows the first, and Update counts the timer down, then
 * shows the next or closes the screen once the queue is empty.
 */
#include "Frontend/Screens/achievement_unlocked_screen.h"

#include <cinttypes>
#include <cstdio>

#include "Frontend/frontend_manager.h"
#include "Gui/gui_texture.h"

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
    // Queued before the opening, so that ShowNext finds it from OnOpen. If the screen is open
    // already, Update reaches it in turn.
    self->queue.push_back(n);
    if (!self->IsOpen())
        frontend_manager.OpenScreen(self, false);
}

void cUIAchievementUnlockedScreen::Build() {
    gui_elem_t* root = gui_root.get();
    entity_t* e = root ? root->find_by_name("image") : nullptr;
    image = entity_ref_t<gui_texture_t>(e && e->is_kind_of(gui_texture_t::static_class_index())
                                            ? static_cast<gui_texture_t*>(e)
                                            : nullptr);
}

void cUIAchievementUnlockedScreen::ShowNext() {
    if (queue.empty())
        return;
    shown = queue.front();
    queue.erase(queue.begin());
    char name[64];
    std::snprintf(name, sizeof name, "textures/gui/frontend/achievement_%" PRIu32, uint32_t(shown));
    // Without the image element the timer still starts, so the queue keeps draining.
    if (gui_texture_t* t = image.get())
        t->set_texture(stringhash(name));
    timer = show_seconds;
}

void cUIAchievementUnlockedScreen::OnOpen() {
    cUIScreen::OnOpen();
    ShowNext();
}

void cUIAchievementUnlockedScreen::Update() {
    cUIScreen::Update();
    // The time does not run during a transition, so fading in takes nothing from the two seconds.
    if (transition_running || !IsOpen())
        return;
    // A fixed step per update, not measured time: 2.0 seconds last about 120 updates.
    timer -= 1.0f / 60.0f;
    if (timer > 0.0f)
        return;
    if (!queue.empty()) {
        ShowNext();
    } else {
        shown = -1;
        frontend_manager.CloseScreen(this);
    }
}

void cUIAchievementUnlockedScreen::OnReleaseGui() { image = {}; }
