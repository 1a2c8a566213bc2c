#pragma once
// MP3 encoding with Debian's LAME library, for what makes sounds: the content build's default sounds,
// and the tests, seeds and benchmarks that need a known signal in a real stream. The game itself
// only decodes, so the engine does not link this.
//
// The stream is MPEG Layer III at a constant bit rate, without ID3 tags, and begins with an info frame
// that carries the encoder's delay and padding, so a gapless decoder gives back exactly the samples
// encoded (at the lowest bit rates the frames are too small for it: decoders then give whole frames). The
// same samples and settings give the same bytes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

// samples: frames x channels floats, interleaved, full scale at +-1 (beyond is clipped). rate: a
// rate MPEG has (32000, 44100, 48000; 16000 to 24000 as MPEG-2); channels 1 or 2; kbps a bit rate
// of it (32 to 320 for MPEG-1).
// Empty when the encoder refuses the settings.
std::vector<uint8_t> encode_mp3(const float* samples, size_t frames, uint32_t rate, uint32_t channels,
                                uint32_t kbps = 128);
inline std::vector<uint8_t> encode_mp3(const std::vector<float>& samples, uint32_t rate, uint32_t channels,
                                       uint32_t kbps = 128) {
    return encode_mp3(samples.data(), channels ? samples.size() / channels : 0, rate, channels, kbps);
}

// A known signal: a 440 Hz tone at half scale (its octave on a second channel), `seconds` long.
inline std::vector<uint8_t> encode_tone_mp3(double seconds, uint32_t rate, uint32_t channels, uint32_t kbps) {
    const size_t frames = size_t(seconds * rate);
    std::vector<float> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            samples[i * channels + c] = 0.5f * float(std::sin(6.283185307179586 * 440.0 * (c + 1) * double(i) / rate));
    return encode_mp3(samples, rate, channels, kbps);
}

// A stream a decoder has to work through: a 22.05 kHz mono tone, a 44.1 kHz stereo one, 1500 zero bytes
// (more than a decoder looks ahead for a frame's start) and the stereo tone again. Its scanned length
// reaches into the last tone.
inline std::vector<uint8_t> encode_mp3_with_a_gap() {
    std::vector<uint8_t> bytes = encode_tone_mp3(0.1, 22050, 1, 32);
    const std::vector<uint8_t> stereo = encode_tone_mp3(0.1, 44100, 2, 128);
    bytes.insert(bytes.end(), stereo.begin(), stereo.end());
    bytes.insert(bytes.end(), 1500, 0);
    bytes.insert(bytes.end(), stereo.begin(), stereo.end());
    return bytes;
}
