/*
 * Runs the honeycomb menu around two positions: the cursor, which the base menu moves with the
 * help of a neighbour table, and the chosen cell, which carries the mark. Opening reads the stored
 * chronome into the mark and sets each cell's locked and played state; cursor moves then refresh
 * the name texts. Marking alone changes nothing outside the screen. The stored chronome changes
 * when an item is chosen, just before the next screen is pushed. The code relies on a cell's menu
 * position, its table row and its chronome number being the same value.
 */
#include "Frontend/Screens/chronome_screen.h"

#include <iterator>

#include "Frontend/Screens/carousel_entries.h"
#include "Frontend/frontend_manager.h"
#include "Game/Scene/chronome.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/Widgets/gui_menuitem_chronome.h"
#include "Gui/Widgets/menu_input.h"
#include "Gui/gui_text.h"
#include "Gui/input.h"
#include "Gui/ui_input.h"

namespace {

constexpr int key_tab = 15;
constexpr int pad_mark = 14; // X
constexpr int32_t gui_margin = 64;

// These three tables are indexed directly with the parts of a decoded chronome, so their order is
// the numbering of planes, pilots and gunners. Their sizes give 3 * 7 * 3 = 63 combinations, one
// per cell.
constexpr const char* plane_keys[] = {"planetype:merenstein:short", "planetype:soprano:short",
                                      "planetype:liberator:short"};
constexpr const char* pilot_keys[] = {"character:argus_pytel:name",   "character:akyta_dryad:name",
                                      "character:durak:name",         "character:lynthee_ytoo:name",
                                      "character:ronotra_koss:name",  "character:myryan_magusa:name",
                                      "character:garai:name"};
constexpr const char* gunner_keys[] = {"gunner:speed_up:name", "gunner:reverse:name", "gunner:reflection:name"};
constexpr const char* locked_key = "character:locked";

// The slot of each diagonal or vertical direction in a row of the neighbour table.
int32_t neighbour_slot(int32_t direction) {
    switch (direction) {
    case cUIMenuScreen::dir_up: return 0;
    case cUIMenuScreen::dir_down: return 1;
    case cUIMenuScreen::dir_up_left: return 2;
    case cUIMenuScreen::dir_up_right: return 3;
    case cUIMenuScreen::dir_down_left: return 4;
    case cUIMenuScreen::dir_down_right: return 5;
    // Plain left and right have no column in the table; -1 tells NavigateCursor to leave them to
    // the base menu.
    default: return -1;
    }
}

// Finds a descendant by name and checks its kind before the cast, so a missing element or one of
// another kind gives an empty reference.
template <class T>
entity_ref_t<T> find_kind(entity_t* root, const char* name) {
    entity_t* e = root ? root->find_by_name(name) : nullptr;
    return entity_ref_t<T>(e && e->is_kind_of(T::static_class_index()) ? static_cast<T*>(e) : nullptr);
}

} // namespace

