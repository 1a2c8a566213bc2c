#pragma once
// Key-frame animations of a model's nodes. An animation has a rate (keys per second), a length in
// seconds and tracks; a track drives one node by position, rotation (quaternion x, y, z, w) and
// scale keys, each channel with its own number of keys. The set belongs to the loaded model and is
// shared by its instances.
#include <cstdint>
#include <map>
#include <vector>

#include "Core/Math/vector.h"
#include "Json/stringhash.h"

class binary_stream_t;

struct animation_track_t {
    uint32_t node = 0;
    std::vector<float3> positions;
    std::vector<float4> rotations;
    std::vector<float3> scales;
};

struct animation_t {
    float rate = 0;
    float length = 0;
    std::vector<animation_track_t> tracks;
};

// By name hash; of two animations with one name the first read is kept.
struct animation_set_t {
    std::map<stringhash, animation_t> animations;

    const animation_t* find(stringhash name) const;
    // The count and the animations of a model file. False when the file is damaged (a count or a
    // name longer than the bytes left); what was read stays.
    bool read(binary_stream_t& stream);
};

// One node's pose.
struct node_pose_t {
    float3 position;
    float4 rotation;
    float3 scale;
};

// The rotation between q0 (f = 0) and q1 (f = 1) along the shorter arc: spherical weights, or plain
// linear ones when the two are closer than 0.0001 in 1 - dot. Not renormalised.
float4 blend_rotation(const float4& q0, float4 q1, float f);

// The pose of every node a track drives, sampled at `time` seconds into the animation (wrapped
// into its length when looping): keys k = floor(time x rate) and k + 1, each held at the
// channel's last key. `touched` marks the nodes posed. Tracks of a node not below the node count
// of `poses`, or with a channel without keys, are skipped.
void sample_animation(const animation_t& animation, float time, bool loop, node_pose_t* poses, uint8_t* touched,
                      uint32_t node_count);
