/*
 * Loads a model's node tree, keeps its matrices and bounds up to date, and fills instances from
 * loaded models. Nodes lie in one array with parents before children, and a subtree is taken as
 * one run of it, so a single forward pass computes world matrices and hiding a subtree touches one
 * range. Reading ends by deriving the layer mask and the bounds, and binding copies that result
 * into an instance. Instances share the meshes but have their own nodes. An instance also records
 * its place in a render list, which lets it leave without a search.
 */
#include "Render/model_data.h"

#include <algorithm>

#include "Core/binary_stream.h"
#include "Render/layers.h"
#include "Render/mesh.h"
#include "Render/model_read.h"
#include "Render/resources.h"

namespace {

constexpr uint32_t model_file_version = 8;
// The smallest node: the has-mesh word, the name's length, the local matrix, the subtree word and
// the parent.
constexpr uint32_t smallest_node_bytes = 80;

// Skinned, but their bounds come from their mesh boxes.
constexpr stringhash exempt_from_bone_bounds[] = {
    name_hash("objects/playerfighters/playerfighter_b/playerfighter_b"),
    name_hash("objects/playerfighters/playerfighter_b/playerfighter_b_black"),
};

// Nodes with their meshes. A node after the first must name a parent before it, and every bone a
// node of the model: the world pass and the skinning index the node array with them.
bool read_nodes(binary_stream_t& stream, std::vector<model_node_t>& nodes) {
    uint32_t count = 0;
    if (!stream.read_u32(count) || !qor3d::stream_holds(stream, count, smallest_node_bytes))
        return false;
    nodes.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        model_node_t& node = nodes[i];
        uint32_t has_mesh = 0, parent = 0;
        if (!stream.read_u32(has_mesh))
            return false;
        if (has_mesh != 0) {
            node.mesh = std::make_shared<qor3d::mesh_t>();
            if (!node.mesh->read(stream))
                return false;
        }
        if (!qor3d::read_name(stream, node.name) || stream.read(node.local_matrix.m, 64, 2) != 64 ||
            !stream.read_u32(node.subtree) || !stream.read_u32(parent))
            return false;
        node.node_index = i;
        node.parent = int32_t(parent);
        if (i > 0 && parent >= i)
            return false;
    }
    // A bone may name a node that comes after its mesh's node, so the limit is the whole count,
    // not the current index.
    for (const model_node_t& node : nodes)
        if (node.mesh)
            for (uint32_t b : node.mesh->bone_nodes)
                if (b >= count)
                    return false;
    return true;
}

// The subtree word holds both a node count and the hidden bit. Node 3 with a count of 4 changes
// nodes 3 to 6, and a count of 0 still changes the node itself. Showing clears the bit on the
// whole run, also on nodes hidden by an inner call.
void set_subtree_hidden(std::vector<model_node_t>& nodes, uint32_t first, bool hidden) {
    if (first >= nodes.size())
        return;
    const uint64_t count = std::max<uint32_t>(1, nodes[first].subtree & node_subtree_mask);
    const uint64_t end = std::min<uint64_t>(nodes.size(), first + count);
    for (uint64_t i = first; i < end; ++i)
        nodes[i].subtree = hidden ? nodes[i].subtree | node_hidden_bit : nodes[i].subtree & ~node_hidden_bit;
}

} // namespace

uint32_t default_node_layer_mask() {
    const int32_t highlight = qor3d::layer_id("HIGHLIGHT");
    // With HIGHLIGHT at layer 5 the mask is 0xFFFFFFDF. An id outside 0 to 31 has no bit to clear,
    // so all layers stay on.
    return highlight >= 0 && highlight < 32 ? ~(1u << highlight) : 0xFFFFFFFFu;
}

// The render list and index are left alone, since they say where this instance stands, not what it
// shows.
void model_data_t::assign(const model_data_t& other) {
    if (&other == this)
        return;
    nodes = other.nodes;
    for (model_node_t& n : nodes)
        n.overrides = nullptr; // lent to the original's nodes, not to these
    bounds = other.bounds;
    model = other.model;
    object_marker = other.object_marker;
    animations = other.animations;
    layer_mask = other.layer_mask;
}

// Forgets the render list without taking the entry out of it, so a listed instance has to leave
// first, as bind_model does.
void model_data_t::clear() {
    nodes.clear();
    bounds = aabb_t();
    model = stringhash();
    render_list = nullptr;
    render_index = 0;
    object_marker = float4();
    animations = nullptr;
    layer_mask = 0;
}

