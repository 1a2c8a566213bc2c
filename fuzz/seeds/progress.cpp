#include <cstdint>
#include <initializer_list>
#include <vector>

#include "seeds/seed_registry.h"

namespace {

// A block and tracker (words given by index), the session byte, the held achievements, then the
// operations.
std::vector<uint8_t> seed(std::initializer_list<std::pair<int, uint32_t>> words, uint8_t session, uint8_t held,
                          std::initializer_list<uint8_t> ops, std::initializer_list<uint8_t> tracker = {}) {
    std::vector<uint8_t> s(156 + 12, 0);
    for (const auto& [index, value] : words)
        for (int b = 0; b < 4; ++b)
            s[size_t(4 * index + b)] |= uint8_t(value >> (8 * b));
    size_t at = 156;
    for (uint8_t t : tracker)
        s[at++] = t;
    s.push_back(session);
    s.push_back(held);
    s.insert(s.end(), ops.begin(), ops.end());
    return s;
}

} // namespace

KD_FUZZ_SEEDS(progress) {
    // An arcade stage: start, play, a boss, completion, the campaign's end.
    sink.add("arcade_run", seed({}, 0x10, 0,
                                {28, 3, 1, 4, 11, 25, 200, 12, 255, 1, 12, 255, 1, 16, 17, 5, 18, 27, 0, 40, 2,
                                 19, 20, 31}));
    // Group 1 one short of complete: the grant and group 2's promotion in one pass.
    sink.add("group_one", seed({{0, 1u << 9}, {5, 200}, {6, 3}, {7, 4}}, 0x10, 0, {1, 2, 1, 0, 0, 0}));
    // Saved mid-pass: the guard byte set, group 1's rules met, row 10 granted elsewhere.
    sink.add("guard_set", seed({{1, 0x1E00u}, {3, 1u << 25 | 1u << 3}, {38, 1}}, 0x10, 0, {31}));
    // The story prologue on route 1: the grant of row 11 alone.
    sink.add("prologue", seed({}, 0x01, 0, {11, 29, 0, 1, 19, 9, 132}));
    // Play time across every threshold, the piano, out-of-range indexes.
    sink.add("play_time", seed({{36, 1799}}, 0x20, 0xFF,
                               {7, 0x50, 0xD3, 0, 0, 8, 3, 63, 3, 0xFF, 6, 7, 4, 9, 0xFF, 0xFF, 0xFF, 0xFF, 2, 5, 39}));
    // A story stage on the alternative narration, with every word but one set.
    sink.add("story", seed({{28, 0x1F8}, {29, 0x1F8}, {30, 0x1F8}, {31, 0x1F8}, {32, 0x1F8}, {33, 0x1F8}}, 0x71, 0x0F,
                           {29, 1, 1, 11, 19, 22, 40, 20}, {0, 0, 0, 0, 2, 0, 0, 0, 1}));
    // A challenge's completion and boss training.
    sink.add("challenge", seed({}, 0x06 | 0x30, 0, {30, 13, 0, 11, 19}));
    sink.add("boss_training", seed({}, 0x08, 0x03, {11, 16, 18, 11, 18}));
}