// One row per cell, with the columns in the order of neighbour_slot. The edges wrap round: down
// from 1 leads to 14, then 27, then back to 1, and up runs the same ring backwards. A cell may
// name itself, as 0 and 13 do for up and down, which leaves the cursor in place. Entries must stay
// within 0 to 62.
const int8_t cUIChronomeScreen::neighbours[cell_count][6] = {
    {0, 0, 62, 1, 1, 14}, {27, 14, 56, 0, 0, 2}, {28, 15, 1, 3, 14, 16}, {49, 16, 57, 14, 2, 4},
    {50, 17, 3, 5, 16, 18}, {58, 18, 48, 27, 4, 6}, {59, 19, 5, 28, 18, 20}, {61, 21, 38, 8, 20, 22},
    {62, 22, 39, 40, 7, 9}, {56, 23, 8, 10, 22, 24}, {57, 24, 26, 49, 9, 11}, {38, 25, 10, 12, 24, 26},
    {39, 26, 13, 50, 11, 13}, {13, 13, 12, 58, 26, 12}, {1, 27, 0, 2, 3, 15}, {2, 28, 14, 16, 27, 29},
    {3, 29, 2, 4, 15, 17}, {4, 30, 16, 18, 29, 31}, {5, 31, 4, 6, 17, 19}, {6, 32, 18, 20, 31, 33},
    {60, 33, 6, 7, 19, 21}, {7, 34, 20, 22, 33, 35}, {8, 35, 7, 9, 21, 23}, {9, 36, 22, 24, 35, 37},
    {10, 37, 9, 11, 23, 25}, {11, 38, 24, 26, 37, 39}, {12, 39, 11, 13, 25, 10}, {14, 1, 61, 15, 5, 28},
    {15, 2, 27, 29, 6, 40}, {16, 40, 15, 17, 28, 30}, {17, 41, 29, 31, 40, 42}, {18, 42, 17, 19, 30, 32},
    {19, 43, 31, 33, 42, 44}, {20, 44, 19, 21, 32, 34}, {21, 45, 33, 35, 44, 46}, {22, 46, 21, 23, 34, 36},
    {23, 47, 35, 37, 46, 48}, {24, 48, 23, 25, 36, 38}, {25, 11, 37, 39, 48, 7}, {26, 12, 25, 59, 38, 8},
    {29, 49, 28, 30, 8, 41}, {30, 50, 40, 42, 49, 51}, {31, 51, 30, 32, 41, 43}, {32, 52, 42, 44, 51, 53},
    {33, 53, 32, 34, 43, 45}, {34, 54, 44, 46, 53, 55}, {35, 55, 34, 36, 45, 47}, {36, 56, 46, 48, 55, 57},
    {37, 57, 36, 38, 47, 5}, {40, 3, 59, 41, 10, 50}, {41, 4, 49, 51, 12, 58}, {42, 58, 41, 43, 50, 52},
    {43, 59, 51, 53, 58, 60}, {44, 60, 43, 45, 52, 54}, {45, 61, 53, 55, 60, 62}, {46, 62, 45, 47, 54, 56},
    {47, 9, 55, 57, 62, 1}, {48, 10, 47, 61, 56, 3}, {51, 5, 50, 52, 13, 59}, {52, 6, 58, 60, 39, 49},
    {53, 20, 52, 54, 59, 61}, {54, 7, 60, 62, 57, 27}, {55, 8, 54, 56, 61, 0},
};

cUIChronomeScreen::cUIChronomeScreen() : cUIMenuScreen("chronome_screen", 0x100, 0x400) {
    // Slower than the other menus, and turning straight round keeps the speed reached.
    repeat = cKeyRepeat(30, 8, 6, 16);
    repeat.SetKeepPace(true);
}

// The base builds the menu first, then the text references and the side alignment are taken from
// the bound GUI. The margin comes from the global game data when that exists, else it is 64.
void cUIChronomeScreen::Build() {
    cUIMenuScreen::Build();
    entity_t* root = gui_root.get();
    plane_text = find_kind<gui_text_t>(root, "plane_text");
    character_text = find_kind<gui_text_t>(root, "character_text");
    gunner_text = find_kind<gui_text_t>(root, "gunner_text");
    const float margin = float(kdr_global_data ? kdr_global_data->screen_layout_offset : gui_margin);
    for (const char* name : {"selected", "already played"})
        if (gui_elem_t* e = find_kind<gui_elem_t>(root, name).get())
            AlignElementX(e, 2, margin);
    if (gui_elem_t* e = menuitems.get())
        AlignElementX(e, 2, margin);
}

// The index limit keeps out entries that would have no row in the neighbour table and no chronome
// of their own.
bool cUIChronomeScreen::IncludeItem(gui_menuitem_t* item) {
    return cUIMenuScreen::IncludeItem(item) && item->index >= 0 && item->index < cell_count;
}

// Callers must expect null here even for an index within the menu, since an entry of another kind
// is refused rather than cast.
gui_menuitem_chronome_t* cUIChronomeScreen::Cell(int32_t index) const {
    gui_menuitem_t* item = ItemAt(index);
    return item && item->is_kind_of(gui_menuitem_chronome_t::static_class_index())
               ? static_cast<gui_menuitem_chronome_t*>(item)
               : nullptr;
}

void cUIChronomeScreen::OnOpen() {
    cUIMenuScreen::OnOpen();
    chosen = current_chronome_index();
    // A chronome the menu does not hold (none chosen yet, or fewer cells) opens where the menu would.
    if (chosen >= 0 && chosen < ItemCount()) {
        cursor = chosen;
        ScrollToCursor();
    }
    const cUnlockState& unlocks = *GetActiveUnlockState();
    const kdr_progress_data_t& progress = progress_data();
    // The loop position serves as menu entry, chronome number and progress bit at once. The flags
    // are set anew at each opening, so unlocks and plays gained since the last one show.
    for (int32_t i = 0; i < ItemCount(); ++i)
        if (gui_menuitem_chronome_t* cell = Cell(i)) {
            cell->chosen = i == chosen;
            cell->locked = !unlocks.IsChronomeEntryAvailable(i);
            cell->played = progress.test_chronome_bit(i);
        }
    // Fills the names for the opening position; later moves refresh them through
    // OnSelectionChanged.
    ShowTexts(cursor);
}

