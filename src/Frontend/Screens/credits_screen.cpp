/*
 * Drives the rolling text as a small state machine advanced once per transition update. Opening
 * takes speed and offsets from the GUI root, or from default values if the root is of another
 * kind, and chooses between a roll that brakes and holds and one that runs past the end. The end
 * of the hold, the end of the text or a skip input all start the same fade-out, which closes the
 * screen. The finished close then decides whether the game goes on to the evaluation.
 */
#include "Frontend/Screens/credits_screen.h"

#include "Core/locale.h"
#include "Frontend/Screens/screen_nodes.h"
#include "Frontend/frontend_manager.h"
#include "Gui/Widgets/gui_screen.h"
#include "Gui/Widgets/menu_input.h"
#include "Gui/gui_scene.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"
#include "Sound/sound_entity.h"

// Set by the constructor; the destructor clears it only while it still names the object being
// destroyed.
cUICreditsScreen* credits_screen_object = nullptr;

namespace {

// The roll advances by a fixed step per call, not by measured time, so speeds and timers count
// seconds at 60 calls a second.
constexpr float frame = 1.0f / 60.0f;

const gui_creditsscreen_t* roll_values(const gui_elem_t* root) {
    return root && root->is_kind_of(gui_creditsscreen_t::static_class_index()) ? static_cast<const gui_creditsscreen_t*>(root)
                                                                                : nullptr;
}

void set_credits_text_mode(bool on) {
    if (current_locale)
        current_locale->credits_text_mode = on ? 1 : 0;
}

} // namespace

cUICreditsScreen::cUICreditsScreen()
    : cUIScreen("credits_screen", ui_screen_flag::fade | ui_screen_flag::kind_info | ui_screen_flag::kind_menu,
                ui_screen_flag::given_x) {
    credits_screen_object = this;
}

cUICreditsScreen::~cUICreditsScreen() {
    if (credits_screen_object == this)
        credits_screen_object = nullptr;
}

// Call this before the screen opens. Both marks last for one showing: OnTransitionDone clears them
// after the close.
void cUICreditsScreen::SetFromGame() {
    flags |= ui_screen_flag::instant;
    from_game = true;
}

void cUICreditsScreen::Build() {
    text = find_screen_node<gui_elem_t>(gui_root.get(), "text");
    music = find_screen_node<sound_entity_t>(gui_root.get(), "music");
}

void cUICreditsScreen::OnOpen() {
    frontend_manager.credits_active = true;
    const gui_creditsscreen_t* v = roll_values(gui_root.get());
    // Must live as long as v, which may point to it.
    const gui_creditsscreen_t defaults;
    if (!v)
        v = &defaults;
    speed = v->speed;
    y = v->start_offset;
    if (gui_elem_t* t = text.get()) {
        float3 p = t->get_position();
        p.y = y;
        t->set_position(p);
        set_node_alpha(t, 1.0f);
    }
    hold_timer = -1.0f;
    // Without a braking acceleration the text could never stop: it rolls past its end instead.
    if (v->wait_time > 0.0f && v->wait_acceleration > 0.0f) {
        scroll_state = Rolling;
        const float a = v->wait_acceleration;
        // The braking distance is speed squared over twice the acceleration. With speed 60,
        // acceleration 30 and end offset -500 it is 30 * 2 * 2 * 0.5 = 60, so braking starts at y
        // = -440 and the text comes to rest at about -500.
        brake_y = v->end_offset + a * (speed / a) * (speed / a) * 0.5f;
    } else {
        scroll_state = RollingWithoutStop;
    }
    frontend_manager.SetMenuMusicWanted(false);
    fade_out = -1.0f;
    if (sound_entity_t* m = music.get()) {
        m->activate(false);
        m->play(float3{0, 0, 0});
    }
}

void cUICreditsScreen::UpdateTransition() {
    cUIScreen::UpdateTransition();
    if (IsBound())
        Roll();
}

