/*
 * Runs a carousel whose positions differ from the challenge numbers, with the order table
 * translating between them. Unlocks and the remembered choice go by position; pictures,
 * descriptions, content and the run itself go by challenge number. Mixing the two would show or
 * start the wrong challenge.
 */
#include "Frontend/Screens/challenge_screen.h"

#include <iterator>

#include "Frontend/Screens/carousel_entries.h"
#include "Frontend/Screens/run_start.h"
#include "Game/World/GlobalData/content_runs.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"

namespace {
// Indexed by challenge number, not by position, in groups of three: challenge 4 is the second
// evade text.
constexpr const char* descriptions[] = {
    "<k/challenge:aim1:desc>",        "<k/challenge:aim2:desc>",        "<k/challenge:aim3:desc>",
    "<k/challenge:evade1:desc>",      "<k/challenge:evade2:desc>",      "<k/challenge:evade3:desc>",
    "<k/challenge:maneuver1:desc>",   "<k/challenge:maneuver2:desc>",   "<k/challenge:maneuver3:desc>",
    "<k/challenge:manipulate1:desc>", "<k/challenge:manipulate2:desc>", "<k/challenge:manipulate3:desc>",
    "<k/challenge:survive1:desc>",    "<k/challenge:survive2:desc>",    "<k/challenge:survive3:desc>"};
} // namespace

const char* challenge_description(int32_t challenge) {
    return challenge >= 0 && challenge < int32_t(std::size(descriptions)) ? descriptions[challenge] : nullptr;
}

cUIChallengeScreen::cUIChallengeScreen() : cUISideScrollMenuScreen("challenge_menu", 0x100, 0) {}

void cUIChallengeScreen::FillEntries() {
    const cUnlockState& unlocks = *GetActiveUnlockState();
    entry_count = frontend_challenge_count;
    textures.assign(size_t(entry_count), stringhash());
    current = -1;
    int32_t last_unlocked = -1;
    for (int32_t p = 0; p < frontend_challenge_count; ++p) {
        // Unlocked by position, shown by the challenge at that position; one the content lacks stays
        // locked.
        const int32_t c = order[p];
        // Position 1 shows challenge 6, for example: it needs the unlock of position 1 and the
        // content of challenge 6.
        const bool locked = !unlocks.IsChallengeAvailable(p) || !content_holds_challenge(c);
        carousel_set_entry(*this, p,
                           {&challenge_textures()[size_t(c)], locked, nullptr,
                            locked ? "<k/character:locked>" : challenge_description(c)});
        if (locked)
            continue;
        // Only the first unlocked position passes here, since current is no longer negative
        // afterwards.
        if (current < 0)
            current = p;
        last_unlocked = p;
    }
    cProfileSelections* chosen = active_profile_records.selections;
    current = remembered_choice(chosen ? &chosen->challenge : nullptr, last_unlocked, current);
}

bool cUIChallengeScreen::IsEntrySelectable(int32_t index) {
    // The range test comes first because order is indexed last; the chain stops before that for a
    // bad index.
    return index >= 0 && index < frontend_challenge_count && GetActiveUnlockState()->IsChallengeAvailable(index) &&
           content_holds_challenge(order[index]);
}

void cUIChallengeScreen::OnEntryChosen(int32_t index) {
    if (index < 0 || index >= frontend_challenge_count)
        return;
    // Hands over the position, because FillEntries compares and opens by position. The challenge
    // number is used from here on for the game data.
    SetActiveLastChallenge(index);
    const int32_t c = order[index];
    if (kdr_global_data) {
        // Position 4 sets stage 2, since order[4] is 2.
        kdr_global_data->arcade_stage = c;
        kdr_global_data->start_new_game(c, -1, -1);
    }
    // No further menu is pushed here, unlike after a boss or a chapter.
    start_chosen_run();
}
