#include "Platform/Audio/mp3_writer.h"
#include "seeds/seed_registry.h"

using platform::mp3_write_silence;

// Silent MPEG-1 Layer III streams as the writer makes them: each rate and channel count, a lone
// frame (too short to confirm), a stream cut inside a frame, one behind leading junk, one with a
// frame header damaged, and bytes that are not MP3 at all.
KD_FUZZ_SEEDS(mp3) {
    sink.add("stereo_44100.mp3", mp3_write_silence(6, 44100, 2));
    sink.add("mono_48000.mp3", mp3_write_silence(4, 48000, 1));
    sink.add("stereo_32000.mp3", mp3_write_silence(3, 32000, 2));
    sink.add("lone_frame.mp3", mp3_write_silence(1, 44100, 1));
    const std::vector<uint8_t> whole = mp3_write_silence(5, 48000, 2);
    sink.add("cut.mp3", std::vector<uint8_t>(whole.begin(), whole.begin() + 4 * 384 + 284));
    std::vector<uint8_t> junk(300, 0x55);
    const std::vector<uint8_t> after = mp3_write_silence(4, 44100, 1);
    junk.insert(junk.end(), after.begin(), after.end());
    sink.add("leading_junk.mp3", junk);
    std::vector<uint8_t> damaged = mp3_write_silence(5, 44100, 2);
    damaged[417 * 2 + 2] = 0xF0; // a bad bit-rate index in the third frame
    sink.add("damaged_header.mp3", damaged);
    sink.add("text.mp3", std::string_view("ID3 but nothing after it"));
}
