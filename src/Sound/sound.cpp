#include "Sound/sound.h"

#include <memory>

#include "Core/binary_stream.h"
#include "Core/level_registry.h"
#include "Platform/Audio/audio_system.h"
#include "Sound/sound_master_group.h"

using namespace platform;

sound_channel_groups_t sound_groups;
sound_mix_matrices_t sound_category_mix[sound_category_count];

namespace {

audio_system_t* audio = nullptr;
int64_t (*audio_clock)() = nullptr;
audio_speaker_mode speaker_mode = audio_speaker_mode::unknown;
audio_channel_group_t* category_groups[sound_category_count] = {};
// A name registered with an empty sound is one the audio system refused.
level_registry_t<audio_sound_t> banks;

// Each of categories 6 to 11 on its own speaker.
void fill_category_table() {
    for (sound_mix_matrices_t& m : sound_category_mix)
        m = sound_mix_matrices_t();
    for (int32_t c = 6; c < sound_category_count; ++c) {
        sound_mix_matrices_t& m = sound_category_mix[c];
        for (int32_t s = 0; s < 6; ++s)
            m.mono_to_51[s] = s == c - 6 ? 1.0f : 0.0f;
        m.mono_to_stereo[0] = c == 6 ? 1.0f : 0.0f;
        m.mono_to_stereo[1] = c == 7 ? 1.0f : 0.0f;
    }
    const sound_channel_groups_t& g = sound_groups;
    audio_channel_group_t* const table[sound_category_count] = {
        g.effect_code_nonplayer, g.local_music, g.voice, g.menusound, g.effect_code_player, g.master};
    for (int32_t c = 0; c < sound_category_count; ++c)
        category_groups[c] = table[c];
}

audio_channel_group_t* make_group(const char* name, audio_channel_group_t* parent) {
    audio_channel_group_t* group = nullptr;
    audio->create_channel_group(name, &group);
    if (group && parent)
        parent->add_group(group, true);
    return group;
}

} // namespace

bool sound_system_init(window_t*) {
    if (audio)
        sound_system_shutdown();
    audio_system_create(&audio);
    if (audio)
        audio->set_clock(audio_clock);
    // Without an audio system there is nothing to play on: every group stays null and every play
    // gives an empty channel.
    if (!audio) {
        fill_category_table();
        return true;
    }

    // Stereo for anything below 5.1 that is known; 5.1 for 5.1, 7.1 and a mode nothing reports.
    int32_t rate = 0, raw_speakers = 0;
    audio_speaker_mode mode = audio_speaker_mode::unknown;
    audio->get_software_format(&rate, &mode, &raw_speakers);
    if (mode == audio_speaker_mode::unknown)
        audio->get_driver_info(0, nullptr, &mode, nullptr);
    const bool below_51 = mode != audio_speaker_mode::unknown && int32_t(mode) < int32_t(audio_speaker_mode::five_one);
    audio->set_software_format(rate, below_51 ? audio_speaker_mode::stereo : audio_speaker_mode::five_one,
                               raw_speakers);

    int32_t drivers = 0;
    audio->get_driver_count(&drivers);
    if (drivers == 0)
        audio->set_output(audio_output::no_sound);

    // Sounds stay compressed while they play: allow as many MPEG decoders as the game may need.
    audio_advanced_settings_t advanced;
    advanced.size = audio_advanced_settings_size;
    advanced.max_mpeg_codecs = 128;
    audio->set_advanced_settings(&advanced);
    audio->init(4000, 0, nullptr);
    audio->get_software_format(nullptr, &speaker_mode, nullptr);

    sound_channel_groups_t& g = sound_groups;
    audio->get_master_channel_group(&g.master);
    g.music = make_group("music", g.master);
    g.music_code = make_group("music_code", g.music);
    g.local_music = make_group("local_music", g.music_code);
    g.voice_code = make_group("voice_code", g.master);
    g.voice = make_group("voice", g.voice_code);
    g.effect = make_group("effect", g.master);
    g.effect_code_nonplayer = make_group("effect_code_nonplayer", g.effect);
    g.effect_code_player = make_group("effect_code_player", g.effect);
    g.menusound = make_group("menusound", g.master);
    sound_master_group = g.master;

    fill_category_table();
    return true;
}

void sound_system_shutdown() {
    sound_release_levels(0);
    if (audio) {
        audio->close();
        // The closed system is released too, so a later start-up (tests) begins afresh.
        audio->release();
        audio = nullptr;
    }
    sound_groups = sound_channel_groups_t();
    for (audio_channel_group_t*& g : category_groups)
        g = nullptr;
    sound_master_group = nullptr;
    speaker_mode = audio_speaker_mode::unknown;
}

