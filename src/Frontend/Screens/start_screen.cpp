/*
 * Waits for a press, ties the pressing pad to a user and hands over to the main menu. The phase
 * drives it: waiting accepts input, loading holds until the user's data arrives by profile event,
 * closing leads to the attract text after the idle time, and idle follows a finished hand-over or
 * close. The pad and user taken from the press are used by the later steps, so they are set before
 * the hand-over begins.
 */
#include "Frontend/Screens/start_screen.h"

#include <cmath>

#include "Frontend/frontend_manager.h"
#include "Frontend/online_session.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_system.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/Widgets/menu_input.h"
#include "Gui/ui_input.h"

cUIStartScreen* start_screen = nullptr;

namespace {

void set_alpha(gui_elem_t* e, float alpha) {
    if (!e)
        return;
    float4 c = e->get_color();
    c.w = alpha;
    e->set_color(c);
}

// Gives null for a missing profile and also for data of another type.
cPlayerProfileData* data_of(cPlayerProfile* profile) {
    return profile ? dynamic_cast<cPlayerProfileData*>(profile->data.get()) : nullptr;
}

bool data_loaded(const cPlayerProfile* profile) {
    return profile && (profile->state & cPlayerProfile::state_data_loaded);
}

// With exactly one user whose data is loaded, that data's settings take effect.
void apply_single_loaded_settings() {
    if (!profile_system)
        return;
    cPlayerProfile* loaded = nullptr;
    int32_t count = 0;
    // The walk ends at the first index without a user.
    for (int32_t i = 0; cPlayerProfile* p = profile_system->GetUser(i); ++i)
        if (data_loaded(p)) {
            loaded = p;
            ++count;
        }
    // With two or more loaded users it is open whose settings should count, so none are applied.
    if (count == 1)
        if (cPlayerProfileData* data = data_of(loaded))
            data->settings.Apply(true);
}

} // namespace

cUIStartScreen::cUIStartScreen() : cUIScreen("start_screen", 0x101, 0x204) { start_screen = this; }

cUIStartScreen::~cUIStartScreen() {
    if (start_screen == this)
        start_screen = nullptr;
}

// While waiting there is no chosen pad, hence -1; afterwards it is the pad that pressed.
int32_t cUIStartScreen::PreInput() { return phase == phase_waiting ? -1 : pad; }

void cUIStartScreen::Build() {
    cUIScreen::Build();
    gui_elem_t* root = gui_root.get();
    if (!root)
        return;
    fade_node = entity_ref_t<gui_elem_t>(as_gui_elem(root->find_by_name("fade_texture")));
    text_node = entity_ref_t<gui_elem_t>(as_gui_elem(root->find_by_name("start_text")));
    pulse = 0.0f;
    // Matches the pulse at zero, (sin 0 + 1) x 0.5 = 0.5, so the text starts without a jump.
    set_alpha(text_node.get(), 0.5f);
}

void cUIStartScreen::OnOpen() {
    cUIScreen::OnOpen();
    if (profile_system)
        profile_system->OnStartScreen();
    phase = phase_waiting;
    apply_single_loaded_settings();
    frontend_manager.SetMenuMusicWanted(true);
}

void cUIStartScreen::OnFocus() {
    cUIScreen::OnFocus();
    idle_timer = 0.0f;
    if (phase == phase_idle)
        phase = phase_waiting;
}

void cUIStartScreen::UpdateFocused() {
    cUIScreen::UpdateFocused();
    // A step of 0.1 gives one full pulse in about 63 updates.
    pulse += 0.1f;
    set_alpha(text_node.get(), (std::sin(pulse) + 1.0f) * 0.5f);
    if (phase != phase_waiting || !kdr_global_data || kdr_global_data->attracttexts.empty())
        return;
    idle_timer += 1.0f / 60.0f;
    if (idle_timer < idle_limit)
        return;
    // Set before closing, because OnTransitionDone tells an idle close from others by this phase.
    phase = phase_closing;
    frontend_manager.SetMenuMusicWanted(false);
    frontend_manager.CloseScreen(this);
}

// Also runs when the opening transition ends, where the screen is open and nothing is to be done.
void cUIStartScreen::OnTransitionDone() {
    cUIScreen::OnTransitionDone();
    if (IsOpen())
        return;
    if (phase == phase_closing)
        frontend_manager.RequestState(cUI::AttractText, cUI::None);
    phase = phase_idle;
}