// Splits the index into plane, pilot and gunner. An index that does not decode leaves the texts as
// they were. A pilot or gunner still locked shows the shared locked text instead of the name,
// while the plane type is always named.
void cUIChronomeScreen::ShowTexts(int32_t index) {
    chronome_parts_t parts;
    if (!decode_chronome(index, parts))
        return;
    const cUnlockState& unlocks = *GetActiveUnlockState();
    set_element_text(plane_text.get(), plane_keys[parts.plane_type]);
    set_element_text(character_text.get(),
                     unlocks.IsCharacterAvailable(parts.secondary) ? pilot_keys[parts.secondary] : locked_key);
    set_element_text(gunner_text.get(), unlocks.IsGunnerAvailable(parts.gunner) ? gunner_keys[parts.gunner] : locked_key);
}

void cUIChronomeScreen::OnSelectionChanged(int32_t, int32_t new_index) { ShowTexts(new_index); }

// Looks the target up instead of computing it. With 20 cells in the menu, down from cell 14 finds
// 27, which is not below 20, so the result is -1. The index test guards the table access.
int32_t cUIChronomeScreen::NavigateCursor(int32_t index, int32_t direction) {
    const int32_t slot = neighbour_slot(direction);
    if (slot < 0 || index < 0 || index >= cell_count)
        return cUIMenuScreen::NavigateCursor(index, direction);
    const int32_t next = neighbours[index][slot];
    // A menu with fewer cells than the honeycomb keeps the cursor where a neighbour is missing.
    return next < ItemCount() ? next : -1;
}

// The old cell must be cleared before chosen is overwritten, because chosen is the sole record of
// which cell carries the mark. The stored chronome is left alone here.
void cUIChronomeScreen::Mark(int32_t index) {
    if (gui_menuitem_chronome_t* old = Cell(chosen))
        old->chosen = false;
    chosen = index;
    if (gui_menuitem_chronome_t* cell = Cell(chosen))
        cell->chosen = true;
}

// The base handles the input first, so a cursor move in the same call is already done when the
// mark key is looked at. Sound 3 answers an empty position or a locked cell, sound 1 a new mark;
// marking the marked cell again is silent.
void cUIChronomeScreen::HandleInput(const ui_input_t& in) {
    cUIMenuScreen::HandleInput(in);
    const bool mark = IsHelplineButton(14, true) || (in.pad && in.pad->button_pressed(pad_mark)) ||
                      menu_input::key_pressed(in, key_tab);
    if (!mark)
        return;
    gui_menuitem_chronome_t* cell = Cell(cursor);
    if (cursor < 0 || !ItemAt(cursor)) {
        frontend_manager.PlayMenuSound(3);
    } else if (cursor == chosen) {
        return;
    } else if (cell && cell->locked) {
        frontend_manager.PlayMenuSound(3);
    } else {
        Mark(cursor);
        frontend_manager.PlayMenuSound(1);
    }
}

// Returns false for a locked cell, with nothing marked or stored. Otherwise the mark moves if
// needed and the chronome is stored before the push, so the next screen opens on the new choice.
// Boss training is asked before score attack and wins if both hold.
bool cUIChronomeScreen::OnItemChosen(int32_t, int32_t index, stringhash, const ui_input_t&) {
    if (index != chosen) {
        gui_menuitem_chronome_t* cell = Cell(index);
        if (cell && cell->locked) {
            frontend_manager.PlayMenuSound(3);
            return false;
        }
        Mark(index);
    }
    select_chronome(chosen);
    if (is_boss_training())
        frontend_manager.PushScreen("boss_setup_screen", false);
    else if (is_score_attack())
        frontend_manager.PushScreen("scoreattack_difficulty_menu", false);
    else
        frontend_manager.PushScreen("arcade_difficulty_menu", false);
    return true;
}

void cUIChronomeScreen::OnReleaseGui() {
    cUIMenuScreen::OnReleaseGui();
    plane_text = {};
    character_text = {};
    gunner_text = {};
}
