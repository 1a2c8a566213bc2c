#pragma once
// The mix written to a WAV file instead of played: 48 kHz, stereo, 16-bit PCM. The header is written
// at the start with sizes to be filled in and gets them when the output finishes; a file that cannot
// take more (a write error, or the 4 GiB a WAV can describe) says so once and keeps what it has.
#include <cstdint>
#include <cstdio>
#include <string>

#include "Platform/Audio/audio_output.h"

namespace platform {

class audio_wav_output_t final : public audio_output_t {
public:
    audio_wav_output_t() = default;
    ~audio_wav_output_t() override;

    // Creates the file (replacing one of that name) and writes its header; false with the reason.
    bool open(const std::string& path, std::string& error);
    void write(const int16_t* frames, uint32_t count) override;
    bool live() const override { return false; }
    void finish() override;

    uint64_t frames_written() const { return data_bytes_ / 4; }

private:
    void fail(const char* why);

    std::FILE* file_ = nullptr;
    std::string path_;
    uint64_t data_bytes_ = 0;
    bool stopped_ = false; // nothing more is written
};

// The 44-byte header of a 48 kHz stereo 16-bit PCM WAV file holding data_bytes of samples.
void audio_wav_header(uint8_t header[44], uint32_t data_bytes);

} // namespace platform
