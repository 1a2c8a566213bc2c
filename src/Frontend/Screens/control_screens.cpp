/*
 * Shares one edit cycle between the pad, mouse and keyboard screens. Building finds the items by
 * name, opening fills them from the active settings, and WriteBack carries the choices the other
 * way. The subclasses extend the find, forget, fill and write steps, calling the shared version
 * first, so the preset selector is ready when their own items are handled. Meanwhile each update
 * fades the illustrations toward the current choice, before anything is stored.
 */
#include "Frontend/Screens/control_screens.h"

#include "Core/utility.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/Widgets/gui_menuitem_selector.h"
#include "Gui/Widgets/gui_menuitem_slider.h"

namespace {

// The largest value a uint8_t can hold, passed to slider_byte as the upper end of the sensitivity.
constexpr uint8_t sensitivity_top = 255;

} // namespace

// ---- the shared part

cUIControlScreen::cUIControlScreen(const char* screen_name, const char* cancel_id, uint32_t mask)
    : cUIOptionsScreen(screen_name, cancel_id), preset_mask(mask) {}

gui_menuitem_selector_t* cUIControlScreen::ControlType() const { return options_selector(control_type.get()); }

// An illustration's place in the list is the preset it stands for, so the order of the children
// matters. Children that are not GUI elements are skipped and take no number. The list is emptied
// first because a rebuild runs this again.
void cUIControlScreen::FindItems(gui_elem_t* root) {
    control_type = entity_ref_t<gui_menuitem_t>(find_options_item<gui_menuitem_selector_t>(root, "control_type"));
    illustrations.clear();
    gui_elem_t* group = root ? as_gui_elem(root->find_by_name("control_types")) : nullptr;
    for (entity_t* c = group ? group->first_child : nullptr; c; c = c->next_sibling)
        if (gui_elem_t* e = as_gui_elem(c))
            illustrations.emplace_back(e);
}

void cUIControlScreen::ForgetItems() {
    control_type = {};
    illustrations.clear();
}

void cUIControlScreen::Build() {
    cUIMenuScreen::Build();
    FindItems(gui_root.get());
    // Bound again while open: the items show the stored values again.
    if (IsOpen()) {
        // The order counts: the illustrations read their target from the filled selector, and
        // clearing changed last means nothing done while filling is taken for an edit.
        FillItems();
        UpdateIllustrations(open_fade);
        changed = 0;
    }
}

void cUIControlScreen::OnOpen() {
    FillItems();
    UpdateIllustrations(open_fade);
    changed = 0;
    cUIMenuScreen::OnOpen();
}

void cUIControlScreen::Update() {
    cUIMenuScreen::Update();
    UpdateIllustrations(update_fade);
}

void cUIControlScreen::OnReleaseGui() {
    cUIMenuScreen::OnReleaseGui();
    ForgetItems();
}

void cUIControlScreen::FillItems() { show_choice(ControlType(), int32_t(GetActiveSettings()->GetField(preset_mask))); }

int32_t cUIControlScreen::IllustrationTarget() const { return choice_of(ControlType()); }

// The target is compared with each list position, so a target without an illustration, such as -1,
// fades all of them out. With three illustrations and target 1, the second heads for alpha 1 and
// the others for 0.
void cUIControlScreen::UpdateIllustrations(float k) {
    const int32_t target = IllustrationTarget();
    for (size_t i = 0; i < illustrations.size(); ++i)
        if (gui_elem_t* e = illustrations[i].get())
            menu_set_alpha(e, menu_approach(e->get_color().w, int32_t(i) == target ? 1.0f : 0.0f, k));
}

void cUIControlScreen::OnItemChanged(gui_menuitem_t*, int32_t, const ui_input_t&) { changed = 1; }

// A negative choice means there is nothing to store, and the preset field keeps its value.
void cUIControlScreen::WriteBack() {
    const int32_t type = choice_of(ControlType());
    if (type >= 0)
        GetActiveSettings()->SetField(preset_mask, uint32_t(type));
}

// ---- the pad

cUIControllerScreen::cUIControllerScreen()
    : cUIControlScreen("controller_screen", "ControllerScreen:CancelSettings", cProfileSettings::gamepad_preset_mask),
      platform_flag(platform_query_false()) {}

