#pragma once
// The audio stand-in's mix written to a WAV file of the test's own and read back, with the measures
// the tests take of it: loudness (RMS) over a span of frames, per side, and the pitch of a tone by its
// zero crossings. Also a tone encoded as MP3 with LAME, as known input.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/Audio/audio_output.h"
#include "mp3_encoder/mp3_encoder.h"

// The frames of a 48 kHz stereo 16-bit WAV, left and right interleaved; empty when it is not one.
inline std::vector<int16_t> read_wav_frames(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVEfmt ", 8) != 0 ||
        std::memcmp(bytes.data() + 36, "data", 4) != 0)
        return {};
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + 40, 4);
    if (size > bytes.size() - 44)
        return {};
    std::vector<int16_t> out(size / 2);
    std::memcpy(out.data(), bytes.data() + 44, out.size() * 2);
    return out;
}

// Root mean square, in full scale, of one side (0 left, 1 right) over frames [first, first + count).
inline double wav_rms(const std::vector<int16_t>& frames, size_t side, size_t first, size_t count) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = first; i < first + count && i * 2 + side < frames.size(); ++i, ++n) {
        const double v = frames[i * 2 + side] / 32768.0;
        sum += v * v;
    }
    return n ? std::sqrt(sum / double(n)) : 0.0;
}

// The frequency of a tone on one side over a span, from its rising zero crossings.
inline double wav_frequency(const std::vector<int16_t>& frames, size_t side, size_t first, size_t count) {
    size_t first_crossing = 0, last_crossing = 0, crossings = 0;
    for (size_t i = first + 1; i < first + count && i * 2 + side < frames.size(); ++i) {
        if (frames[(i - 1) * 2 + side] < 0 && frames[i * 2 + side] >= 0) {
            if (crossings == 0)
                first_crossing = i;
            last_crossing = i;
            ++crossings;
        }
    }
    return crossings > 1 ? double(crossings - 1) * platform::audio_output_rate / double(last_crossing - first_crossing) : 0.0;
}

// Known input encoded at the top bit rate, where the encoder keeps a tone's level (at 128 kbit/s it
// comes back about 5 % quieter).
inline std::vector<uint8_t> known_mp3(const std::vector<float>& samples, uint32_t rate, uint32_t channels) {
    return encode_mp3(samples, rate, channels, 320);
}

// A sine tone of that frequency and peak as MP3 (48 kHz, so it plays at the output's rate unchanged).
inline std::vector<uint8_t> tone_mp3(double frequency, double seconds, float peak, uint32_t channels = 1,
                                     uint32_t rate = 48000) {
    const size_t frames = size_t(seconds * rate);
    std::vector<float> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            samples[i * channels + c] = peak * float(std::sin(6.283185307179586 * frequency * double(i) / rate));
    return known_mp3(samples, rate, channels);
}

// A tone (and on a second channel its octave) at half scale, at a bit rate of its own.
inline std::vector<uint8_t> tone_mp3_at(double seconds, uint32_t rate, uint32_t channels, uint32_t kbps) {
    const size_t frames = size_t(seconds * rate);
    std::vector<float> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            samples[i * channels + c] = 0.5f * float(std::sin(6.283185307179586 * 440.0 * (c + 1) * double(i) / rate));
    return encode_mp3(samples, rate, channels, kbps);
}

// A stream the decoder has to work through: a 22.05 kHz mono tone, a 44.1 kHz stereo one, 1500 zero
// bytes (more than the decoder looks ahead for a frame's start) and the stereo tone again. Its scanned
// length reaches into the last tone.
inline std::vector<uint8_t> mp3_with_a_gap() {
    std::vector<uint8_t> bytes = tone_mp3_at(0.1, 22050, 1, 32);
    const std::vector<uint8_t> stereo = tone_mp3_at(0.1, 44100, 2, 128);
    bytes.insert(bytes.end(), stereo.begin(), stereo.end());
    bytes.insert(bytes.end(), 1500, 0);
    bytes.insert(bytes.end(), stereo.begin(), stereo.end());
    return bytes;
}

// The run's output opened on a WAV file of the test's own, closed and read back by frames().
class wav_capture_t {
public:
    explicit wav_capture_t(const std::string& tag)
        : path_(std::filesystem::temp_directory_path() / ("kd_" + tag + "_" + std::to_string(getpid()) + ".wav")) {
        std::string error;
        opened_ = platform::audio_open_wav_output(path_.string(), error);
    }
    ~wav_capture_t() {
        platform::audio_close_output();
        std::filesystem::remove(path_);
    }
    bool opened() const { return opened_; }
    // Closes the output (its header written) and reads what it holds.
    std::vector<int16_t> frames() {
        platform::audio_close_output();
        return read_wav_frames(path_);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    bool opened_ = false;
};
