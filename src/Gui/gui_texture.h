#pragma once
// gui_texture_t: one textured, tinted, turnable quad (pictures, panels, bars, icons). Texture and
// material are looked up at every activation; set_texture swaps the texture until the next one. The
// texture is held by name: once its level is released the quad draws with no texture, as for a name
// that was never loaded.
#include <cstdint>

#include "Core/Math/vector.h"
#include "Gui/gui_elem.h"
#include "Render/resources.h"
#include "Render/vertexbuffer.h"

namespace qor3d {
struct material_t;
} // namespace qor3d

class gui_texture_t : public gui_elem_t {
    KD_ENTITY_CLASS(gui_texture_t)
public:
    gui_texture_t() = default;
    // Copies the reflected fields only: the copy looks its texture and material up when it activates.
    gui_texture_t(const gui_texture_t& other);

    // The base activation, then size, vertex record, material and texture from the properties.
    void on_activated() override;
    void on_deactivated() override {}

    // The texture with that name (none when unknown) and its name as the current texture hash.
    void set_texture(stringhash name);

    // One quad about the pivot, turned by the angle. Nothing without a material or a pass for the
    // layer, while the width or height is below 1, or when the lock fails.
    void draw_self(uint32_t layer, float x, float y, float angle, const float4& color) override;
    float width() override { return current_width; }
    // The box of the turned quad about the element's position; the x and y extents stay unturned.
    void bounds(float x_offset, float& min_x, float& max_x, float y_offset, float& min_y, float& max_y,
                bool skip_ignored) override;
    void x_extent(float x_offset, float& min_x, float& max_x, bool skip_ignored) override;
    void y_extent(float y_offset, float& min_y, float& max_y, bool skip_ignored) override;

    float get_width() const { return current_width; }
    void set_width(float w) { current_width = w; }
    float get_height() const { return current_height; }
    void set_height(float h) { current_height = h; }

    // Reflected.
    stringhash texture_name{"white"};
    stringhash material_name{"guitexture.mtl"};
    float width_property = 1.0f;
    float height_property = 1.0f;
    float2 uv_topleft{0, 0};
    float2 uv_bottomright{1, 1};
    float pivotx = 0.0f;
    float pivoty = 0.0f;
    uint8_t localize = 0;

    // Run-time.
    qor3d::texture_ref_t texture;
    stringhash current_texture;
    qor3d::material_t* material = nullptr;
    float current_width = 0.0f;
    float current_height = 0.0f;
    vertexbuffer_t vertices;
};
