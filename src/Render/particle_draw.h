#pragma once
// Drawing particles: each live particle becomes four vertices that share its position, size,
// rotation, fade and colour and differ in a corner code and the sprite-sheet corner; the vertex
// shader spreads them into a camera-facing quad. A system's quads are written into the shared
// dynamic vertex buffer every frame and drawn with one call over the shared quad index buffer. With
// autorotate a second stream carries each particle's direction of motion.
#include <cstdint>

#include "Core/Math/vector.h"
#include "Render/vertexbuffer.h"

struct particle_desc_t;
struct particle_t;

// Position FLOAT4, TEXCOORD0 FLOAT4, TEXCOORD1 SHORT4N, TEXCOORD2 UBYTE4N, COLOR0 UBYTE4N: 48 bytes.
constexpr vertex_format_t particle_quad_format = 0x79494B4404ull;
// One FLOAT3 texture coordinate (texture coordinate 3 after the quad stream's three): 12 bytes.
constexpr vertex_format_t particle_direction_format = 0x43;

// One corner of a particle's quad as the vertex shader reads it.
struct particle_vertex_t {
    float position[4];     // x, y, z in the system's space, rotation in radians
    float shape[4];        // quad width, quad height, fade, frame fraction
    uint16_t frame_uv[4];  // this corner of the sprite frame: u, v of the frame, u, v of the next
    uint8_t corner[4];     // (0, 255), (255, 255), (255, 0), (0, 0) for corners 0 to 3
    uint8_t color[4];      // red, green, blue, alpha
};
static_assert(sizeof(particle_vertex_t) == 48);

// The quad's (width, height) scale at a size-animation phase: a smoothstep of the phase's fraction
// between size_anim_start and size_anim_end; NONE holds the end once the phase passes 1, PINGPONG
// runs back on odd phases, REPEAT starts over.
float2 particle_size_scale(const particle_desc_t& desc, float phase);
// 0 to 1 over the fade-in, 1 through the hold, down to 0 over the fade-out, all scaled by the life
// factor; the fade-in raised to anim_speed with HACKFLAGS 4. A fade-out of no length gives 0.
float particle_fade(const particle_desc_t& desc, const particle_t& p);
// The particle's colour over its life, as bytes red, green, blue, alpha (red in the lowest byte).
uint32_t particle_color_bytes(const particle_desc_t& desc, const particle_t& p);
