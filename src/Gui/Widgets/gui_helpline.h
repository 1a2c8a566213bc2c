#pragma once
// The help line: the strip that names the buttons a screen takes. It is authored as alternative
// groups, one per set of button pictures ("xb1", "ps4", "switch", "win32", and "all" for every
// set), each holding alternative groups per language whose children are clickable zones standing
// for pad buttons. The platform selectors show the group of the input in use; a click on a zone
// reads as a press of its button.
#include <cstdint>

#include "Gui/gui_elem.h"
#include "Gui/gui_texture.h"

struct ui_input_t;

// Shows the direct children named after the button-picture set of the last input device (and those
// named "all"), hides the others; follows the device when it changes.
class gui_platform_selector_t : public gui_elem_t {
    KD_ENTITY_CLASS(gui_platform_selector_t)
public:
    // The activation, then the children's visibility for the device in use, whatever was shown.
    void activate(bool force) override;
    void update() override;

    // The picture set shown; 4 names none, so the first update refreshes.
    int32_t shown_set = 4;

protected:
    void refresh();
};

class gui_used_platform_selector_t : public gui_platform_selector_t {
    KD_ENTITY_CLASS(gui_used_platform_selector_t)
};

class gui_helpline_t : public gui_used_platform_selector_t {
    KD_ENTITY_CLASS(gui_helpline_t)
public:
    // The help-line element under a fresh left click, in the visible group's selector for the
    // language in use: its button, and clicked set. False, with both left alone, otherwise.
    bool get_button_under_mouse(const ui_input_t& input, int32_t& button, bool& clicked);

    // Reflected.
    uint8_t auto_align_right = 1; // the screen moves the help line to its right edge
};

// A language alternative: visible when the game's language index equals `language`.
class gui_helpline_language_selector_t : public gui_elem_t {
    KD_ENTITY_CLASS(gui_helpline_language_selector_t)
public:
    enum language_t : int32_t {
        DEFAULT = 0, ENGLISH = 1, GERMAN = 2, SPANISH = 3, ITALIAN = 4, FRENCH = 5, PORTUGUESE = 6, JAPANESE = 7
    };

    void activate(bool force) override;

    // Reflected. Compared with the language index as a plain number.
    int32_t language = DEFAULT;
};

// A clickable zone of the help line standing for one pad button. Its own texture is never drawn:
// its width and height are the zone; its children are drawn as usual.
class gui_helpline_element_t : public gui_texture_t {
    KD_ENTITY_CLASS(gui_helpline_element_t)
public:
    // The input object's confirm button unless the document names one.
    gui_helpline_element_t();

    void draw_self(uint32_t, float, float, float, const float4&) override {}

    // Reflected: a pad button number, 0 d-pad up .. 15 Y.
    int32_t button = 12;
};

// The button-picture set name of a last-input-device value (0 "xb1", 1 "ps4", 2 "switch",
// 3 "win32"); false for any other value.
bool platform_glyph_set_name(int32_t device, stringhash& name);
