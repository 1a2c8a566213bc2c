#pragma once
// The key spline of every path (the camera's track and keys, path entities, spline-following actors):
// keys {time, position, rotation in degrees} with a C2 cubic through the positions and another through
// the rotations. The tangents are solved once when the keys are set: natural ends for an open spline, a
// seam made periodic by a short fixed iteration for a closed one. Evaluation is Hermite interpolation on
// the segment that brackets the time (the end segments extrapolate), or a walk back by path length.
#include <cstdint>
#include <span>
#include <vector>

#include "Core/Math/vector.h"

class natural_spline_t {
public:
    // The walk back samples the curve every this many time units.
    static constexpr float walk_step = 0.1f;
    // It gives up after this many samples (1000 time units) and returns the time reached, so a path
    // that does not move cannot hold a frame.
    static constexpr uint32_t max_walk_steps = 10000;

    // Replaces the keys by copies of these and solves both tangent channels. Nothing changes (false)
    // for 0 keys, or when a time is not finite or the times do not strictly increase (a segment of no
    // length has no slope). The inputs may be this spline's own arrays.
    bool set_keys(uint32_t count, const float3* positions, const float3* rotations, const float* times, bool closed);

    // Fewer than two keys evaluate to the key (or 0) with a zero tangent.
    float3 evaluate_position(float time) const;
    float3 evaluate_rotation(float time) const;
    float3 evaluate_position_tangent(float time) const;
    // The earlier time whose position lies `distance` of path length before the position at `time`;
    // 0 for a negative distance. A closed spline continues before its first key on its last segment.
    float time_at_distance_before(float time, float distance) const;

    // The segment whose cubic serves the time: the first for a time before the keys, the last after.
    uint32_t segment_of(float time) const;

    uint32_t count() const { return uint32_t(times_.size()); }
    bool closed() const { return closed_; }
    std::span<const float3> positions() const { return {channels_.data(), count()}; }
    std::span<const float3> rotations() const { return {channels_.data() + count(), count()}; }
    std::span<const float3> position_tangents() const { return {channels_.data() + 2 * count(), count()}; }
    std::span<const float3> rotation_tangents() const { return {channels_.data() + 3 * count(), count()}; }
    std::span<const float> times() const { return times_; }

private:
    float3 hermite(const float3* values, const float3* tangents, uint32_t segment, float time) const;
    float3 hermite_derivative(const float3* values, const float3* tangents, uint32_t segment, float time) const;

    // Positions, rotations, position tangents, rotation tangents: count each, in that order.
    std::vector<float3> channels_;
    std::vector<float> times_;
    bool closed_ = false;
};
