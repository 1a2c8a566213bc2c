/*
 * Plays an entity's sounds and follows the channels it started. post_load() resolves the file
 * names to loaded sounds, and play() picks among them, starts channels paused, sets them up and
 * lets them run. The channel slots are the shared state: stop(), set_volume() and end_loop() act
 * through them, and update() empties them once the first one has ended. update() also runs down
 * the delay that holds back the next play().
 */
#include "Sound/sound_entity.h"

#include <algorithm>

#include "Core/property_types.h"
#include "Core/random.h"
#include "Sound/sound.h"

using platform::audio_channel_t;
using platform::audio_sound_t;

// Indexes the variants that were found, not the file properties, so a name without a sound moves
// the later ones down.
int32_t sound_voice_language_index = 1;
bool sound_loop_section_active = false;

namespace {

// Ordered as the category numbers 0 to 4, because play() hands channel_group to sound_play as the
// category.
const char* const entity_categories[] = {"EFFECT GROUP", "MUSIC GROUP", "VOICE GROUP", "MENU SOUND GROUP",
                                         "EFFECT GROUP2", nullptr};

constexpr file_hint_t sound_files{"*.mp3", "sounds"};

} // namespace

KD_ENTITY_FACTORY(sound_entity_t, entity_t, "Icons\\sound.png") {
    add_stringhash_property(this, "sound_file", &sound_entity_t::sound_file, &sound_files);
    add_stringhash_property(this, "sound_file_alt1", &sound_entity_t::sound_file_alt1, &sound_files);
    add_stringhash_property(this, "sound_file_alt2", &sound_entity_t::sound_file_alt2, &sound_files);
    add_stringhash_property(this, "sound_file_alt3", &sound_entity_t::sound_file_alt3, &sound_files);
    add_stringhash_property(this, "sound_file_alt4", &sound_entity_t::sound_file_alt4, &sound_files);
    add_stringhash_property(this, "sound_file_alt5", &sound_entity_t::sound_file_alt5, &sound_files);
    add_stringhash_property(this, "sound_stereo_subst", &sound_entity_t::sound_stereo_subst, &sound_files);
    add_float_property(this, "volume", &sound_entity_t::volume);
    add_int_property(this, "priority", &sound_entity_t::priority);
    add_bool_property(this, "autostart", &sound_entity_t::autostart);
    add_bool_property(this, "loop", &sound_entity_t::loop);
    // Both loop points are in PCM samples.
    add_int_property(this, "loop_start", &sound_entity_t::loop_start);
    add_int_property(this, "loop_end", &sound_entity_t::loop_end);
    add_bool_property(this, "s3d", &sound_entity_t::s3d);
    // A fraction of the fade-out distance, clamped in place().
    add_float_property(this, "mindistanceratio", &sound_entity_t::mindistanceratio);
    add_float_property(this, "delay_after_last_play", &sound_entity_t::delay_after_last_play);
    add_enum_property(this, "channel_group", &sound_entity_t::channel_group, entity_categories);
    add_bool_property(this, "set_3d_pos", &sound_entity_t::set_3d_pos);
    add_bool_property(this, "premixed51", &sound_entity_t::premixed51);
    add_bool_property(this, "localised", &sound_entity_t::localised);
}

// The sounds must be registered before this runs; a name not found by then is left out. If only
// sound_file and sound_file_alt2 are found, they become variants 0 and 1.
void sound_entity_t::post_load() {
    entity_t::post_load();
    variant_count = 0;
    for (audio_sound_t& v : variants)
        v = audio_sound_t();
    stereo_subst = sound_find(sound_stereo_subst);
    for (const stringhash& name : {sound_file, sound_file_alt1, sound_file_alt2, sound_file_alt3, sound_file_alt4,
                                   sound_file_alt5})
        if (audio_sound_t s = sound_find(name))
            variants[variant_count++] = s;
}

void sound_entity_t::on_activated() {
    // Cleared first, or a delay left from the previous activation would make the autostart play
    // return at once.
    retrigger_timer = 0.0f;
    forget_channels();
    if (autostart)
        play(float3(0, 0, 0));
}

void sound_entity_t::on_deactivated() { stop(); }

// Drops the handles without stopping anything; a sound still running plays on out of this entity's
// reach.
void sound_entity_t::forget_channels() {
    for (audio_channel_t& c : channels)
        c = audio_channel_t();
}

