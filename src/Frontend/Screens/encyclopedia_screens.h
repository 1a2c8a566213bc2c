#pragma once
// The encyclopedia ("encyclopedia_screen") and how-to-play ("howtoplay_screen") lists and their page
// viewer. The lists are plain menus whose entries name pages by their actions; choosing one opens the
// viewer on that page. The viewer exists twice ("encyclopedia_details_screen" and
// "howtoplay_details_screen"), each over its own GUI: the page of that name under "pages" shows, the
// others hide, and the page's "text" scrolls by wheel, arrows, pad, sticks and help line, easing
// towards where the input aims it. "scroll_button" hints that the text is longer than its box.
#include <cstdint>

#include "Frontend/ui_menu_screen.h"
#include "Gui/Widgets/key_repeat.h"

class gui_textformatter_t;

class cUIEncyclopediaDetailsScreen : public cUIScreen {
public:
    // Pixels one step of input moves the aim.
    static constexpr float scroll_step = 32.0f;
    // How much of the way to the aim the shown offset goes each update.
    static constexpr float scroll_ease = 0.1f;

    explicit cUIEncyclopediaDetailsScreen(const char* screen_name);

    void OnOpen() override;
    void Build() override;
    void UpdateFocused() override;
    void HandleInput(const ui_input_t& input) override;
    void OnReleaseGui() override;

    // How far the page's text can scroll; 0 without a text.
    float ScrollRange();

    stringhash entry; // the page the next opening shows, set by the list
    entity_ref_t<gui_elem_t> pages;
    entity_ref_t<gui_textformatter_t> text;
    entity_ref_t<gui_elem_t> scroll_button;
    cKeyRepeat repeat{6, 6, 2, 20};
    float scroll = 0.0f;
    float scroll_target = 0.0f;
};

// A list whose entries open the viewer of `viewer_name` on the page their action names.
class cUIPageListScreen : public cUIMenuScreen {
public:
    cUIPageListScreen(const char* screen_name, const char* viewer_name);

    bool OnItemChosen(int32_t ordinal, int32_t index, stringhash action, const ui_input_t& input) override;

    const char* viewer;
};

class cUIEncyclopediaScreen : public cUIPageListScreen {
public:
    cUIEncyclopediaScreen() : cUIPageListScreen("encyclopedia_screen", "encyclopedia_details_screen") {}
};

class cUIHowToPlayScreen : public cUIPageListScreen {
public:
    cUIHowToPlayScreen() : cUIPageListScreen("howtoplay_screen", "howtoplay_details_screen") {}
};
