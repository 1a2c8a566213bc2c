/*
 * Simulates a bone chain as points that are pulled to fixed distances from one another. Activation
 * measures those distances in the rest pose, and each update then walks from head to tail, placing
 * a segment from its predecessor's new position. The segment positions persist between frames, and
 * that memory is what makes the body trail. The work is done on world matrices, and
 * apply_to_model() then derives the local ones and the hit sphere centres.
 */
#include "Game/Actors/Enemies/worm_chain.h"

#include <algorithm>
#include <string>

#include "Core/property_types.h"
#include "Game/Actors/Enemies/kelodrav_enemy.h"
#include "Render/resources.h"

KD_ENTITY_FACTORY(kdr_kukac_t, entity_t, nullptr) {
    add_string_property(this, "bone_name", &kdr_kukac_t::bone_name);
}

namespace {

float3 normalised(const float3& v) { return v / length(v); }

} // namespace

kelodrav_enemy_t* kdr_kukac_t::enemy() const {
    return parent && parent->is_kind_of(kelodrav_enemy_t::static_class_index()) ? static_cast<kelodrav_enemy_t*>(parent)
                                                                                 : nullptr;
}

void kdr_kukac_t::on_activated() {
    kelodrav_enemy_t* e = enemy();
    if (!e)
        return;
    segments.clear();
    segment_lengths.clear();
    segment_positions.clear();
    model_data_t& m = e->model;
    // An earlier run leaves the bones bent, which would spoil the distances measured below, so the
    // loaded model's local matrices are copied back first. Node 0 is skipped: spline_enemy_t, for
    // one, keeps its pose there.
    if (const model_data_t* rest = qor3d::find_model(m.model)) {
        const size_t n = std::min(m.nodes.size(), rest->nodes.size());
        for (size_t i = 1; i < n; ++i)
            m.nodes[i].local_matrix = rest->nodes[i].local_matrix;
    }
    m.update_transforms(false);

    // The names whole, however long the prefix: a cut one would name the same node for every number.
    // A chain has at most one segment per node.
    std::string name;
    for (size_t number = 0; number < m.nodes.size(); ++number) {
        name = bone_name;
        name += std::to_string(number);
        const model_node_t* node = m.find_node(stringhash(name.c_str()));
        // The first missing number ends the chain: bones 0, 1 and 3 give two segments.
        if (!node)
            break;
        const float3 p = node->world_matrix.translation();
        // The head has no predecessor, so there is one length fewer than segments: bones at x = 0,
        // 2 and 5 give lengths 2 and 3.
        if (!segment_positions.empty())
            segment_lengths.push_back(length(p - segment_positions.back()));
        segments.push_back(uint32_t(node - m.nodes.data()));
        segment_positions.push_back(p);
    }
    if (segments.empty())
        return;
    // One shift for the whole chain puts the head on the enemy and leaves the distances as
    // measured.
    const float3 d = e->get_world_matrix().translation() - segment_positions[0];
    for (size_t i = 0; i < segments.size(); ++i) {
        segment_positions[i] += d;
        m.nodes[segments[i]].world_matrix.translation() = segment_positions[i];
    }
    apply_to_model(*e);
}

void kdr_kukac_t::update() {
    kelodrav_enemy_t* e = enemy();
    if (!e || segments.empty())
        return;
    model_data_t& m = e->model;
    // The model may have been bound again since the chain was collected.
    for (uint32_t s : segments)
        if (s >= m.nodes.size())
            return;
    const float4x4& w = e->get_world_matrix();
    float4x4& head = m.nodes[segments[0]].world_matrix;
    segment_positions[0] = w.translation();
    // The bone's X axis runs backwards along the body, from a segment toward its follower, so it
    // starts as the enemy's reversed Z.
    head.axis(0) = -w.axis(2);
    head.axis(1) = w.axis(0);
    head.axis(2) = -w.axis(1);
    head.translation() = segment_positions[0];

    for (size_t i = 1; i < segments.size(); ++i) {
        float4x4& previous = m.nodes[segments[i - 1]].world_matrix;
        float4x4& current = m.nodes[segments[i]].world_matrix;
        const float3 p = previous.translation();
        const float3 to = segment_positions[i] - p;
        // A segment on its predecessor has no direction to keep: it stays as it is.
        if (dot(to, to) == 0.0f)
            continue;
        const float3 u = normalised(to);
        // The distance is restored exactly, by pulling or pushing: with a length of 2, a segment
        // found 5 away or 1 away ends up 2 away in the same direction.
        segment_positions[i] = p + u * segment_lengths[i - 1];
        current.translation() = segment_positions[i];
        previous.axis(0) = u;
        previous.axis(1) = normalised(cross(previous.axis(2), previous.axis(0)));
        previous.axis(2) = cross(previous.axis(0), previous.axis(1));
        // The twist passes down the chain by a quarter of the difference a frame. The next round,
        // where this segment is the previous one, makes its axes square again.
        current.axis(2) += (previous.axis(2) - current.axis(2)) * 0.25f;
    }

    aabb_t box;
    for (const float3& p : segment_positions) {
        box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y), std::min(box.min.z, p.z)};
        box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y), std::max(box.max.z, p.z)};
    }
    m.bounds = box;
    apply_to_model(*e);
}

void kdr_kukac_t::apply_to_model(kelodrav_enemy_t& e) {
    model_data_t& m = e.model;
    for (uint32_t s : segments) {
        model_node_t& node = m.nodes[s];
        if (node.parent < 0 || size_t(node.parent) >= m.nodes.size()) {
            node.local_matrix = node.world_matrix;
            continue;
        }
        float4x4 inverse;
        inverse.invert_affine(m.nodes[size_t(node.parent)].world_matrix);
        // World times the parent's inverse, so a later transform update from the local matrices
        // gives this same pose.
        node.local_matrix.mul_affine(node.world_matrix, inverse);
    }
    const size_t n = std::min(e.hit_spheres.size(), segments.size());
    if (n == 0)
        return;
    float4x4 to_enemy;
    // Hit sphere centres are kept in the enemy's own space, so the world positions are brought
    // back through its inverse.
    to_enemy.invert_affine(e.get_world_matrix());
    for (size_t i = 0; i < n; ++i)
        e.hit_spheres[i].center = transform_point(segment_positions[i], to_enemy);
}