void sound_entity_t::place(audio_channel_t channel) {
    const float4x4& world = get_world_matrix();
    const float3& p = world.translation();
    const platform::audio_vector_t position{p.x, p.y, p.z};
    channel.set_3d_attributes(&position, nullptr);
    // The entity's scale is the distance at which it fades out.
    const float d = length(world.axis(0));
    // The clamp keeps the minimum below the maximum: a scale of 20 with a ratio of 0.25 gives 5
    // and 20.
    channel.set_3d_min_max_distance(std::clamp(mindistanceratio, 0.0f, 0.9999f) * d, d);
}

void sound_entity_t::play(const float3& point) {
    if (!is_active() || retrigger_timer > 0.0f)
        return;
    // Set before the variants are checked, so a play that finds no sound starts the delay as well.
    retrigger_timer = delay_after_last_play;
    // A loop is restarted rather than doubled. One-shots may overlap: the new channel takes the
    // slot and the earlier one plays out unfollowed.
    if (loop)
        stop();

    // On stereo output one substitute sound can stand in for the set of per-speaker sounds, and it
    // needs no variants to be loaded.
    const bool substitute =
        premixed51 && sound_speaker_mode() == platform::audio_speaker_mode::stereo && bool(stereo_subst);
    const bool six_channels = premixed51 && !substitute;
    if (variant_count == 0 && !substitute)
        return;

    // A voice index the variants do not reach takes the first variant.
    audio_sound_t chosen;
    // The random pick is reached only without a substitute, so variant_count is at least 1 and the
    // modulo has a valid divisor.
    if (localised)
        chosen = sound_voice_language_index >= 0 && sound_voice_language_index < variant_count
                     ? variants[sound_voice_language_index]
                     : variants[0];
    else if (substitute)
        chosen = stereo_subst;
    else
        chosen = variants[random_int() % uint32_t(variant_count)];

    // While a loop section runs, one-shot sounds play without 3D positioning.
    positional = s3d && (loop || !sound_loop_section_active);

    // Six channels play the variants that are loaded, each on its own speaker.
    const int32_t count = six_channels ? variant_count : 1;
    // Variant i uses mix category 6 + i, so variant 0 goes to the front left speaker and variant 2
    // to the centre. Six names at most keep this within 6 to 11.
    for (int32_t i = 0; i < count; ++i) {
        audio_channel_t& channel = channels[i];
        // Started paused so that position and loop points are in place before anything is heard.
        channel = sound_play(channel_group, six_channels ? variants[i] : chosen, volume, priority, loop, positional,
                             true, six_channels ? 6 + i : sound_mix_own);
        // Must come before place(), which reads the position from the world matrix.
        if (set_3d_pos)
            set_world_position(point);
        if (positional)
            place(channel);
        // Equal loop points leave the whole sound looping.
        if (loop && loop_start != loop_end) {
            channel.set_loop_points(uint32_t(loop_start), platform::audio_time_unit::pcm, uint32_t(loop_end),
                                    platform::audio_time_unit::pcm);
            channel.set_loop_count(-1);
        }
        channel.set_paused(false);
    }
}

void sound_entity_t::stop() {
    for (audio_channel_t& c : channels) {
        if (c)
            c.stop();
        c = audio_channel_t();
    }
}

// Switches looping off instead of stopping, so the sound runs on to its end. The handles are
// dropped, so a later stop() or set_volume() no longer reaches it.
void sound_entity_t::end_loop() {
    if (!loop)
        return;
    for (audio_channel_t& c : channels) {
        uint32_t mode = 0;
        if (c && audio_ok(c.get_mode(&mode)))
            c.set_mode((mode & ~platform::audio_mode_loop_normal) | platform::audio_mode_loop_off);
        c = audio_channel_t();
    }
}

// Halved as in sound_play, so 0.8 here sounds like a play at 0.8. The volume property is
// untouched, and the next play starts from it again.
void sound_entity_t::set_volume(float v) {
    for (audio_channel_t& c : channels)
        if (c)
            c.set_volume(v * 0.5f);
}

void sound_entity_t::update() {
    // A fixed step per call: a delay of 0.5 lasts about 30 updates. The timer may run below zero,
    // since play() only tests for a positive value.
    retrigger_timer -= 1.0f / 60.0f;
    // Only the first slot is watched: the channels of one play start and end together.
    audio_channel_t& first = channels[0];
    if (!first)
        return;
    bool playing = false;
    // A failed query counts as ended, so a dead handle does not keep its slot.
    if (!audio_ok(first.is_playing(&playing)) || !playing) {
        forget_channels();
        return;
    }
    bool is_virtual = false;
    // A virtual channel is tracked but not heard. It is stopped for good, so even a loop stays
    // silent until the next play().
    if (audio_ok(first.is_virtual(&is_virtual)) && is_virtual) {
        stop();
        return;
    }
    // Placed again on each update so the sound follows a moving or rescaled entity.
    if (positional)
        place(first);
}
