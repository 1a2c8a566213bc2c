#include "mp3_encoder.h"

#include <lame/lame.h>

#include <algorithm>
#include <cstdarg>
#include <memory>

namespace {

struct encoder_deleter_t {
    void operator()(lame_global_flags* gf) const { lame_close(gf); }
};

// The library's messages would go to standard error; a refusal is told by its result.
void quiet(const char*, va_list) {}

// Frames handed to the encoder at a time.
constexpr size_t block = 4096;

} // namespace

std::vector<uint8_t> encode_mp3(const float* samples, size_t frames, uint32_t rate, uint32_t channels,
                                uint32_t kbps) {
    if ((channels != 1 && channels != 2) || (!samples && frames) || frames > size_t(INT32_MAX))
        return {};
    std::unique_ptr<lame_global_flags, encoder_deleter_t> gf(lame_init());
    if (!gf)
        return {};
    lame_set_errorf(gf.get(), quiet);
    lame_set_debugf(gf.get(), quiet);
    lame_set_msgf(gf.get(), quiet);
    lame_set_in_samplerate(gf.get(), int(rate));
    lame_set_out_samplerate(gf.get(), int(rate));
    lame_set_num_channels(gf.get(), int(channels));
    lame_set_mode(gf.get(), channels == 1 ? MONO : JOINT_STEREO);
    lame_set_VBR(gf.get(), vbr_off);
    lame_set_brate(gf.get(), int(kbps));
    lame_set_quality(gf.get(), 5);
    // The info frame is what lets a decoder trim the encoder's delay and padding.
    lame_set_bWriteVbrTag(gf.get(), 1);
    lame_set_write_id3tag_automatic(gf.get(), 0);
    if (lame_init_params(gf.get()) < 0 || lame_get_out_samplerate(gf.get()) != int(rate) ||
        lame_get_brate(gf.get()) != int(kbps))
        return {};

    std::vector<uint8_t> out;
    // The library's own bound for a block: 1.25 x samples + 7200.
    std::vector<uint8_t> chunk(block * 5 / 4 + 7200);
    std::vector<float> left(block), right(block);
    for (size_t at = 0; at < frames; at += block) {
        const size_t n = std::min(block, frames - at);
        for (size_t i = 0; i < n; ++i) {
            const float* frame = samples + (at + i) * channels;
            left[i] = std::clamp(frame[0], -1.0f, 1.0f);
            right[i] = channels == 2 ? std::clamp(frame[1], -1.0f, 1.0f) : left[i];
        }
        const int got = lame_encode_buffer_ieee_float(gf.get(), left.data(), right.data(), int(n), chunk.data(),
                                                      int(chunk.size()));
        if (got < 0)
            return {};
        out.insert(out.end(), chunk.begin(), chunk.begin() + got);
    }
    const int flushed = lame_encode_flush(gf.get(), chunk.data(), int(chunk.size()));
    if (flushed < 0)
        return {};
    out.insert(out.end(), chunk.begin(), chunk.begin() + flushed);

    // The encoder left its first frame empty for the info frame, which it can only fill in now (none
    // when its frames are too small to hold one).
    const size_t tag = lame_get_lametag_frame(gf.get(), chunk.data(), chunk.size());
    if (tag > chunk.size() || tag > out.size())
        return {};
    std::copy(chunk.begin(), chunk.begin() + std::ptrdiff_t(tag), out.begin());
    return out;
}
