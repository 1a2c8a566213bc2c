/*
 * Builds silent MP3 streams by filling a zeroed buffer with frames of equal size and writing only
 * the 4 header bytes of each. The rate picks both the header's index and the frame size, so a
 * decoder finds each header where the one before says it is.
 */
#include "Platform/Audio/mp3_writer.h"

#include <cstddef>

namespace platform {
namespace {

constexpr uint32_t bitrate = 128000;
constexpr uint8_t bitrate_index_128k = 9;

int rate_index(uint32_t rate) {
    switch (rate) {
    case 44100:
        return 0;
    case 48000:
        return 1;
    case 32000:
        return 2;
    default:
        return -1;
    }
}

} // namespace

// 144 is 1152 samples over 8 bits a byte. 48000 gives 384 bytes, 32000 gives 576, and 44100 gives
// 417 with the fraction dropped, which matches the padding bit left clear.
uint32_t mp3_frame_size(uint32_t rate) { return rate_index(rate) < 0 ? 0 : 144 * bitrate / rate; }

std::vector<uint8_t> mp3_write_silence(uint32_t frames, uint32_t rate, uint32_t channels) {
    const int index = rate_index(rate);
    if (index < 0 || (channels != 1 && channels != 2))
        return {};
    const uint32_t size = mp3_frame_size(rate);
    std::vector<uint8_t> out(std::size_t(frames) * size, 0);
    for (uint32_t f = 0; f < frames; ++f) {
        uint8_t* h = out.data() + std::size_t(f) * size;
        h[0] = 0xFF;                                    // frame sync
        h[1] = 0xFB;                                    // sync, MPEG-1, Layer III, no CRC
        // At 48000 this is 9 << 4 | 1 << 2, or 0x94.
        h[2] = uint8_t(bitrate_index_128k << 4 | index << 2); // no padding
        h[3] = channels == 1 ? 0xC0 : 0x00;             // mono or stereo, no emphasis
    }
    return out;
}

} // namespace platform