gui_menuitem_selector_t* cUIControllerScreen::Vibration() const { return options_selector(vibration.get()); }

void cUIControllerScreen::FindItems(gui_elem_t* root) {
    cUIControlScreen::FindItems(root);
    vibration = entity_ref_t<gui_menuitem_t>(find_options_item<gui_menuitem_selector_t>(root, "vibration"));
}

void cUIControllerScreen::ForgetItems() {
    cUIControlScreen::ForgetItems();
    vibration = {};
}

// Leaves the preset choice out of the menu when the platform flag is set. The flag is read once,
// in the constructor, so the answer is the same at each build.
bool cUIControllerScreen::IncludeItem(gui_menuitem_t* item) {
    if (platform_flag && item->name == ::name_hash("control_type"))
        return false;
    return cUIMenuScreen::IncludeItem(item);
}

int32_t cUIControllerScreen::IllustrationTarget() const {
    return platform_flag ? platform_illustration : cUIControlScreen::IllustrationTarget();
}

// Vibration's enabled state comes last because it depends on the preset choice that the shared
// part has just filled in.
void cUIControllerScreen::FillItems() {
    cUIControlScreen::FillItems();
    show_choice(Vibration(), GetActiveSettings()->IsOptionSet(cProfileSettings::vibration_bit) ? 1 : 0);
    UpdateVibrationEnabled();
}

void cUIControllerScreen::UpdateVibrationEnabled() {
    gui_menuitem_selector_t* v = Vibration();
    if (!v)
        return;
    // Without its choice on the screen, the stored preset decides.
    const int32_t type = !platform_flag && ControlType() ? choice_of(ControlType())
                                                         : int32_t(GetActiveSettings()->GetField(preset_mask));
    // Presets 0, 1 and 2 enable the item; 3 disables it, and so does a negative type from a
    // selector without a choice.
    v->set_enabled(type >= 0 && type <= 2);
}

// Vibration depends on the preset alone, so its state is worked out again just for a change of
// that item.
void cUIControllerScreen::OnItemChanged(gui_menuitem_t* item, int32_t index, const ui_input_t& input) {
    cUIControlScreen::OnItemChanged(item, index, input);
    if (item == control_type.get())
        UpdateVibrationEnabled();
}

// With the platform flag set the stored preset stays untouched, since the user had no way to
// choose one. For vibration, choice 1 is on and 0 is off; a negative choice leaves the option as
// it is.
void cUIControllerScreen::WriteBack() {
    if (!platform_flag)
        cUIControlScreen::WriteBack();
    if (const int32_t v = choice_of(Vibration()); v >= 0)
        GetActiveSettings()->SetOption(cProfileSettings::vibration_bit, v == 1);
}

// ---- the mouse

cUIMouseScreen::cUIMouseScreen()
    : cUIControlScreen("mouse_screen", "MouseScreen:CancelSettings", cProfileSettings::mouse_preset_mask) {}

gui_menuitem_slider_t* cUIMouseScreen::Sensitivity() const { return options_slider(mouse_sensitivity.get()); }

void cUIMouseScreen::FindItems(gui_elem_t* root) {
    cUIControlScreen::FindItems(root);
    mouse_sensitivity = entity_ref_t<gui_menuitem_t>(find_options_item<gui_menuitem_slider_t>(root, "mouse_sensitivity"));
}

void cUIMouseScreen::ForgetItems() {
    cUIControlScreen::ForgetItems();
    mouse_sensitivity = {};
}

void cUIMouseScreen::FillItems() {
    cUIControlScreen::FillItems();
    if (gui_menuitem_slider_t* s = Sensitivity())
        s->value = GetActiveSettings()->mouse_sensitivity;
}

// Without the slider the stored sensitivity is kept; the preset is written either way.
void cUIMouseScreen::WriteBack() {
    cUIControlScreen::WriteBack();
    if (const gui_menuitem_slider_t* s = Sensitivity())
        GetActiveSettings()->mouse_sensitivity = slider_byte(s, sensitivity_top);
}

// ---- the keyboard

cUIKeyboardScreen::cUIKeyboardScreen()
    : cUIControlScreen("keyboard_screen", "KeyboardScreen:CancelSettings", cProfileSettings::keyboard_preset_mask) {}
