#pragma once
// Silent MPEG-1 Layer III frames at 128 kbit/s, for tests, seeds and benchmarks: each frame a header
// and zeroed side information and data, which decoders take as 1152 samples of silence. No info
// frame is written, so decoders report the stream untrimmed.
#include <cstdint>
#include <vector>

namespace platform {

constexpr uint32_t mp3_samples_per_frame = 1152;

// The frames one after another; rate 32000, 44100 or 48000 and 1 or 2 channels (others give an
// empty vector).
std::vector<uint8_t> mp3_write_silence(uint32_t frames, uint32_t rate, uint32_t channels);

// The size of one such frame (no padding), 0 for a rate it cannot write.
uint32_t mp3_frame_size(uint32_t rate);

} // namespace platform
