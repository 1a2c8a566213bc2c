// Splines set from bytes: a mode byte (bit 0 closed, bit 1 times that accumulate so they mostly
// increase, bit 2 the last key repeats the first position), a 16-bit key count (at most 4096), then
// keys of seven floats each (time, position, rotation) taken cyclically from the rest, any of them
// NaN or infinite. The spline is evaluated and walked back at times and distances from the same bytes.
// A refused set must leave the previous keys, and a walk back must end.
#include <cmath>
#include <cstring>
#include <vector>

#include "Game/World/CameraTriggers/natural_spline.h"
#include "fuzz_target.h"

namespace {

class cyclic_reader_t {
public:
    cyclic_reader_t(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    float next_float() {
        uint8_t b[4] = {};
        for (uint8_t& x : b)
            x = size_ ? data_[at_++ % size_] : 0;
        float f;
        std::memcpy(&f, b, sizeof f);
        return f;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

bool same_bits(const float3& a, const float3& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const uint8_t mode = data[0];
    const uint32_t count = std::min<uint32_t>(uint32_t(data[1]) | uint32_t(data[2]) << 8, 4096);
    cyclic_reader_t in(data + 3, size - 3);

    std::vector<float3> positions(count), rotations(count);
    std::vector<float> times(count);
    for (uint32_t k = 0; k < count; ++k) {
        const float t = in.next_float();
        times[k] = (mode & 2) && k > 0 ? times[k - 1] + std::fabs(t) : t;
        positions[k] = {in.next_float(), in.next_float(), in.next_float()};
        rotations[k] = {in.next_float(), in.next_float(), in.next_float()};
    }
    if ((mode & 4) && count > 1)
        positions[count - 1] = positions[0];

    natural_spline_t spline;
    const float probe = count ? times[count / 2] : 0.0f;
    const bool accepted = spline.set_keys(count, positions.data(), rotations.data(), times.data(), mode & 1);
    if (accepted != (spline.count() == count && count > 0))
        __builtin_trap();

    // The same keys backwards are refused (unless there is one) and change nothing.
    const float3 before = spline.evaluate_position(probe);
    const uint32_t count_before = spline.count();
    std::vector<float> reversed(times.rbegin(), times.rend());
    if (!spline.set_keys(count, positions.data(), rotations.data(), reversed.data(), !(mode & 1)) &&
        (spline.count() != count_before || !same_bits(spline.evaluate_position(probe), before)))
        __builtin_trap();

    for (int i = 0; i < 8; ++i) {
        const float t = in.next_float();
        const float distance = in.next_float();
        (void)spline.evaluate_position(t);
        (void)spline.evaluate_rotation(t);
        (void)spline.evaluate_position_tangent(t);
        const float back = spline.time_at_distance_before(t, distance);
        if (distance < 0.0f && back != 0.0f)
            __builtin_trap();
        if (spline.segment_of(t) + 1 > std::max<uint32_t>(spline.count(), 2) - 1)
            __builtin_trap();
    }
    return 0;
}
