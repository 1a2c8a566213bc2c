#include "Frontend/frontend_manager.h"

cUI frontend_manager;

// Temporary: no screens yet, so the flag is only kept.
void cUI::OnFocusChanged(bool inactive) { focus_lost = inactive; }

// Temporary: no screens to close yet.
void cUI::Shutdown() { ++shutdown_calls; }

// Temporary: no screens or dialogs to answer it yet.
void cUI::OnProfileEvent(int32_t event, int32_t user, const cProfileEventData* data) {
    ++profile_event_calls;
    last_profile_event = event;
    last_profile_event_user = user;
    last_profile_event_had_data = data != nullptr;
    last_profile_event_data = data ? *data : cProfileEventData{};
}

// Temporary: no screens or states yet; the calls are counted.
void cUI::Start() { ++start_calls; }
void cUI::Update() { ++update_calls; }
void cUI::CreateScreens() { ++create_screens_calls; }
void cUI::DestroyScreens() { ++destroy_screens_calls; }
void cUI::OnSceneLoaded(gui_scene_t*) { ++scene_loaded_calls; }
void cUI::OnSceneUnloaded(gui_scene_t*) { ++scene_unloaded_calls; }

// Temporary: no sound node yet; the number is recorded.
void cUI::PlayMenuSound(int32_t sound) {
    ++menu_sound_calls;
    last_menu_sound = sound;
}

void cUI::BroadcastEvent(stringhash id, const char* param, int32_t value) {
    ++broadcasts.calls;
    broadcasts.id = id;
    broadcasts.param = param ? param : "";
    broadcasts.value = value;
}
