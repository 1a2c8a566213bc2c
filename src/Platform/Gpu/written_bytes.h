#pragma once
// The bytes of a buffer written since its last discard, exact to the byte, in memory sized once with
// the buffer. Locks that each begin where the last one ended (a dynamic buffer filled front to back)
// only extend one run of bytes; any other lock puts the run into a bit-per-byte map first. So the
// usual lock costs a few comparisons, any lock at most its length / 64 words, and none the heap. A
// discard clears only the words the map was given.
#include <algorithm>
#include <cstdint>
#include <vector>

namespace platform {

class gpu_written_bytes_t {
public:
    explicit gpu_written_bytes_t(uint32_t size) : words_((size_t(size) + 63) / 64) {}

    // Marks [first, last) written; true when some of it was written already.
    bool mark(uint32_t first, uint32_t last) {
        if (first == run_end_ && span_end_ == 0) {
            // Writing on from the run with nothing in the map: nothing to look at.
            run_end_ = std::max(run_end_, last);
            writing_on_from_ = run_end_;
            return false;
        }
        if (first >= last)
            return false;
        const bool seen = (first < run_end_ && last > run_first_) || marked(first, last);
        if (first != run_end_) {
            set(run_first_, run_end_);
            run_first_ = first;
        }
        run_end_ = last;
        writing_on_from_ = span_end_ == 0 ? run_end_ : no_offset;
        return seen;
    }
    // Whether a write from `first` (below the largest offset) only extends the run, with nothing in
    // the map: one comparison, for the lock that immediate geometry makes for every batch.
    bool extends(uint32_t first) const { return first == writing_on_from_; }
    // After extends(first): [first, last) written, for a last past first.
    void extend(uint32_t last) { run_end_ = writing_on_from_ = last; }
    // Nothing written.
    void clear() {
        if (span_first_ < span_end_)
            std::fill(words_.begin() + span_first_, words_.begin() + span_end_, uint64_t(0));
        span_first_ = UINT32_MAX;
        span_end_ = 0;
        run_first_ = run_end_ = writing_on_from_ = 0;
    }

private:
    static uint64_t mask(uint32_t w, uint32_t w0, uint32_t w1, uint32_t first, uint32_t last) {
        const uint64_t all = ~uint64_t(0);
        return (w == w0 ? all << (first % 64) : all) & (w == w1 ? all >> (63 - (last - 1) % 64) : all);
    }
    // Whether the map holds any byte of [first, last); the map's span answers most asks alone.
    bool marked(uint32_t first, uint32_t last) const {
        const uint32_t w0 = first / 64, w1 = (last - 1) / 64;
        if (w1 < span_first_ || w0 >= span_end_)
            return false;
        uint64_t seen = 0;
        for (uint32_t w = w0; w <= w1; ++w)
            seen |= words_[w] & mask(w, w0, w1, first, last);
        return seen != 0;
    }
    void set(uint32_t first, uint32_t last) {
        if (first >= last)
            return;
        const uint32_t w0 = first / 64, w1 = (last - 1) / 64;
        for (uint32_t w = w0; w <= w1; ++w)
            words_[w] |= mask(w, w0, w1, first, last);
        span_first_ = std::min(span_first_, w0);
        span_end_ = std::max(span_end_, w1 + 1);
    }

    static constexpr uint32_t no_offset = UINT32_MAX;

    std::vector<uint64_t> words_;
    uint32_t span_first_ = UINT32_MAX, span_end_ = 0; // the words that may hold a mark
    uint32_t run_first_ = 0, run_end_ = 0;             // written, not yet in the map
    uint32_t writing_on_from_ = 0;                     // run_end_ while the map is empty, else no_offset
};

} // namespace platform
