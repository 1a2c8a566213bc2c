#pragma once
// What the 3D renderer draws: free render objects and the nodes of model instances, listed in the
// render world, and the per-layer draw lists that each pass builds from it: culled against a frustum,
// sorted by depth, every lit item carrying up to eight point lights of the frame's light table.
#include <bit>
#include <cstdint>
#include <vector>

#include "Core/Math/aabb.h"
#include "Core/Math/vector.h"

class binary_stream_t;
class model_data_t;
struct model_node_t;

namespace qor3d {

struct frustum_t;

// Layer masks are 32 bits wide, but only layers 0 to 15 have a list.
constexpr uint32_t render_layer_count = 16;
constexpr uint32_t queued_layers = (1u << render_layer_count) - 1;
// Lights one item takes, one byte each of its light mask.
constexpr uint32_t item_light_limit = 8;
// Table entries a queue build looks at: a larger count is taken as this.
constexpr uint32_t queue_light_limit = 254;

// An object's place in the render world's list, so that its removal is constant time. A copy of an
// object is not listed, so it starts with no place; an assignment keeps the target's.
struct world_slot_t {
    static constexpr uint32_t none = UINT32_MAX;
    uint32_t index = none;

    world_slot_t() = default;
    world_slot_t(const world_slot_t&) {}
    world_slot_t& operator=(const world_slot_t&) { return *this; }
};

class renderobject_t {
public:
    virtual ~renderobject_t() = default;

    // Meshes answer true: model nodes draw them with their instance's transforms and bones.
    virtual bool is_mesh() const { return false; }
    // The bounds (minimum, then maximum); a mesh reads its whole mesh instead. False, and the bounds
    // kept, when the stream ends before them.
    virtual bool read(binary_stream_t& stream);
    // Draws the object for one layer number.
    virtual void draw(uint32_t layer) = 0;

    aabb_t bounds; // world space; empty at construction, and an empty box is never culled
    // The whole sort depth of a free object; for a mesh, a bias added to each node's view depth.
    float sort_value = 0.0f;
    uint32_t layer_mask = 0; // bit n: drawn in layer n
    world_slot_t world_slot; // kept by render_world_t
};

// Unsigned keys that sort as the floats do (negative below positive, -0 just below +0).
inline uint32_t sortable_key(float value) {
    const uint32_t bits = std::bit_cast<uint32_t>(value);
    return bits ^ ((bits & 0x80000000u) ? 0xFFFFFFFFu : 0x80000000u);
}

// The first eight of the first `count` lights (position xyz, radius squared in w) whose sphere
// reaches the box, packed one-based, the last found in the lowest byte; 0 for none.
uint64_t select_lights(const aabb_t& box, uint32_t count, const float4* positions);

} // namespace qor3d

// One entry of a layer list: a model node with its instance, or a free render object (no instance).
struct draw_item_t {
    uint32_t key = 0;
    void* object = nullptr; // model_node_t when model is set, else qor3d::renderobject_t; null: dropped
    model_data_t* model = nullptr;
    uint64_t light_mask = 0; // one-based light-table indices, one per byte, 0 = none

    model_node_t* node() const { return model ? static_cast<model_node_t*>(object) : nullptr; }
    qor3d::renderobject_t* render_object() const {
        return model ? nullptr : static_cast<qor3d::renderobject_t*>(object);
    }
    // The world box of the node or object; null for a dropped item.
    const aabb_t* box() const;
};

struct render_queue_t {
    // Room for a busy stage from the start, so that a frame in which more comes into view allocates
    // nothing; beyond it the lists grow once and keep their room.
    static constexpr size_t reserved_items = 512;
    render_queue_t();

    std::vector<draw_item_t> layers[qor3d::render_layer_count];
    // The sort's working room, kept from build to build like the lists.
    std::vector<uint64_t> sort_keys, sort_keys_scratch;
    std::vector<draw_item_t> sort_items;

    // Empties every list, keeping the room.
    void clear();
    // Draws the layer's list in order. Free objects draw themselves; model nodes draw with their
    // instance's nodes as the bone-matrix source and its object marker set. Each item gets its lights
    // in the point-light constants and the pixel-shader variant of its light count; a node smaller
    // than the minimum squared size (when above 0) is skipped. Without light positions (or colours)
    // the light constants are zeroed once. Layers of 16 or more draw nothing. The light layers are
    // not read.
    void draw_layer(uint32_t layer, float min_size_squared, const float4* light_positions,
                    const float4* light_colours, const int32_t* light_layers) const;
    // Drops (nulls) every item of the layer that none of the first `count` lights reaches; items with
    // an empty box stay.
    void drop_unlit_items(uint32_t layer, uint32_t count, const float4* light_positions);
    // The light masks of the layer's items with a box, again from the first min(count, 255) lights.
    void update_light_masks(uint32_t layer, uint32_t count, const float4* light_positions);
};

// Lists what it is given and owns none of it: model instances (kept by the instances themselves
// through set_render_list) and free render objects.
struct render_world_t {
    // Room reserved like a queue's: a model instance that starts being drawn allocates nothing.
    static constexpr size_t reserved_entries = 1024;
    render_world_t();

    std::vector<model_data_t*> models;
    // Changed through add_object and remove_object, which keep each object's place in it.
    std::vector<qor3d::renderobject_t*> objects;

    // Lists the object once; nothing when it is listed already (or null). An object is listed in one
    // world at a time.
    void add_object(qor3d::renderobject_t* o);
    // The last object takes the place of the removed one, in constant time; nothing when it is not
    // listed (or null).
    void remove_object(qor3d::renderobject_t* o);
    // Whether the object is listed here.
    bool lists(const qor3d::renderobject_t* o) const {
        const uint32_t i = o->world_slot.index;
        return i < objects.size() && objects[i] == o;
    }

    // Fills the queue's lists of the wanted layers (0 to 15) with what the frustum does not cull,
    // sorted by key: instance boxes first, then their nodes against the planes the instance box
    // crosses, then free objects. Layers in `back_to_front` sort far first; items in `lit` layers
    // take up to eight of the first min(light_count, 254) lights. Allocates only while the lists
    // grow.
    void build_queue(render_queue_t& queue, uint32_t wanted, uint32_t back_to_front, uint32_t lit,
                     uint32_t light_count, const float4* light_positions, const qor3d::frustum_t& frustum) const;
};
