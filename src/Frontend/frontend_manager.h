#pragma once
// The frontend manager: one object with static storage that owns the menu screens. Only what the
// program entry and the application call exists yet; these bodies are temporary until the frontend
// is built, and the call counters let the callers' order be checked until then.
#include <cstdint>

#include "Frontend/profile_system.h"
#include "Gui/frontend_state.h"
#include "Json/stringhash.h"

class gui_scene_t;

// The manager holds what the layers below it read of it (focus_lost, user_active, credits_active,
// last_input_device, audio_pause_mask) as its base.
class cUI : public frontend_state_t {
public:
    // The window lost (true) or regained (false) activation, or the profile system paused.
    void OnFocusChanged(bool inactive);
    // Closes every screen at program end.
    void Shutdown();
    // A profile event the profile system reports through the game's callback: the event number, the
    // user (-1 none) and its data or null. Temporary: the event and user are recorded.
    void OnProfileEvent(int32_t event, int32_t user, const cProfileEventData* data);
    // Once the frontend has no state yet and its GUI scene is loaded, requests the first state.
    void Start();
    // The per-update work of the menus; runs at the end of every update.
    void Update();
    void CreateScreens();
    void DestroyScreens();
    // A GUI scene became current, or is going away.
    void OnSceneLoaded(gui_scene_t* scene);
    void OnSceneUnloaded(gui_scene_t* scene);
    // Menu sound n: 1 the confirm click, 2 the scroll click, 3 access denied, 4 the start-game set.
    // Temporary: the number is recorded until the frontend's GUI scene and its sounds exist.
    void PlayMenuSound(int32_t sound);
    // A user is at the controls: the dialog or the focused screen takes input and the idle time-out
    // has not passed. The GUI overlay fades the mouse cursor in while it holds. Temporary: reads
    // user_active, which nothing but tests sets until the screens exist.
    bool IsUserActive() const { return user_active; }
    // The kind of input device used last: 0 a pad, 1 the mouse, 2 the keyboard (or touch). The ship's
    // rumble and the button prompts follow it.
    int32_t GetLastInputDevice() const { return last_input_device; }

    // Opens the screen of that name on the stack, over the top one or in its place. Temporary: no
    // screens exist yet, so the last request is recorded.
    void PushScreen(stringhash name, bool replace_top);
    // The lowest bit not yet handed out, marked as handed out (and as pausing the music as well when
    // also_music is set); 0 when all 32 are taken.
    uint32_t AllocAudioPauseBit(bool also_music);
    // Sets or clears the bits in the audio pause mask, unless the mask already agrees; then "local_music"
    // pauses while a music-pausing bit is set, "effect" and "voice" while any bit is, and all three are
    // un-muted, the last two at pitch 1.
    void SetAudioPause(uint32_t bits, bool on);

    uint32_t allocated_pause_bits = 0;
    uint32_t music_pause_bits = 0;
    int push_screen_calls = 0;
    uint32_t last_pushed_screen = 0;
    bool last_push_replaced_top = false;

    int start_calls = 0;
    int update_calls = 0;
    int create_screens_calls = 0;
    int destroy_screens_calls = 0;
    int scene_loaded_calls = 0;
    int scene_unloaded_calls = 0;
    int menu_sound_calls = 0;
    int32_t last_menu_sound = 0;
    int shutdown_calls = 0;
    int profile_event_calls = 0;
    int32_t last_profile_event = -1;
    int32_t last_profile_event_user = -1;
    bool last_profile_event_had_data = false;
    cProfileEventData last_profile_event_data;
};

extern cUI frontend_manager;

