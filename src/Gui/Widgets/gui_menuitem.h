#pragma once
// gui_menuitem_t: one entry of a menu, placed under the "menuitems" group of a gui_menu_t. It draws
// nothing itself: its looks are its children, which it recolours, fades, shows and hides on every
// update by their names ("title", "lock", and in the kinds "arrow", "checked", "list_element" and
// more). The menu screen owns the navigation and drives each item through the eight operations
// below; the kinds with values of their own derive from it.
#include <cstdint>

#include "Core/Math/vector.h"
#include "Gui/gui_elem.h"

struct ui_input_t;

// What the menu screen decides for one item in one update.
struct menuitem_visual_t {
    stringhash title_name; // the menu screen passes "title"
    stringhash lock_name;  // and "lock"
    bool selected = false;
    bool selectable = false;
    float4 color{1, 1, 1, 1}; // the target colour the menu chose for the item
    float fade = 1.0f;        // blend per update toward the targets: the menu's selection_fade_speed
};

class gui_menuitem_t : public gui_elem_t {
    KD_ENTITY_CLASS(gui_menuitem_t)
public:
    enum click_sound_type_t : int32_t { DEFAULT = 0, CLICK = 1, CLICK_SCROLL = 2, FAILURE = 3, CLICK_EXTRA = 4 };

    // The menu screen includes the item while building the menu.
    virtual void reset();
    // The screen starts closing.
    virtual void on_screen_closing() {}
    // Every update, for every included item; selected for the menu's selected item.
    virtual void update_focus(bool selected);
    // The screen releases its GUI.
    virtual void reset_state() {}
    virtual bool is_selectable();
    // The selected item's input of this update. cursor_on_item: the cursor moved, or the left
    // button went down, over the item in this update. True when the item used the input (a change
    // of its value also sets changed); false lets the menu screen treat a confirm as choosing it.
    virtual bool handle_input(const ui_input_t& input, bool cursor_on_item, bool& changed);
    // update_child_visual for each direct GUI child in sibling order.
    virtual void update_visuals(const menuitem_visual_t& visual);
    // The per-child rules by name; kinds handle their own names and fall back to these.
    virtual void update_child_visual(gui_elem_t* child, const menuitem_visual_t& visual);

    // Only items active on this platform take part in their menu; is_active stays the entity's
    // activation flag.
    bool is_active_on_platform() const { return active_on_win32 != 0; }
    // Greys the item out until the next reset.
    void set_enabled(bool on) { enabled = on; }
    bool is_enabled() const { return enabled; }
    // The menu sound that choosing the item plays: 1 the confirm click, 2 the scroll click, 3 access
    // denied, 4 the start-game set. A value outside the table plays the confirm click.
    int32_t click_sound_number() const;

    // Reflected.
    stringhash target_menu;   // the screen that choosing the item opens; 0 none
    stringhash target_action; // handed to the owning screen's item-chosen handler
    uint8_t target_dead = 0;  // choosing the item only plays the failure sound
    int32_t click_sound_type = DEFAULT;
    uint8_t active_on_win32 = 1;
    uint8_t active_on_x360 = 1;
    uint8_t active_on_ps3 = 1;
    uint8_t active_on_vita = 1;
    int32_t ear_index = -1; // -2 no side picture, -1 the item's own index, n >= 0 child n

    // Run-time (copied with the item).
    int32_t index = -1; // position among the menu's included items, written by the menu screen
    bool enabled = true;
};

// value + (target - value) * fade: one update's approach toward a target.
inline float menu_approach(float value, float target, float fade) { return value + (target - value) * fade; }

// Each colour component of a GUI element one update closer to the target's.
inline void menu_approach_color(gui_elem_t* e, const float4& t, float fade) {
    const float4 c = e->get_color();
    e->set_color({menu_approach(c.x, t.x, fade), menu_approach(c.y, t.y, fade), menu_approach(c.z, t.z, fade),
                  menu_approach(c.w, t.w, fade)});
}

// The alpha of the arrows at an arrow fade of a: a smooth step, (3 - 2a) a^2.
inline float menu_arrow_alpha(float a) { return (3.0f - 2.0f * a) * a * a; }

// Sets the alpha of a GUI element, leaving the colour.
inline void menu_set_alpha(gui_elem_t* e, float alpha) {
    float4 c = e->get_color();
    c.w = alpha;
    e->set_color(c);
}
