#pragma once
// kdr_link_to_3d_node_t attaches its subtree to a named node of an animated model: the nearest ancestor
// that is a model, searched once on activation, gives the node whose world transform the link takes on
// activation and, when "continuous", every frame, so that effects, colliders and emitters below it follow
// a turret or a limb.
#include <cstdint>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"

struct model_node_t;

class kdr_link_to_3d_node_t : public entity_t {
    KD_ENTITY_CLASS(kdr_link_to_3d_node_t)
public:
    // Binds to the node.
    void on_activated() override;
    // Follows the node when "continuous" and the node was found.
    void update() override;

    // Forgets the node, then searches the nearest model ancestor (never a farther one) for the first node
    // named "node_name"; when found, remembers it and takes its transform.
    void bind_to_node();
    // The remembered node while its model is alive and still has it there; null otherwise.
    const model_node_t* node() const;

    // Reflected.
    stringhash node_name;
    uint8_t continuous = 1;

    // The found node: its model's entity id (0 for none) and its index among the model's nodes.
    uint32_t model_id = 0;
    uint32_t node_index = 0;

private:
    void follow(const model_node_t& node);
};
