#pragma once
// A GUI element for tests: draws a 10 x 10 quad whose top-left corner is at its place, turned by the
// accumulated angle, with the rounded colour and the named texture, through the GUI draw sequence;
// counts in bounds as that unturned square; counts its updates.
#include <cstdint>

#include "Gui/gui_elem.h"
#include "Gui/gui_quad.h"
#include "Render/vertexbuffer.h"

class quad_probe_t : public gui_elem_t {
    KD_ENTITY_CLASS(quad_probe_t)
public:
    void update() override;
    void draw_self(uint32_t layer, float x, float y, float angle, const float4& c) override;
    void bounds(float xo, float& min_x, float& max_x, float yo, float& min_y, float& max_y, bool skip) override;
    void x_extent(float xo, float& min_x, float& max_x, bool skip) override;
    void y_extent(float yo, float& min_y, float& max_y, bool skip) override;

    vertexbuffer_t vertices{0, gui_vertex_format};
    stringhash texture;
    bool use_material = true;
    uint32_t drawn = 0;
    uint32_t updates = 0;
};
