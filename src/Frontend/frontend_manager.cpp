#include "Frontend/frontend_manager.h"

#include "Platform/Audio/audio_channel_group.h"
#include "Sound/sound.h"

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

// Temporary: no screens yet; the last request is recorded.
void cUI::PushScreen(stringhash name, bool replace_top) {
    ++push_screen_calls;
    last_pushed_screen = name.value;
    last_push_replaced_top = replace_top;
}

uint32_t cUI::AllocAudioPauseBit(bool also_music) {
    for (uint32_t bit = 1; bit; bit <<= 1)
        if (!(allocated_pause_bits & bit)) {
            allocated_pause_bits |= bit;
            if (also_music)
                music_pause_bits |= bit;
            return bit;
        }
    return 0;
}

void cUI::SetAudioPause(uint32_t bits, bool on) {
    if (((audio_pause_mask & bits) != 0) == on)
        return;
    audio_pause_mask = on ? audio_pause_mask | bits : audio_pause_mask & ~bits;
    const bool paused = audio_pause_mask != 0;
    if (sound_groups.local_music) {
        sound_groups.local_music->set_paused((audio_pause_mask & music_pause_bits) != 0);
        sound_groups.local_music->set_mute(false);
    }
    for (platform::audio_channel_group_t* g : {sound_groups.effect, sound_groups.voice})
        if (g) {
            g->set_paused(paused);
            g->set_mute(false);
            g->set_pitch(1.0f);
        }
}
