#pragma once
// The device's state cache: dirty flags that setters mark and the commit before a draw clears.
// Temporary: only the flags and the unbinding of what a reset drops exist yet; the shader, texture
// and constant caches come with the draw calls.
#include <cstdint>

namespace qorrender {

namespace state_dirty {
constexpr uint32_t shaders_constants = 1u << 0;
constexpr uint32_t textures_samplers = 1u << 1;
constexpr uint32_t vertex_declaration = 1u << 2;
constexpr uint32_t all = shaders_constants | textures_samplers | vertex_declaration;
} // namespace state_dirty

// Groups that the next commit must send to the device.
extern uint32_t state_dirty_flags;

// Forgets every cached binding (render-state block, index buffer, the slots' textures and blocks, the
// stages' bindings), marks every group dirty and unbinds textures of stages 0-7, 257 and 258,
// streams 0-3, the indices, the declaration and both shaders on the device, so the next draw sets
// everything again. Without a device it only forgets.
void reset_state_cache();

// The block registries are being emptied: nothing cached may point at a block any longer.
void forget_state_blocks();

} // namespace qorrender
