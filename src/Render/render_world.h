#pragma once
// What the 3D renderer draws: free render objects and model instances in the render world, and the
// per-layer draw lists that a pass builds from it. Temporary: the lists are kept, the queue is not
// built or drawn yet.
#include <cstdint>
#include <vector>

#include "Core/Math/aabb.h"

class binary_stream_t;
class model_data_t;

namespace qor3d {

constexpr uint32_t render_layer_count = 16;

class renderobject_t {
public:
    virtual ~renderobject_t() = default;

    // Meshes answer true: model nodes draw them with their instance's transforms and bones.
    virtual bool is_mesh() const { return false; }
    // The bounds (minimum, then maximum); a mesh reads its whole mesh instead. False when the
    // stream ended before them.
    virtual bool read(binary_stream_t& stream);
    // Draws the object for one layer number.
    virtual void draw(uint32_t layer) = 0;

    aabb_t bounds;
    float sort_value = 0.0f;
    uint32_t layer_mask = 0;
};

} // namespace qor3d

struct draw_item_t {
    uint32_t key = 0;
    const void* object = nullptr;
    model_data_t* model = nullptr;
    uint64_t light_mask = 0;
};

struct render_queue_t {
    std::vector<draw_item_t> layers[qor3d::render_layer_count];
};

// Lists what it is given; owns none of it. Removal swaps the last element into the gap.
struct render_world_t {
    std::vector<model_data_t*> models;
    std::vector<qor3d::renderobject_t*> objects;
    std::vector<uint32_t> values;

    void add_object(qor3d::renderobject_t* o) { objects.push_back(o); }
    void remove_object(qor3d::renderobject_t* o);
};
