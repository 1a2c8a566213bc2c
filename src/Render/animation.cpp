/*
 * Reads key-frame animations from a model's stream into a map by name hash, and samples one of
 * them into node poses. Reading checks each count against the bytes left before it makes room.
 * Sampling turns the time into a key index and a fraction shared by all tracks, then clamps the
 * index for each channel, mixing positions and scales linearly and rotations along the arc.
 */
#include "Render/animation.h"

#include <cmath>

#include "Core/binary_stream.h"
#include "Render/model_read.h"

namespace {

// The smallest animation: its name's length, rate, length and track count; the smallest track:
// its node and three key counts.
constexpr uint32_t smallest_animation_bytes = 16;
constexpr uint32_t smallest_track_bytes = 16;

template <class T>
bool read_keys(binary_stream_t& stream, std::vector<T>& keys) {
    uint32_t count = 0;
    // The count is checked before the resize, so a damaged one cannot ask for a huge allocation.
    if (!stream.read_u32(count) || !qor3d::stream_holds(stream, count, sizeof(T)))
        return false;
    keys.resize(count);
    stream.read(keys.data(), uint32_t(count * sizeof(T)), 2);
    return true;
}

bool read_animation(binary_stream_t& stream, animation_t& a) {
    uint32_t track_count = 0;
    if (stream.read(&a.rate, 4, 2) != 4 || stream.read(&a.length, 4, 2) != 4 || !stream.read_u32(track_count) ||
        !qor3d::stream_holds(stream, track_count, smallest_track_bytes))
        return false;
    a.tracks.resize(track_count);
    for (animation_track_t& t : a.tracks)
        if (!stream.read_u32(t.node) || !read_keys(stream, t.positions) || !read_keys(stream, t.rotations) ||
            !read_keys(stream, t.scales))
            return false;
    return true;
}

float3 mix(const float3& a, const float3& b, float f) { return a * (1 - f) + b * f; }

} // namespace

const animation_t* animation_set_t::find(stringhash name) const {
    auto it = animations.find(name);
    return it == animations.end() ? nullptr : &it->second;
}

bool animation_set_t::read(binary_stream_t& stream) {
    uint32_t count = 0;
    if (!stream.read_u32(count) || !qor3d::stream_holds(stream, count, smallest_animation_bytes))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        stringhash name;
        animation_t a;
        if (!qor3d::read_name(stream, name) || !read_animation(stream, a))
            return false;
        // emplace leaves an existing entry alone, which is what keeps the first of two equal
        // names.
        animations.emplace(name, std::move(a));
    }
    return true;
}

float4 blend_rotation(const float4& q0, float4 q1, float f) {
    float d = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    // q and -q are the same rotation; flipping one makes the dot positive, which picks the shorter
    // arc.
    if (d < 0) {
        q1 = -q1;
        d = -d;
    }
    float w0 = 1 - f, w1 = f;
    // Near 1 the sine below nears zero, and rounding may lift d above 1, where acos gives no
    // number; both cases keep the linear weights. Example: d = 0.7071 and f = 0.5 give theta 0.785
    // and both weights 0.541.
    if (1 - d > 0.0001f) {
        const float theta = std::acos(d);
        const float s = std::sin(theta);
        w0 = std::sin((1 - f) * theta) / s;
        w1 = std::sin(f * theta) / s;
    }
    return q0 * w0 + q1 * w1;
}

void sample_animation(const animation_t& a, float time, bool loop, node_pose_t* poses, uint8_t* touched,
                      uint32_t node_count) {
    // fmod keeps the sign, and a zero length gives not-a-number; the test below turns both into
    // the first key. Example: time 1.25, length 1 and rate 30 give t = 7.5, so k = 7 and f = 0.5.
    if (loop)
        time = std::fmod(time, a.length);
    float t = time * a.rate;
    if (!(t > 0)) // negative, zero or not a number
        t = 0;
    // The key index saturates: a time too large for it holds every channel at its last key.
    const double whole = std::floor(double(t));
    const bool saturated = whole >= 4294967295.0;
    const uint32_t k = saturated ? 0xFFFFFFFFu : uint32_t(whole);
    const float f = saturated ? 0.0f : float(double(t) - whole);
    for (const animation_track_t& track : a.tracks) {
        if (track.node >= node_count || track.positions.empty() || track.rotations.empty() || track.scales.empty())
            continue;
        // Needs n of at least 1, which the skip above ensures. With k = 7, a channel of 5 keys
        // gets 4 and 4 and is held, not mixed.
        auto keys = [k](size_t n, uint32_t& k0, uint32_t& k1) {
            const uint32_t last = uint32_t(n - 1);
            k0 = k < last ? k : last;
            k1 = k < last ? k + 1 : last;
        };
        node_pose_t& pose = poses[track.node];
        uint32_t k0, k1;
        keys(track.positions.size(), k0, k1);
        pose.position = k0 == k1 ? track.positions[k0] : mix(track.positions[k0], track.positions[k1], f);
        keys(track.scales.size(), k0, k1);
        pose.scale = k0 == k1 ? track.scales[k0] : mix(track.scales[k0], track.scales[k1], f);
        keys(track.rotations.size(), k0, k1);
        pose.rotation = k0 == k1 ? track.rotations[k0] : blend_rotation(track.rotations[k0], track.rotations[k1], f);
        // Marks are only set here, never cleared, and other poses stay as they were, so the caller
        // prepares both arrays.
        touched[track.node] = 1;
    }
}
