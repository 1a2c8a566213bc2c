/*
 * Runs the frontend's lifecycle and its per-update work on top of the GUI scene currently
 * attached. A loaded scene is recorded first; Start then creates the screens, binds the scene's
 * nodes and leaves a state request, which the state machine takes up during Update. Each Update
 * shows waiting dialogs, steps the state machine, sends input to the dialog or the focused top
 * screen, and only then steps the screens, covers and music. When the scene is replaced, open
 * screens let go of their elements and bind again to the next one, so the stack outlives the
 * scene. Shutdown takes all of it down.
 */
#include "Frontend/frontend_manager.h"

#include <algorithm>

#include "App/application.h"
#include "Core/locale.h"
#include "Core/text_database.h"
#include "Frontend/frontend_report.h"
#include "Frontend/text_convert.h"
#include "Gui/gui_text.h"
#include "Core/timer.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/Widgets/ui_dialog.h"
#include "Gui/Widgets/ui_screen.h"
#include "Gui/gui_scene.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"
#include "Sound/sound.h"
#include "Sound/sound_entity.h"
#include "Platform/Audio/audio_channel_group.h"

cUI frontend_manager;

namespace {

constexpr float menu_sound_volume = 0.2f;

// A touch point down, or a gesture: the panel is in use.
bool touch_panel_busy(const touch_panel_t& panel) {
    // A gesture counts as use even when no touch point is active.
    if (panel.gestures[0] || panel.gestures[1] || panel.gestures[2])
        return true;
    return std::any_of(panel.touches.begin(), panel.touches.end(), [](const touch_record_t& t) { return t.active; });
}


void set_cover_alpha(gui_elem_t* cover, float fade) {
    if (!cover)
        return;
    // Only the alpha changes; the cover keeps its colour. The smoothstep curve starts and ends
    // gently: a fade of 0.25 gives 0.0625 * 2.5 = 0.156, 0.5 gives 0.5, and 0 and 1 map to
    // themselves. The fade must stay between 0 and 1, as UpdateCovers keeps it.
    float4 c = cover->get_color();
    c.w = fade * fade * (3.0f - 2.0f * fade);
    cover->set_color(c);
}

} // namespace

// Constructor and destructor are defined here because the header only forward-declares the screen
// and dialog classes, and a unique_ptr needs the complete type to delete what it owns.
cUI::cUI() = default;
cUI::~cUI() = default;
// The listener stays this manager's: its assignment keeps the owner.
cUI::cUI(cUI&& other) noexcept : cUI() { *this = std::move(other); }
cUI& cUI::operator=(cUI&&) noexcept = default;

entity_t* cUI::FindGuiNode(const char* name) const {
    gui_scene_t* scene = attached_scene.get();
    return scene ? scene->find_by_name(name) : nullptr;
}

void cUI::UpdateUserLabel() {
    const cPlayerProfile* profile = GetActiveProfile();
    cUtf8String name;
    name.AssignUtf16(profile ? profile->display_name.c_str() : nullptr);
    // The name is stored before the label is looked for, so user_name is up to date even when the
    // scene has no label.
    user_name = name.str();
    entity_t* label = FindGuiNode("change_user");
    gui_text_t* text = nullptr;
    // The walk starts after the label itself and stops at the first text element. A missing label
    // or text leaves the scene as it is.
    for (entity_t* e = label ? label->next_in_tree(label) : nullptr; e && !text; e = e->next_in_tree(label))
        if (e->is_kind_of(gui_text_t::static_class_index()))
            text = static_cast<gui_text_t*>(e);
    if (!text)
        return;
    const std::string shown = user_name.empty()
                                  ? std::string(text_database.lookup("dialog:start_screen:not_signed_in:label"))
                                  : std::string(text_database.lookup("menu:main:logged:title")) + " " + user_name;
    text->set_text(shown.c_str());
}

