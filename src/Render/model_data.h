#pragma once
// A model instance: its nodes in pre-order and the name hash of the loaded model it copies.
// Temporary: only what reflected mesh properties need until models are read from packages.
#include <vector>

#include "Core/Math/aabb.h"
#include "Core/Math/matrix.h"
#include "Core/stringhash.h"

struct model_node_t {
    stringhash name;
    float4x4 local_matrix = float4x4::identity_matrix();
    float4x4 world_matrix = float4x4::identity_matrix();
    int parent = -1;
};

class model_data_t {
public:
    // Copies nodes, bounds and model hash, not the render-list registration.
    void assign(const model_data_t& other);
    // Empties the nodes (keeping their room), empties the bounds and zeroes the model hash.
    void clear();

    std::vector<model_node_t> nodes;
    aabb_t bounds;
    stringhash model;
};

namespace qor3d {

// Makes the instance a copy of the loaded model with that name hash; when none is loaded, clears it,
// records the hash and returns false.
bool bind_model(model_data_t& instance, stringhash name);

} // namespace qor3d
