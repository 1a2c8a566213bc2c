#pragma once
// Script handles of model nodes. A script names an entity by its id; a node has no id of its own, so it
// gets a slot of one process-wide table of {model entity id, node index}. The handle carries bit 31
// (entity ids never reach it, so a node handle never names an entity), the slot and the slot's
// generation. The same node always gives the same handle while its slot lives; a slot whose model is
// gone, or whose node is no longer the one it named, is retired with a new generation, so a stale handle
// finds nothing instead of naming another node. Main thread only.
#include <cstdint>

class model_t;
struct model_node_t;

constexpr uint32_t node_handle_bit = 0x80000000u;

inline bool is_node_handle(uint32_t handle) { return (handle & node_handle_bit) != 0; }

// The handle of node `index` of the model's own instance; 0 when there is no such node or the table
// has no room left.
uint32_t node_handle_of(model_t& model, uint32_t index);

// The node a handle names, with its model when asked; null for 0, an entity id, a stale handle, a model
// that is gone, and a node index the model no longer has or that now holds another node.
model_node_t* node_from_handle(uint32_t handle, model_t** model = nullptr);

// The slots in use (tests).
uint32_t node_handle_slots_in_use();
