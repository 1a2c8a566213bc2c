/*
 * Implements the element tree's placement: activation sets the current values, draw carries
 * absolute place, angle and colour down to the children, and the extent methods carry offsets down
 * and widen a shared rectangle. The base has no picture or extent of its own, so both come from
 * overrides further down the tree. Hit testing and the measure methods run the extent pass first,
 * then move the result by the parent's absolute position. Those passes ignore rotation inside the
 * subtree and vshift_fix, which only draw applies.
 */
#include "Gui/gui_elem.h"

#include <cmath>

#include "Core/property_types.h"
#include "Gui/gui_hooks.h"
#include "Gui/gui_quad.h"

namespace {
// In the order of vshift_fix_t's values 0 to 3, followed by a null.
const char* const vshift_fix_labels[] = {"ORIGNAL", "CENTER", "BOTTOM", "PROPORTIONAL", nullptr};

// An empty name or an unset hook does nothing, so elements work without scripts.
void run_script(const std::string& function) {
    if (!function.empty() && gui_hooks.call_script)
        gui_hooks.call_script(function.c_str());
}
} // namespace

KD_ENTITY_FACTORY(gui_elem_t, entity_t, "Icons\\gui.png") {
    // The properties bind to the initial values; a change to one reaches drawing only when
    // on_activated copies it.
    add_float3_property(this, "pos", &gui_elem_t::pos);
    add_angle_property(this, "rotation", &gui_elem_t::rotation);
    add_color4f_property(this, "color", &gui_elem_t::color);
    add_bool_property(this, "visible", &gui_elem_t::visible);
    add_bool_property(this, "ignore_on_clicktest", &gui_elem_t::ignore_on_clicktest);
    add_bool_property(this, "force_on_clicktest", &gui_elem_t::force_on_clicktest);
    add_string_property(this, "script_init_function", &gui_elem_t::script_init_function);
    add_string_property(this, "script_update_function", &gui_elem_t::script_update_function);
    add_enum_property(this, "vshift_fix", &gui_elem_t::vshift_fix, vshift_fix_labels);
    add_bool_property(this, "hcenter_fix", &gui_elem_t::hcenter_fix);
}

bool gui_elem_t::is_gui(const entity_t* e) { return e && e->is_kind_of(gui_elem_t::static_class_index()); }

// The class check comes before the cast and also turns null into null, which lets the parent walks
// end at the root or at the first ancestor that is not a GUI element.
gui_elem_t* as_gui_elem(entity_t* e) { return gui_elem_t::is_gui(e) ? static_cast<gui_elem_t*>(e) : nullptr; }

void gui_elem_t::on_activated() {
    // The copies come before the script, so that it starts from the authored values and its own
    // changes are not overwritten.
    position = pos;
    current_rotation = rotation;
    current_visible = visible;
    current_color = color;
    run_script(script_init_function);
}

void gui_elem_t::update() { run_script(script_update_function); }

void gui_elem_t::draw(uint32_t layer, float parent_x, float parent_y, float parent_angle, const float4& parent_color) {
    // Colours multiply per channel: alpha 0.5 under a parent's 0.5 draws at 0.25.
    const float4 c{current_color.x * parent_color.x, current_color.y * parent_color.y,
                   current_color.z * parent_color.z, current_color.w * parent_color.w};
    if (c.w < 1.0f / 255.0f)
        return;
    // Only the parent's angle turns the position; the element's own rotation is added further down
    // and affects its picture and its children. At position (10, 0) under a parent turned by 90
    // degrees the element lands 10 below the parent's point, as y runs downward.
    const float cs = std::cos(parent_angle), sn = std::sin(parent_angle);
    const float x = position.x * cs - position.y * sn + parent_x;
    float y = position.x * sn + position.y * cs + parent_y;
    if (!gui_is_cinematic()) {
        // The heights differ by 720 - 544 = 176, so CENTER moves by half of that and BOTTOM by all
        // of it; PROPORTIONAL scales the composed y, turning 272 into 360. The children receive
        // the corrected y, so a fix on a child adds to its parent's: BOTTOM inside BOTTOM moves by
        // 352.
        switch (vshift_fix) {
        case CENTER: y += 88.0f; break;
        case BOTTOM: y += 176.0f; break;
        case PROPORTIONAL: y *= 720.0f / 544.0f; break;
        default: break;
        }
    }
    const float angle = parent_angle + current_rotation;
    draw_self(layer, x, y, angle, c);
    for (entity_t* child = first_child; child; child = child->next_sibling) {
        if (!child->is_active())
            continue;
        gui_elem_t* g = as_gui_elem(child);
        // Visibility is tested here, by the parent, so a direct call to draw does not check the
        // element's own flag.
        if (g && g->current_visible)
            g->draw(layer, x, y, angle, c);
    }
}

void gui_elem_t::draw_self(uint32_t, float, float, float, const float4&) {}

bool gui_elem_t::counts_in_bounds(const entity_t* child, bool skip_ignored) {
    if (!is_gui(child) || child->excluded)
        return false;
    const auto* g = static_cast<const gui_elem_t*>(child);
    // force_on_clicktest lets a hidden child count, but skip_ignored still drops it if it is also
    // marked ignore_on_clicktest.
    if (!g->current_visible && !g->force_on_clicktest)
        return false;
    return !(skip_ignored && g->ignore_on_clicktest);
}

