#include <string_view>
#include <vector>

#include "Platform/Audio/mp3_writer.h"
#include "mp3_encoder/mp3_encoder.h"
#include "seeds/seed_registry.h"

// Streams the decoder turns into samples for the mix: tones as the content build encodes them (mono
// and stereo, each MPEG-1 rate), one long enough to be streamed rather than decoded whole, the same
// cut short inside a frame and with a frame's bits damaged, silent frames as the plain writer makes
// them, a stream that changes format and holds a stretch of zeros longer than the decoder looks ahead
// for a frame (read one frame at a time, the decoder once stopped there), and bytes that are not MP3.
KD_FUZZ_SEEDS(mp3_mix) {
    sink.add("mono_48000.mp3", encode_tone_mp3(0.3, 48000, 1, 64));
    sink.add("stereo_44100.mp3", encode_tone_mp3(0.3, 44100, 2, 128));
    sink.add("stereo_32000.mp3", encode_tone_mp3(0.2, 32000, 2, 96));
    const std::vector<uint8_t> streamed = encode_tone_mp3(5.5, 32000, 1, 32);
    sink.add("streamed_32000.mp3", streamed);
    sink.add("cut.mp3", std::vector<uint8_t>(streamed.begin(), streamed.begin() + std::ptrdiff_t(streamed.size() / 3 + 17)));
    std::vector<uint8_t> damaged = encode_tone_mp3(0.5, 44100, 2, 128);
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 40; ++i)
        damaged[i] ^= 0x5A;
    sink.add("damaged_data.mp3", damaged);
    sink.add("silence.mp3", platform::mp3_write_silence(12, 44100, 2));
    sink.add("gap.mp3", encode_mp3_with_a_gap());
    sink.add("text.mp3", std::string_view("not an MP3 stream at all"));
}
