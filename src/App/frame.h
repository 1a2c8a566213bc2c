#pragma once
// The frame's own process-wide state beside the application object (see application_t::render_frame).
#include <cstdint>

// Counts rendered calls while fast-forward is held: only every eighth draws.
extern uint32_t fast_forward_frame_counter;

// The main pass's clear colour: red, green and blue x 255, each held to 0..255 and truncated, in an
// XRGB word with alpha 0.
uint32_t frame_clear_colour(float red, float green, float blue);

// The height of the final image inside a back buffer of width x height for the virtual GUI size, and
// the black bar above and below it: height gui_height / gui_width of the width (integers), centred.
// No bars when that fills the buffer or when the GUI size is not known yet.
struct letterbox_t {
    uint32_t bar = 0;
    uint32_t image_height = 0;
};
letterbox_t frame_letterbox(uint32_t width, uint32_t height, float gui_width, float gui_height);

// The exponent the composite raises the scene's colours to: the player's 2D gamma, or the 3D one
// while two views are drawn; 1 (no change) for a value that is not a positive number.
float frame_gamma(const float (&values)[2], bool two_views);
