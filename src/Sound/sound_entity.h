#pragma once
// A sound placed in a scene: up to six variants (one picked at random per play, or the one of the
// voice language, or six discrete 5.1 channels with a stereo substitute), a category, volume and
// playback options; positioned in 3D when asked, with a loop section. Game code, screens and scripts
// find it by name and play, stop, end its loop or change its volume.
#include <array>
#include <cstdint>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"
#include "Platform/Audio/audio_handles.h"

// Which variant localised entities play: 1 (English voice-over) unless the player's settings ask for
// the other voice-over (0). The frontend sets it.
extern int32_t sound_voice_language_index;
// Set while a loop-section trigger runs; the stage clears it when it stops. One-shot positional
// sounds then play without 3D.
extern bool sound_loop_section_active;

constexpr int32_t sound_entity_slots = 6;

// The channels an entity started. They stay with it: a copy of the entity starts with none, so
// stopping or turning down the copy never reaches the original's sounds.
struct sound_entity_channels_t : std::array<platform::audio_channel_t, sound_entity_slots> {
    sound_entity_channels_t() = default;
    sound_entity_channels_t(const sound_entity_channels_t&) : array() {}
    sound_entity_channels_t& operator=(const sound_entity_channels_t&) = delete;
};

class sound_entity_t : public entity_t {
    KD_ENTITY_CLASS(sound_entity_t)
public:
    void on_activated() override;
    void update() override;
    void on_deactivated() override;
    // Resolves the variants and the stereo substitute among the sounds loaded by then.
    void post_load() override;

    // Starts the sound unless the entity is inactive or in its retrigger delay; point is where
    // set_3d_pos moves the entity.
    void play(const float3& point);
    // Stops every held channel and forgets it.
    void stop();
    // A looping entity's channels play their current pass to the end and are forgotten.
    void end_loop();
    // Every held channel at volume x 0.5; the volume property stays.
    void set_volume(float volume);

    // Reflected.
    stringhash sound_file;
    stringhash sound_file_alt1;
    stringhash sound_file_alt2;
    stringhash sound_file_alt3;
    stringhash sound_file_alt4;
    stringhash sound_file_alt5;
    stringhash sound_stereo_subst;
    float volume = 1.0f;
    int32_t priority = 128;
    uint8_t autostart = 0;
    uint8_t loop = 0;
    int32_t loop_start = 0;
    int32_t loop_end = 0;
    uint8_t s3d = 0;
    float mindistanceratio = 0.0f;
    float delay_after_last_play = 0.0f;
    int32_t channel_group = 0;
    uint8_t set_3d_pos = 0;
    uint8_t premixed51 = 0;
    uint8_t localised = 0;

    // Run-time: the loaded variants in property order (names not loaded left out).
    platform::audio_sound_t variants[sound_entity_slots];
    int32_t variant_count = 0;
    platform::audio_sound_t stereo_subst;
    sound_entity_channels_t channels;
    float retrigger_timer = 0.0f;
    bool positional = false;

private:
    void forget_channels();
    // The channel at the entity's world position, with distances from its scale.
    void place(platform::audio_channel_t channel);
};

// While active, sets the four speaker matrices of one category of the sound system; later plays on
// that category use them. Deactivation restores nothing.
class sound_mix_t : public entity_t {
    KD_ENTITY_CLASS(sound_mix_t)
public:
    void on_activated() override;

    // Reflected: the category (0 to 11) and the matrices, as the sound system lays them out.
    int32_t channel_group = 0;
    float mono_to_stereo[2] = {1, 1};
    float stereo_to_stereo[4] = {1, 0, 0, 1};
    float mono_to_51[6] = {0, 0, 1, 0, 0, 0};
    float stereo_to_51[12] = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
};
