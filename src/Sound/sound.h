#pragma once
// The sound module: the one place that talks to the audio system. It fits the output to the
// machine's speakers (stereo or 5.1), builds the fixed tree of channel groups, keeps the loaded
// sounds in four lifetime levels by name hash, and plays a sound on a category: a channel group and
// four speaker mix matrices that decide how mono and stereo sources reach the speakers. Free
// functions over module state, main thread only.
#include <cstdint>

#include "Core/Math/matrix.h"
#include "Json/stringhash.h"
#include "Platform/Audio/audio_handles.h"
#include "Platform/Audio/audio_types.h"

class binary_stream_t;
namespace platform {
struct window_t;
class audio_system_t;
class audio_channel_group_t;
} // namespace platform

// Categories as documents number them: 0 "EFFECT GROUP", 1 "MUSIC GROUP", 2 "VOICE GROUP",
// 3 "MENU SOUND GROUP", 4 "EFFECT GROUP2", 5 "MASTER GROUP", 6 to 11 the six 5.1 speakers (front
// left, front right, centre, low frequency, back left, back right), which play on the master group.
constexpr int32_t sound_category_count = 12;
// As a mix category: the category's own matrices.
constexpr int32_t sound_mix_own = 12;

// The four matrices of a category, output speakers as rows and input channels as columns, row after
// row. Mono to stereo (left, right); stereo to stereo (left from input 0 and 1, right from 0 and 1);
// mono to 5.1 (front left, front right, centre, low frequency, back left, back right); stereo to 5.1
// the same six speakers, each from input 0 and 1.
struct sound_mix_matrices_t {
    float mono_to_stereo[2] = {1, 1};
    float stereo_to_stereo[4] = {1, 0, 0, 1};
    float mono_to_51[6] = {0, 0, 1, 0, 0, 0};
    float stereo_to_51[12] = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
};

// The channel groups, named as the audio system knows them; null before start-up and after shut-down.
struct sound_channel_groups_t {
    platform::audio_channel_group_t* master = nullptr;
    platform::audio_channel_group_t* music = nullptr;
    platform::audio_channel_group_t* music_code = nullptr;
    platform::audio_channel_group_t* local_music = nullptr;
    platform::audio_channel_group_t* voice_code = nullptr;
    platform::audio_channel_group_t* voice = nullptr;
    platform::audio_channel_group_t* effect = nullptr;
    platform::audio_channel_group_t* effect_code_nonplayer = nullptr;
    platform::audio_channel_group_t* effect_code_player = nullptr;
    platform::audio_channel_group_t* menusound = nullptr;
};
extern sound_channel_groups_t sound_groups;

// The matrices of each category; sound-mix entities overwrite one category's.
extern sound_mix_matrices_t sound_category_mix[sound_category_count];

// Creates the audio system for the window (which it does not use) with its channel groups. True.
bool sound_system_init(platform::window_t* window);
// Releases every sound and closes the audio system.
void sound_system_shutdown();
// The audio system's per-frame update.
void sound_system_update();
// The clock the channels play by, in the platform counter's ticks (null: the platform counter), for
// the system that runs and any made later.
void sound_set_clock(int64_t (*now)());
// Listener 0 at the camera's translation row, facing its Z-axis row, its Y-axis row up, not moving.
void sound_set_listener(const float4x4& camera);

// The audio system, null before start-up (or when it could not be made).
platform::audio_system_t* sound_audio_system();
// The output's speaker mode: stereo or 5.1 once started.
platform::audio_speaker_mode sound_speaker_mode();
// The group category plays into: null for 6 to 11 (they play on the master group) and for numbers
// outside 0 to 11.
platform::audio_channel_group_t* sound_category_group(int32_t category);

// The loader of "mp3" package entries: the first sound of a name wins, whatever its level. An entry
// whose sound cannot be made (no sound system yet, bytes the audio system refuses) registers nothing.
void sound_load_from_package(stringhash name, binary_stream_t& stream, uint32_t level);
// The sound of that name at the first level (0 to 3) that holds it; empty when none does.
platform::audio_sound_t sound_find(stringhash name);
// Releases the sounds of levels level to 3.
void sound_release_levels(uint32_t level);

// Plays a sound on a category with the matrices of mix_category (sound_mix_own: the category's own)
// at half the volume asked for, and leaves it paused when asked so the caller can place it first.
// Positional sounds get no matrix, 3D and linear roll-off. An empty sound, a category outside 0 to
// 11 or a mix category outside 0 to 12 plays nothing and gives an empty channel.
platform::audio_channel_t sound_play(int32_t category, platform::audio_sound_t sound, float volume, int32_t priority,
                                     bool loop, bool positional, bool paused, int32_t mix_category);
// Stops the groups of categories 0 to 5; the master group among them stops everything.
void sound_stop_all();
