// Posing a model instance from its animations.
#include <vector>

#include "Render/model_data.h"

namespace {

// Two slots of poses and touched flags, grown to the largest node count animated and reused, so a
// frame's animation allocates nothing once they have grown. Main thread only.
struct pose_scratch_t {
    // Room for the models a stage animates from the start: the first animation of one allocates nothing.
    static constexpr size_t reserved_nodes = 256;
    pose_scratch_t() {
        for (int s = 0; s < 2; ++s) {
            poses[s].reserve(reserved_nodes);
            touched[s].reserve(reserved_nodes);
        }
    }

    std::vector<node_pose_t> poses[2];
    std::vector<uint8_t> touched[2];

    void prepare(size_t node_count) {
        for (int s = 0; s < 2; ++s) {
            if (poses[s].size() < node_count) {
                poses[s].resize(node_count);
                touched[s].resize(node_count);
            }
            std::fill_n(touched[s].begin(), node_count, uint8_t(0));
        }
    }
};

pose_scratch_t model_pose_scratch;

} // namespace

float model_data_t::animation_length(stringhash name) const {
    const animation_t* a = animations ? animations->find(name) : nullptr;
    return a ? a->length : 0.0f;
}

bool model_data_t::animate(stringhash animation_a, float time_a, bool loop_a, stringhash animation_b, float time_b,
                           float weight, bool loop_b) {
    if (!animations)
        return false;
    const animation_t* a = animations->find(animation_a);
    const animation_t* b = weight > 0.0f ? animations->find(animation_b) : nullptr;
    if (!a && !b)
        return false;
    const uint32_t n = uint32_t(nodes.size());
    pose_scratch_t& scratch = model_pose_scratch;
    scratch.prepare(n);
    if (a)
        sample_animation(*a, time_a, loop_a, scratch.poses[0].data(), scratch.touched[0].data(), n);
    if (b)
        sample_animation(*b, time_b, loop_b, scratch.poses[1].data(), scratch.touched[1].data(), n);

    bool posed = false;
    for (uint32_t j = 0; j < n; ++j) {
        const bool by_a = scratch.touched[0][j], by_b = scratch.touched[1][j];
        if (!by_a && !by_b)
            continue;
        node_pose_t pose;
        if (by_a && by_b) {
            const node_pose_t& pa = scratch.poses[0][j];
            const node_pose_t& pb = scratch.poses[1][j];
            pose.position = pa.position * (1 - weight) + pb.position * weight;
            pose.scale = pa.scale * (1 - weight) + pb.scale * weight;
            pose.rotation = blend_rotation(pa.rotation, pb.rotation, weight);
        } else {
            pose = scratch.poses[by_a ? 0 : 1][j];
        }
        nodes[j].local_matrix.from_scale_rotation_translation(pose.scale, pose.rotation, pose.position);
        posed = true;
    }
    return posed;
}
