#pragma once
// Vertex streams, the index buffer and vertex declarations. Binding a stream appends its element
// codes to a 64-bit layout key (the first code of each stream marked with bit 7); the commit before
// a draw turns the key into a vertex declaration, built once per key and cached. The key's top byte
// holds the input-signature id of the current vertex shader, so one layout holds at most seven
// codes and declarations are kept apart per signature.
#include <cstddef>
#include <cstdint>

class vertexbuffer_t;
class indexbuffer_t;

namespace qorrender {

constexpr uint8_t stream_start_bit = 0x80;
constexpr uint32_t layout_key_codes = 7;

struct vertex_stream_state_t {
    uint64_t layout_key = 0; // codes in bytes 0..6, the input-signature id in byte 7
    uint32_t stream_count = 0;
    uint32_t element_count = 0;
};
extern vertex_stream_state_t vertex_streams;

// Clears the key except its top byte; no stream bound.
void reset_vertex_streams();
// Binds the buffer as the next stream: its own device buffer, or the shared dynamic buffer at the
// buffer's reserved offset for a buffer without vertices. Codes that no longer fit in the key are
// left out of it (and so of the declaration).
void set_vertex_stream(const vertexbuffer_t& vb);
// Binds the index buffer (null unbinds) unless it is bound already.
void set_index_buffer(const indexbuffer_t* ib);
// Forgets which index buffer is bound (the state cache's reset).
void forget_index_buffer();

// The flag of a vertex shader's input mask for an input of that declaration usage and usage index:
// eight bits for each usage an element code can carry, in the codes' order (position, blend weight,
// blend indices, normal, texture coordinate, tangent, binormal, colour), one per index 0 to 7, so no
// index lands on another usage. 0 for an input that no declaration element can supply: another usage,
// or an index past 7 (a layout holds at most seven codes).
uint64_t shader_input_flag(uint32_t usage, uint32_t usage_index);

// The declaration for the current key, for a vertex shader whose inputs are `input_mask` (the
// shader_input_flag of each input it reads). Elements it does not read are left out but still take
// their bytes. True when the streams supply every input the shader reads; a draw that
// reads an input no element supplies is left undefined by the device.
bool commit_vertex_declaration(uint64_t input_mask);
// Releases every cached declaration (device shutdown).
void clear_vertex_declarations();
size_t vertex_declaration_count();

} // namespace qorrender
