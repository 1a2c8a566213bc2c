/*
 * Writes mixed sound to a WAV file whose header goes out first and is written again at the end. A
 * successful open() leaves file_ set, write() appends samples and counts them in data_bytes_, and
 * finish() puts that count into the header and closes the file. Both open() and the destructor
 * call finish(), so an earlier file is completed before it is let go. A write error or the size
 * limit sets stopped_, which makes later writes return at once but still lets finish() complete
 * the header.
 */
#include "Platform/Audio/audio_wav_output.h"

#include <bit>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// The most sample bytes a WAV's 32-bit sizes can describe, whole frames.
constexpr uint64_t max_data_bytes = (0xFFFFFFFFull - 36) / 4 * 4;

// Least significant byte first on any host: 0x11223344 is stored as 44 33 22 11.
void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(v >> (8 * i));
}

void put16(uint8_t* at, uint16_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}

} // namespace

void audio_wav_header(uint8_t h[44], uint32_t data_bytes) {
    std::memcpy(h, "RIFF", 4);
    // Counts what follows this field: the 36 header bytes left after the first 8, plus the
    // samples. max_data_bytes keeps the sum within 32 bits.
    put32(h + 4, 36 + data_bytes);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1); // PCM
    put16(h + 22, 2);
    put32(h + 24, audio_output_rate);
    // Bytes per second: at 48000 frames of 4 bytes, 192000.
    put32(h + 28, audio_output_rate * 4);
    put16(h + 32, 4);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, data_bytes);
}

audio_wav_output_t::~audio_wav_output_t() { finish(); }

bool audio_wav_output_t::open(const std::string& path, std::string& error) {
    finish();
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) {
        error = "cannot write the sound to " + path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    data_bytes_ = 0;
    stopped_ = false;
    // Sizes that say "to the end of the file" until the real ones are known, so a run that is cut
    // short still leaves a file players read.
    uint8_t header[44];
    audio_wav_header(header, uint32_t(max_data_bytes));
    if (std::fwrite(header, 1, sizeof header, file_) != sizeof header) {
        error = "cannot write the sound to " + path + ": " + std::strerror(errno);
        // Closed here without finish(), since there is no sound to complete; the null file_ makes
        // later calls do nothing.
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    return true;
}

void audio_wav_output_t::fail(const char* why) {
    std::fprintf(stderr, "audio: %s: %s; the rest of the sound is not written\n", path_.c_str(), why);
    stopped_ = true;
}

void audio_wav_output_t::write(const int16_t* frames, uint32_t count) {
    if (!file_ || stopped_ || count == 0)
        return;
    uint64_t bytes = uint64_t(count) * 4;
    // A block that ends exactly on the limit does not stop the output; the next one is cut to 0
    // bytes here and reported below.
    if (data_bytes_ + bytes > max_data_bytes)
        bytes = max_data_bytes - data_bytes_;
    if constexpr (std::endian::native == std::endian::little) {
        if (std::fwrite(frames, 1, size_t(bytes), file_) != size_t(bytes)) {
            fail(std::strerror(errno));
            return;
        }
    } else {
        // Holds 64 frames at a time; its even size never splits a sample.
        uint8_t le[256];
        for (uint64_t at = 0; at < bytes; at += sizeof le) {
            const size_t n = size_t(std::min<uint64_t>(sizeof le, bytes - at));
            for (size_t i = 0; i < n; i += 2)
                put16(le + i, uint16_t(frames[(at + i) / 2]));
            if (std::fwrite(le, 1, n, file_) != n) {
                fail(std::strerror(errno));
                return;
            }
        }
    }
    // Reached only when the whole block was written, so the header does not count a failed one.
    data_bytes_ += bytes;
    if (bytes < uint64_t(count) * 4)
        fail("a WAV file holds no more than 4 GiB of sound (6 hours)");
}

void audio_wav_output_t::finish() {
    if (!file_)
        return;
    uint8_t header[44];
    audio_wav_header(header, uint32_t(data_bytes_));
    // Pushes out buffered samples first, so that their errors are seen before the header is
    // touched.
    bool ok = std::fflush(file_) == 0;
    // A file that cannot be rewound (a pipe) keeps the sizes that read to its end.
    if (ok && std::fseek(file_, 0, SEEK_SET) == 0)
        ok = std::fwrite(header, 1, sizeof header, file_) == sizeof header;
    // fclose can change errno, so the reason for an earlier failure is kept.
    const int saved = errno;
    if (std::fclose(file_) != 0 || !ok)
        std::fprintf(stderr, "audio: %s: could not be finished: %s\n", path_.c_str(),
                     std::strerror(ok ? errno : saved));
    file_ = nullptr;
}

} // namespace platform
