#pragma once
// gui_viewport_t: clips its subtree to a rectangle of the virtual GUI screen with the scissor test.
// The rectangle is absolute: it does not follow the element's or its parents' position. Nested
// viewports replace the outer rectangle while they draw, they do not intersect it.
#include "Core/Math/vector.h"
#include "Gui/gui_elem.h"

class gui_viewport_t : public gui_elem_t {
    KD_ENTITY_CLASS(gui_viewport_t)
public:
    // The bottom-right corner defaults to the virtual GUI size of the moment.
    gui_viewport_t();
    gui_viewport_t(const gui_viewport_t&) = default;

    // Saves the device's scissor rectangle and test, scales the rectangle to the device viewport,
    // draws the subtree with the test on, then puts the saved state back.
    void draw(uint32_t layer, float parent_x, float parent_y, float parent_angle, const float4& parent_color) override;

    // Reflected; virtual pixels.
    float2 viewport_topleft{0, 0};
    float2 viewport_bottomright{0, 0};
};
