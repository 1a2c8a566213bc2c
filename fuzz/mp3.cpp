// MP3 package entries: the bytes as an mp3 entry through the sound loader at level 1 on a started
// sound system (no driver: the no-sound output in 5.1), on a clock the target moves. The name must
// be registered; a sound must come exactly when the plain reader reads the bytes, with its rate,
// channels and length; a sound is played once and looping with loop points taken from the bytes,
// moved on through its end, stopped by group; releasing the level must leave no sound and no
// channel.
#include <cstring>

#include "Core/binary_stream.h"
#include "Platform/Audio/audio_system.h"
#include "Platform/Audio/mp3_reader.h"
#include "Platform/System/clock.h"
#include "Sound/sound.h"
#include "fuzz_target.h"

namespace {

struct fuzz_sound_system_t {
    platform::manual_clock clock;
    platform::scoped_clock scope{clock};
    fuzz_sound_system_t() {
        platform::reset_audio_config();
        sound_system_init(nullptr);
        if (!sound_audio_system() || !sound_audio_system()->initialised())
            __builtin_trap();
    }
    ~fuzz_sound_system_t() { sound_system_shutdown(); }
};

uint32_t word_at(const uint8_t* data, size_t size, size_t at) {
    uint32_t w = 0;
    if (size >= 4)
        std::memcpy(&w, data + (at % (size - 3)), 4);
    return w;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz_sound_system_t system;
    if (size > 0xFFFFFFFFu)
        return 0;
    platform::audio_system_t& audio = *sound_audio_system();

    binary_stream_t stream;
    stream.open_memory(data, uint32_t(size));
    const stringhash name("sounds/fuzz");
    sound_load_from_package(name, stream, 1);
    const platform::audio_sound_t sound = sound_find(name);

    platform::mp3_info_t expected;
    const bool readable = platform::mp3_read_info(data, size, expected);
    if (bool(sound) != readable)
        __builtin_trap();
    if (sound) {
        platform::audio_sound_info_t info;
        if (!audio.sound_info(sound, info) || info.rate != expected.rate || info.channels != expected.channels ||
            info.length != expected.length || info.bytes != size || info.mode != 0x08000A00u)
            __builtin_trap();

        const platform::audio_channel_t once = sound_play(0, sound, 1.0f, 128, false, false, false, sound_mix_own);
        platform::audio_channel_t looped = sound_play(2, sound, 1.0f, 128, true, true, true, sound_mix_own);
        if (!once || !looped)
            __builtin_trap();
        const uint32_t a = word_at(data, size, 7) % info.length, b = word_at(data, size, 13) % info.length;
        looped.set_loop_points(std::min(a, b), platform::audio_time_unit::pcm, std::max(a, b),
                               platform::audio_time_unit::pcm);
        looped.set_loop_count(int32_t(word_at(data, size, 29) % 4) - 1);
        looped.set_paused(false);
        // Through the sound's whole length in a few uneven steps.
        const double seconds = double(info.length) / info.rate;
        for (int step = 1; step <= 4; ++step) {
            system.clock.advance(int64_t(seconds * step / 3 * platform::ticks_per_second));
            sound_system_update();
        }
        bool playing = false;
        if (once.is_playing(&playing) == platform::audio_result::ok)
            __builtin_trap(); // ended at its length
        sound_groups.voice->stop();
        if (audio.channels_playing() != 0)
            __builtin_trap();
    }

    sound_release_levels(1);
    if (sound_find(name) || audio.sounds_alive() != 0 || audio.channels_playing() != 0)
        __builtin_trap();
    return 0;
}
