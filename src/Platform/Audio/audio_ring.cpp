/*
 * Moves stereo frames through a circular buffer and shapes what comes out for playback. Positions
 * only count upwards and are masked to find a slot, so written minus read is what is queued, and a
 * full ring differs from an empty one. The feed pulls from that ring on each request, then scales
 * the frames in place where playback begins or runs dry.
 */
#include "Platform/Audio/audio_ring.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace platform {

audio_ring_t::audio_ring_t(uint32_t capacity)
    : capacity_(std::bit_ceil(std::max(capacity, 2u))) {
    data_.reset(new int16_t[size_t(capacity_) * 2]());
}

uint32_t audio_ring_t::queued() const {
    const uint64_t written = written_.load(std::memory_order_acquire);
    const uint64_t read = read_.load(std::memory_order_acquire);
    return uint32_t(written - read);
}

void audio_ring_t::clear() { read_.store(written_.load(std::memory_order_relaxed), std::memory_order_release); }

uint32_t audio_ring_t::push(const int16_t* frames, uint32_t count) {
    const uint64_t written = written_.load(std::memory_order_relaxed);
    const uint64_t read = read_.load(std::memory_order_acquire);
    const uint32_t n = std::min(count, capacity_ - uint32_t(written - read));
    // The mask works because the capacity is a power of two. With 1024 frames of room and written
    // at 2000, a push of 400 starts at slot 976, puts 48 there and the other 352 at the front.
    const uint32_t at = uint32_t(written & (capacity_ - 1));
    const uint32_t first = std::min(n, capacity_ - at);
    std::memcpy(data_.get() + size_t(at) * 2, frames, size_t(first) * 4);
    std::memcpy(data_.get(), frames + size_t(first) * 2, size_t(n - first) * 4);
    // Stored only after both copies, or the puller could read frames not yet filled in.
    written_.store(written + n, std::memory_order_release);
    return n;
}

uint32_t audio_ring_t::pull(int16_t* out, uint32_t count) {
    const uint64_t read = read_.load(std::memory_order_relaxed);
    const uint64_t written = written_.load(std::memory_order_acquire);
    const uint32_t n = std::min(count, uint32_t(written - read));
    const uint32_t at = uint32_t(read & (capacity_ - 1));
    const uint32_t first = std::min(n, capacity_ - at);
    std::memcpy(out, data_.get() + size_t(at) * 2, size_t(first) * 4);
    std::memcpy(out + size_t(first) * 2, data_.get(), size_t(n - first) * 4);
    // Until this store the pusher counts these slots as occupied, so it must follow the copies
    // out.
    read_.store(read + n, std::memory_order_release);
    return n;
}

// A prime above the ring's capacity could never be reached, hence the cap.
audio_feed_t::audio_feed_t(uint32_t capacity, uint32_t prime, uint32_t fade)
    : ring_(capacity), prime_(std::min(prime, ring_.capacity())), gains_(fade) {
    // A raised cosine: its slope is gentlest where the wave is loudest, at either end.
    for (uint32_t i = 0; i < fade; ++i)
        gains_[i] = float(0.5 - 0.5 * std::cos(std::numbers::pi * double(i + 1) / double(fade + 1)));
}

void audio_feed_t::fill(int16_t* out, uint32_t frames) {
    uint32_t got = 0;
    if (!primed_ && ring_.queued() >= prime_) {
        primed_ = true;
        faded_in_ = 0;
    }
    if (primed_) {
        const uint32_t fade = uint32_t(gains_.size());
        const uint32_t queued = ring_.queued();
        // With 512 frames asked for and a fade of 240, 752 must be queued. At 600 it plays 512,
        // fades the last 240 and stops; the 88 left count towards the next prime.
        if (queued >= frames + fade) {
            got = ring_.pull(out, frames);
            shape(out, got, 0);
        } else {
            got = ring_.pull(out, std::min(queued, frames));
            shape(out, got, std::min(got, fade));
            primed_ = false;
            if (fed_.load(std::memory_order_acquire))
                underruns_.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    std::memset(out + size_t(got) * 2, 0, size_t(frames - got) * 4);
}

// Needs `fading_out` no larger than `frames`, or the index from the end would wrap. In a short
// stretch both fades may scale the same frame.
void audio_feed_t::shape(int16_t* out, uint32_t frames, uint32_t fading_out) {
    const uint32_t fade = uint32_t(gains_.size());
    const auto scale = [&](uint32_t frame, float gain) {
        for (int c = 0; c < 2; ++c) {
            int16_t& s = out[size_t(frame) * 2 + size_t(c)];
            s = int16_t(std::lrint(float(s) * gain));
        }
    };
    // `faded_in_` carries over between calls, so a fade longer than one request continues in the
    // next.
    for (uint32_t i = 0; faded_in_ < fade && i < frames; ++i)
        scale(i, gains_[faded_in_++]);
    for (uint32_t j = 0; j < fading_out; ++j)
        scale(frames - 1 - j, gains_[j]);
}

} // namespace platform
