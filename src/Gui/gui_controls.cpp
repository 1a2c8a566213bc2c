/*
 * Finds which device and preset a text's control names refer to, from the names of the element and
 * its ancestors. The context is found once per element; gui_controls_now resolves it to current
 * values that can be compared with those last written.
 */
#include "Gui/gui_controls.h"

#include "Core/entity.h"
#include "Gui/frontend_state.h"
#include "Gui/gui_hooks.h"

namespace {

struct group_t {
    stringhash name;
    int32_t device, preset;
};
// Preset -1 leaves the choice to the profile.
constexpr group_t groups[] = {
    {name_hash("type_a"), 0, 0},      {name_hash("type_b"), 0, 1},         {name_hash("type_c"), 0, 2},
    {name_hash("mouse_a"), 1, 0},     {name_hash("mouse_b"), 1, 1},        {name_hash("mouse_c"), 1, 2},
    {name_hash("keyboard_a"), 2, 0},  {name_hash("keyboard_b"), 2, 1},     {name_hash("keyboard_c"), 2, 2},
    {name_hash("xb1"), 0, -1},        {name_hash("ps4"), 0, -1},           {name_hash("switch"), 0, -1},
    {name_hash("win32"), 2, -1},      {name_hash("controller_group"), 0, -1},
    {name_hash("mouse_group"), 1, -1}, {name_hash("keyboard_group"), 2, -1},
};

} // namespace

gui_control_context_t gui_control_context(const entity_t& element) {
    // Starts at the element itself, so the nearest matching name wins over one further up.
    for (const entity_t* e = &element; e; e = e->parent)
        for (const group_t& g : groups)
            if (e->name == g.name)
                return {g.device, g.preset, false};
    // The in_use flag makes gui_controls_now ask for the device again instead of keeping this one.
    return {gui_device_in_use(), -1, true};
}

gui_controls_written_t gui_controls_now(const gui_control_context_t& context) {
    gui_controls_written_t now;
    now.device = context.in_use ? gui_device_in_use() : context.device;
    // The hook is asked about now.device, so the device has to be resolved first.
    now.preset = context.preset >= 0               ? context.preset
                 : gui_hooks.control_preset != nullptr ? gui_hooks.control_preset(now.device)
                                                       : -1;
    return now;
}

int32_t gui_device_in_use() {
    const int32_t device = frontend_state ? frontend_state->last_input_device : 2;
    // Values outside 0 to 2 count as the keyboard.
    return device >= 0 && device <= 2 ? device : 2;
}

bool gui_fill_controls(std::string& text, const gui_control_context_t& context) {
    if (!gui_hooks.fill_controls || text.find("{{") == std::string::npos)
        return false;
    return gui_hooks.fill_controls(text, context.device, context.preset);
}
