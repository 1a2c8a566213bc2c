#pragma once
// The credits ("credits_screen"): one long text rolls up while the credits music plays, runs past its
// end or brakes to a halt on it, waits, and fades out; a confirm or back input skips to the fade-out.
// Opened from the menus it returns to them; opened from the end of the campaign it returns into the
// game flow through the evaluation.
#include <cstdint>

#include "Gui/Widgets/ui_screen.h"

class sound_entity_t;

class cUICreditsScreen : public cUIScreen {
public:
    enum scroll_t : int32_t { Rolling = 0, Braking = 1, Holding = 2, RollingWithoutStop = 3 };

    // A covering fade screen on the stack; credits_screen_object := this.
    cUICreditsScreen();
    ~cUICreditsScreen() override;

    bool CountsAsActivity() override { return false; }
    // The base transition, then the roll.
    void UpdateTransition() override;
    void OnTransitionDone() override;
    void OnOpen() override;
    void Build() override;
    void HandleInput(const ui_input_t& input) override;
    void OnReleaseGui() override;
    void OnBeginClose() override;
    // The music fades with the screen.
    void SetAlpha(float alpha) override;

    // The next opening ends a campaign: no fade-in, and the evaluation once it has closed.
    void SetFromGame();

    entity_ref_t<gui_elem_t> text;
    entity_ref_t<sound_entity_t> music;
    float speed = 0.0f;
    float y = 0.0f;
    bool from_game = false;
    float fade_out = -1.0f;
    int32_t scroll_state = Rolling;
    float brake_y = 0.0f;
    float hold_timer = -1.0f;

private:
    void Roll();
};

extern cUICreditsScreen* credits_screen_object;
