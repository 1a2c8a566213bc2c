#pragma once
// The GUI quad: the one vertex layout of everything the GUI draws, and the draw sequence that puts
// quads into the shared dynamic vertex buffer and draws them with a material's pass over the shared
// quad index buffer. Textured elements, texts and the text formatter all draw through it.
#include <cstdint>
#include <span>

#include "Core/Math/vector.h"
#include "Render/vertexbuffer.h"

namespace platform {
class gpu_base_texture_t;
}
namespace qor3d {
struct material_t;
}

// 24 bytes: position in device coordinates, colour bytes R, G, B, A (R in the lowest byte), the
// texture coordinate and a second one-float texture coordinate that the GUI leaves at 0.
struct gui_vertex_t {
    float x = 0.0f, y = 0.0f;
    uint8_t color[4] = {};
    float u = 0.0f, v = 0.0f;
    float w = 0.0f;
};
static_assert(sizeof(gui_vertex_t) == 24);

// Position float2, colour UBYTE4N, texture coordinate float2, texture coordinate float1.
constexpr vertex_format_t gui_vertex_format = 0x41427902;

// The virtual GUI screen the elements are placed in: 1280 wide, 544 high in the 7:3 presentation,
// 720 otherwise, as the application publishes it. Without an application (tools) 1280 x 720.
float gui_virtual_width();
float gui_virtual_height();
bool gui_is_cinematic();

// Virtual pixels to device coordinates: x * 2 / width - 1, 1 - y * 2 / height.
float2 gui_to_device(float x, float y);

// Colour bytes R, G, B, A from the lowest: each component x 255 + 0.49 truncated (rounded), or
// x 255 truncated. Components outside 0..1 are clamped first, so a byte never wraps.
uint32_t gui_color_bytes_rounded(const float4& color);
uint32_t gui_color_bytes_truncated(const float4& color);

// Four vertices of one quad: the corners top-left, top-right, bottom-right, bottom-left in virtual
// pixels and their texture coordinates in the same order, all with the colour bytes.
void gui_make_quad(gui_vertex_t* out, const float2 (&corners)[4], const float2 (&uv)[4], uint32_t color_bytes);

// A drawing element's vertex record: no vertices of its own, so its bytes live in the shared
// dynamic buffer.
void gui_create_vertex_record(vertexbuffer_t& record);

// Draws the quads (four vertices each): for each run of up to 16384 quads, locks room in the
// dynamic buffer through the record, copies the vertices, unlocks, binds the record as the only
// stream, binds the texture (or none) to the "QOR_TEXTURE_DIFFUSE" slot without a sampler-state
// block, applies the material's pass for the layer and draws the quads. Nothing without a material
// or a complete pass for the layer; a failed lock ends the drawing. Returns the quads drawn.
uint32_t gui_draw_quads(vertexbuffer_t& record, const qor3d::material_t* material, uint32_t layer,
                        platform::gpu_base_texture_t* texture, std::span<const gui_vertex_t> vertices);
