#pragma once
// gui_textformatter_t: the multi-line text box of dialogs, briefings, help pages and credits. Its text
// carries inline markup (see gui_text_layout.h) and is laid out lazily: a change of text, font, size,
// box or alignment marks the layout dirty, and the next draw or query rebuilds it. A text taller than
// the box scrolls; a sweep can fade the glyphs in one after another. In vertical mode (Japanese
// columns) the text is laid out in a 10000-pixel box and drawn as right-to-left columns.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/timer.h"
#include "Gui/font.h"
#include "Gui/gui_controls.h"
#include "Gui/gui_elem.h"
#include "Gui/gui_text_layout.h"
#include "Render/vertexbuffer.h"

class gui_textformatter_t : public gui_elem_t {
    KD_ENTITY_CLASS(gui_textformatter_t)
public:
    enum v_align_t : int32_t { V_ALIGN_TOP = 0, V_ALIGN_BOTTOM = 1, V_ALIGN_CENTERED = 2 };
    // The box, both ways, while the text is laid out in columns.
    static constexpr float vertical_box = 10000.0f;

    gui_textformatter_t() = default;
    // Copies the reflected fields only: the copy resolves its fonts and lays out when it activates.
    gui_textformatter_t(const gui_textformatter_t& other);

    // The base activation; the text lines joined, each ended by <n>; size, box, fonts, alignments,
    // scroll and line spacing from the properties.
    void on_activated() override;
    // Frees the layout.
    void on_deactivated() override;
    // The base update; a text naming controls is laid out again when what it speaks to has changed
    // (another device in use, another preset chosen).
    void update() override;

    // A copy of the zero-terminated text (null: empty), made exactly `length` bytes long (cut, or padded
    // with zero bytes) when `length` is above 0. Any length: the box holds paragraphs.
    void set_text(const char* text, int32_t length = 0);
    // Each stores the current value (fonts are resolved only while active) and marks the layout dirty.
    void set_font(stringhash name);
    void set_bold_font(stringhash name); // 0: none
    void set_size(float size);
    void set_width(float width);
    void set_height(float height);
    void set_h_align(int32_t align);
    void set_v_align(int32_t align);
    void set_line_spacing(float spacing); // kept; lines are spaced by their height alone
    // Columns for Japanese; the frontend sets it.
    void set_vertical(bool on);
    // Whole pixels down the text; drawing clamps it to the scroll range. Needs no new layout.
    void set_scroll(float pixels);

    // Lays out now when the layout is dirty.
    void update_layout();
    // How far the text can scroll: the laid-out height beyond the box, 0 when it fits.
    float get_scroll_range();
    // The laid-out size in virtual pixels: the widest line and the total height (swapped in columns).
    float get_text_width();
    float get_text_height();

    // The layout in its box: placed by the vertical alignment, or scrolled with lines outside the
    // box culled; one draw per font. The angle is not used. Nothing while the element's own alpha is
    // below 1/255.
    void draw_self(uint32_t layer, float x, float y, float angle, const float4& color) override;
    // The box's width.
    float width() override { return box_width(); }
    // The box from the position.
    void bounds(float x_offset, float& min_x, float& max_x, float y_offset, float& min_y, float& max_y,
                bool skip_ignored) override;
    void x_extent(float x_offset, float& min_x, float& max_x, bool skip_ignored) override;
    void y_extent(float y_offset, float& min_y, float& max_y, bool skip_ignored) override;

    const std::string& get_markup() const { return markup; }
    const gui_text_layout_t& get_layout() const { return layout; }
    bool is_dirty() const { return dirty; }
    bool is_vertical() const { return vertical; }
    float get_scroll() const { return scroll_offset; }
    // The box as laid out: the current size, or the vertical box in columns.
    float box_width() const { return vertical ? vertical_box : current_width; }
    float box_height() const { return vertical ? vertical_box : current_height; }

    // Reflected.
    std::vector<std::string> text{"TEST_TEXT"};
    stringhash font_name{"fonts/black_24"};
    stringhash font_bold_name;
    float size_property = 2.0f;
    float width_property = 100.0f;
    float height_property = 100.0f;
    int32_t h_align = H_ALIGN_LEFT;
    int32_t v_align = V_ALIGN_TOP;
    float offset = 0.0f;
    float line_spacing_multiplier = 1.0f;
    uint8_t use_utf8_remap = 1;
    uint8_t reset_bold_color = 0;
    float sweep_fade_speed = -1.0f; // glyphs per second; 0 or below: no sweep
    float sweep_fade_range = 0.0f;  // sharpness of the sweep's edge

    // Run-time.
    std::string markup;
    float current_size = 0.0f;
    float current_width = 0.0f, current_height = 0.0f;
    int32_t current_h_align = H_ALIGN_LEFT, current_v_align = V_ALIGN_TOP;
    float scroll_offset = 0.0f;
    float line_spacing = 1.0f;
    stringhash current_font_name, current_bold_name;
    font_ref_t font, bold_font;
    bool dirty = true;
    bool vertical = false;
    stopwatch_t sweep; // restarted by every layout
    gui_text_layout_t layout;
    // The first font batch draws through the first record, every later one through the second.
    vertexbuffer_t vertices[2];

private:
    void lay_out();
    // Dirty, fonts were released since the layout (its batches would point at freed fonts), or the
    // controls it names speak to another device or preset now.
    bool needs_layout() const { return dirty || layout_releases_ != font_release_count() || controls_changed(); }
    bool controls_changed() const {
        return controls_written_.device >= 0 && gui_controls_now(controls_context_) != controls_written_;
    }
    void widen_x(float x_offset, float& min_x, float& max_x) const;
    void widen_y(float y_offset, float& min_y, float& max_y) const;

    uint32_t layout_releases_ = 0;
    // Where the layout's controls speak, and what they were written for (device -1: it names none).
    gui_control_context_t controls_context_;
    gui_controls_written_t controls_written_;
};

// While it lives, a text box named "text_ctypehack" shows the pad's button pictures: the global data's
// last input device reads 0, and the old value comes back when it ends.
class gui_ctypehack_scope_t {
public:
    explicit gui_ctypehack_scope_t(const entity_t& element);
    ~gui_ctypehack_scope_t();
    gui_ctypehack_scope_t(const gui_ctypehack_scope_t&) = delete;
    gui_ctypehack_scope_t& operator=(const gui_ctypehack_scope_t&) = delete;

private:
    bool active_ = false;
    int32_t saved_ = 0;
};
