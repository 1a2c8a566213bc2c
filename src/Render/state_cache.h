#pragma once
// The device's state cache. Setters only record what the next draw needs and mark its group dirty;
// the commit before each draw (draw_calls.h) sends the dirty groups to the device. The current shader
// variants are chosen here from shader objects by the callers' variant indices.
#include <cstdint>

namespace qorrender {

struct vertex_shader_t;
struct pixel_shader_t;
struct vertex_shader_variant_t;
struct pixel_shader_variant_t;

namespace state_dirty {
constexpr uint32_t shaders_constants = 1u << 0;
constexpr uint32_t textures_samplers = 1u << 1;
constexpr uint32_t vertex_declaration = 1u << 2;
constexpr uint32_t all = shaders_constants | textures_samplers | vertex_declaration;
} // namespace state_dirty

// Groups that the next commit must send to the device.
extern uint32_t state_dirty_flags;

// The variants the next set_vertex_shader and set_pixel_shader choose (0 to 63; the frame passes and
// the render queue set them before a material pass is applied, mesh drawing adds its bits).
extern int32_t vertex_shader_variant_index;
extern int32_t pixel_shader_variant_index;

// Select the shader's variant at the current index (an index outside 0..63 wraps into it); a null
// shader selects none. A different variant becomes current and marks shaders, constants and
// samplers dirty (a vertex variant also its input signature in the layout key and the declaration).
void set_vertex_shader(const vertex_shader_t* shader);
void set_pixel_shader(const pixel_shader_t* shader);
const vertex_shader_variant_t* current_vertex_variant();
const pixel_shader_variant_t* current_pixel_variant();

// Forgets every cached binding (current variants, render-state block, index buffer, the slots'
// textures and blocks, the stages' bindings), marks every group dirty and unbinds textures of every
// stage the sampler bindings use (0-15, 257-260), streams 0-3, the indices, the declaration and both
// shaders on the device, so the next draw sets everything again. Without a device it only forgets.
void reset_state_cache();

// The block registries are being emptied: nothing cached may point at a block any longer.
void forget_state_blocks();

} // namespace qorrender