// The state step sets the speed, then y falls by it, then the fade runs. fade_out is negative
// before a fade, counts down from 1 during it and is 0 once done.
void cUICreditsScreen::Roll() {
    const gui_creditsscreen_t* v = roll_values(gui_root.get());
    const gui_creditsscreen_t defaults;
    if (!v)
        v = &defaults;
    switch (scroll_state) {
    case Rolling:
        if (v->wait_time > 0.0f && brake_y >= y) {
            scroll_state = Braking;
            speed -= v->wait_acceleration * frame;
        }
        break;
    case Braking:
        speed -= v->wait_acceleration * frame;
        if (speed <= 0.0f) {
            speed = 0.0f;
            scroll_state = Holding;
            hold_timer = v->wait_time;
            // Fixed steps do not land exactly on the end, so the resting place is set outright.
            y = v->end_offset;
        }
        break;
    case Holding:
        hold_timer -= frame;
        if (hold_timer <= 0.0f) {
            scroll_state = Rolling;
            fade_out = 1.0f;
        }
        break;
    default: break;
    }
    // The text stands while a dialog is shown.
    if (!frontend_manager.IsDialogOpen())
        y -= speed * frame;
    gui_elem_t* t = text.get();
    if (t) {
        float3 p = t->get_position();
        p.y = y;
        t->set_position(p);
    }
    if (fade_out > 0.0f) {
        set_credits_text_mode(false);
        fade_out -= frame;
        if (fade_out <= 0.0f) {
            // Zero, not a negative value, marks the fade as done, so neither a skip nor the
            // end-of-text test below starts another.
            fade_out = 0.0f;
            set_node_alpha(t, 0.0f);
            flags &= ~ui_screen_flag::instant;
            // Its own closing: a screen pushed over the credits stays.
            frontend_manager.CloseScreen(this);
        } else {
            set_node_alpha(t, smooth_step(fade_out));
        }
    }
    // Applies to the roll without a stop, and waits for focus so that the credits do not end
    // beneath another screen. The fade begins with the next call.
    if (HasFocus() && scroll_state == RollingWithoutStop && y < v->end_offset && fade_out < 0.0f)
        fade_out = 1.0f;
}

// Runs after opening and after closing alike; IsOpen tells them apart. The evaluation is requested
// after a close, if the credits came from the game and the attached scene is in game.
void cUICreditsScreen::OnTransitionDone() {
    if (IsOpen()) {
        // Without its node there is no text to roll: the credits end as soon as they have opened.
        if (!IsBound())
            frontend_manager.CloseScreen(this);
        return;
    }
    flags &= ~ui_screen_flag::instant;
    const gui_scene_t* scene = frontend_manager.attached_scene.get();
    if (from_game && scene && scene->ingame)
        frontend_manager.RequestState(cUI::Evaluation, cUI::None);
    from_game = false;
}

void cUICreditsScreen::HandleInput(const ui_input_t& in) {
    cUIScreen::HandleInput(in);
    using namespace menu_input;
    const bool skip = confirm_pressed(in) || (!input_latch && in.touch && in.touch->any_new_contact()) || click(in) ||
                      cancel_pressed(in) || key_pressed(in, key_enter);
    // Further presses during the fade are ignored, since they would set it back to the full
    // second.
    if (skip && fade_out < 0.0f) {
        frontend_manager.PlayMenuSound(1);
        fade_out = 1.0f;
    }
}

// Stops and deactivates the music before its reference is dropped, as it could not be reached
// afterwards.
void cUICreditsScreen::OnReleaseGui() {
    if (sound_entity_t* m = music.get()) {
        m->stop();
        m->deactivate();
    }
    text = {};
    music = {};
    set_credits_text_mode(false);
    frontend_manager.credits_active = false;
}

void cUICreditsScreen::OnBeginClose() {
    cUIScreen::OnBeginClose();
    // Undoes the request made in OnOpen as the close begins, without waiting for the transition to
    // finish.
    frontend_manager.SetMenuMusicWanted(true);
}

void cUICreditsScreen::SetAlpha(float alpha) {
    cUIScreen::SetAlpha(alpha);
    if (sound_entity_t* m = music.get())
        m->set_volume(alpha);
}
