/*
 * Fills the carousel with bosses, where entry index and boss number are the same. FillEntries
 * works out locks and the opening entry, IsEntrySelectable repeats the lock test for a choice, and
 * OnEntryChosen remembers the boss and sets up the run before the plane menu opens.
 */
#include "Frontend/Screens/boss_screen.h"

#include "Frontend/Screens/carousel_entries.h"
#include "Frontend/Screens/run_start.h"
#include "Frontend/frontend_manager.h"
#include "Game/World/GlobalData/content_runs.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"

cUIBossScreen::cUIBossScreen() : cUISideScrollMenuScreen("boss_menu", 0x100, 0) {}

void cUIBossScreen::FillEntries() {
    const cUnlockState& unlocks = *GetActiveUnlockState();
    entry_count = frontend_boss_count;
    textures.assign(size_t(entry_count), stringhash());
    current = -1;
    int32_t last_unlocked = -1;
    for (int32_t i = 0; i < frontend_boss_count; ++i) {
        const bool locked = !unlocks.IsBossAvailable(i) || !content_holds_boss(i);
        carousel_set_entry(*this, i, {&boss_textures()[size_t(i)], locked, locked ? "character:locked" : "", nullptr});
        if (locked)
            continue;
        // Keeps the first unlocked boss, while last_unlocked moves on: with 1, 2 and 5 unlocked
        // they end as 1 and 5. Both stay -1 if all are locked.
        if (current < 0)
            current = i;
        last_unlocked = i;
    }
    cProfileSelections* chosen = active_profile_records.selections;
    current = remembered_choice(chosen ? &chosen->boss : nullptr, last_unlocked, current);
}

// Must match the test in FillEntries, or an entry drawn as locked could be chosen.
bool cUIBossScreen::IsEntrySelectable(int32_t index) {
    return GetActiveUnlockState()->IsBossAvailable(index) && content_holds_boss(index);
}

void cUIBossScreen::OnEntryChosen(int32_t index) {
    if (cProfileSelections* chosen = active_profile_records.selections)
        chosen->boss = index;
    if (kdr_global_data)
        kdr_global_data->start_new_game(-1, -1, index);
    SelectEar(index);
    frontend_manager.PushScreen("plane_menu", false);
}
