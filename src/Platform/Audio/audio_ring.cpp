#include "Platform/Audio/audio_ring.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
    const uint32_t at = uint32_t(written & (capacity_ - 1));
    const uint32_t first = std::min(n, capacity_ - at);
    std::memcpy(data_.get() + size_t(at) * 2, frames, size_t(first) * 4);
    std::memcpy(data_.get(), frames + size_t(first) * 2, size_t(n - first) * 4);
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
    read_.store(read + n, std::memory_order_release);
    return n;
}

audio_feed_t::audio_feed_t(uint32_t capacity, uint32_t prime) : ring_(capacity), prime_(std::min(prime, ring_.capacity())) {}

void audio_feed_t::fill(int16_t* out, uint32_t frames) {
    uint32_t got = 0;
    if (!primed_ && ring_.queued() >= prime_)
        primed_ = true;
    if (primed_) {
        got = ring_.pull(out, frames);
        if (got < frames) {
            primed_ = false;
            if (fed_.load(std::memory_order_acquire))
                underruns_.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    std::memset(out + size_t(got) * 2, 0, size_t(frames - got) * 4);
}

} // namespace platform
