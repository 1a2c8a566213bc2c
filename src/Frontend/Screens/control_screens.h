#pragma once
// The control screens: the pad ("controller_screen": binding preset and vibration), the mouse
// ("mouse_screen": binding preset and sensitivity) and the keyboard ("keyboard_screen": binding
// preset). Each shows the preset's illustration, one of the children of its "control_types" element,
// fading toward the chosen one; confirm writes the values into the active settings.
#include <cstdint>
#include <vector>

#include "Frontend/Screens/options_screen.h"

class gui_menuitem_selector_t;
class gui_menuitem_slider_t;

// What the three share: the "control_type" selector over one preset field and the illustrations.
class cUIControlScreen : public cUIOptionsScreen {
public:
    // Alpha steps toward the chosen illustration: all at once when the screen opens, else per update.
    static constexpr float open_fade = 1.0f;
    static constexpr float update_fade = 0.1f;

    cUIControlScreen(const char* screen_name, const char* cancel_id, uint32_t preset_mask);

    void Build() override;
    void OnOpen() override;
    void Update() override;
    void OnReleaseGui() override;
    void OnItemChanged(gui_menuitem_t* item, int32_t index, const ui_input_t& input) override;

    // The illustration that shows: the "control_type" choice.
    virtual int32_t IllustrationTarget() const;
    // Each illustration's alpha a step k toward 1 for the target and 0 for the others.
    void UpdateIllustrations(float k);
    gui_menuitem_selector_t* ControlType() const;

    const uint32_t preset_mask;
    entity_ref_t<gui_menuitem_t> control_type;
    std::vector<entity_ref_t<gui_elem_t>> illustrations;

protected:
    // The items by name (the preset choice and the illustrations here); forgotten with the GUI.
    virtual void FindItems(gui_elem_t* root);
    virtual void ForgetItems();
    // The items from the active settings (the preset choice here).
    virtual void FillItems();
    // The preset field := the choice (the other items in the subclasses).
    void WriteBack() override;
};

class cUIControllerScreen : public cUIControlScreen {
public:
    // The illustration the platform flag shows.
    static constexpr int32_t platform_illustration = 3;

    cUIControllerScreen();

    bool IncludeItem(gui_menuitem_t* item) override;
    void OnItemChanged(gui_menuitem_t* item, int32_t index, const ui_input_t& input) override;
    int32_t IllustrationTarget() const override;

    // Vibration is offered for the presets 0 to 2 alone.
    void UpdateVibrationEnabled();
    gui_menuitem_selector_t* Vibration() const;

    // The platform's query: when set the preset is not offered and illustration 3 shows.
    const bool platform_flag;
    entity_ref_t<gui_menuitem_t> vibration;

protected:
    void FindItems(gui_elem_t* root) override;
    void ForgetItems() override;
    void FillItems() override;
    void WriteBack() override;
};

class cUIMouseScreen : public cUIControlScreen {
public:
    cUIMouseScreen();

    gui_menuitem_slider_t* Sensitivity() const;

    entity_ref_t<gui_menuitem_t> mouse_sensitivity;

protected:
    void FindItems(gui_elem_t* root) override;
    void ForgetItems() override;
    void FillItems() override;
    void WriteBack() override;
};

class cUIKeyboardScreen : public cUIControlScreen {
public:
    cUIKeyboardScreen();
};
