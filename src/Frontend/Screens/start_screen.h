#pragma once
// The start screen ("start_screen"): the bottom of the stack while the menus are used. It pulses its
// press-start text, binds the player who presses start (a pad's start or confirm, or Enter, Space, a
// click or a touch) to the profile system's user, waits for that user's profile data and hands over to
// the main menu. Left alone for a minute (when the game data has attract texts) it closes itself and
// the attract text follows.
#include <cstdint>

#include "Gui/Widgets/ui_screen.h"

class cUIStartScreen : public cUIScreen {
public:
    enum phase_t : int32_t { phase_idle = 0, phase_waiting = 1, phase_loading = 3, phase_closing = 4 };
    static constexpr float idle_limit = 60.0f; // seconds
    static constexpr int32_t start_button = 4;
    static constexpr int32_t key_enter = 28;
    static constexpr int32_t key_space = 57;

    cUIStartScreen();
    ~cUIStartScreen() override;

    int32_t PreInput() override;
    void Build() override;
    void OnOpen() override;
    void OnFocus() override;
    void UpdateFocused() override;
    void OnTransitionDone() override;
    void HandleInput(const ui_input_t& input) override;
    void OnReleaseGui() override;
    void SetAlpha(float alpha) override;
    bool HasFocus() const override;
    void OnProfileEvent(int32_t event, int32_t user_index, const cProfileEventData* data) override;

    // The hand-over once user and pad are bound: the offline notice, the wait for the data, or the
    // last step at once.
    void BeginHandOver();
    // The active user, a broken-data notice with a save, its settings, and the main menu.
    void FinishHandOver();

    int32_t phase = phase_idle;
    int32_t user = -1;
    int32_t pad = -1;
    entity_ref_t<gui_elem_t> fade_node; // "fade_texture"
    entity_ref_t<gui_elem_t> text_node; // "start_text"
    float pulse = 0.0f;
    float idle_timer = -1.0f;
};

// The one instance while it exists.
extern cUIStartScreen* start_screen;
