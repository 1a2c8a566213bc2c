/*
 * Offers stages in a carousel whose first entry depends on the game mode, so a stage number is the
 * entry index plus FirstStage. Locks, titles, the stored chapter and the run use stage numbers;
 * the carousel's entries and its current position use indices. After a choice, the mode and the
 * narration unlock decide which menu follows.
 */
#include "Frontend/Screens/chapters_screen.h"

#include <iterator>

#include "Frontend/Screens/carousel_entries.h"
#include "Frontend/Screens/run_start.h"
#include "Frontend/frontend_manager.h"
#include "Game/World/GlobalData/content_runs.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"

namespace {
constexpr const char* stage_titles[] = {"stage:prologue:tutorial", "stage:i", "stage:ii", "stage:iii",
                                        "stage:iv",                "stage:v", "stage:vi", "stage:vii"};
// Without global game data this is false, so the carousel then leaves out the prologue.
bool story_mode() { return kdr_global_data && kdr_global_data->game_mode == 1; }
} // namespace

const char* stage_title_key(int32_t stage) {
    return stage >= 0 && stage < int32_t(std::size(stage_titles)) ? stage_titles[stage] : nullptr;
}

cUIChaptersScreen::cUIChaptersScreen() : cUISideScrollMenuScreen("chapters_menu", 0x100, 0) {}

int32_t cUIChaptersScreen::FirstStage() { return story_mode() ? 0 : 1; }

void cUIChaptersScreen::FillEntries() {
    const cUnlockState& unlocks = *GetActiveUnlockState();
    // The offset between the two numberings: outside story, stage 3 is entry 2 and the carousel is
    // one entry shorter.
    const int32_t k = FirstStage();
    entry_count = frontend_stage_count - k;
    textures.assign(size_t(entry_count), stringhash());
    current = 0;
    int32_t last_unlocked = -1;
    for (int32_t s = k; s < frontend_stage_count; ++s) {
        const bool unlocked = unlocks.IsStageAvailable(s) && content_holds_stage(s);
        carousel_set_entry(*this, s - k,
                           {&stage_textures()[size_t(s)], !unlocked, unlocked ? stage_title_key(s) : "character:locked",
                            nullptr});
        // A stage number, like the stored chapter; k is taken off only after remembered_choice has
        // compared them.
        if (unlocked)
            last_unlocked = s;
    }
    // A chapter outside the carousel (the prologue outside story) opens on the first entry.
    if (cProfileSelections* chosen = active_profile_records.selections)
        current = remembered_choice(&chosen->chapter, last_unlocked, current) - k;
}

// Converts the index with the mode of this moment, so the mode must not change while the carousel
// is filled, or each entry would stand for a neighbouring stage.
bool cUIChaptersScreen::IsEntrySelectable(int32_t index) {
    const int32_t s = index + FirstStage();
    return GetActiveUnlockState()->IsStageAvailable(s) && content_holds_stage(s);
}

void cUIChaptersScreen::OnEntryChosen(int32_t index) {
    const int32_t s = index + FirstStage();
    // Storing the stage and not the entry keeps the memory valid in both modes: stage 5 is entry 5
    // in story and entry 4 elsewhere.
    if (cProfileSelections* chosen = active_profile_records.selections)
        chosen->chapter = s;
    if (kdr_global_data)
        kdr_global_data->start_new_game(s, -1, -1);
    SelectEar(s);
    if (!story_mode()) {
        frontend_manager.PushScreen("plane_menu", false);
    } else if (GetActiveUnlockState()->IsAlternativeNarrationAvailable()) {
        frontend_manager.PushScreen("story_narration_menu", false);
    } else {
        // With no narration menu to go through, the route is set here, so a value from an earlier
        // run cannot carry over.
        if (kdr_global_data)
            kdr_global_data->story_route = 0;
        frontend_manager.PushScreen("story_difficulty_menu", false);
    }
}
