#pragma once
// Draws. Each draw commits the dirty groups of the state cache first, in this order: the samplers of
// the pixel shader, then of the vertex shader; the vertex declaration; the shaders and their
// constants (each variant's whole register span in one call per shader kind). In two-view mode
// (on, with a target width) every draw is made twice, into the left and the right viewport, with the
// view's view-projection in vertex registers 0-3 when both matrices are valid.
#include <cstdint>

namespace qorrender {

void commit_state();

// Nothing happens for a primitive count of 0, nor when the vertex shader reads an input that no
// stream supplies (the device leaves such a draw undefined).
void draw(uint32_t primitive_type, uint32_t start_vertex, uint32_t primitive_count);
void draw_indexed(uint32_t primitive_type, int32_t base_vertex, uint32_t min_vertex_index, uint32_t vertex_count,
                  uint32_t start_index, uint32_t primitive_count);
// n quads as a triangle list over the shared quad index buffer; the caller has bound the vertex
// stream, four vertices per quad. Returns n, or 0 without drawing for 0 or more than 16384 quads.
uint32_t draw_quads(uint32_t quad_count);

// A named group of draws, for the device's profiler markers: its report counts the draws of each
// name. Groups nest; each begin has its end. Nothing without a device.
void begin_draw_event(const char* name);
void end_draw_event();

} // namespace qorrender
