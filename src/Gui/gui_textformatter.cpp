/*
 * Turns a text box's markup and settings into laid-out glyph runs and answers size and extent
 * queries about the box. Activation copies the reflected properties into run-time values, which
 * the setters then change while leaving the properties alone. A change that affects the layout
 * raises the dirty flag; lay_out gathers the current values into one input, builds from it and
 * lowers the flag. The scroll and text size queries call update_layout first, so they read results
 * that match the current settings, while the box extents come straight from position and box size.
 */
#include "Gui/gui_textformatter.h"

#include <algorithm>
#include <cmath>

#include "Core/locale.h"
#include "Core/property_types.h"
#include "Gui/gui_controls.h"
#include "Gui/gui_hooks.h"
#include "Gui/gui_quad.h"

namespace {
// The labels stand in the order of gui_h_align_t, from Left at 0 to Justified at 3, so an
// alignment added to one needs the same place in the other.
const char* const h_align_labels[] = {"Left", "Right", "Centered", "Justified", nullptr};
const char* const v_align_labels[] = {"Top", "Bottom", "Centered", nullptr};
constexpr stringhash ctypehack_name = name_hash("text_ctypehack");
} // namespace

KD_ENTITY_FACTORY(gui_textformatter_t, gui_elem_t, "Icons\\gui.png") {
    add_stringlist_property(this, "text", &gui_textformatter_t::text);
    add_stringhash_property(this, "font", &gui_textformatter_t::font_name);
    add_stringhash_property(this, "font_bold", &gui_textformatter_t::font_bold_name);
    add_float_property(this, "size", &gui_textformatter_t::size_property);
    add_float_property(this, "width", &gui_textformatter_t::width_property);
    add_float_property(this, "height", &gui_textformatter_t::height_property);
    add_enum_property(this, "h_align", &gui_textformatter_t::h_align, h_align_labels);
    add_enum_property(this, "v_align", &gui_textformatter_t::v_align, v_align_labels);
    add_float_property(this, "offset", &gui_textformatter_t::offset);
    add_float_property(this, "line_spacing_multiplier", &gui_textformatter_t::line_spacing_multiplier);
    add_bool_property(this, "use_utf8_remap", &gui_textformatter_t::use_utf8_remap);
    add_bool_property(this, "reset_bold_color", &gui_textformatter_t::reset_bold_color);
    add_float_property(this, "sweep_fade_speed", &gui_textformatter_t::sweep_fade_speed);
    add_float_property(this, "sweep_fade_range", &gui_textformatter_t::sweep_fade_range);
}

// When the name differs or there is no locale, active_ stays false and the destructor restores
// nothing.
gui_ctypehack_scope_t::gui_ctypehack_scope_t(const entity_t& element) {
    if (element.name != ctypehack_name || !current_locale)
        return;
    active_ = true;
    saved_ = current_locale->last_input_device;
    current_locale->last_input_device = 0;
}

gui_ctypehack_scope_t::~gui_ctypehack_scope_t() {
    if (active_ && current_locale)
        current_locale->last_input_device = saved_;
}

// Run-time state keeps its defaults: the copy starts dirty, with empty markup and in horizontal
// mode even if the source is vertical.
gui_textformatter_t::gui_textformatter_t(const gui_textformatter_t& o)
    : gui_elem_t(o), text(o.text), font_name(o.font_name), font_bold_name(o.font_bold_name),
      size_property(o.size_property), width_property(o.width_property), height_property(o.height_property),
      h_align(o.h_align), v_align(o.v_align), offset(o.offset), line_spacing_multiplier(o.line_spacing_multiplier),
      use_utf8_remap(o.use_utf8_remap), reset_bold_color(o.reset_bold_color), sweep_fade_speed(o.sweep_fade_speed),
      sweep_fade_range(o.sweep_fade_range) {}

// Values given to the text, font, size, box, alignment, scroll or spacing setters before
// activation are replaced here by the properties; the vertical flag is kept.
void gui_textformatter_t::on_activated() {
    gui_elem_t::on_activated();
    markup.clear();
    // The lines "A" and "B" become "A<n>B<n>", so the last line ends in a break too; an empty list
    // leaves the markup empty.
    for (const std::string& line : text) {
        markup += line;
        markup += "<n>";
    }
    current_size = size_property;
    current_width = width_property;
    current_height = height_property;
    current_font_name = font_name;
    font.select(font_name);
    current_bold_name = font_bold_name;
    // A zero hash means no bold font, and clearing drops one left from an earlier activation.
    if (font_bold_name.value != 0)
        bold_font.select(font_bold_name);
    else
        bold_font.clear();
    current_h_align = h_align;
    current_v_align = v_align;
    scroll_offset = offset;
    line_spacing = line_spacing_multiplier;
    gui_create_vertex_record(vertices[0]);
    gui_create_vertex_record(vertices[1]);
    dirty = true;
}

void gui_textformatter_t::on_deactivated() {
    layout.clear();
    // The cleared layout reports zero sizes, so the flag makes the next query rebuild instead of
    // returning them.
    dirty = true;
}

void gui_textformatter_t::set_text(const char* new_text, int32_t length) {
    markup = new_text ? new_text : "";
    // With "abcdef", a length of 4 leaves "abcd" and a length of 8 adds two zero bytes, where the
    // layout stops reading. Zero or a negative length keeps the whole string.
    if (length > 0)
        markup.resize(size_t(length), '\0');
    dirty = true;
}

