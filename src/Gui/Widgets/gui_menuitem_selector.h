#pragma once
// gui_menuitem_selector_t: a menu item that cycles through a list of choices, its children named
// "list_element" in sibling order; left and right step through the enabled ones, wrapping. Screens
// read and write the current index and grey out choices with set_element_enabled.
#include <cstdint>
#include <vector>

#include "Gui/Widgets/gui_menuitem.h"
#include "Gui/Widgets/input_repeat.h"

class gui_menuitem_selector_t : public gui_menuitem_t {
    KD_ENTITY_CLASS(gui_menuitem_selector_t)
public:
    struct element_t {
        entity_t* element = nullptr; // a child of the item; compared, never followed
        bool enabled = true;
    };

    gui_menuitem_selector_t() = default;
    // Copies the item with an empty list and no choice: the original's elements are the original's
    // children. The copy's own reset fills its list from its own children.
    gui_menuitem_selector_t(const gui_menuitem_selector_t& other);

    // Appends the "list_element" children to the list (reset_state empties it) and makes the first
    // current; arms the confirm latch.
    void reset() override;
    void on_screen_closing() override { confirm_latch = true; }
    // Fades the arrows in while selected, out otherwise.
    void update_focus(bool selected) override;
    void reset_state() override;
    bool is_selectable() override { return enabled && current_index != -1; }
    // Left and right (and with SingleSelect a confirm, Enter, Space, tap or click) step through the
    // enabled choices with the auto-repeat; nothing while the application is inactive.
    bool handle_input(const ui_input_t& input, bool cursor_on_item, bool& changed) override;
    void update_child_visual(gui_elem_t* child, const menuitem_visual_t& visual) override;

    // Enables or disables one choice, keeping the current index on an enabled choice (or -1 when
    // none is left). An index outside the list does nothing.
    void set_element_enabled(int32_t index, bool on);

    // Reflected.
    uint8_t SingleSelect = 0; // a confirm steps forward: a one-button selector

    // Run-time (copied with the item, but for the list and the index).
    bool confirm_latch = false; // ignores a confirm still held from the previous screen
    std::vector<element_t> elements;
    input_repeat_t repeat{30, 6, 6, 0};
    int32_t current_index = -1; // -1: no choice
    float arrow_fade = 0.0f;
};

// The arrow fade of a focus update: up by 0.05 while selected, down by 1/12 otherwise, in 0..1; the
// "arrow" children take its smoothed alpha.
void menu_update_arrows(gui_menuitem_t* item, float& arrow_fade, bool selected);
