/*
 * Builds byte strings of a three-byte header, generated entries and query triples. All seeds but
 * cancelled.bin share the same five queries, so they differ only in header and entries.
 */
#include <string>
#include <vector>

#include "seeds/seed_registry.h"

namespace {

// hostile, amount, entries, then per entry {score, name length, detail size, details}, then queries.
std::vector<uint8_t> seed(uint8_t hostile, uint8_t amount, int entries, std::vector<uint8_t> queries) {
    std::vector<uint8_t> s{hostile, amount, uint8_t(entries)};
    for (int k = 0; k < entries; ++k) {
        s.push_back(uint8_t(100 - k));
        // Name lengths step by 5 and wrap below 64: entry 12 gets 60, entry 13 gets 1.
        s.push_back(uint8_t(k * 5 % 64));
        // Each run of five entries has detail sizes 20, 8, 8, 8 and 0.
        const uint8_t details = k % 5 == 0 ? 20 : k % 5 == 4 ? 0 : 8;
        s.push_back(details);
        for (uint8_t b = 0; b < details; ++b)
            s.push_back(uint8_t(60 + b));
    }
    s.insert(s.end(), queries.begin(), queries.end());
    return s;
}

// Query bytes: board + 20 x type, start, count (64: cancel at once).
std::vector<uint8_t> each_type() { return {3, 0, 10, 23, 0, 10, 43, 0, 10, 0, 2, 5, 18, 0, 63}; }

} // namespace

KD_FUZZ_SEEDS(leaderboard_entries) {
    sink.add("plain.bin", seed(0, 0, 30, each_type()));
    sink.add("whole_board.bin", seed(1, 0, 60, each_type()));
    sink.add("unterminated_names.bin", seed(2, 0, 20, each_type()));
    sink.add("lying_count.bin", seed(4, 200, 20, each_type()));
    sink.add("no_friends.bin", seed(8, 0, 20, each_type()));
    sink.add("throw_mid_loop.bin", seed(16, 3, 20, each_type()));
    sink.add("cancelled.bin", seed(0, 0, 10, {3, 0, 64 + 10, 23, 1, 64 + 4}));
    // 31 combines the hostile bits 1, 2, 4, 8 and 16 used singly above. With no entries, the
    // queries start at byte 3.
    sink.add("empty.bin", seed(31, 7, 0, each_type()));
}
