#pragma once
// The unlock notices ("unlock_screen"): everything the last stage unlocked, one notice after the other,
// each with a title, a description and a sound; the background fades in with the first and out with
// the last. Then the run goes on into its next stage, or back to the menus.
#include <cstdint>
#include <string>
#include <vector>

#include "Game/World/GlobalData/unlock_state.h"
#include "Gui/Widgets/ui_screen.h"

class cPlayerProfile;
class gui_textformatter_t;
class sound_entity_t;

// The title key ("<k/unlock:...:title>") and description markup of a notice; a kind or index without a
// name adds nothing to the key.
void unlock_notice_texts(const cUnlockNotice& notice, std::string& title, std::string& description);

class cUIUnlockScreen : public cUIScreen {
public:
    enum state_t : int32_t { FadingIn = 0, Showing = 1, FadingOut = 2 };
    static constexpr float fade_time = 0.3f;
    static constexpr float show_time = 3.0f;

    cUIUnlockScreen();

    void OnTransitionDone() override;
    void Build() override;
    void OnOpen() override;
    void Update() override;
    void HandleInput(const ui_input_t& input) override;
    void OnReleaseGui() override;
    // Gives the notices not yet shown back to their profile.
    void OnBeginClose() override;

    entity_ref_t<gui_elem_t> background;
    entity_ref_t<gui_textformatter_t> title;
    entity_ref_t<gui_textformatter_t> text;
    entity_ref_t<sound_entity_t> unlock_sound;
    std::vector<cUnlockNotice> notices;
    // Whose notices they are: the user index and its profile, checked before they go back.
    int32_t notices_user = -1;
    const cPlayerProfile* notices_profile = nullptr;
    int32_t state = Showing;
    float timer = 0.0f;
    bool fade_background = false;

private:
    void GiveBackNotices();
    void ShowNext();
    void EndShowing();
    void SetAlphas(float alpha);
};
