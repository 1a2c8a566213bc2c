// The frontend's sound: the menu sounds, the menu music's fade and the audio pause mask with which
// screens and widgets hold the game's channel groups.
#include <algorithm>

#include "Frontend/frontend_manager.h"
#include "Frontend/frontend_report.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Sound/sound.h"
#include "Sound/sound_entity.h"

namespace {

constexpr int32_t menu_sound_category = 3;
constexpr int32_t menu_sound_priority = 128;
// The discrete 5.1 speakers the six start-game sounds go to: c, l, lfe, ls, r, rs.
constexpr int32_t start_game_mixes[6] = {8, 6, 9, 10, 7, 11};

// A sound that was not loaded is skipped, so callers need not test for it.
void play_menu(platform::audio_sound_t sound, int32_t mix) {
    if (sound)
        sound_play(menu_sound_category, sound, 1.0f, menu_sound_priority, false, false, false, mix);
}

// The scene's node when it has one, else the loaded sound.
void play_node_or_sound(sound_entity_t* node, platform::audio_sound_t sound) {
    if (node)
        node->play(float3{0, 0, 0});
    else
        play_menu(sound, sound_mix_own);
}

} // namespace

// The kind is reported before it is looked at, so an unknown kind is reported too but plays
// nothing.
void cUI::PlayMenuSound(int32_t kind) {
    frontend_report_menu_sound(kind);
    switch (kind) {
    case 1:
        play_node_or_sound(confirm_sound_node.get(), confirm_sound);
        break;
    case 2:
        play_node_or_sound(move_sound_node.get(), move_sound);
        break;
    case 3:
        play_node_or_sound(refused_sound_node.get(), refused_sound);
        break;
    case 4:
        // Six separate sounds start together, each with the mix of its own speaker.
        for (int i = 0; i < 6; ++i)
            play_menu(start_game_sounds[i], start_game_mixes[i]);
        break;
    default:
        break;
    }
}

void cUI::RestartMenuMusic() {
    sound_entity_t* node = menu_music.get();
    if (!node)
        return;
    music_wanted = true;
    music_fade_enabled = true;
    // The fade starts from zero, and UpdateMusicFade raises it by music_step at each call.
    music_volume = 0.0f;
    node->activate_now(false);
    node->play(float3{0, 0, 0});
}

void cUI::UpdateMusicFade() {
    if (!music_fade_enabled)
        return;
    // Both directions stop exactly at their limit, so further calls change nothing once music_full
    // or zero is reached.
    music_volume = music_wanted ? std::min(music_volume + music_step, music_full)
                                : std::max(music_volume - music_step, 0.0f);
    if (sound_entity_t* node = menu_music.get())
        node->set_volume(2.0f * music_volume);
}

void cUI::SetAudioPause(uint32_t bits, bool on) {
    // Asking for the state a bit already has leaves the groups untouched, including their pitch.
    if (((audio_pause_mask & bits) != 0) == on)
        return;
    if (on)
        audio_pause_mask |= bits;
    else
        audio_pause_mask &= ~bits;
    const bool any = audio_pause_mask != 0;
    if (platform::audio_channel_group_t* g = sound_groups.local_music) {
        // Music follows its own subset of the bits. With bit 1 allocated for music and bit 2 not,
        // holding 2 pauses effects and voices alone; holding both and then releasing 1 lets the
        // music go on while the others stay paused.
        g->set_paused((audio_pause_mask & music_pause_bits) != 0);
        g->set_mute(false);
    }
    for (platform::audio_channel_group_t* g : {sound_groups.effect, sound_groups.voice}) {
        if (!g)
            continue;
        g->set_paused(any);
        g->set_mute(false);
        g->set_pitch(1.0f);
    }
}

uint32_t cUI::AllocAudioPauseBit(bool also_music) {
    // Takes the lowest free bit. After the 32nd the shift gives zero, which ends the loop, and the
    // caller gets 0 for no bit.
    for (uint32_t bit = 1; bit != 0; bit <<= 1) {
        if (allocated_pause_bits & bit)
            continue;
        allocated_pause_bits |= bit;
        if (also_music)
            music_pause_bits |= bit;
        return bit;
    }
    return 0;
}

// Gives back the allocation without touching audio_pause_mask. A bit still held there goes on
// pausing, so SetAudioPause has to release it first.
void cUI::FreeAudioPauseBit(uint32_t bits) {
    allocated_pause_bits &= ~bits;
    music_pause_bits &= ~bits;
}
