/*
 * Collects the vertex layout of the bound streams into a 64-bit key and turns that key into a
 * device vertex declaration. Call reset_vertex_streams first, then set_vertex_stream once per
 * buffer in stream order, then commit_vertex_declaration. The low seven bytes of the key hold one
 * code per element; the top byte is the shader's input signature, written by set_vertex_shader.
 * Built declarations are cached by the whole key until clear_vertex_declarations releases them.
 */
#include "Render/vertex_streams.h"

#include <map>

#include "Platform/Gpu/gpu_device.h"
#include "Render/device.h"
#include "Render/device_calls.h"
#include "Render/dynamic_vertexbuffer.h"
#include "Render/indexbuffer.h"
#include "Render/state_cache.h"
#include "Render/vertexbuffer.h"

namespace qorrender {

vertex_stream_state_t vertex_streams;

namespace {

// Used only to compare against the next buffer and skip a repeated call; it holds no reference. It
// must be forgotten whenever the device's indices are changed elsewhere, as reset_state_cache
// does.
const platform::gpu_index_buffer_t* bound_indices = nullptr;

// A built declaration and the inputs (their shader_input_flag) its elements supply.
struct declaration_t {
    platform::gpu_vertex_declaration_t* declaration = nullptr;
    uint64_t supplied = 0;
};

// The map owns one reference to each declaration. Null declarations never enter it, because
// commit_vertex_declaration returns before storing one.
std::map<uint64_t, declaration_t>& declarations() {
    static std::map<uint64_t, declaration_t> cache;
    return cache;
}

// The declaration type of each type code.
constexpr uint8_t decl_types[16] = {
    platform::gpu_decltype::unused,    platform::gpu_decltype::float1,    platform::gpu_decltype::float2,
    platform::gpu_decltype::float3,    platform::gpu_decltype::float4,    platform::gpu_decltype::d3dcolor,
    platform::gpu_decltype::ubyte4,    platform::gpu_decltype::short2,    platform::gpu_decltype::short4,
    platform::gpu_decltype::ubyte4n,   platform::gpu_decltype::short2n,   platform::gpu_decltype::short4n,
    platform::gpu_decltype::dec3n,     platform::gpu_decltype::float16_2, platform::gpu_decltype::float16_4,
    platform::gpu_decltype::float1,
};

// The declaration usage of each usage code.
constexpr uint8_t decl_usages[8] = {
    platform::gpu_declusage::position, platform::gpu_declusage::blendweight, platform::gpu_declusage::blendindices,
    platform::gpu_declusage::normal,   platform::gpu_declusage::texcoord,    platform::gpu_declusage::tangent,
    platform::gpu_declusage::binormal, platform::gpu_declusage::color,
};

// Walks the codes from the low byte up. For the key bytes 0x83, 0x42, the first starts stream 0
// with a float3 position at offset 0, and the second is a float2 texcoord at offset 12 in the same
// stream.
declaration_t build_declaration(uint64_t key, uint32_t element_count, uint64_t input_mask) {
    declaration_t out;
    // One more than the most codes a key can hold, leaving room for the end marker.
    platform::gpu_vertex_element_t elements[layout_key_codes + 1];
    uint32_t n = 0;
    int stream = -1;
    uint32_t offset = 0;
    uint32_t usage_index[8] = {};
    for (uint32_t i = 0; i < element_count && i < layout_key_codes; ++i) {
        const uint8_t code = uint8_t(key >> (8 * i));
        const uint8_t usage = (code >> 4) & 7;
        // Handled before the unused check, so an unused first code still opens its stream and
        // later stream numbers stay right.
        if (code & stream_start_bit) {
            ++stream;
            offset = 0;
        }
        // An UNUSED code takes no bytes; as an element it would make the device refuse the declaration.
        if ((code & 15) == 0)
            continue;
        const uint8_t decl_usage = decl_usages[usage];
        const uint32_t index = usage_index[usage];
        const uint64_t input = shader_input_flag(decl_usage, index);
        // Only inputs the shader reads become elements, and the usage index counts only the
        // elements taken.
        if (stream >= 0 && (input_mask & input)) {
            elements[n++] = {uint16_t(stream), uint16_t(offset), decl_types[code & 15], 0, decl_usage, uint8_t(index)};
            out.supplied |= input;
            ++usage_index[usage];
        }
        // Advances for skipped inputs too, since their bytes still lie in the vertex.
        offset += vertex_element_size(code);
    }
    elements[n] = platform::gpu_decl_end;
    if (platform::gpu_device_t* d = device())
        d->create_vertex_declaration(elements, &out.declaration);
    return out;
}

} // namespace

// Gives each usage code eight bits, one per usage index: texcoord is code 4, so texcoord 1 is bit
// 33. An index of 8 or more would run into the next usage's bits, so it gives 0, as does a usage
// outside the table.
uint64_t shader_input_flag(uint32_t usage, uint32_t usage_index) {
    if (usage_index >= 8)
        return 0;
    for (uint32_t code = 0; code < 8; ++code)
        if (decl_usages[code] == usage)
            return uint64_t(1) << (code * 8 + usage_index);
    return 0;
}

void reset_vertex_streams() {
    // Keeps the signature byte, which belongs to the shader and not to the streams, so a shader
    // set before the streams stays in the key.
    vertex_streams.layout_key &= uint64_t(0xFF) << 56;
    vertex_streams.stream_count = 0;
    vertex_streams.element_count = 0;
    state_dirty_flags |= state_dirty::vertex_declaration;
}

// The stream number is the count of calls since the last reset. A vertex_count of 0 means the
// vertices lie in the shared dynamic buffer, starting at dynamic_offset.
void set_vertex_stream(const vertexbuffer_t& vb) {
    vertex_stream_state_t& s = vertex_streams;
    if (platform::gpu_device_t* d = device()) {
        if (vb.vertex_count != 0) {
            d->set_stream_source(s.stream_count, vb.buffer, 0, vb.stride);
        } else {
            dynamic_vertexbuffer_t* dynamic = dynamic_vertexbuffer();
            d->set_stream_source(s.stream_count, dynamic ? dynamic->buffer : nullptr, vb.dynamic_offset, vb.stride);
        }
    }
    // Code by code, so that a layout past seven codes never shifts into the signature byte. A code
    // is usage x 16 + type in seven bits; the eighth, which a file may set, would read as the start
    // of a stream that is not bound.
    for (uint32_t i = 0; i < vb.element_count && s.element_count < layout_key_codes; ++i) {
        uint8_t code = uint8_t(vb.format >> (8 * i)) & uint8_t(~stream_start_bit);
        if (i == 0)
            code |= stream_start_bit;
        // OR works only because reset_vertex_streams cleared these bytes. A second element with
        // code 0x42 adds 0x4200.
        s.layout_key |= uint64_t(code) << (8 * s.element_count);
        ++s.element_count;
    }
    ++s.stream_count;
    state_dirty_flags |= state_dirty::vertex_declaration;
}

void set_index_buffer(const indexbuffer_t* ib) {
    const platform::gpu_index_buffer_t* buffer = ib ? ib->buffer : nullptr;
    // A null indexbuffer_t and one without a device buffer compare equal here.
    if (buffer == bound_indices)
        return;
    bound_indices = buffer;
    if (platform::gpu_device_t* d = device()) {
        trace_device_call(device_call::indices, 0, buffer != nullptr);
        d->set_indices(ib ? ib->buffer : nullptr);
    }
}

void forget_index_buffer() { bound_indices = nullptr; }

// The input mask is not part of the key and is used only when a declaration is first built, so
// equal signatures must mean equal masks.
bool commit_vertex_declaration(uint64_t input_mask) {
    platform::gpu_device_t* d = device();
    if (!d)
        return false;
    std::map<uint64_t, declaration_t>& cache = declarations();
    const uint64_t key = vertex_streams.layout_key;
    auto it = cache.find(key);
    if (it == cache.end()) {
        const declaration_t built = build_declaration(key, vertex_streams.element_count, input_mask);
        if (!built.declaration)
            return false; // refused: nothing cached, so a later commit tries again
        it = cache.emplace(key, built).first;
    }
    trace_device_call(device_call::vertex_declaration, 0, 1);
    d->set_vertex_declaration(it->second.declaration);
    // True only when the elements supply every input in the mask: a mask with bits 0 and 32
    // against a supplied bit 0 leaves bit 32 and gives false. The declaration is already set on
    // the device by then.
    return (input_mask & ~it->second.supplied) == 0;
}

void clear_vertex_declarations() {
    for (auto& [key, built] : declarations())
        built.declaration->release();
    // Emptied right after the releases, so that no later commit finds a released declaration; the
    // next one builds afresh.
    declarations().clear();
}

size_t vertex_declaration_count() { return declarations().size(); }

} // namespace qorrender