void sound_set_clock(int64_t (*now)()) {
    audio_clock = now;
    if (audio)
        audio->set_clock(now);
}

void sound_system_update() {
    if (audio)
        audio->update();
}

void sound_set_listener(const float4x4& camera) {
    if (!audio)
        return;
    auto vec = [](const float3& v) { return audio_vector_t{v.x, v.y, v.z}; };
    const audio_vector_t position = vec(camera.translation()), velocity{}, forward = vec(camera.axis(2)),
                         up = vec(camera.axis(1));
    audio->set_3d_listener_attributes(0, &position, &velocity, &forward, &up);
}

audio_system_t* sound_audio_system() { return audio; }
audio_speaker_mode sound_speaker_mode() { return speaker_mode; }

audio_channel_group_t* sound_category_group(int32_t category) {
    return category >= 0 && category < sound_category_count ? category_groups[category] : nullptr;
}

// ---- banks

void sound_load_from_package(stringhash name, binary_stream_t& stream, uint32_t level) {
    if (banks.find(name) || level >= lifetime_level_count)
        return;
    if (!audio)
        return;
    // The audio system copies what it keeps: a package entry's bytes (a memory source) are handed over
    // where they lie, a file's are read into a buffer that goes right after. Music is the content's
    // largest data, so a second copy of it costs the start-up and its peak of memory.
    const uint32_t size = stream.remaining();
    std::unique_ptr<uint8_t[]> buffer;
    const uint8_t* bytes = stream.is_memory() && stream.data() && !stream.swap() ? stream.data() + stream.position()
                                                                                  : nullptr;
    uint32_t got = size;
    if (!bytes) {
        buffer.reset(new uint8_t[size ? size : 1]);
        got = stream.read(buffer.get(), size);
        bytes = buffer.get();
    }
    audio_create_info_t info;
    info.size = audio_create_info_size;
    info.length = got;
    audio_sound_t sound;
    audio->create_sound(bytes, audio_mode_open_memory | audio_mode_create_compressed_sample | audio_mode_low_memory,
                        &info, &sound);
    // A sound that could not be made (no sound system yet, damaged data) registers nothing, so a
    // later load of the name can still make it.
    if (sound)
        *banks.at(level, name) = sound;
}

audio_sound_t sound_find(stringhash name) {
    const audio_sound_t* s = banks.find(name);
    return s ? *s : audio_sound_t();
}

void sound_release_levels(uint32_t level) {
    banks.for_each_from(level, [](audio_sound_t& s) {
        if (s)
            s.release();
    });
    banks.release(level);
}

// ---- playing

audio_channel_t sound_play(int32_t category, audio_sound_t sound, float volume, int32_t priority, bool loop,
                           bool positional, bool paused, int32_t mix_category) {
    if (!audio || !sound || category < 0 || category >= sound_category_count || mix_category < 0 ||
        mix_category > sound_mix_own)
        return audio_channel_t();
    audio_channel_t channel;
    if (!audio_ok(audio->play_sound(sound, category_groups[category], true, &channel)))
        return audio_channel_t();

    if (!positional) {
        int32_t channels = 1;
        sound.get_format(&channels, nullptr);
        const sound_mix_matrices_t& m = sound_category_mix[mix_category == sound_mix_own ? category : mix_category];
        const bool mono = channels == 1;
        if (speaker_mode == audio_speaker_mode::stereo)
            channel.set_mix_matrix(mono ? m.mono_to_stereo : m.stereo_to_stereo, 2, mono ? 1 : 2);
        else
            channel.set_mix_matrix(mono ? m.mono_to_51 : m.stereo_to_51, 6, mono ? 1 : 2);
    }

    uint32_t mode = 0;
    channel.get_mode(&mode);
    if (loop)
        mode = (mode & ~audio_mode_loop_off) | audio_mode_loop_normal;
    if (positional)
        mode = (mode & ~audio_mode_2d) | audio_mode_3d | audio_mode_linear_rolloff;
    channel.set_mode(mode);

    // Every channel plays at half the level its caller asks for.
    channel.set_volume(volume * 0.5f);
    channel.set_priority(priority);
    channel.set_paused(paused);
    return channel;
}

void sound_stop_all() {
    for (int32_t c = 0; c <= 5; ++c)
        if (category_groups[c])
            category_groups[c]->stop();
}
