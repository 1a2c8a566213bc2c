#pragma once
// gui_menuitem_slider_t: a menu item over an integer range 0..value_max in steps of value_step.
// Left and right step with the auto-repeat; a click or a drag on the track sets the value where
// the cursor is. Its "slide" child sits at the value's place between slide_posx_min and
// slide_posx_max (in the item's own pixels). Screens read and write value.
#include <cstdint>

#include "Gui/Widgets/gui_menuitem.h"
#include "Gui/Widgets/input_repeat.h"

class gui_menuitem_slider_t : public gui_menuitem_t {
    KD_ENTITY_CLASS(gui_menuitem_slider_t)
public:
    // Brings the value into 0..value_max, down to a whole step.
    void reset() override;
    void update_focus(bool selected) override;
    void reset_state() override;
    bool is_selectable() override { return enabled && value_max > 0; }
    bool handle_input(const ui_input_t& input, bool cursor_on_item, bool& changed) override;
    void update_child_visual(gui_elem_t* child, const menuitem_visual_t& visual) override;

    // Reflected.
    int32_t value_max = 100;
    int32_t value_step = 1; // 0 acts as 1
    int32_t slide_posx_min = 0;
    int32_t slide_posx_max = 100;

    // Run-time (copied with the item).
    input_repeat_t repeat{20, 6, 2, 10};
    int32_t value = 30;
    float arrow_fade = 0.0f;
    bool dragging = false;

private:
    // Sets the value under the cursor; a cursor left or right of the track gives the direction
    // (1 or 2) to step toward it instead.
    int32_t apply_pointer(const ui_input_t& input, bool& changed);
    int64_t step_size() const { return value_step != 0 ? value_step : 1; }
};