void cUI::Start() {
    gui_scene_t* scene = attached_scene.get();
    // Start does nothing once a state has been entered, or before a usable scene is attached, so
    // OnSceneLoaded has to come first.
    if (current_state != None || !scene || scene->disable_gui)
        return;
    CreateScreens();
    BindSceneNodes();
    focus_lost = false;
    left_cover_fade = right_cover_fade = 0.0f;
    set_cover_alpha(left_cover.get(), 0.0f);
    set_cover_alpha(right_cover.get(), 0.0f);
    music_wanted = true;
    music_fade_enabled = false;
    music_volume = 0.0f;
    UpdateMusicFade();
    // CreateScreens above must have made the dialog, since this call does not test for it.
    dialog->OnStart();
    for (const auto& screen : registry)
        screen->OnStart();
    // Cleared after the OnStart calls, so a state, notice or redirect that a screen asked for
    // while starting is dropped.
    current_state = requested_state = follow_up_state = None;
    pending_notice = no_notice;
    main_menu_redirect = no_redirect;
    // Bits handed out while the screens were made stay with their holders.
    audio_pause_mask = 0;
    allocated_pause_bits = 0;
    // Only the request is set, while current_state stays None. Update runs when either of them is
    // set, so the next one can enter the state.
    requested_state = scene->ingame ? InGame : StartScreen;
    // A program that starts directly in a game of mode 0 begins with empty chapter and monologue
    // texts.
    if (requested_state == InGame && kdr_global_data && kdr_global_data->game_mode == 0) {
        kdr_global_data->chapter_text.clear();
        kdr_global_data->act_monologue_in.clear();
        kdr_global_data->act_monologue_out.clear();
        kdr_global_data->monologue_in_head.clear();
        kdr_global_data->monologue_out_head.clear();
    }
    if (sound_groups.menusound)
        sound_groups.menusound->set_volume(menu_sound_volume);
    if (kdr_global_data)
        layout_margin = kdr_global_data->screen_layout_offset;
    // The idle time counts from here, so the mouse is treated as just moved when the frontend
    // starts.
    last_mouse_activity = NowMs();
}

void cUI::Shutdown() {
    // A headless run's report shows the screens as the frontend ends.
    frontend_report_write(*this);
    if (current_state == None)
        return;
    // The order matters: the screens close and let go of their elements while they and the scene
    // nodes still exist, and DestroyScreens deletes them last.
    CloseAllScreens(true);
    for (const auto& screen : registry)
        screen->ClearGui();
    if (dialog)
        dialog->ClearGui();
    ClearSceneNodes();
    DestroyScreens();
    current_state = requested_state = None;
}

void cUI::BindSceneNodes() {
    gui_scene_t* scene = attached_scene.get();
    // Names are resolved by type as well: an element of another kind, a missing one or no scene at
    // all gives an empty reference, which the users of these nodes have to test for.
    const auto gui = [scene](const char* n) {
        return entity_ref_t<gui_elem_t>(scene ? as_gui_elem(scene->find_by_name(n)) : nullptr);
    };
    const auto sound = [scene](const char* n) {
        entity_t* e = scene ? scene->find_by_name(n) : nullptr;
        return entity_ref_t<sound_entity_t>(e && e->is_kind_of(sound_entity_t::static_class_index())
                                                ? static_cast<sound_entity_t*>(e)
                                                : nullptr);
    };
    left_cover = gui("left_cover");
    right_cover = gui("right_cover");
    // The widths are read once at binding; a missing cover counts as 0 wide.
    left_cover_width = left_cover.get() ? left_cover.get()->width() : 0.0f;
    right_cover_width = right_cover.get() ? right_cover.get()->width() : 0.0f;
    menu_music = sound("menu_music");
    move_sound_node = sound("menu_click");
    confirm_sound_node = sound("menu_click_2");
    refused_sound_node = sound("menu_failure");

    // These sounds are found by path and do not depend on the scene, so they are looked up even
    // when no scene is attached.
    move_sound = sound_find("sounds/menu_click");
    confirm_sound = sound_find("sounds/menu_click_2");
    refused_sound = sound_find("sounds/menu_access_denied");
    const char* const surround[6] = {
        "sounds/menu_start_game_surround_c",  "sounds/menu_start_game_surround_l",
        "sounds/menu_start_game_surround_lfe", "sounds/menu_start_game_surround_ls",
        "sounds/menu_start_game_surround_r",  "sounds/menu_start_game_surround_rs"};
    for (int i = 0; i < 6; ++i)
        start_game_sounds[i] = sound_find(surround[i]);
}

void cUI::ClearSceneNodes() {
    left_cover = {};
    right_cover = {};
    menu_music = {};
    // The music returns to its initial settings along with its node, so a fade from the old scene
    // does not carry over to the next. The cover fades are not reset here and go on from their
    // present values.
    music_wanted = true;
    music_fade_enabled = false;
    music_volume = 0.0f;
    move_sound_node = {};
    confirm_sound_node = {};
    refused_sound_node = {};
}

