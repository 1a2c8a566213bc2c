#pragma once
// What an MP3 stream in memory holds, read by a real decoder (libmpg123) through read and seek over
// the bytes: sample rate and channels of its first frame, and the length in samples the decoder
// reports after scanning the whole stream. The audio stand-in makes sounds from it; kdtool prints it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

struct mp3_info_t {
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint64_t length = 0; // samples per channel
};

struct mp3_error_t {
    std::string reason;
    uint64_t offset = 0; // where the decoder stood in the input when it gave up
};

// True with the information when the decoder finds a format and a length above zero; otherwise
// false, with the reason when error is given. The bytes are only read during the call.
bool mp3_read_info(const void* data, size_t size, mp3_info_t& info, mp3_error_t* error = nullptr);

} // namespace platform