void cUIStartScreen::HandleInput(const ui_input_t& in) {
    cUIScreen::HandleInput(in);
    const pad_state_t* merged = in.pad;
    if (merged && !merged->is_idle())
        idle_timer = 0.0f;
    if (phase != phase_waiting)
        return;
    bool pressed = false;
    if (merged && (merged->button_pressed(start_button) || menu_input::confirm_pressed(in))) {
        pressed = true;
        pad = int32_t(merged->user);
    } else if (!merged || merged->user == 0) {
        const bool touch = !input_latch && menu_input::touch_began(in, 0);
        if (touch || menu_input::click(in) || menu_input::key_pressed(in, key_enter) ||
            menu_input::key_pressed(in, key_space)) {
            pressed = true;
            pad = 0;
        }
    }
    if (!pressed)
        return;
    frontend_manager.PlayMenuSound(1);
    // A pad without a user gives -1: the sound plays, but the screen goes on waiting.
    user = profile_system ? profile_system->UserIndexOfPad(pad) : -1;
    if (user != -1)
        BeginHandOver();
}

// The local-only notice does not stop the hand-over. A profile whose data is not loaded moves to
// the loading phase, and OnProfileEvent finishes later; otherwise, also without a profile, it
// finishes here.
void cUIStartScreen::BeginHandOver() {
    if (!platform_signed_in)
        frontend_manager.ShowDialog(1, "dialog:start_screen:local_only:label",
                                    "<k/dialog:start_screen:local_only:text>", "StartMenu:NotOnline", 0);
    cPlayerProfile* profile = profile_system ? profile_system->GetUser(user) : nullptr;
    if (profile && !data_loaded(profile)) {
        frontend_manager.ShowDialog(4, "dialog:start_screen:please_wait:label",
                                    "<k/dialog:start_screen:please_wait:text>", "StartMenu:PleaseWait", 0);
        phase = phase_loading;
        return;
    }
    FinishHandOver();
    phase = phase_idle;
}

void cUIStartScreen::FinishHandOver() {
    cPlayerProfile* profile = profile_system ? profile_system->SetActiveUser(user, pad) : nullptr;
    if (profile && profile->data_broken) {
        frontend_manager.ShowDialog(1, "dialog:start_screen:profile_data_broken:label",
                                    "<k/dialog:start_screen:profile_data_broken:text>",
                                    "StartMenu:ProfileDataBroken", 0);
        // Cleared once reported, and a save is requested right after. The main menu is requested
        // in either case.
        profile->data_broken = 0;
        profile->RequestSave(true);
    }
    if (cPlayerProfileData* data = data_of(profile))
        data->settings.Apply(true);
    frontend_manager.RequestState(cUI::MainMenu, cUI::None);
}

void cUIStartScreen::OnReleaseGui() {
    cUIScreen::OnReleaseGui();
    fade_node = {};
    text_node = {};
}

// The fade picture covers the screen, so its alpha runs the other way: screen alpha 0.25 gives it
// 0.75.
void cUIStartScreen::SetAlpha(float alpha) {
    if (gui_elem_t* fade = fade_node.get())
        set_alpha(fade, 1.0f - alpha);
    else
        cUIScreen::SetAlpha(alpha);
}

// Focus is kept while loading, even with the please-wait dialog open.
bool cUIStartScreen::HasFocus() const { return cUIScreen::HasFocus() || phase == phase_loading; }

void cUIStartScreen::OnProfileEvent(int32_t event, int32_t user_index, const cProfileEventData* data) {
    cUIScreen::OnProfileEvent(event, user_index, data);
    // Event 0 for the user who pressed sends the screen back to waiting, unless it is waiting or
    // loading already.
    if (event == 0 && user_index == user && phase != phase_waiting && phase != phase_loading) {
        frontend_manager.CloseDialog();
        phase = phase_waiting;
    } else if (event == 13) {
        apply_single_loaded_settings();
        // Only the awaited user's event ends the loading phase; the dialog is closed first, since
        // finishing may open another.
        if (phase == phase_loading && user_index == user) {
            frontend_manager.CloseDialog();
            FinishHandOver();
            phase = phase_idle;
        }
    }
}
