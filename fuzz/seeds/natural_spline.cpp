/*
 * Packs spline test cases into bytes: a mode, a key count, then raw floats for the keys and the
 * queries after them. The count is passed separately from the floats, so a seed can declare more
 * keys than it supplies.
 */
#include <cstring>
#include <initializer_list>
#include <limits>

#include "seeds/seed_registry.h"

namespace {

// Mode byte, key count, then seven floats per key (time, position, rotation) and the query floats.
std::vector<uint8_t> spline_seed(uint8_t mode, uint16_t count, std::initializer_list<float> floats) {
    // The count is stored low byte first: 1500 is 0x05DC, giving 0xDC then 0x05. The floats below
    // keep the host's byte order.
    std::vector<uint8_t> bytes = {mode, uint8_t(count & 0xFF), uint8_t(count >> 8)};
    for (float f : floats) {
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    return bytes;
}

} // namespace

KD_FUZZ_SEEDS(natural_spline) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    sink.add("line.bin", spline_seed(0, 2, {0, 0, 0, 0, 0, 0, 0, 10, 100, 0, 0, 0, 0, 0, 7, 5, 7, 0, 7, -1}));
    // Key times run from 0 to 4, so queries -1 and 40 fall outside them on either side, while 3
    // lands exactly on a key.
    sink.add("open5.bin", spline_seed(0, 5, {0, 0, 0, 0, 0, 0, 0, 1, 10, 0, 0, 45, 0, 0, 2, 10, 10, 0, -45, 0, 0,
                                             3, 0, 10, 0, 45, 0, 0, 4, 0, 0, 0, 0, 0, 0, 2.5f, 3, -1, 40}));
    sink.add("closed1.bin", spline_seed(1, 1, {0, 1, 2, 3, 4, 5, 6, 0, 1}));
    sink.add("closed2.bin", spline_seed(5, 2, {0, 0, 0, 0, 0, 0, 0, 1, 5, 0, 0, 0, 0, 0, 0.05f, 3}));
    sink.add("closed3.bin", spline_seed(5, 3, {0, 0, 0, 0, 0, 0, 0, 1, 5, 0, 0, 90, 0, 0, 1, 0, 5, 0, 180, 0, 0,
                                               0.05f, 4}));
    // 1500 keys are declared, but only 11 floats follow: one full key and four more.
    sink.add("accumulating.bin", spline_seed(3, 1500, {0.25f, 1, -2, 3, 10, 20, 30, 0.5f, 4, 4, 4}));
    sink.add("still.bin", spline_seed(2, 3, {1, 5, 5, 5, 0, 0, 0}));
    sink.add("nan_time.bin", spline_seed(0, 3, {0, 0, 0, 0, 0, 0, 0, nan, 1, 1, 1, 0, 0, 0, 2, 2, 2, 2, 0, 0, 0}));
    // The third key stops after its position, with 18 of the 21 floats that three keys need.
    sink.add("inf_values.bin", spline_seed(1, 3, {-inf, 0, 0, 0, 0, 0, 0, 0, inf, 1, 1, 0, 0, 0, inf, nan, 2, 2}));
    sink.add("equal_times.bin", spline_seed(0, 2, {1, 0, 0, 0, 0, 0, 0, 1, 3, 3, 3, 0, 0, 0}));
    sink.add("huge_times.bin", spline_seed(1, 3, {-1e30f, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 2, 2, 2, 0, 0,
                                                  0, 1e30f, 1e30f}));
}
