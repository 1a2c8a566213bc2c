// MP3 bytes decoded for the mix: the bytes made into a sound on an audio system that mixes into the
// run's output (a WAV written to /dev/null). A sound must come exactly when the plain reader reads the
// bytes. Its samples must not depend on how they are read: the decoder read in pieces of sizes taken
// from the bytes (one frame at a time among them), and a streamed sound's window moved on by such
// steps, must give exactly the whole decode to the sound's length. It is played once, and looping with loop points, a pitch and a place taken from the bytes,
// through its whole length in a few uneven steps (decoded whole when short, streamed when long); the
// output must get every frame the clock makes due, the one-shot must have ended, and releasing the
// sound must leave no channel.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/Audio/audio_mix.h"
#include "Platform/Audio/audio_output.h"
#include "Platform/Audio/audio_system.h"
#include "Platform/Audio/mp3_reader.h"
#include "Platform/System/clock.h"
#include "fuzz_target.h"

namespace {

struct fuzz_mixer_t {
    platform::manual_clock clock;
    platform::scoped_clock scope{clock};
    platform::audio_system_t* system = nullptr;
    fuzz_mixer_t() {
        platform::reset_audio_config();
        std::string error;
        if (!platform::audio_open_wav_output("/dev/null", error) || platform::audio_system_create(&system) != platform::audio_result::ok ||
            system->init(64, 0, nullptr) != platform::audio_result::ok || !system->mixing())
            __builtin_trap();
    }
    ~fuzz_mixer_t() {
        system->release();
        platform::audio_close_output();
    }
};

uint32_t word_at(const uint8_t* data, size_t size, size_t at) {
    uint32_t w = 0;
    if (size >= 4)
        std::memcpy(&w, data + (at % (size - 3)), 4);
    return w;
}

// Piece sizes taken from the bytes in turn: mostly a few frames, often one, now and then many.
struct pieces_t {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint32_t next(uint32_t most) {
        const uint8_t b = data[at++ % size];
        const uint32_t n = b < 64 ? 1u : b < 224 ? 1u + b % 13u : 1u + uint32_t(b) * 37u;
        return std::min(n, most);
    }
};

// The decode in pieces and through a stream's window must be the whole decode, sample for sample.
void check_pieces(const uint8_t* data, size_t size, const platform::mp3_info_t& info) {
    const uint32_t channels = info.channels == 2 ? 2 : 1;
    // A damaged header may claim a length far beyond what the bytes can hold; the sound's is bounded
    // the same way.
    const uint64_t length = std::min<uint64_t>(info.length, 1u << 22);
    std::vector<int16_t> whole(size_t(length) * channels);
    platform::mp3_decode_all(data, size, info.rate, channels, length, whole.data());

    std::vector<int16_t> read(whole.size(), 0);
    platform::mp3_decoder_t decoder;
    if (decoder.open(data, size, info.rate, channels)) {
        pieces_t pieces{data, size};
        uint64_t done = 0;
        while (done < length) {
            const uint32_t want = pieces.next(uint32_t(std::min<uint64_t>(length - done, 1u << 16)));
            const uint32_t n = decoder.read(read.data() + done * channels, want);
            done += n;
            if (n < want) {
                if (!decoder.ended())
                    __builtin_trap(); // short only at the end
                break;
            }
        }
    }
    if (read != whole)
        __builtin_trap();

    constexpr uint32_t window = 64;
    platform::audio_stream_t stream(window);
    stream.start(data, size, info.rate, channels, length);
    pieces_t steps{data, size, 5};
    for (uint64_t first = 0; first < length; first += steps.next(window)) {
        const uint32_t count = uint32_t(std::min<uint64_t>(window, length - first));
        const int16_t* frames = stream.frames(first, count);
        if (std::memcmp(frames, whole.data() + first * channels, size_t(count) * channels * sizeof(int16_t)) != 0)
            __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzz_mixer_t mixer;
    if (size > 0xFFFFFFFFu)
        return 0;
    platform::audio_system_t& audio = *mixer.system;

    platform::audio_create_info_t info;
    info.size = platform::audio_create_info_size;
    info.length = uint32_t(size);
    platform::audio_sound_t sound;
    const uint32_t mode = platform::audio_mode_open_memory | platform::audio_mode_create_compressed_sample;
    audio.create_sound(data, mode, &info, &sound);
    platform::mp3_info_t expected;
    if (bool(sound) != platform::mp3_read_info(data, size, expected))
        __builtin_trap();
    if (!sound)
        return 0;
    check_pieces(data, size, expected);

    platform::audio_channel_t once, looped;
    if (audio.play_sound(sound, nullptr, false, &once) != platform::audio_result::ok ||
        audio.play_sound(sound, nullptr, true, &looped) != platform::audio_result::ok)
        __builtin_trap();
    const uint32_t length = uint32_t(expected.length);
    const uint32_t a = word_at(data, size, 7) % length, b = word_at(data, size, 13) % length;
    looped.set_mode(platform::audio_mode_loop_normal |
                    (word_at(data, size, 3) % 2 ? platform::audio_mode_3d | platform::audio_mode_linear_rolloff : platform::audio_mode_2d));
    looped.set_loop_points(std::min(a, b), platform::audio_time_unit::pcm, std::max(a, b), platform::audio_time_unit::pcm);
    looped.set_loop_count(int32_t(word_at(data, size, 29) % 4) - 1);
    looped.set_pitch(0.25f + float(word_at(data, size, 17) % 16) / 4.0f);
    const platform::audio_vector_t place{float(int32_t(word_at(data, size, 19) % 200) - 100), 0, 10};
    looped.set_3d_attributes(&place, nullptr);
    looped.set_3d_min_max_distance(1, 50);
    looped.set_paused(false);

    // Through the sound's whole length in a few uneven steps: the output gets every frame due.
    const double seconds = double(expected.length) / expected.rate;
    const uint64_t before = audio.counters().frames_mixed;
    int64_t ticks = 0;
    for (int step = 1; step <= 4; ++step) {
        const int64_t t = int64_t(seconds * step / 3 * platform::ticks_per_second) + 1;
        mixer.clock.advance(t);
        ticks += t;
        audio.update();
    }
    const double due = double(ticks) * platform::audio_output_rate / platform::ticks_per_second;
    const double mixed = double(audio.counters().frames_mixed - before);
    if (mixed < due - 1.5 || mixed > due + 1.5)
        __builtin_trap();
    bool playing = false;
    if (once.is_playing(&playing) == platform::audio_result::ok)
        __builtin_trap(); // ended at its length
    sound.release();
    if (audio.channels_playing() != 0 || audio.sounds_alive() != 0)
        __builtin_trap();
    return 0;
}
