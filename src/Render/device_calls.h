#pragma once
// The device calls that the state layer makes, in order, for whoever asks: tests read the order of
// calls here, which the device's own state cannot show. Off (null) unless a trace is installed.
#include <cstdint>
#include <vector>

namespace qorrender {

enum class device_call : uint8_t {
    render_state,       // a state, b value
    sampler_state,      // a stage, b state, c value
    texture,            // a stage, b 1 for a texture and 0 for none
    stream_source,      // a stream, b 1 for a buffer and 0 for none
    indices,            // b 1 for a buffer and 0 for none
    vertex_declaration, // b 1 for a declaration and 0 for none
    vertex_shader,      // b 1 for a shader and 0 for none
    pixel_shader,       // b 1 for a shader and 0 for none
    vertex_constants,   // a first register, b count
    pixel_constants,    // a first register, b count
    viewport,           // a x, b width
    draw,               // a primitive type, b primitive count
    draw_indexed,       // a primitive type, b primitive count, c vertex count
};

struct device_call_record_t {
    device_call call;
    uint32_t a = 0, b = 0, c = 0;
    bool operator==(const device_call_record_t&) const = default;
};

extern std::vector<device_call_record_t>* device_call_trace;

inline void trace_device_call(device_call call, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    if (device_call_trace)
        device_call_trace->push_back({call, a, b, c});
}

} // namespace qorrender