bool model_data_t::read(binary_stream_t& stream) {
    clear();
    uint32_t version = 0;
    if (!stream.read_u32(version) || version != model_file_version)
        return false;
    bool whole = read_nodes(stream, nodes);
    uint32_t has_animations = 0;
    whole = whole && stream.read_u32(has_animations);
    if (whole && has_animations != 0) {
        auto set = std::make_shared<animation_set_t>();
        whole = set->read(stream);
        animations = std::move(set);
    }
    if (!whole) {
        clear();
        return false;
    }
    update_mesh_flags();
    update_transforms(false);
    return true;
}

void model_data_t::update_transforms(bool keep_world) {
    if (nodes.empty())
        return;
    // With keep_world the world matrices stand as they are and only the bounds are worked out from
    // them.
    if (!keep_world) {
        nodes[0].world_matrix = nodes[0].local_matrix;
        for (size_t i = 1; i < nodes.size(); ++i) {
            model_node_t& node = nodes[i];
            // Files always name an earlier parent; a node built by hand without one is a root.
            if (node.parent >= 0 && size_t(node.parent) < i)
                node.world_matrix.mul(node.local_matrix, nodes[size_t(node.parent)].world_matrix);
            else
                node.world_matrix = node.local_matrix;
        }
    }
    const bool exempt = std::find(std::begin(exempt_from_bone_bounds), std::end(exempt_from_bone_bounds), model) !=
                        std::end(exempt_from_bone_bounds);
    bounds.reset();
    for (model_node_t& node : nodes) {
        const qor3d::mesh_t* mesh = node.mesh.get();
        if (!mesh)
            continue;
        if (mesh->is_mesh() && !mesh->bone_nodes.empty() && !exempt) {
            // Bones move the vertices: a cube around each bone instead of touching them.
            node.bounds.reset();
            for (uint32_t b : mesh->bone_nodes)
                if (b < nodes.size())
                    node.bounds.merge(aabb_t::from_matrix_cube(nodes[b].world_matrix));
        } else {
            if (!mesh->bounds.is_valid())
                continue;
            node.bounds = aabb_t::transform(node.world_matrix, mesh->bounds);
        }
        bounds.merge(node.bounds);
    }
}

model_node_t* model_data_t::find_node(stringhash name) {
    for (model_node_t& node : nodes)
        if (node.name == name)
            return &node;
    return nullptr;
}

void model_data_t::hide_subtree(uint32_t node) { set_subtree_hidden(nodes, node, true); }

void model_data_t::show_subtree(uint32_t node) { set_subtree_hidden(nodes, node, false); }

void model_data_t::set_render_list(model_render_list_t* list) {
    if (list == render_list)
        return;
    // A list emptied behind the instance's back has nothing of it left to remove.
    if (render_list && render_index < render_list->size() && (*render_list)[render_index] == this) {
        // The last entry fills the gap, so removal costs the same at any list length but changes
        // the order: taking B from A, B, C, D leaves A, D, C, and D's index becomes 1.
        model_render_list_t& old = *render_list;
        model_data_t* last = old.back();
        old[render_index] = last;
        last->render_index = render_index;
        old.pop_back();
    }
    if (list) {
        // The list holds the instance's bare address, so the instance must not move while it is
        // listed.
        list->push_back(this);
        render_index = uint32_t(list->size() - 1);
    } else {
        render_index = 0;
    }
    render_list = list;
}

void model_data_t::update_mesh_flags() {
    layer_mask = 0;
    for (const model_node_t& node : nodes)
        if (node.mesh)
            layer_mask |= node.mesh->layer_mask;
}

namespace qor3d {

bool bind_model(model_data_t& instance, stringhash name) {
    // Kept here because leaving the list sets the member to null. The instance leaves before its
    // content changes and rejoins only when the model is found; otherwise it stays empty and
    // unlisted, but with the name.
    model_render_list_t* list = instance.render_list;
    instance.set_render_list(nullptr);
    if (const model_data_t* loaded = find_model(name)) {
        instance.assign(*loaded);
        instance.model = name;
        instance.set_render_list(list);
        return true;
    }
    instance.clear();
    instance.model = name;
    return false;
}

} // namespace qor3d
