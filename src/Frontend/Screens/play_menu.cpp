/*
 * Turns a chosen play-menu entry into settings in the global game data. The entry's action picks a
 * row of flags and modes, which is written first; any run start and the arcade choices come after
 * it. Entries that cannot be played now are filtered out when items are included.
 */
#include "Frontend/Screens/play_menu.h"

#include "Frontend/frontend_manager.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/Widgets/gui_menuitem.h"

namespace {

constexpr stringhash story_mode = name_hash("select_story_mode");
constexpr stringhash arcade_mode = name_hash("select_arcade_mode");
constexpr stringhash score_attack_mode = name_hash("select_score_attack_mode");
constexpr stringhash boss_training_mode = name_hash("select_boss_training_mode");
constexpr stringhash challenge_menu = name_hash("select_challenge_menu");
constexpr stringhash versus_menu = name_hash("select_versus_menu");
// An item's name, while the constants before it are compared with an item's action.
constexpr stringhash versus_entry = name_hash("versus");

// One mode's settings: the flags, game and multi mode, and the arcade choices (none chosen: plane
// 9, gunner 3, pilot 7; or the first of each).
struct play_mode_t {
    bool score_attack;
    bool challenge;
    int32_t game_mode;
    int32_t multi_mode;
    bool none_chosen;
};

void apply(kdr_global_data_t& g, const play_mode_t& m) {
    g.set_score_attack_flag(m.score_attack);
    g.challenge_flag = m.challenge;
    g.set_game_mode(m.game_mode);
    g.set_multi_mode(m.multi_mode);
}

void reset_arcade_choices(kdr_global_data_t& g, bool none_chosen) {
    g.set_player_plane_index(none_chosen ? 9 : 0);
    g.set_arcade_gunner(none_chosen ? 3 : 0);
    g.set_arcade_secondary_weapon(none_chosen ? 7 : 0);
}

} // namespace

cUIPlayMenuScreen::cUIPlayMenuScreen() : cUIMenuScreen("play_menu", 0x100, 0) {}

// The base filter goes first, so an item it refuses stays out whatever the unlocks or the profile
// say.
bool cUIPlayMenuScreen::IncludeItem(gui_menuitem_t* item) {
    if (!cUIMenuScreen::IncludeItem(item))
        return false;
    if (item->target_action == boss_training_mode)
        return GetActiveUnlockState()->IsAnyBossAvailable();
    return GetActiveProfile() || item->name != versus_entry;
}

bool cUIPlayMenuScreen::OnItemChosen(int32_t, int32_t, stringhash action, const ui_input_t&) {
    if (action.value == 0)
        return true;
    // Left unset here: each branch below fills it or returns.
    play_mode_t mode;
    if (action == story_mode)
        mode = {false, false, 1, 0, false};
    else if (action == arcade_mode || action == boss_training_mode)
        mode = {false, false, 0, 0, true};
    else if (action == score_attack_mode)
        mode = {true, false, 0, 0, true};
    else if (action == challenge_menu)
        mode = {true, true, 0, 0, false};
    else if (action == versus_menu)
        mode = {false, false, 0, 2, false};
    else
        return false;
    // Without the global data the choice still counts as handled, but nothing is set and arcade
    // opens no screen.
    if (!kdr_global_data)
        return true;
    kdr_global_data_t& g = *kdr_global_data;
    // Challenges and versus are played on the hardest difficulty, set before their screens open.
    if (action == challenge_menu || action == versus_menu)
        g.set_difficulty(3);
    apply(g, mode);
    if (action == arcade_mode)
        g.start_new_game(1, -1, -1);
    // This follows start_new_game, so the reset choices are the last written. Arcade, boss
    // training and score attack get 9, 3 and 7, challenges and versus get zeros, and story keeps
    // what was there.
    if (action != story_mode)
        reset_arcade_choices(g, mode.none_chosen);
    if (action == arcade_mode)
        frontend_manager.PushScreen("plane_menu", false);
    return true;
}
