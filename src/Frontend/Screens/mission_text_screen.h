#pragma once
// One page of story text ("attracttext_screen" in the attract loop, "missiontext_screen" around a
// story stage): it fades in from behind a cover, is read aloud when a voice-over is loaded, and then
// hands the flow on by the frontend's state: the attract text back to the start screen, the chapter
// card to the opening monologue or the game, the closing monologue to the evaluation, the credits,
// the next stage or the stage's second scene.
#include <cstdint>
#include <string>

#include "Gui/Widgets/ui_screen.h"
#include "Platform/Audio/audio_handles.h"

class gui_texture_t;
class gui_textformatter_t;
class sound_entity_t;

class cUIMissionTextScreen : public cUIScreen {
public:
    enum state_t : int32_t { Idle = 0, Opening = 1, Hold = 2, FadeIn = 3, Reading = 4, FadeOut = 5, Done = 6 };
    static constexpr float fade_step = 1.0f / 120.0f;
    static constexpr int32_t japanese = 8;

    // Fades in and out at once; the registry gives the kind bit.
    cUIMissionTextScreen(const char* screen_name, uint32_t set_flags, uint32_t clear_flags);

    bool CountsAsActivity() override { return false; }
    void OnTransitionDone() override;
    void Build() override;
    void OnOpen() override;
    void OnFocus() override;
    void UpdateFocused() override;
    void HandleInput(const ui_input_t& input) override;
    void OnFocusLost() override;
    void OnReleaseGui() override;
    void OnBeginClose() override;

    // The voice-over folder of the voice the sound system asks for.
    static const char* VoiceFolder();

    entity_ref_t<gui_elem_t> story_text;
    entity_ref_t<gui_texture_t> portrait;
    entity_ref_t<gui_textformatter_t> formatter;
    entity_ref_t<gui_elem_t> fade_out;
    entity_ref_t<gui_elem_t> start_mission_button;
    entity_ref_t<sound_entity_t> music;
    bool music_enabled = true;
    platform::audio_sound_t voice;
    platform::audio_channel_t voice_channel;
    int32_t state = Idle;
    float timer = 0.0f;
    float fade = 1.0f;
    bool skip_requested = false;
    bool skipped_by_player = false; // a press, not the text's own end: the attract text skips the demo
    bool monologue_shown = false;

private:
    void SetStoryText(const std::string& key);
    void StartFade();
    void ApplyFade();
    void Layout();
    void StartVoice();
    bool VoicePlaying() const;
    void Finish();
    // The last stage's alternative ending goes on in the stage's second scene.
    static void SwapToSecondScene();
};
