/*
 * Shows the help-line pictures that fit the current input device and language, and finds which one
 * the mouse pressed. A platform selector compares the device with the one it last showed and
 * switches its children's visibility by name when they differ. A language selector decides its own
 * visibility once, on activation. get_button_under_mouse() then walks down that tree, from the
 * visible group to the selector for the language to the element under the cursor, and gives up at
 * the first level with no match.
 */
#include "Gui/Widgets/gui_helpline.h"

#include "Core/locale.h"
#include "Core/property_types.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"

namespace {
const char* const language_labels[] = {"DEFAULT", "ENGLISH", "GERMAN", "SPANISH",
                                       "ITALIAN", "FRENCH",  "PORTUGUESE", "JAPANESE", nullptr};
// The control bindings' pad button names, spellings included.
const char* const button_labels[] = {"DPad Up",     "DPad Down",   "DPad Left",    "DPad Right",
                                     "Start",       "Back",        "Left Stick",   "Right Stick",
                                     "Left Bumber", "Right Bumber", "Left Trigger", "Right Trigger",
                                     "A",           "B",           "X",            "Y",
                                     nullptr};

// Without the game data, the defaults it starts with.
int32_t last_input_device() { return current_locale ? current_locale->last_input_device : 3; }
int32_t language_index() { return current_locale ? current_locale->language_index : 0; }
} // namespace

KD_ENTITY_FACTORY(gui_platform_selector_t, gui_elem_t, "Icons\\gui.png") {}
KD_ENTITY_FACTORY(gui_used_platform_selector_t, gui_platform_selector_t, "Icons\\gui.png") {}
KD_ENTITY_FACTORY(gui_helpline_t, gui_used_platform_selector_t, "Icons\\gui.png") {
    add_bool_property(this, "auto_align_right", &gui_helpline_t::auto_align_right);
}
KD_ENTITY_FACTORY(gui_helpline_language_selector_t, gui_elem_t, "Icons\\gui.png") {
    add_enum_property(this, "language", &gui_helpline_language_selector_t::language, language_labels);
}
KD_ENTITY_FACTORY(gui_helpline_element_t, gui_texture_t, "Icons\\gui.png") {
    add_enum_property(this, "button", &gui_helpline_element_t::button, button_labels);
}

// On false the name is left as it was, so callers have to check the result before using it.
bool platform_glyph_set_name(int32_t device, stringhash& name) {
    static constexpr stringhash names[] = {name_hash("xb1"), name_hash("ps4"), name_hash("switch"),
                                           name_hash("win32")};
    if (device < 0 || device > 3)
        return false;
    name = names[device];
    return true;
}

void gui_platform_selector_t::activate(bool force) {
    entity_t::activate(force);
    shown_set = 4;
    refresh();
}

void gui_platform_selector_t::update() {
    gui_elem_t::update();
    // Comparing first avoids touching the children every frame; they are only revisited once the
    // device has changed.
    if (last_input_device() != shown_set)
        refresh();
}

void gui_platform_selector_t::refresh() {
    // The device is recorded even if it has no glyph set, so update() does not retry it every
    // frame. In that case only children named "all" stay visible.
    shown_set = last_input_device();
    stringhash set;
    const bool named = platform_glyph_set_name(shown_set, set);
    for (entity_t* c = first_child; c; c = c->next_sibling)
        if (gui_elem_t* child = as_gui_elem(c))
            child->set_visible((named && child->name == set) || child->name == name_hash("all"));
}

void gui_helpline_language_selector_t::activate(bool force) {
    entity_t::activate(force);
    // The language is read here and not in an update, so a later change shows only after another
    // activation.
    set_visible(language_index() == language);
}

// Without the input object the default is 12, which is "A" in button_labels. The confirm button is
// read at construction, so changing it later does not affect existing elements.
gui_helpline_element_t::gui_helpline_element_t() : button(input ? input->confirm_button : 12) {}

// Both outputs are written only on a hit, and clicked is never set to false, so the caller has to
// initialise it.
bool gui_helpline_t::get_button_under_mouse(const ui_input_t& in, int32_t& button_out, bool& clicked) {
    // The platform group in use.
    gui_elem_t* group = nullptr;
    // The first visible child in sibling order is taken as the group, so the order of the children
    // matters if several are visible.
    for (entity_t* c = first_child; c && !group; c = c->next_sibling)
        if (gui_elem_t* g = as_gui_elem(c); g && g->is_visible())
            group = g;
    if (!group)
        return false;

    // Its alternative for the language in use.
    gui_helpline_language_selector_t* zones = nullptr;
    const uint32_t selector_class = gui_helpline_language_selector_t::static_class_index();
    // The selector is chosen by comparing languages, not by its visibility. A group without one
    // for the current language reports no button.
    for (entity_t* c = group->first_child; c && !zones; c = c->next_sibling)
        if (c->is_kind_of(selector_class)) {
            auto* s = static_cast<gui_helpline_language_selector_t*>(c);
            if (s->language == language_index())
                zones = s;
        }
    if (!zones)
        return false;

    if (!in.mouse || !in.mouse->button_pressed(0) || !input)
        return false;
    const float x = float(in.mouse->cursor_x);
    const float y = float(input->get_mouse_gui_y());

    // Only help-line elements carry a button.
    const uint32_t element_class = gui_helpline_element_t::static_class_index();
    // Where elements overlap, the first in sibling order wins.
    for (entity_t* c = zones->first_child; c; c = c->next_sibling) {
        if (!c->is_kind_of(element_class))
            continue;
        auto* element = static_cast<gui_helpline_element_t*>(c);
        if (element->hit_test(x, y, false)) {
            clicked = true;
            button_out = element->button;
            return true;
        }
    }
    return false;
}