void cUI::OnSceneLoaded(gui_scene_t* scene) {
    if (!scene || scene->disable_gui)
        return;
    // Under a stage, only the stage's own HUD scene is the frontend's.
    entity_t* root = application ? application->root_scene : nullptr;
    // When the root is a stage whose HUD scene is a different one, the loaded scene is ignored and
    // the present attachment stays.
    if (root && root->is_kind_of(kelodrav_scene_t::static_class_index()) &&
        static_cast<kelodrav_scene_t*>(root)->hud_scene.get() != scene)
        return;
    if (attached_scene.get() == scene)
        return;
    // A scene inside the frontend's scene is a part of it, shown and let go with the element holding it.
    for (entity_t* up = scene->parent; up; up = up->parent)
        if (up == attached_scene.get())
            return;
    // Attached before the state test, because Start needs the scene while the state is still None.
    attached_scene = entity_ref_t<gui_scene_t>(scene);
    if (current_state == None)
        return;
    // A scene loaded again (the menus after a game) brings every screen's root back where its document
    // puts it: the closed ones go out of sight as at start-up.
    const auto park = [](cUIScreen* s) {
        if (!s->IsOpen() && !s->transition_running)
            s->ParkRoot();
    };
    for (const auto& screen : registry)
        park(screen.get());
    if (dialog)
        park(dialog.get());
    BindSceneNodes();
    const auto rebind = [](cUIScreen* s) {
        if (s->IsOpen() || s->transition_running)
            s->BindGui();
    };
    for (const auto& screen : registry)
        rebind(screen.get());
    if (dialog)
        rebind(dialog.get());
    // One step for each screen right after binding brings the new scene's elements up to the
    // screens' present state; update_tree then runs on the result.
    for (const auto& screen : registry)
        UpdateScreen(screen.get());
    if (dialog)
        UpdateScreen(dialog.get());
    scene->update_tree();
}

void cUI::OnSceneUnloaded(gui_scene_t* scene) {
    // Only the attached scene matters here. When another scene has already taken its place, the
    // late unloading of the old one must not release the new bindings.
    if (!scene || scene != attached_scene.get() || scene->disable_gui)
        return;
    // The screens release their elements but are not closed: the stack and overlays stay as they
    // are, and OnSceneLoaded binds them to the next scene.
    const auto release = [](cUIScreen* s) {
        if (s->IsOpen() || s->transition_running)
            s->ReleaseGui();
    };
    for (const auto& screen : registry)
        release(screen.get());
    if (dialog)
        release(dialog.get());
    ClearSceneNodes();
    attached_scene = {};
}

// Start, Update and IsUserActive all take the time from here, because times from two different
// clocks could not be subtracted.
uint64_t cUI::NowMs() const { return uint64_t(clock_ms ? clock_ms() : get_time_ms()); }

bool cUI::IsUserActive() const {
    cUIScreen* screen = nullptr;
    // An open dialog stands in for the top screen completely: if it does not count as activity,
    // the screen below is not asked.
    if (IsDialogOpen())
        screen = dialog.get();
    else if (cUIScreen* top = TopScreen(); top && top->HasFocus())
        screen = top;
    if (!screen || !screen->CountsAsActivity())
        return false;
    // Without global data the limit is 2000 ms. With the last movement at 10000, the user is
    // active at 11999 and no longer at 12000.
    const int32_t idle = kdr_global_data ? kdr_global_data->mouse_idle_time_msec : 2000;
    return NowMs() - last_mouse_activity < uint64_t(int64_t(idle));
}

// The same choice of dialog or top screen as in IsUserActive, but without the idle time: a mouse
// at rest does not matter.
bool cUI::IsInputAccepted() const {
    if (IsDialogOpen())
        return dialog->CountsAsActivity();
    cUIScreen* top = TopScreen();
    return top && top->HasFocus() && top->CountsAsActivity();
}

void cUI::OnFocusChanged(bool inactive) {
    if (current_state == None)
        return;
    // Update reads this flag and opens the in-game menu for it, so the game is not paused from
    // within this call.
    focus_lost = inactive;
    if (cUIScreen* top = TopScreen(); top && top->HasFocus())
        top->OnSystemOverlay(inactive);
}

void cUI::UpdateScreen(cUIScreen* screen) {
    // The transition goes first, and the open and focus tests follow it, so a change it makes
    // counts in the same update. Focus is tested again after Update for the same reason.
    screen->UpdateTransition();
    if (screen->IsOpen())
        screen->Update();
    if (screen->HasFocus())
        screen->UpdateFocused();
}

void cUI::SendInput(cUIScreen* screen) {
    // The merged pad always exists; without the input object nothing is read.
    if (!input)
        return;
    // One reading serves both calls, so the latch is released against the same input the screen
    // has just handled.
    const ui_input_t in = get_ui_input();
    screen->HandleInput(in);
    screen->ReleaseInputLatch(in);
}

