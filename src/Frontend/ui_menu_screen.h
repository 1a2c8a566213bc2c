#pragma once
// cUIMenuScreen: the base of every list or grid menu of the frontend. Its GUI root is a gui_menu_t
// whose "menuitems" child holds the entries (gui_menuitem_t); the screen lays them out on the menu's
// grid, keeps a cursor on one of them and a window of visible rows, moves the cursor by keys, pad,
// stick, wheel, hover and help line with auto-repeat, lets the current entry consume input (check
// boxes, selectors, sliders), and on a choice plays the entry's sound and opens the screen it names.
// Subclasses decide what an entry means through the operations after the screen base's.
//
// Entries and elements are held by id: one deleted while the screen is open is skipped by the
// cursor, the hover and the looks. The lists are rebuilt at every binding.
#include <cstdint>
#include <vector>

#include "Gui/Widgets/key_repeat.h"
#include "Gui/Widgets/ui_screen.h"

class gui_menu_t;
class gui_menuitem_t;

class cUIMenuScreen : public cUIScreen {
public:
    // Direction codes.
    enum direction_t : int32_t {
        dir_none = 0,
        dir_up = 1,
        dir_right = 2,
        dir_down = 3,
        dir_left = 4,
        dir_page_up = 5,
        dir_page_down = 6,
        dir_up_left = 7,
        dir_down_left = 8,
        dir_up_right = 9,
        dir_down_right = 10,
    };

    // flags := (defaults | set | targets_only unless clear holds it) & ~clear.
    cUIMenuScreen(const char* screen_name, uint32_t set_flags, uint32_t clear_flags);

    // ---- the menu's own operations
    // The entry a step in direction leads to from entry index: the grid rule (paging changes
    // top_row). -1 or an index outside the entries stops a move.
    virtual int32_t NavigateCursor(int32_t index, int32_t direction);
    virtual bool IsBackDisabled() { return false; }
    // Left and right move the cursor in a single column.
    virtual bool UsesHorizontal() { return false; }
    // Visible rows are set and fewer than the entries.
    virtual bool HasMultiplePages();
    // Combined directions become the diagonal codes 7-10.
    virtual bool UsesDiagonals() { return false; }
    // Whether an active entry takes part; "change_user" does not.
    virtual bool IncludeItem(gui_menuitem_t* item);
    // Strict tests serve the looks and the opening cursor, non-strict ones the cursor's moves.
    virtual bool IsItemSelectable(gui_menuitem_t* item, bool strict);
    virtual void OnSelectionChanged(int32_t /*old_index*/, int32_t /*new_index*/) {}
    // The current entry consumed input and reported a change.
    virtual void OnItemChanged(gui_menuitem_t* /*item*/, int32_t /*index*/, const ui_input_t& /*input*/) {}
    // False cancels the choice (no sound, no target).
    virtual bool OnItemChosen(int32_t /*ordinal*/, int32_t /*index*/, stringhash /*action*/, const ui_input_t& /*input*/) {
        return true;
    }

    // ---- the screen base's operations
    void OnOpen() override;
    void Build() override;
    void OnFocus() override;
    void Update() override;
    void UpdateFocused() override;
    void HandleInput(const ui_input_t& input) override;
    void OnReleaseGui() override;
    void OnBeginClose() override;
    void OnScreenPushed(cUIScreen* screen, int32_t depth) override;

    // The current entry's choice: its refusal, the subclass's answer, its sound, its target screen
    // and the ear picture.
    void ChooseCurrentItem(const ui_input_t& input);
    // steps moves in direction, each to the next selectable entry, with the move sound.
    void MoveCursor(int32_t direction, int32_t steps);
    // As a move, without navigation and without sound.
    void SetCursor(int32_t index);
    // Brings the cursor's row into the window of visible rows, then the looks.
    void ScrollToCursor();
    // Colours, visibility and rows of the entries and the arrows' alpha; instant skips the fade.
    void RefreshItems(bool instant);

    // The entry at index, null when out of range or deleted.
    gui_menuitem_t* ItemAt(int32_t index) const;
    int32_t ItemCount() const { return int32_t(items.size()); }
    // The grid as the menu's values give it: columns at least 1, rows at least 0.
    int32_t Columns() const;
    int32_t VisibleRows() const;
    bool UsesPaging() const;

    static constexpr float normal_alpha_scale = 0.3f;

    entity_ref_t<gui_menu_t> menu;
    entity_ref_t<gui_elem_t> menuitems;
    std::vector<entity_ref_t<gui_menuitem_t>> items;
    entity_ref_t<gui_elem_t> click_map;
    entity_ref_t<gui_elem_t> arrow_up;
    entity_ref_t<gui_elem_t> arrow_down;
    entity_ref_t<gui_elem_t> arrow_up_pc;
    entity_ref_t<gui_elem_t> arrow_down_pc;
    entity_ref_t<gui_elem_t> arrow_up_touch;
    entity_ref_t<gui_elem_t> arrow_down_touch;
    int32_t cursor = -1;
    int32_t top_row = 0;
    int32_t key_dir = dir_none;
    int32_t mouse_dir = dir_none;
    cKeyRepeat repeat{30, 6, 2, 16};

protected:
    // The first strictly selectable entry, else the first non-strictly selectable one, else -1.
    int32_t OpeningCursor();
    // The ear child an entry shows: -1 none, else its ordinal or its own index.
    static int32_t EarOf(const gui_menuitem_t* item);

private:
    void RefreshPass(float fade);
    // The entry under the cursor that the mouse can select, -1 for none.
    int32_t HoveredItem(float x, float y);
    void ReadDirections(const ui_input_t& input);
};
