/*
 * Connects the function hooks declared by the GUI, game and application layers to the frontend, so
 * those layers reach the manager, the profile system and the leaderboards without naming them.
 * link_frontend only stores functions; the work happens later, when a layer calls its hook. Most
 * hooks forward to the global frontend_manager, while the others go to profile functions or to a
 * screen object that may be absent.
 */
#include "Frontend/frontend_links.h"

#include "App/application_hooks.h"
#include "Frontend/Screens/credits_screen.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/Screens/ingame_menu_screen.h"
#include "Frontend/leaderboard.h"
#include "Frontend/profile_system.h"
#include "Game/World/GlobalData/control_names.h"
#include "Game/frontend_link.h"
#include "Gui/gui_hooks.h"

namespace {

// Steps the profile system and the leaderboards through a hook of their own, apart from
// cUI::Update, which returns at once while the frontend has no state and no request.
void update_services() {
    ProfileSystem_Update();
    Leaderboard_Update();
}

} // namespace

void link_frontend() {
    // The lower layers read the manager through its base record. The address stays valid when a
    // fresh manager is move-assigned, because assignment replaces the contents of the same global
    // object.
    frontend_state = &frontend_manager;
    // The lambdas here capture nothing: they name the global manager and so use whatever it holds
    // at the time of the call.
    gui_hooks.scene_loaded = [](gui_scene_t* scene) { frontend_manager.OnSceneLoaded(scene); };
    gui_hooks.scene_unloaded = [](gui_scene_t* scene) { frontend_manager.OnSceneUnloaded(scene); };
    gui_hooks.play_menu_sound = [](int32_t sound) { frontend_manager.PlayMenuSound(sound); };
    gui_hooks.fill_controls = fill_control_words;
    gui_hooks.control_preset = profile_control_preset;
    gui_hooks.dialog_result = [](stringhash result, const std::string& id, int32_t value) {
        frontend_manager.OnDialogResult(result, id, value);
    };
    frontend_hooks.push_screen = [](stringhash name, bool replace_top) {
        frontend_manager.PushScreenByHash(name, replace_top);
    };
    frontend_hooks.alloc_audio_pause_bit = [](bool also_music) {
        return frontend_manager.AllocAudioPauseBit(also_music);
    };
    frontend_hooks.set_audio_pause = [](uint32_t bits, bool on) { frontend_manager.SetAudioPause(bits, on); };
    application_hooks.update_services = update_services;
    application_hooks.start_frontend = [] { frontend_manager.Start(); };
    application_hooks.update_frontend = [] { frontend_manager.Update(); };
    application_hooks.destroy_screens = [] { frontend_manager.DestroyScreens(); };
    application_hooks.create_screens = [] { frontend_manager.CreateScreens(); };
    application_hooks.user_active = [] { return frontend_manager.IsUserActive(); };
    frontend_hooks.broadcast_event = [](stringhash id, const char* param, int32_t value) {
        frontend_manager.BroadcastEvent(id, param, value);
    };
    frontend_hooks.has_active_profile = [] { return GetActiveProfile() != nullptr; };
    // The active profile is looked up at each call instead of being kept, so a change of user
    // takes effect at once. Without a profile the achievement counts as not held, and unlocking
    // one does nothing.
    frontend_hooks.profile_has_achievement = [](int32_t n) {
        const cPlayerProfile* profile = GetActiveProfile();
        return profile && profile->HasAchievement(n);
    };
    frontend_hooks.unlock_achievement = [](int32_t n) {
        if (cPlayerProfile* profile = GetActiveProfile())
            profile->UnlockAchievement(n);
    };
    frontend_hooks.request_profile_save = request_active_profile_save;
    frontend_hooks.get_state = [] { return frontend_manager.GetState(); };
    // Before the profile system exists, no pause is requested.
    frontend_hooks.profile_pause_requested = [] { return profile_system && profile_system->pause_request != 0; };
    frontend_hooks.request_state = [](int32_t state, int32_t follow_up) { frontend_manager.RequestState(state, follow_up); };
    frontend_hooks.start_game = [](bool advance) { frontend_manager.StartGame(advance); };
    frontend_hooks.return_to_main_menu = [](int32_t redirect) { frontend_manager.ReturnToMainMenu(redirect); };
    frontend_hooks.pause_game_audio = [](bool on) { frontend_manager.PauseGameAudio(on); };
    frontend_hooks.signed_out_pending = [] { return frontend_manager.signed_out_pending; };
    frontend_hooks.ingame_menu_open = [] { return ingame_menu_screen && ingame_menu_screen->IsOpen(); };
    // Without an in-game menu the answer is 0, a mask with no bit set.
    frontend_hooks.ingame_menu_pause_bit = [] { return ingame_menu_screen ? ingame_menu_screen->pause_bit : 0u; };
    frontend_hooks.credits_from_game = [] {
        if (credits_screen_object)
            credits_screen_object->SetFromGame();
    };
}
