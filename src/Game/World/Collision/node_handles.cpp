#include "Game/World/Collision/node_handles.h"

#include <unordered_map>
#include <vector>

#include "Core/entity.h"
#include "Render/model_entity.h"

namespace {

constexpr uint32_t slot_bits = 20;
constexpr uint32_t slot_mask = (1u << slot_bits) - 1;
constexpr uint32_t generation_limit = 1u << 11; // bits 20 to 30
// Below this many slots a full table grows without sweeping first.
constexpr uint32_t first_sweep_size = 256;

struct slot_t {
    uint32_t model_id = 0;
    uint32_t index = 0;
    stringhash name; // of the node when the handle was made: a model bound anew may hold another node there
    uint32_t generation = 0;
    bool live = false;
};

struct node_table_t {
    std::vector<slot_t> slots;
    std::vector<uint32_t> free_slots;
    std::unordered_map<uint64_t, uint32_t> by_node; // {model id, node index} -> live slot
    uint32_t sweep_at = first_sweep_size;
    uint32_t in_use = 0;
};

node_table_t& table() {
    static node_table_t t;
    return t;
}

uint64_t node_key(uint32_t model_id, uint32_t index) { return uint64_t(model_id) << 32 | index; }

model_t* model_of(uint32_t id) {
    entity_t* e = entity_id_map_lookup(id);
    return e && e->is_kind_of(model_t::static_class_index()) ? static_cast<model_t*>(e) : nullptr;
}

model_node_t* node_of(const slot_t& s, model_t* m) {
    if (!m || s.index >= m->model.nodes.size())
        return nullptr;
    model_node_t& node = m->model.nodes[s.index];
    return node.name == s.name ? &node : nullptr;
}

// The slot's handles are stale from now on. A slot whose generations are used up is never reused, so
// no handle ever comes back to name something else.
void retire(node_table_t& t, uint32_t slot) {
    slot_t& s = t.slots[slot];
    t.by_node.erase(node_key(s.model_id, s.index));
    s.live = false;
    --t.in_use;
    if (++s.generation < generation_limit)
        t.free_slots.push_back(slot);
}

void sweep(node_table_t& t) {
    for (uint32_t i = 0; i < t.slots.size(); ++i)
        if (t.slots[i].live && !node_of(t.slots[i], model_of(t.slots[i].model_id)))
            retire(t, i);
}

uint32_t handle_of(const node_table_t& t, uint32_t slot) { return node_handle_bit | t.slots[slot].generation << slot_bits | slot; }

} // namespace

uint32_t node_handle_of(model_t& model, uint32_t index) {
    if (index >= model.model.nodes.size())
        return 0;
    node_table_t& t = table();
    const uint64_t key = node_key(model.id, index);
    if (auto it = t.by_node.find(key); it != t.by_node.end()) {
        if (node_of(t.slots[it->second], &model))
            return handle_of(t, it->second);
        retire(t, it->second); // the model was bound anew: another node sits at that index
    }
    if (t.free_slots.empty() && t.slots.size() >= t.sweep_at) {
        sweep(t);
        // Grow before sweeping again when most slots still name live nodes.
        if (t.free_slots.size() < t.slots.size() / 2)
            t.sweep_at = uint32_t(t.slots.size()) * 2;
    }
    uint32_t slot;
    if (!t.free_slots.empty()) {
        slot = t.free_slots.back();
        t.free_slots.pop_back();
    } else {
        if (t.slots.size() > slot_mask)
            return 0;
        slot = uint32_t(t.slots.size());
        t.slots.emplace_back();
    }
    slot_t& s = t.slots[slot];
    s.model_id = model.id;
    s.index = index;
    s.name = model.model.nodes[index].name;
    s.live = true;
    ++t.in_use;
    t.by_node.emplace(key, slot);
    return handle_of(t, slot);
}

model_node_t* node_from_handle(uint32_t handle, model_t** model) {
    if (model)
        *model = nullptr;
    if (!is_node_handle(handle))
        return nullptr;
    node_table_t& t = table();
    const uint32_t slot = handle & slot_mask;
    if (slot >= t.slots.size())
        return nullptr;
    const slot_t& s = t.slots[slot];
    if (!s.live || s.generation != ((handle & ~node_handle_bit) >> slot_bits))
        return nullptr;
    model_t* m = model_of(s.model_id);
    model_node_t* node = node_of(s, m);
    if (node && model)
        *model = m;
    return node;
}

uint32_t node_handle_slots_in_use() { return table().in_use; }