void cUI::UpdateLastInputDevice() {
    if (!input)
        return;
    // The devices are checked from pad to touch and a later one overrides an earlier one: with a
    // pad and the mouse both in use, the result is device 1 and kind 3. When nothing is in use,
    // the previous values remain.
    int32_t device = last_input_device;
    int32_t kind = current_locale ? current_locale->last_input_device : 3;
    for (const pad_state_t& pad : input->pads)
        if (!pad.is_idle()) {
            device = 0;
            kind = 0;
            break;
        }
    if (!input->keyboard.no_key_down()) {
        device = 2;
        kind = 3;
    }
    if (!input->is_mouse_still()) {
        device = 1;
        kind = 3;
    }
    if (touch_panel_busy(input->front_touch)) {
        device = 2;
        kind = 3;
    }
    last_input_device = device;
    if (current_locale)
        current_locale->last_input_device = kind;
}

void cUI::UpdateCovers() {
    cUIScreen* top = TopScreen();
    const bool covered = top && (top->flags & ui_screen_flag::covers);
    const auto step = [](float& fade, bool rise) {
        // A full fade takes about 15 updates, and the clamps keep it between 0 and 1. A cover that
        // turns round halfway goes on from where it is.
        fade = rise ? std::min(fade + cover_step, 1.0f) : std::max(fade - cover_step, 0.0f);
    };
    // In the game only the right cover rises; the left one fades out there even under a covering
    // screen.
    step(left_cover_fade, covered && current_state != InGame);
    step(right_cover_fade, covered);
    set_cover_alpha(left_cover.get(), left_cover_fade);
    set_cover_alpha(right_cover.get(), right_cover_fade);
}

void cUI::StopVibration() {
    if (!input)
        return;
    for (pad_state_t& pad : input->pads)
        pad.rumble(0.0f);
}

void cUI::Update() {
    // Nothing runs before Start or after Shutdown. A request alone is enough to go on, which is
    // how the first state is entered.
    if (current_state == None && requested_state == None)
        return;
    // The stage is held under the in-game menu while the window is away or the user signed out.
    const bool pause_requested = profile_system && profile_system->pause_request;
    // A pause bit already set means something holds the game, so the menu is not opened again on
    // each update.
    if (current_state == InGame && audio_pause_mask == 0 && (focus_lost || signed_out_pending || pause_requested) &&
        game_screen)
        game_screen->OpenIngameMenu();
    // The flag keeps the question from coming back on every update while the sign-out is pending.
    // If another dialog is open, it waits for that one to go.
    if (signed_out_pending && !IsDialogOpen() && !resign_dialog_shown) {
        resign_dialog_shown = true;
        ShowDialog(2, "dialog:game_screen:signed_out:label", "<k/dialog:game_screen:signed_out:text>",
                   "UI::Game/Resign", 0);
    }
    UpdateStateMachine();
    // Tested after the state machine, so a notice is shown in the same update that enters the
    // start screen. It is cleared whichever value it had, so it appears once.
    if (current_state == StartScreen && pending_notice != no_notice) {
        if (pending_notice == 0)
            ShowDialog(1, "dialog:signin_changed:label", "<k/dialog:signin_changed:text>", "UI::SigninChanged", 0);
        else if (pending_notice == 2)
            ShowDialog(1, "dialog:online_state_changed:label", "<k/dialog:online_state_changed:text>",
                       "UI::OnlineStateChanged", 0);
        pending_notice = no_notice;
    }
    if (current_state == MainMenu && main_menu_redirect != no_redirect) {
        // The redirect is copied and cleared before the screens open, so it is used only once.
        // Value 0 opens challenge_menu and any other value versus_menu, in both cases with
        // play_menu beneath it.
        const int32_t redirect = main_menu_redirect;
        main_menu_redirect = no_redirect;
        PushScreen("play_menu", false);
        PushScreen(redirect == 0 ? "challenge_menu" : "versus_menu", false);
    }
    UpdateLastInputDevice();
    if (cUIScreen* top = TopScreen())
        top->PreInput();
    // The top screen is read again because PreInput may have changed the stack. An open dialog
    // takes the input alone, and a top screen without focus gets none.
    if (IsDialogOpen())
        SendInput(dialog.get());
    else if (cUIScreen* top = TopScreen(); top && top->HasFocus())
        SendInput(top);
    // Stepping comes after input, so what a screen did with the input already shows in this
    // update.
    for (const auto& screen : registry)
        UpdateScreen(screen.get());
    if (dialog)
        UpdateScreen(dialog.get());
    UpdateCovers();
    UpdateMusicFade();
    // Repeated on every update outside the game or while a pause bit is set, so a rumble started
    // in the meantime does not last.
    if (current_state != InGame || audio_pause_mask != 0)
        StopVibration();
    // The save error's dialog is answered over the in-game menu, the stage held.
    if (current_state == InGame && save_error_user >= 0 && game_screen)
        game_screen->OpenIngameMenu();
    if (input && !input->is_mouse_still())
        last_mouse_activity = NowMs();
}
