/*
 * Keeps a list of child elements and an index into it, and moves the index when held or tapped
 * input yields a repeat step. reset fills the list, handle_input and set_element_enabled move the
 * index past disabled entries, and update_child_visual shows the one child the index names. An
 * index of -1 means no choice, and input is then ignored. Because reset appends, reset_state has
 * to run before the same item is reset again, or its children would be listed twice.
 */
#include "Gui/Widgets/gui_menuitem_selector.h"

#include <algorithm>

#include "Core/property_types.h"
#include "Gui/Widgets/gui_menuitem_checkbox.h"
#include "Gui/Widgets/menu_input.h"

KD_ENTITY_FACTORY(gui_menuitem_selector_t, gui_menuitem_t, "Icons\\gui.png") {
    add_bool_property(this, "SingleSelect", &gui_menuitem_selector_t::SingleSelect);
}

// The list and the index are left to their initialisers on purpose. A field added to the class
// must be added here too, or copies will start with its default value.
gui_menuitem_selector_t::gui_menuitem_selector_t(const gui_menuitem_selector_t& o)
    : gui_menuitem_t(o), SingleSelect(o.SingleSelect), confirm_latch(o.confirm_latch), repeat(o.repeat),
      arrow_fade(o.arrow_fade) {}

void menu_update_arrows(gui_menuitem_t* item, float& arrow_fade, bool selected) {
    // The fade is clamped at both ends; a full rise takes about 20 updates and a full fall about
    // 12, so arrows vanish faster than they appear.
    if (selected && arrow_fade < 1.0f)
        arrow_fade = std::min(arrow_fade + 0.05f, 1.0f);
    else if (!selected && arrow_fade > 0.0f)
        arrow_fade = std::max(arrow_fade - 1.0f / 12.0f, 0.0f);
    const float alpha = menu_arrow_alpha(arrow_fade);
    for (entity_t* c = item->first_child; c; c = c->next_sibling)
        if (gui_elem_t* child = as_gui_elem(c); child && child->name == name_hash("arrow"))
            menu_set_alpha(child, alpha);
}

void gui_menuitem_selector_t::reset() {
    enabled = true;
    // Not emptied here: reset_state empties the list when the screen releases its GUI.
    for (entity_t* c = first_child; c; c = c->next_sibling)
        if (c->name == name_hash("list_element"))
            elements.push_back({c, true});
    current_index = elements.empty() ? -1 : 0;
    repeat.countdown = 0;
    repeat.direction = input_repeat_t::NONE;
    confirm_latch = true;
    arrow_fade = 0.0f;
}

void gui_menuitem_selector_t::update_focus(bool selected) { menu_update_arrows(this, arrow_fade, selected); }

void gui_menuitem_selector_t::reset_state() {
    elements.clear();
    current_index = -1;
    arrow_fade = 0.0f;
}

bool gui_menuitem_selector_t::handle_input(const ui_input_t& input, bool cursor_on_item, bool& changed) {
    using namespace menu_input;
    if (!enabled || current_index < 0)
        return false;
    const bool tapped = cursor_on_item && (touch_began(input, 0) || click(input));
    bool right = false;
    if (SingleSelect) {
        const bool pressed =
            confirm_held(input) || tapped || key_pressed(input, key_enter) || key_pressed(input, key_space);
        // While the latch is armed a press does nothing. The first update without one releases it,
        // and only a later press can step.
        if (confirm_latch) {
            if (!pressed)
                confirm_latch = false;
        } else {
            right = pressed;
        }
    } else {
        // Without SingleSelect only a tap or click on the item steps forward; a confirm is left
        // for the menu screen to handle.
        right = tapped;
    }
    if (!right)
        right = right_held(input);
    const bool left = left_held(input);
    // Right is tested before left, so it wins when both are held.
    const int32_t code = application_inactive() ? input_repeat_t::NONE
                         : right                ? input_repeat_t::INCREASE
                         : left                 ? input_repeat_t::DECREASE
                                                : input_repeat_t::NONE;
    // The repeat receives the code of each update that gets this far, NONE included, and decides
    // whether this one counts as a step.
    if (!repeat.step(code, false))
        return false;

    // The current choice is enabled, so each walk ends within one round.
    const int32_t n = int32_t(elements.size());
    const int32_t before = current_index;
    int32_t i = current_index;
    for (int32_t tries = 0; tries < n; ++tries) {
        // Adding n first keeps the step back from going negative: with four choices, back from 0
        // is (0 + 4 - 1) % 4 = 3, and forward from 3 is 0.
        i = code == input_repeat_t::DECREASE ? (i + n - 1) % n : (i + 1) % n;
        if (elements[size_t(i)].enabled)
            break;
    }
    current_index = i;
    // With a single enabled choice the walk returns to its start: the input counts as used, but
    // changed is left alone.
    if (current_index != before)
        changed = true;
    return true;
}

void gui_menuitem_selector_t::update_child_visual(gui_elem_t* child, const menuitem_visual_t& visual) {
    const stringhash n = child->name;
    if (n == name_hash("arrow")) {
        menu_set_alpha(child, menu_arrow_alpha(arrow_fade));
    } else if (n == name_hash("list_element")) {
        // The element is matched by pointer, so among several children of the same name exactly
        // the current one is shown. A disabled item shows none of them.
        if (enabled && current_index >= 0 && size_t(current_index) < elements.size() &&
            elements[size_t(current_index)].element == child) {
            menu_set_state_color(child, visual);
            child->set_visible(true);
        } else {
            child->set_visible(false);
        }
    } else if (n == name_hash("show_when_empty")) {
        const float a = child->get_color().w;
        // A disabled item counts as empty here, even if it still has a current choice.
        if (!enabled || current_index == -1) {
            child->set_visible(true);
            menu_set_alpha(child, menu_approach(a, 1.0f, visual.fade));
        } else if (child->is_visible()) {
            const float next = menu_approach(a, 0.0f, visual.fade);
            menu_set_alpha(child, next);
            if (next < 0.01f)
                child->set_visible(false);
        }
    } else {
        gui_menuitem_t::update_child_visual(child, visual);
    }
}

void gui_menuitem_selector_t::set_element_enabled(int32_t index, bool on) {
    if (index < 0 || size_t(index) >= elements.size())
        return;
    elements[size_t(index)].enabled = on;
    if (on) {
        // When no choice was left, the first one enabled again becomes current at once; otherwise
        // enabling does not move the index.
        if (current_index == -1)
            current_index = index;
        return;
    }
    if (index != current_index)
        return;
    const int32_t n = int32_t(elements.size());
    // The search goes forward from the disabled choice and then wraps: with four choices and 2
    // just disabled, it tries 3, 0 and 1.
    for (int32_t i = index + 1; i < n; ++i)
        if (elements[size_t(i)].enabled) {
            current_index = i;
            return;
        }
    for (int32_t i = 0; i < index; ++i)
        if (elements[size_t(i)].enabled) {
            current_index = i;
            return;
        }
    current_index = -1;
}
