#pragma once
// The mouse cursor and touch pointers: animated sprites that the GUI overlay draws on top of the frame,
// at the mouse position and under fingers. Each texture is a horizontal strip of square frames. The
// textures and the material are looked up after every scene switch and forgotten at the start of the
// next; a texture whose level is released in between draws nothing. The animation counters survive
// switches.
#include <cstdint>
#include <memory>

#include "Render/resources.h"
#include "Render/vertexbuffer.h"

namespace qor3d {
struct material_t;
} // namespace qor3d

// The sprite vertex: position in clip space (2 floats), colour bytes R, G, B, A (normalised), texture
// coordinate (2 floats) and a one-float texture coordinate left at 0; 24 bytes.
constexpr vertex_format_t sprite_vertex_format = 0x41427902;

// A sprite buffer has no vertices of its own: each draw reserves its four in the shared dynamic buffer.
std::unique_ptr<vertexbuffer_t> make_sprite_buffer();

// One finger on a touch panel (never fed on this platform).
struct touch_pointer_t {
    bool active = false;
    float alpha = 0.0f;
    int32_t frame_tick = 0;
    int32_t hold = 0; // frames left before a released finger fades
    int32_t frame = 0;
    int32_t x = -1;
    int32_t y = -1;
    std::unique_ptr<vertexbuffer_t> sprite = make_sprite_buffer();
};

// Touch-pointer lists hold at most this many fingers.
constexpr int32_t touch_pointer_limit = 16;

// What setup_cursor finds. A strip's frame size is its height and its frame count its width / height
// (at least 1); 32 and 1 without a device texture (or for a height of 0).
struct cursor_values_t {
    qor3d::texture_ref_t cursor_texture;   // "textures/gui/mouse/cursor"
    qor3d::texture_ref_t finger_texture;   // "textures/gui/mouse/finger_cursor"
    qor3d::material_t* material = nullptr; // "guitexture.mtl", looked up when both textures exist
    int32_t cursor_frame_size = 32;
    int32_t cursor_frame_count = 1;
    int32_t finger_frame_size = 32;
    int32_t finger_frame_count = 1;
    int32_t countdown = 4; // drawn frames until the cursor's next animation frame
    int32_t frame = 0;
};
extern cursor_values_t cursor_values;

// Clears the cursor textures and the set-up flag; the scene switch calls it before the old scenes'
// resources go. application_t::setup_cursor looks them up again after the switch.
void forget_cursor();
// 1 once the lookup has been done since the last switch.
extern uint8_t cursor_setup_done;
