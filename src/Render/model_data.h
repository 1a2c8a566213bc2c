#pragma once
// A model instance: its nodes in pre-order and the name hash of the loaded model it copies, and the
// render list it is registered in. Temporary: the model file is not read yet and nodes carry no
// meshes, so a loaded model has no nodes until the model reader lands.
#include <cstdint>
#include <vector>

#include "Core/Math/aabb.h"
#include "Core/Math/matrix.h"
#include "Core/stringhash.h"

class binary_stream_t;

struct model_node_t {
    stringhash name;
    float4x4 local_matrix = float4x4::identity_matrix();
    float4x4 world_matrix = float4x4::identity_matrix();
    int parent = -1;
};

class model_data_t;
// The render world's model-instance array.
using model_render_list_t = std::vector<model_data_t*>;

class model_data_t {
public:
    model_data_t() = default;
    // Copies take nodes, bounds and model hash, never the render-list registration.
    model_data_t(const model_data_t& other) { assign(other); }
    model_data_t& operator=(const model_data_t& other) {
        assign(other);
        return *this;
    }

    // Copies nodes, bounds and model hash, not the render-list registration.
    void assign(const model_data_t& other);
    // Empties the nodes (keeping their room), empties the bounds, zeroes the model hash and forgets
    // the render list without leaving it: owners leave their list first.
    void clear();

    // Reads a model file into the instance. Temporary: only clears it.
    void read(binary_stream_t& stream);
    // Moves the instance from its render list to another (null: none). The list's last instance
    // takes the place it leaves.
    void set_render_list(model_render_list_t* list);
    // A loaded model's meshes and animation set, which its instances share; the resource registry
    // calls it when the model's level is released. Temporary: nodes own nothing yet.
    void destroy_shared();

    std::vector<model_node_t> nodes;
    aabb_t bounds;
    stringhash model;
    model_render_list_t* render_list = nullptr;
    uint32_t render_index = 0;
};

namespace qor3d {

// Takes the instance out of its render list; when the name is loaded, makes it a copy of the loaded
// model, records the name and puts it back into that list: true. Otherwise clears it, records the
// name and returns false, leaving it out of any list.
bool bind_model(model_data_t& instance, stringhash name);

} // namespace qor3d
