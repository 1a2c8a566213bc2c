/*
 * Converts virtual GUI pixels and float colours into packed vertices and draws them as quads.
 * gui_make_quad builds four vertices through gui_to_device, and gui_draw_quads copies finished
 * vertices into the dynamic buffer, one run at a time. The virtual size is read from gui_state on
 * each call, so vertices made before a change of resolution keep the old mapping.
 */
#include "Gui/gui_quad.h"

#include <algorithm>
#include <cstring>

#include "Gui/gui_state.h"
#include "Platform/Gpu/gpu_objects.h"
#include "Render/device.h"
#include "Render/draw_calls.h"
#include "Render/material.h"
#include "Render/quad_indices.h"
#include "Render/render_state.h"
#include "Render/shader_constants.h"
#include "Render/vertex_streams.h"

// The fallback covers only a missing record. An existing one gives its size as stored, and that
// starts at 0, so it must be set before positions are converted, because gui_to_device divides by
// it.
float gui_virtual_width() { return gui_state ? gui_state->gui_width : 1280.0f; }
float gui_virtual_height() { return gui_state ? gui_state->gui_height : 720.0f; }
bool gui_is_cinematic() { return render_state && render_state->cinematic; }

// At 1280 x 720, (0, 0) becomes (-1, 1) and (640, 360) becomes (0, 0); y is flipped because device
// y grows upwards.
float2 gui_to_device(float x, float y) {
    return {x * 2.0f / gui_virtual_width() - 1.0f, 1.0f - y * 2.0f / gui_virtual_height()};
}

namespace {

// A float beyond the byte's range would not convert to it at all; the component is held to 0..1.
uint32_t color_byte(float component, float bias) {
    const float c = std::clamp(component, 0.0f, 1.0f); // NaN stays NaN and fails both tests below
    const float scaled = c * 255.0f + bias;
    // Written as a negated test so that NaN gives 0 too, instead of reaching the integer
    // conversion.
    if (!(scaled > 0.0f))
        return 0;
    return std::min(uint32_t(scaled), 255u);
}

uint32_t pack(const float4& c, float bias) {
    return color_byte(c.x, bias) | color_byte(c.y, bias) << 8 | color_byte(c.z, bias) << 16 |
           color_byte(c.w, bias) << 24;
}

} // namespace

// For a component of 0.999, 254.745 + 0.49 gives 255 here, while the truncating form gives 254.
uint32_t gui_color_bytes_rounded(const float4& color) { return pack(color, 0.49f); }
uint32_t gui_color_bytes_truncated(const float4& color) { return pack(color, 0.0f); }

void gui_make_quad(gui_vertex_t* out, const float2 (&corners)[4], const float2 (&uv)[4], uint32_t color_bytes) {
    for (int i = 0; i < 4; ++i) {
        const float2 p = gui_to_device(corners[i].x, corners[i].y);
        gui_vertex_t& v = out[i];
        v.x = p.x;
        v.y = p.y;
        std::memcpy(v.color, &color_bytes, 4); // little-endian: R in the lowest byte
        v.u = uv[i].x;
        v.v = uv[i].y;
        v.w = 0.0f;
    }
}

void gui_create_vertex_record(vertexbuffer_t& record) { record.create(0, gui_vertex_format); }

uint32_t gui_draw_quads(vertexbuffer_t& record, const qor3d::material_t* material, uint32_t layer,
                        platform::gpu_base_texture_t* texture, std::span<const gui_vertex_t> vertices) {
    if (!material || layer >= qor3d::material_pass_count || !material->passes[layer].complete())
        return 0;
    const qor3d::material_pass_t& pass = material->passes[layer];
    static const uint32_t diffuse_slot = qorrender::register_sampler("QOR_TEXTURE_DIFFUSE", 1);

    // Vertices beyond a multiple of four are dropped: 10 vertices make 2 quads.
    uint32_t quads = uint32_t(vertices.size() / 4);
    uint32_t drawn = 0;
    const gui_vertex_t* next = vertices.data();
    while (quads > 0) {
        // The shared index buffer covers only so many quads, so a longer list takes several draws,
        // each with its own lock.
        const uint32_t run = std::min(quads, qorrender::quad_index_quads);
        const uint32_t bytes = run * 4 * uint32_t(sizeof(gui_vertex_t));
        uint8_t* memory = record.lock(bytes);
        if (!memory)
            break;
        std::memcpy(memory, next, bytes); // the reservation need not be aligned for the vertex type
        record.unlock();
        qorrender::reset_vertex_streams();
        qorrender::set_vertex_stream(record);
        qorrender::set_texture(diffuse_slot, texture, nullptr);
        qor3d::apply_material_pass(pass);
        drawn += qorrender::draw_quads(run);
        next += run * 4;
        quads -= run;
    }
    return drawn;
}