// Adds only the element's position to the offset: with an offset of 100 and a position of 20 the
// children start from 120. An override that has its own extent has to widen the rectangle itself.
void gui_elem_t::bounds(float x_offset, float& min_x, float& max_x, float y_offset, float& min_y, float& max_y,
                        bool skip_ignored) {
    for (entity_t* child = first_child; child; child = child->next_sibling)
        if (counts_in_bounds(child, skip_ignored))
            static_cast<gui_elem_t*>(child)->bounds(position.x + x_offset, min_x, max_x, position.y + y_offset, min_y,
                                                    max_y, skip_ignored);
}

void gui_elem_t::x_extent(float x_offset, float& min_x, float& max_x, bool skip_ignored) {
    for (entity_t* child = first_child; child; child = child->next_sibling)
        if (counts_in_bounds(child, skip_ignored))
            static_cast<gui_elem_t*>(child)->x_extent(position.x + x_offset, min_x, max_x, skip_ignored);
}

void gui_elem_t::y_extent(float y_offset, float& min_y, float& max_y, bool skip_ignored) {
    for (entity_t* child = first_child; child; child = child->next_sibling)
        if (counts_in_bounds(child, skip_ignored))
            static_cast<gui_elem_t*>(child)->y_extent(position.y + y_offset, min_y, max_y, skip_ignored);
}

float gui_elem_t::width() {
    // The range starts inverted, so that the first extent found can set both ends. If none is
    // found in a 1280-wide space, the result is -1280.
    float min_x = gui_virtual_width(), max_x = 0.0f;
    x_extent(0.0f, min_x, max_x, false);
    return max_x - min_x;
}

void gui_elem_t::size(float& width_out, float& height_out, bool skip_ignored) {
    float min_x = gui_virtual_width(), max_x = 0.0f, min_y = gui_virtual_height(), max_y = 0.0f;
    bounds(0.0f, min_x, max_x, 0.0f, min_y, max_y, skip_ignored);
    width_out = max_x - min_x;
    height_out = max_y - min_y;
}

bool gui_elem_t::hit_test(float x, float y, bool skip_ignored) {
    if (ignore_on_clicktest)
        return false;
    float min_x = gui_virtual_width(), max_x = 0.0f, min_y = gui_virtual_height(), max_y = 0.0f;
    bounds(0.0f, min_x, max_x, 0.0f, min_y, max_y, skip_ignored);
    // The bounds already include the element's own position, so only the parent's absolute
    // position is added; using the element's own would count its position twice.
    if (const gui_elem_t* p = as_gui_elem(parent)) {
        float2 at;
        float angle = 0.0f;
        p->get_absolute_position(at, angle);
        min_x += at.x, max_x += at.x;
        min_y += at.y, max_y += at.y;
    }
    // Bounds that nothing widened stay inverted, so no point passes.
    return min_x <= x && x <= max_x && min_y <= y && y <= max_y;
}

void gui_elem_t::get_absolute_position(float2& point, float& angle) const {
    point = {position.x, position.y};
    angle = 0.0f;
    // Works from the inside out: each ancestor turns the point gathered so far by its own
    // rotation, then adds its position.
    for (const gui_elem_t* a = as_gui_elem(parent); a; a = as_gui_elem(a->parent)) {
        const float r = a->current_rotation;
        const float cs = std::cos(r), sn = std::sin(r);
        point = {a->position.x + point.x * cs - point.y * sn, a->position.y + point.x * sn + point.y * cs};
        angle += r;
    }
    // Added last, because the element's own rotation does not move its own point.
    angle += current_rotation;
}

float gui_elem_t::measure_width(float& min_x, float& max_x, bool add_parent_offset, bool skip_ignored) {
    min_x = gui_virtual_width();
    max_x = 0.0f;
    x_extent(0.0f, min_x, max_x, skip_ignored);
    // Moves both ends equally, so the returned width is the same with or without the parent's
    // offset.
    if (add_parent_offset)
        if (const gui_elem_t* p = as_gui_elem(parent)) {
            float2 at;
            float angle = 0.0f;
            p->get_absolute_position(at, angle);
            min_x += at.x;
            max_x += at.x;
        }
    return max_x - min_x;
}

float gui_elem_t::measure_height(float& min_y, float& max_y, bool add_parent_offset, bool skip_ignored) {
    min_y = gui_virtual_height();
    max_y = 0.0f;
    y_extent(0.0f, min_y, max_y, skip_ignored);
    // Adds the parent's y after measuring, as measure_width does with x.
    if (add_parent_offset)
        if (const gui_elem_t* p = as_gui_elem(parent)) {
            float2 at;
            float angle = 0.0f;
            p->get_absolute_position(at, angle);
            min_y += at.y;
            max_y += at.y;
        }
    return max_y - min_y;
}

void gui_elem_t::measure_bounds(float& min_x, float& max_x, float& min_y, float& max_y, bool add_parent_offset,
                                bool skip_ignored) {
    min_x = gui_virtual_width();
    max_x = 0.0f;
    min_y = gui_virtual_height();
    max_y = 0.0f;
    // One pass over the subtree covers both axes.
    bounds(0.0f, min_x, max_x, 0.0f, min_y, max_y, skip_ignored);
    if (add_parent_offset)
        if (const gui_elem_t* p = as_gui_elem(parent)) {
            float2 at;
            float angle = 0.0f;
            p->get_absolute_position(at, angle);
            min_x += at.x, max_x += at.x;
            min_y += at.y, max_y += at.y;
        }
}
