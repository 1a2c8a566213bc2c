/*
 * Turns a chosen menu action into a game start. The action's hash is looked up in a small table,
 * the row's settings go into the global game data, and the chosen run is started last so that it
 * begins with them.
 */
#include "Frontend/Screens/difficulty_screen.h"

#include "Frontend/Screens/run_start.h"
#include "Frontend/frontend_manager.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/Widgets/gui_menuitem.h"

namespace {

constexpr stringhash easy_coop = name_hash("easy_coop");
constexpr stringhash normal_coop = name_hash("normal_coop");

struct difficulty_row_t {
    stringhash action;
    int32_t difficulty;
    bool coop;
};
constexpr difficulty_row_t rows[] = {
    {name_hash("easy"), 0, false},   {name_hash("normal"), 1, false}, {name_hash("hard"), 2, false},
    {name_hash("insane"), 3, false}, {easy_coop, 0, true},            {normal_coop, 1, true},
};

} // namespace

cUIDifficultyScreen::cUIDifficultyScreen(const char* screen_name) : cUIMenuScreen(screen_name, 0x100, 0) {}

bool cUIDifficultyScreen::IncludeItem(gui_menuitem_t* item) {
    if (!cUIMenuScreen::IncludeItem(item))
        return false;
    // Without an active profile the two co-op entries are left out; the others stay.
    return GetActiveProfile() || (item->name != easy_coop && item->name != normal_coop);
}

bool cUIDifficultyScreen::OnItemChosen(int32_t, int32_t, stringhash action, const ui_input_t&) {
    const difficulty_row_t* row = nullptr;
    for (const difficulty_row_t& r : rows)
        if (r.action == action)
            row = &r;
    // An action outside the table changes nothing and returns false.
    if (!row)
        return false;
    if (kdr_global_data) {
        kdr_global_data_t& g = *kdr_global_data;
        // For example, easy_coop sets multi mode 1 and difficulty 0, while easy sets difficulty 0
        // and leaves the multi mode alone.
        if (row->coop)
            g.set_multi_mode(1);
        g.set_difficulty(row->difficulty);
        // Game mode 1 also fills the saved run, beginning at the current story stage with the
        // starting continues.
        if (g.game_mode == 1) {
            cSavedRun& run = *GetActiveSavedRun();
            run.valid = 1;
            run.first_stage = g.story_stage;
            run.Capture();
            run.continues_at_start = g.continues_at_start;
        }
    }
    start_chosen_run();
    return true;
}
