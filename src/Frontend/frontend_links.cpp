#include "Frontend/frontend_links.h"

#include "App/application_hooks.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/leaderboard.h"
#include "Frontend/profile_system.h"
#include "Game/frontend_link.h"
#include "Gui/gui_hooks.h"

namespace {

void update_services() {
    ProfileSystem_Update();
    Leaderboard_Update();
}

} // namespace

void link_frontend() {
    frontend_state = &frontend_manager;
    gui_hooks.scene_loaded = [](gui_scene_t* scene) { frontend_manager.OnSceneLoaded(scene); };
    gui_hooks.scene_unloaded = [](gui_scene_t* scene) { frontend_manager.OnSceneUnloaded(scene); };
    gui_hooks.play_menu_sound = [](int32_t sound) { frontend_manager.PlayMenuSound(sound); };
    application_hooks.update_services = update_services;
    application_hooks.start_frontend = [] { frontend_manager.Start(); };
    application_hooks.update_frontend = [] { frontend_manager.Update(); };
    application_hooks.destroy_screens = [] { frontend_manager.DestroyScreens(); };
    application_hooks.create_screens = [] { frontend_manager.CreateScreens(); };
    frontend_hooks.push_screen = [](stringhash name, bool replace) { frontend_manager.PushScreen(name, replace); };
    frontend_hooks.alloc_audio_pause_bit = [](bool music) { return frontend_manager.AllocAudioPauseBit(music); };
    frontend_hooks.set_audio_pause = [](uint32_t bits, bool on) { frontend_manager.SetAudioPause(bits, on); };
}
