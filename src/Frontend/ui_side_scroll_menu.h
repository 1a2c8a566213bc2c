#pragma once
// cUISideScrollMenuScreen: the carousel of the boss, chapter, challenge and versus choices. One entry
// shows large in the middle (its big picture with its "text" and "description"); a row of small
// tiles to its left and right shows the neighbouring entries, wrapping around the list. Left and
// right slide the row by one tile while the big pictures cross-fade; a click on a tile owes that
// many slides, taken one at a time; confirm chooses the centre entry (or the one a slide heads for).
// Subclasses fill the entries, say which may be chosen and act on the choice.
//
// The GUI: "menuitems" holds the tiles (gui_texture_t) left to right, the last two of them spares
// that slide in; "menuitems_big" holds one big picture per entry; "arrow_left" and "arrow_right"
// are click targets. Elements are held by id: one deleted while the screen is open is skipped.
#include <cstdint>
#include <vector>

#include "Gui/Widgets/key_repeat.h"
#include "Gui/Widgets/ui_screen.h"

class gui_texture_t;

class cUISideScrollMenuScreen : public cUIScreen {
public:
    enum scroll_state_t : int32_t { idle = 0, sliding_previous = 1, sliding_next = 2 };
    // The repeat codes: 1 towards the next entry, 2 towards the previous one.
    enum direction_t : int32_t { dir_none = 0, dir_next = 1, dir_previous = 2 };

    cUISideScrollMenuScreen(const char* screen_name, uint32_t set_flags, uint32_t clear_flags);

    // ---- the carousel's own operations
    virtual bool IsBackDisabled() { return false; }
    // Nothing calls it.
    virtual void OnEntryHook(int32_t /*index*/) {}
    // Sets entry_count, textures, the big pictures' looks and texts, and may set current.
    virtual void FillEntries() {}
    virtual bool IsEntrySelectable(int32_t /*index*/) { return true; }
    virtual void OnEntryChosen(int32_t /*index*/) {}

    // ---- the screen base's operations
    void OnOpen() override;
    void Build() override;
    void OnFocus() override;
    void Update() override;
    void HandleInput(const ui_input_t& input) override;
    void OnReleaseGui() override;

    // Textures, x and width of the visible tiles for the current entry.
    void LayoutSlots();
    // The entry a slide heads for, else the current one: refused with the refusal sound, else
    // chosen with the confirm sound.
    void ChooseCurrentEntry();

    // The entry tile i shows (i below visible_slots), -1 without entries.
    int32_t EntryOfSlot(int32_t slot) const;
    // A slide needs both spares and a tile on each side of the centre, and an entry.
    bool CanSlide() const;
    int32_t EntryCount() const { return entry_count > 0 ? entry_count : 0; }

    std::vector<stringhash> textures;
    std::vector<entity_ref_t<gui_texture_t>> slots;
    std::vector<entity_ref_t<gui_elem_t>> bigs;
    std::vector<entity_ref_t<gui_elem_t>> texts;
    std::vector<entity_ref_t<gui_elem_t>> descriptions;
    std::vector<float> slot_x;
    entity_ref_t<gui_elem_t> arrow_left;
    entity_ref_t<gui_elem_t> arrow_right;
    cKeyRepeat repeat{30, 6, 4, 16};
    int32_t entry_count = 0;
    int32_t visible_slots = 0;
    int32_t current = 0;
    int32_t scroll_state = idle;
    float scroll_progress = 0.0f;
    int32_t target = -1;
    int32_t pending_steps = 0;
    std::vector<float> start_x;
    std::vector<float> end_x;

private:
    void StartSlide(int32_t direction);
    void EndSlide();
    // Big picture i's alpha; nothing for one that is not there.
    void SetBigAlpha(int32_t index, float alpha);
    // Tile i shows entry e at x, its width scaled.
    void ShowSlot(int32_t slot, int32_t entry, float x, float width_scale);
    void HideSpares();
    void SetSlotX(int32_t slot, float x);
    void SetSlotWidth(int32_t slot, float scale);
    int32_t Wrap(int32_t entry) const;
};
