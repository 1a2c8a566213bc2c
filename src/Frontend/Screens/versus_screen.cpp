/*
 * Fills the versus carousel from the arenas the content holds and starts a run on the chosen one.
 * The choice is kept in a static, so it outlives the screen object and FillEntries can select it
 * again at the next opening.
 */
#include "Frontend/Screens/versus_screen.h"

#include "Frontend/Screens/carousel_entries.h"
#include "Frontend/Screens/run_start.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/content_runs.h"
#include "Game/World/GlobalData/global_data.h"

namespace {
constexpr const char* versus_descriptions[frontend_versus_count] = {"<k/versus1:desc>", "<k/versus2:desc>",
                                                             "<k/versus3:desc>"};
} // namespace

int32_t cUIVersusScreen::last_choice = 0;

cUIVersusScreen::cUIVersusScreen() : cUISideScrollMenuScreen("versus_menu", 0x100, 0) {}

void cUIVersusScreen::FillEntries() {
    versus_frame_counter = 0;
    entry_count = frontend_versus_count;
    // One empty hash per entry, sized before the loop fills the entries.
    textures.assign(size_t(entry_count), stringhash());
    for (int32_t i = 0; i < frontend_versus_count; ++i) {
        const bool locked = !content_holds_arena(i);
        carousel_set_entry(*this, i, {&versus_textures()[size_t(i)], locked, nullptr,
                                      locked ? "<k/character:locked>" : versus_descriptions[i]});
    }
    current = last_choice;
}

// Asks the content directly, with the same test that decides the lock in FillEntries, so a locked
// arena cannot be chosen.
bool cUIVersusScreen::IsEntrySelectable(int32_t index) { return content_holds_arena(index); }

void cUIVersusScreen::OnEntryChosen(int32_t index) {
    last_choice = index;
    if (kdr_global_data) {
        kdr_global_data->arcade_stage = index;
        kdr_global_data->start_new_game(index, -1, -1);
    }
    start_chosen_run();
}
