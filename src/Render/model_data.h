#pragma once
// A model: a tree of nodes in pre-order, each with a name, a local and a world matrix and optionally a
// mesh, and an optional set of key-frame animations. The loaded model (read from an "sph" entry) makes
// its meshes and animation set; an instance is a copy that shares them and has its own transforms,
// bounds, visibility and render-list registration. Meshes and animations are held by counted
// reference, so an instance whose model's level is released keeps what it shows until it binds again,
// is cleared or goes.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "Core/Math/aabb.h"
#include "Core/Math/matrix.h"
#include "Json/stringhash.h"
#include "Render/animation.h"

class binary_stream_t;

namespace qor3d {
class mesh_t;
}

// A shader constant that game code sets while a node draws: the register (of a one-register name)
// and a block of two float4, the value to set and room for what the register held.
struct shader_constant_override_t {
    uint32_t reg = 0;
    float4* block = nullptr;
};
using shader_constant_overrides_t = std::vector<shader_constant_override_t>;

// The subtree word: the node count of the node's subtree (itself included) and the hidden bit.
constexpr uint32_t node_subtree_mask = 0x7FFFFFFFu;
constexpr uint32_t node_hidden_bit = 0x80000000u;

// Every layer bit but HIGHLIGHT's: nodes join the hit-flash layer only when game code says so.
uint32_t default_node_layer_mask();

struct model_node_t {
    // Lent, not owned, by what sets constants while the node draws, and never dangling: a ship lends
    // its list to its own model's nodes and its panels' (its children, which go before it); the other
    // lenders (render and time constants, enemies) hold theirs in a constant_override_owner_t, which
    // takes it back from the nodes when its holder goes or lends it to another model. A copy of a
    // model starts without any: its own lenders fill them.
    const shader_constant_overrides_t* overrides = nullptr;
    std::shared_ptr<qor3d::mesh_t> mesh;                    // shared with the loaded model
    stringhash name;
    float4x4 local_matrix = float4x4::identity_matrix();
    float4x4 world_matrix = float4x4::identity_matrix();
    uint32_t node_index = 0;
    uint32_t subtree = 0;
    int32_t parent = -1;
    aabb_t bounds;
    uint32_t layer_mask = default_node_layer_mask();

    bool hidden() const { return (subtree & node_hidden_bit) != 0; }
    // The world matrix into "worldMtx", the overrides into their registers, the mesh drawn for the
    // layer, the overridden registers given back. The caller sets the bone-matrix source.
    void draw(uint32_t layer) const;
};

class model_data_t;
// The render world's model-instance array.
using model_render_list_t = std::vector<model_data_t*>;

class model_data_t {
public:
    model_data_t() = default;
    // Copies take nodes (sharing their meshes, without the constants lent to the original's nodes),
    // bounds, model hash, object marker, animations and layer mask, never the render-list registration.
    model_data_t(const model_data_t& other) { assign(other); }
    model_data_t& operator=(const model_data_t& other) {
        assign(other);
        return *this;
    }

    void assign(const model_data_t& other);
    // Empties the nodes (keeping their room, dropping their meshes), empties the bounds, zeroes the
    // model hash, object marker, animations and layer mask and forgets the render list without leaving
    // it: owners leave their list first.
    void clear();

    // Reads a model file into the instance, with meshes and animations of its own. True for a whole
    // version-8 file; any other version, or a damaged file, leaves the instance empty.
    bool read(binary_stream_t& stream);
    // World matrices in one pass down the node array (unless keep_world), then node and instance
    // bounds. Skinned meshes take cubes of half size 60 around their bone nodes.
    void update_transforms(bool keep_world);
    // Poses node local matrices from animation A and, when the weight is above 0, animation B
    // blended in by the weight; nodes that neither drives keep theirs. True when a node was posed.
    // World matrices are not recomputed.
    bool animate(stringhash animation_a, float time_a, bool loop_a, stringhash animation_b, float time_b, float weight,
                 bool loop_b);
    // Seconds; 0 without that animation.
    float animation_length(stringhash name) const;
    // The first node of that name, or null.
    model_node_t* find_node(stringhash name);
    // Sets or clears the hidden bit of the node and the rest of its subtree (at least the node,
    // never past the last node).
    void hide_subtree(uint32_t node);
    void show_subtree(uint32_t node);
    // Moves the instance from its render list to another (null: none). The list's last instance
    // takes the place it leaves.
    void set_render_list(model_render_list_t* list);
    // The layer mask: the OR of the node meshes' layer masks.
    void update_mesh_flags();

    std::vector<model_node_t> nodes;
    aabb_t bounds;
    stringhash model;
    model_render_list_t* render_list = nullptr;
    uint32_t render_index = 0;
    float4 object_marker;
    std::shared_ptr<const animation_set_t> animations;
    uint32_t layer_mask = 0;
};

namespace qor3d {

// Takes the instance out of its render list; when the name is loaded, makes it a copy of the loaded
// model, records the name and puts it back into that list: true. Otherwise clears it, records the
// name and returns false, leaving it out of any list.
bool bind_model(model_data_t& instance, stringhash name);

// The nodes of the model instance being drawn, whose world matrices skin its meshes' parts; empty
// when no instance is being drawn. The render queue sets it around each node draw.
extern std::span<const model_node_t> bone_matrix_source;

} // namespace qor3d
