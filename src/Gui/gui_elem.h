#pragma once
// gui_elem_t: the base of every 2D GUI element. Placement (position, rotation, visibility, colour)
// exists twice: the initial values that the document fills and the current values that drawing and
// hit testing use and that game code and scripts change; activation copies initial into current.
// Positions are virtual pixels (x 0..1280, y downward 0..544 in 7:3, else 0..720); layouts are
// authored for the 544-high space and vshift_fix adapts an element to the 720-high one.
#include <cstdint>
#include <string>

#include "Core/Math/vector.h"
#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class gui_elem_t : public entity_t {
    KD_ENTITY_CLASS(gui_elem_t)
public:
    // Vertical correction outside the 7:3 presentation.
    enum vshift_fix_t : int32_t { ORIGNAL = 0, CENTER = 1, BOTTOM = 2, PROPORTIONAL = 3 };

    // Copies the initial placement into the current one, then runs the init script.
    void on_activated() override;
    // Runs the update script.
    void update() override;
    void on_deactivated() override {}

    // Composes colour and placement with the parent's and draws the element and its active, visible
    // GUI children. A composed alpha below 1/255 draws nothing of the subtree.
    virtual void draw(uint32_t layer, float parent_x, float parent_y, float parent_angle, const float4& parent_color);
    // The element itself at an absolute place; nothing in the base.
    virtual void draw_self(uint32_t layer, float x, float y, float angle, const float4& color);
    // (x, y) in the 544-high GUI space, on the bounds (edges included) offset by the parent's absolute
    // position; rotation is ignored. Never true for an element with ignore_on_clicktest.
    virtual bool hit_test(float x, float y, bool skip_ignored);
    // x extent of the subtree started from (virtual width, 0): negative when nothing has an extent.
    virtual float width();
    virtual void size(float& width_out, float& height_out, bool skip_ignored);
    // Widen the rectangle by the element's own extent and its counted children's.
    virtual void bounds(float x_offset, float& min_x, float& max_x, float y_offset, float& min_y, float& max_y,
                        bool skip_ignored);
    virtual void x_extent(float x_offset, float& min_x, float& max_x, bool skip_ignored);
    virtual void y_extent(float y_offset, float& min_y, float& max_y, bool skip_ignored);

    // Position and accumulated angle through the chain of GUI ancestors, without vshift_fix.
    void get_absolute_position(float2& point, float& angle) const;
    // The subtree's extent from (virtual size, 0), optionally moved by the parent's absolute position.
    float measure_width(float& min_x, float& max_x, bool add_parent_offset, bool skip_ignored);
    float measure_height(float& min_y, float& max_y, bool add_parent_offset, bool skip_ignored);
    void measure_bounds(float& min_x, float& max_x, float& min_y, float& max_y, bool add_parent_offset,
                        bool skip_ignored);

    // Current values.
    const float3& get_position() const { return position; }
    void set_position(const float3& p) { position = p; }
    float get_rotation() const { return current_rotation; }
    void set_rotation(float r) { current_rotation = r; }
    bool is_visible() const { return current_visible != 0; }
    void set_visible(bool on) { current_visible = on ? 1 : 0; }
    const float4& get_color() const { return current_color; }
    void set_color(const float4& c) { current_color = c; }

    // The entity is of this class or one derived from it.
    static bool is_gui(const entity_t* e);

    // Reflected (initial values).
    float3 pos{0, 0, 0};
    float rotation = 0.0f; // radians
    float4 color{1, 1, 1, 1};
    uint8_t visible = 1;
    uint8_t ignore_on_clicktest = 0;
    uint8_t force_on_clicktest = 0;
    std::string script_init_function;
    std::string script_update_function;
    int32_t vshift_fix = ORIGNAL;
    uint8_t hcenter_fix = 0;

    // Current values; set at activation.
    float3 position{0, 0, 0};
    float current_rotation = 0.0f;
    uint8_t current_visible = 0;
    float4 current_color{0, 0, 0, 0};

protected:
    // Whether bounds count this child of the element.
    static bool counts_in_bounds(const entity_t* child, bool skip_ignored);
};

// The element as a GUI element, or null when it is none.
gui_elem_t* as_gui_elem(entity_t* e);
