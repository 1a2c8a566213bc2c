#pragma once
// The chronome choice ("chronome_screen"): a honeycomb of the 63 chronomes, one cell per plane type,
// gunner and pilot, in chronome order. Each cell shows whether it is locked (its pilot is), marked as
// the chosen one and already played; the cursor moves over the honeycomb's six neighbours and shows
// the plane type, pilot and gunner names. The mark key marks an unlocked cell; a choice marks it too,
// stores the chronome in the global game data (the plane, pilot and gunner screens follow) and goes on
// to the boss set-up, the score-attack difficulty or the arcade difficulty.
#include "Frontend/ui_menu_screen.h"

class gui_menuitem_chronome_t;
class gui_text_t;

class cUIChronomeScreen : public cUIMenuScreen {
public:
    static constexpr int32_t cell_count = 63;

    cUIChronomeScreen();

    void Build() override;
    bool IncludeItem(gui_menuitem_t* item) override;
    void OnOpen() override;
    void OnSelectionChanged(int32_t old_index, int32_t new_index) override;
    bool UsesDiagonals() override { return true; }
    int32_t NavigateCursor(int32_t index, int32_t direction) override;
    void HandleInput(const ui_input_t& input) override;
    bool OnItemChosen(int32_t ordinal, int32_t index, stringhash action, const ui_input_t& input) override;
    void OnReleaseGui() override;

    // The cell's entry, null when the menu has none there or it is of another kind.
    gui_menuitem_chronome_t* Cell(int32_t index) const;
    // Moves the mark to the cell.
    void Mark(int32_t index);
    // The three names for the cell.
    void ShowTexts(int32_t index);

    // The honeycomb's neighbours of each cell: up, down, up-left, up-right, down-left, down-right.
    static const int8_t neighbours[cell_count][6];

    entity_ref_t<gui_text_t> plane_text;
    entity_ref_t<gui_text_t> character_text;
    entity_ref_t<gui_text_t> gunner_text;
    int32_t chosen = -1;
};