void gui_textformatter_t::set_font(stringhash name) {
    current_font_name = name;
    if (is_active())
        font.select(name);
    dirty = true;
}

void gui_textformatter_t::set_bold_font(stringhash name) {
    current_bold_name = name;
    if (is_active()) {
        if (name.value != 0)
            bold_font.select(name);
        else
            bold_font.clear();
    }
    dirty = true;
}

void gui_textformatter_t::set_size(float size) {
    current_size = size;
    dirty = true;
}

// In vertical mode the new width is stored but box_width keeps returning the fixed vertical box,
// so it takes effect once columns are turned off.
void gui_textformatter_t::set_width(float width) {
    current_width = width;
    dirty = true;
}

void gui_textformatter_t::set_height(float height) {
    current_height = height;
    dirty = true;
}

void gui_textformatter_t::set_h_align(int32_t align) {
    current_h_align = align;
    dirty = true;
}

void gui_textformatter_t::set_v_align(int32_t align) {
    current_v_align = align;
    dirty = true;
}

void gui_textformatter_t::set_line_spacing(float spacing) {
    line_spacing = spacing;
    dirty = true;
}

void gui_textformatter_t::set_vertical(bool on) {
    vertical = on;
    dirty = true;
}

// Rounds down, so 12.7 becomes 12 and -0.5 becomes -1. The dirty flag stays as it was because
// lay_out doesn't read the scroll.
void gui_textformatter_t::set_scroll(float pixels) { scroll_offset = std::floor(pixels); }

void gui_textformatter_t::lay_out() {
    // Lives until the method returns, so the control context, the build and the controls record
    // below are all made under the same device override.
    gui_ctypehack_scope_t pad_buttons(*this);
    gui_text_layout_input_t input;
    input.font = font.get();
    // A bold font that is not loaded counts as none.
    input.bold_font = bold_font.get();
    input.size = current_size;
    input.box_width = box_width();
    input.h_align = current_h_align;
    // Without a locale this is false, and language 8 breaks inside runs only while the remap is on
    // too.
    input.per_character = current_locale && current_locale->language_index == 8 && use_utf8_remap;
    input.remap = use_utf8_remap != 0;
    input.vertical = vertical;
    input.virtual_width = gui_virtual_width();
    input.virtual_height = gui_virtual_height();
    // Kept in a member because controls_changed later asks about this same context.
    controls_context_ = gui_control_context(*this);
    input.fill_controls = gui_hooks.fill_controls;
    input.control_device = controls_context_.device;
    input.control_preset = controls_context_.preset;
    layout.build(markup.c_str(), input);
    // A text that names no controls gets the default record, whose device of -1 makes
    // controls_changed return false without a lookup.
    controls_written_ = layout.named_controls ? gui_controls_now(controls_context_) : gui_controls_written_t{};
    // The batches hold plain font pointers, so a later difference in this count makes needs_layout
    // true and the layout is rebuilt before they are used.
    layout_releases_ = font_release_count();
    dirty = false;
    sweep.reset();
}

void gui_textformatter_t::update() {
    gui_elem_t::update();
    // Just raises the flag; the rebuild waits for the next call that needs the layout.
    if (controls_changed())
        dirty = true;
}

void gui_textformatter_t::update_layout() {
    if (needs_layout())
        lay_out();
}

float gui_textformatter_t::get_scroll_range() {
    update_layout();
    // A text 260 high in a box of 100 gives 160, and one 80 high gives 0 rather than -20.
    return std::max(0.0f, layout.total_height - box_height());
}

float gui_textformatter_t::get_text_width() {
    update_layout();
    return layout.widest_line;
}

float gui_textformatter_t::get_text_height() {
    update_layout();
    return layout.total_height;
}

// The limits are read and written, and can only grow: position 20, offset 5 and width 100 span 25
// to 125, so incoming limits of 40 and 90 become 25 and 125.
void gui_textformatter_t::widen_x(float x_offset, float& min_x, float& max_x) const {
    const float left = position.x + x_offset;
    min_x = std::min(min_x, left);
    max_x = std::max(max_x, left + box_width());
}

void gui_textformatter_t::widen_y(float y_offset, float& min_y, float& max_y) const {
    const float top = position.y + y_offset;
    min_y = std::min(min_y, top);
    max_y = std::max(max_y, top + box_height());
}

// The box itself counts whatever skip_ignored says; the flag is passed on to the base, which
// receives the limits already widened.
void gui_textformatter_t::bounds(float x_offset, float& min_x, float& max_x, float y_offset, float& min_y,
                                 float& max_y, bool skip_ignored) {
    widen_x(x_offset, min_x, max_x);
    widen_y(y_offset, min_y, max_y);
    gui_elem_t::bounds(x_offset, min_x, max_x, y_offset, min_y, max_y, skip_ignored);
}

void gui_textformatter_t::x_extent(float x_offset, float& min_x, float& max_x, bool skip_ignored) {
    widen_x(x_offset, min_x, max_x);
    gui_elem_t::x_extent(x_offset, min_x, max_x, skip_ignored);
}

void gui_textformatter_t::y_extent(float y_offset, float& min_y, float& max_y, bool skip_ignored) {
    widen_y(y_offset, min_y, max_y);
    gui_elem_t::y_extent(y_offset, min_y, max_y, skip_ignored);
}
