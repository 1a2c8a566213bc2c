#include "Game/World/CameraTriggers/link_to_node.h"

#include "Core/property_types.h"
#include "Render/model_entity.h"

KD_ENTITY_FACTORY(kdr_link_to_3d_node_t, entity_t, "Icons\\link.png") {
    add_stringhash_property(this, "node_name", &kdr_link_to_3d_node_t::node_name);
    add_bool_property(this, "continuous", &kdr_link_to_3d_node_t::continuous);
}

void kdr_link_to_3d_node_t::on_activated() { bind_to_node(); }

void kdr_link_to_3d_node_t::update() {
    if (!continuous)
        return;
    if (const model_node_t* n = node())
        follow(*n);
}

void kdr_link_to_3d_node_t::bind_to_node() {
    model_id = 0;
    node_index = 0;
    entity_t* e = parent;
    while (e && !e->is_kind_of(model_t::static_class_index()))
        e = e->parent;
    if (!e)
        return;
    model_data_t& model = static_cast<model_t*>(e)->model;
    const model_node_t* found = model.find_node(node_name);
    if (!found)
        return;
    model_id = e->id;
    node_index = uint32_t(found - model.nodes.data());
    follow(*found);
}

// The model is looked up by id and the node checked again, since the model can go or be bound to
// another model file while the link lives.
const model_node_t* kdr_link_to_3d_node_t::node() const {
    if (model_id == 0)
        return nullptr;
    entity_t* e = entity_id_map_lookup(model_id);
    if (!e || !e->is_kind_of(model_t::static_class_index()))
        return nullptr;
    const model_data_t& model = static_cast<model_t*>(e)->model;
    if (node_index >= model.nodes.size() || model.nodes[node_index].name != node_name)
        return nullptr;
    return &model.nodes[node_index];
}

// The node's Z direction and axis lengths, with any skew between its axes taken out. A node without a Z
// length, or whose Y runs along its Z, gives no frame to straighten: its matrix is taken as it is.
void kdr_link_to_3d_node_t::follow(const model_node_t& n) {
    const float4x4& m = n.world_matrix;
    const float sx = length(m.axis(0)), sy = length(m.axis(1)), sz = length(m.axis(2));
    float4x4 w = m;
    if (sz > 0.0f) {
        const float3 zn = m.axis(2) / sz;
        const float3 x = cross(m.axis(1), zn);
        const float lx = length(x);
        if (lx > 0.0f) {
            const float3 xn = x / lx;
            w.axis(0) = xn * sx;
            w.axis(1) = cross(zn, xn) * sy;
            w.axis(2) = zn * sz;
        }
    }
    set_world_matrix(w);
}
