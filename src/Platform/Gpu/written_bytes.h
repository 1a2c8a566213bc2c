#pragma once
// The bytes of a buffer written since its last discard, one bit per byte in memory sized once with
// the buffer: a lock marks its range and learns whether it touched bytes already written, in time
// proportional to its length / 64 and without the heap. A discard clears only the span written.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {

class gpu_written_bytes_t {
public:
    explicit gpu_written_bytes_t(uint32_t size) : words_((size_t(size) + 63) / 64) {}

    // Marks [first, last) written; true when some of it was written already.
    bool mark(uint32_t first, uint32_t last) {
        if (first >= last)
            return false;
        const uint32_t w0 = first / 64, w1 = (last - 1) / 64;
        const uint64_t head = ~uint64_t(0) << (first % 64);
        const uint64_t tail = ~uint64_t(0) >> (63 - (last - 1) % 64);
        uint64_t seen = 0;
        for (uint32_t w = w0; w <= w1; ++w) {
            const uint64_t mask = (w == w0 ? head : ~uint64_t(0)) & (w == w1 ? tail : ~uint64_t(0));
            seen |= words_[w] & mask;
            words_[w] |= mask;
        }
        span_first_ = std::min(span_first_, w0);
        span_end_ = std::max(span_end_, w1 + 1);
        return seen != 0;
    }
    // Nothing written.
    void clear() {
        if (span_first_ < span_end_)
            std::fill(words_.begin() + span_first_, words_.begin() + span_end_, uint64_t(0));
        span_first_ = UINT32_MAX;
        span_end_ = 0;
    }

private:
    std::vector<uint64_t> words_;
    uint32_t span_first_ = UINT32_MAX, span_end_ = 0; // the words that may hold a mark
};

} // namespace platform
