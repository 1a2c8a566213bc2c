#include <cmath>

#include "Platform/Audio/mp3_writer.h"
#include "mp3_encoder/mp3_encoder.h"
#include "seeds/seed_registry.h"

namespace {

// A tone (and on a second channel its octave) encoded with LAME.
std::vector<uint8_t> tone(double seconds, uint32_t rate, uint32_t channels, uint32_t kbps) {
    const size_t frames = size_t(seconds * rate);
    std::vector<float> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            samples[i * channels + c] = 0.5f * float(std::sin(6.283185307179586 * 440.0 * (c + 1) * double(i) / rate));
    return encode_mp3(samples, rate, channels, kbps);
}

} // namespace

// Streams the decoder turns into samples for the mix: tones as the content build encodes them (mono
// and stereo, each MPEG-1 rate), one long enough to be streamed rather than decoded whole, the same
// cut short inside a frame and with a frame's bits damaged, silent frames as the plain writer makes
// them, a stream that changes format and holds a stretch of zeros longer than the decoder looks ahead
// for a frame (read one frame at a time, the decoder once stopped there), and bytes that are not MP3.
KD_FUZZ_SEEDS(mp3_mix) {
    sink.add("mono_48000.mp3", tone(0.3, 48000, 1, 64));
    sink.add("stereo_44100.mp3", tone(0.3, 44100, 2, 128));
    sink.add("stereo_32000.mp3", tone(0.2, 32000, 2, 96));
    const std::vector<uint8_t> streamed = tone(5.5, 32000, 1, 32);
    sink.add("streamed_32000.mp3", streamed);
    sink.add("cut.mp3", std::vector<uint8_t>(streamed.begin(), streamed.begin() + std::ptrdiff_t(streamed.size() / 3 + 17)));
    std::vector<uint8_t> damaged = tone(0.5, 44100, 2, 128);
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 40; ++i)
        damaged[i] ^= 0x5A;
    sink.add("damaged_data.mp3", damaged);
    sink.add("silence.mp3", platform::mp3_write_silence(12, 44100, 2));
    std::vector<uint8_t> gap = tone(0.1, 22050, 1, 32);
    const std::vector<uint8_t> stereo = tone(0.1, 44100, 2, 128);
    gap.insert(gap.end(), stereo.begin(), stereo.end());
    gap.insert(gap.end(), 1500, 0);
    gap.insert(gap.end(), stereo.begin(), stereo.end());
    sink.add("gap.mp3", gap);
    sink.add("text.mp3", std::string_view("not an MP3 stream at all"));
}
