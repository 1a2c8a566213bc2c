#pragma once
// gui_text_t: one line of UTF-8 drawn with a bitmap font as one quad per glyph: the labels, counters
// and numbers of menus and the HUD. The text is a literal or a key of the text database; width
// measuring, right and centre alignment and fixed-width cells (for digits of counters) belong to it.
// The width is measured when the text, a fixed width or the activation changes it, not per frame.
#include <cstdint>
#include <string>

#include "Gui/font.h"
#include "Gui/gui_controls.h"
#include "Gui/gui_elem.h"
#include "Render/vertexbuffer.h"

namespace qor3d {
struct material_t;
}

class gui_text_t : public gui_elem_t {
    KD_ENTITY_CLASS(gui_text_t)
public:
    enum alignment_t : int32_t { ALIGN_LEFT = 0, ALIGN_RIGHT = 1, ALIGN_CENTER = 2 };
    // Longer texts are cut: the text is a label, never a paragraph.
    static constexpr size_t max_text_bytes = 192;

    gui_text_t() = default;
    // Copies the reflected fields only: the copy chooses its font and measures when it activates.
    gui_text_t(const gui_text_t& other);

    // The base activation, then text, size and fixed widths from the properties, the font for the
    // language, the material its texture needs, and the width.
    void on_activated() override;
    void on_deactivated() override {}
    // The base update; a text naming controls is written again when what it speaks to has changed
    // (another device in use, another preset chosen).
    void update() override;

    // A copy of the zero-terminated text, made exactly `length` bytes long (cut, or padded with zero
    // bytes) when `length` is above 0; then cut to 192 bytes and measured. The cuts count bytes and
    // may split a character, which then draws nothing.
    void set_text(const char* text, int32_t length = 0);
    void set_fixed_width(float value);
    void set_fixed_width_numbers(float value);

    // One quad per glyph along the line from the pen at x (moved left by the width when right-aligned,
    // half of it when centred); the angle is not used. Nothing without a font, a material pass for the
    // layer, glyphs, or while the element's own alpha is below 1/255.
    void draw_self(uint32_t layer, float x, float y, float angle, const float4& color) override;
    float width() override { return measured_width; }
    // x from the position over the measured width (moved by the alignment only with hcenter_fix);
    // y the 32 pixels above the position, whatever the font.
    void bounds(float x_offset, float& min_x, float& max_x, float y_offset, float& min_y, float& max_y,
                bool skip_ignored) override;
    void x_extent(float x_offset, float& min_x, float& max_x, bool skip_ignored) override;
    void y_extent(float y_offset, float& min_y, float& max_y, bool skip_ignored) override;

    // Null while no font of the name is loaded.
    const font_t* get_font() { return font.get(); }
    const std::string& get_text() const { return current_text; }
    const std::string& get_display_text() const { return display_text; }
    uint32_t get_glyph_count() const { return glyph_count; }
    float get_size() const { return current_size; }
    void set_size(float size);

    // Reflected.
    std::string text{"TEST_TEXT"};
    float width_property = 2.0f; // glyph scale: 2 draws the font at its own pixel size
    stringhash font_name{"fonts/black_24"};
    int32_t alignment = ALIGN_LEFT;
    float fixed_width = 0.0f;         // least advance of every glyph, in half virtual pixels
    float fixed_width_numbers = 0.0f; // above 0: the least advance of '0' to '9' instead
    uint8_t localize = 0;
    uint8_t use_utf8_remap = 1;

    // Run-time.
    font_ref_t font;
    qor3d::material_t* material = nullptr;
    vertexbuffer_t vertices;
    float current_size = 0.0f;
    float current_fixed_width = 0.0f;
    float current_fixed_width_numbers = 0.0f;
    std::string current_text;
    std::string display_text;
    float measured_width = 0.0f;
    uint32_t glyph_count = 0;
    // Where the display text's controls speak, and the device and preset they were written for
    // (device -1 when it names none).
    gui_control_context_t controls_context;
    gui_controls_written_t controls_written;

private:
    void measure();
    void widen_x(float x_offset, float& min_x, float& max_x) const;
    void widen_y(float y_offset, float& min_y, float& max_y) const;
};
