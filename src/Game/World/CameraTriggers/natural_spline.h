#pragma once
// The key spline of paths: keys {time, position, rotation in degrees}.
// Temporary: it keeps the keys it is given; solving and evaluating the curves come with paths.
#include <cstdint>
#include <vector>

#include "Core/Math/vector.h"

class natural_spline_t {
public:
    // Nothing happens for 0 keys; otherwise the previous keys are replaced by copies of these.
    void set_keys(uint32_t count, const float3* positions, const float3* rotations, const float* times, bool closed);

    uint32_t count() const { return uint32_t(times_.size()); }
    const std::vector<float3>& positions() const { return positions_; }
    const std::vector<float3>& rotations() const { return rotations_; }
    const std::vector<float>& times() const { return times_; }
    bool closed() const { return closed_; }

private:
    std::vector<float3> positions_;
    std::vector<float3> rotations_;
    std::vector<float> times_;
    bool closed_ = false;
};
