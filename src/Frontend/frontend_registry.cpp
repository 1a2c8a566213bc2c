// The registry of screens: every frontend screen in its fixed creation order, with the flags its
// constructor gives it. A screen whose class is not built yet is a plain screen or menu of its name and
// flags; a row with a class of its own makes that class, whose constructor gives the same flags.
#include <iterator>

#include "Frontend/Screens/achievement_details_screen.h"
#include "Frontend/Screens/achievement_unlocked_screen.h"
#include "Frontend/Screens/achievements_screen.h"
#include "Frontend/Screens/boss_screen.h"
#include "Frontend/Screens/boss_setup_screen.h"
#include "Frontend/Screens/challenge_screen.h"
#include "Frontend/Screens/chapters_screen.h"
#include "Frontend/Screens/character_screen.h"
#include "Frontend/Screens/chronome_screen.h"
#include "Frontend/Screens/control_screens.h"
#include "Frontend/Screens/credits_screen.h"
#include "Frontend/Screens/difficulty_screen.h"
#include "Frontend/Screens/encyclopedia_screens.h"
#include "Frontend/Screens/evaluation_screen.h"
#include "Frontend/Screens/game_continue_screen.h"
#include "Frontend/Screens/gunner_screen.h"
#include "Frontend/Screens/help_menu.h"
#include "Frontend/Screens/ingame_menu_screen.h"
#include "Frontend/Screens/leaderboard_screen.h"
#include "Frontend/Screens/main_menu_screen.h"
#include "Frontend/Screens/mission_text_screen.h"
#include "Frontend/Screens/narration_screen.h"
#include "Frontend/Screens/plane_screen.h"
#include "Frontend/Screens/play_menu.h"
#include "Frontend/Screens/saving_screen.h"
#include "Frontend/Screens/settings_screen.h"
#include "Frontend/Screens/start_screen.h"
#include "Frontend/Screens/story_menu.h"
#include "Frontend/Screens/unlock_screen.h"
#include "Frontend/Screens/versus_screen.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/ui_menu_screen.h"
#include "Game/Scene/game_screen.h"
#include "Gui/Widgets/ui_dialog.h"
#include "Gui/Widgets/ui_screen.h"

namespace {

using make_screen_t = std::unique_ptr<cUIScreen> (*)(const char* name, uint32_t flags);

// A menu with exactly these flags (menus set targets_only unless cleared).
std::unique_ptr<cUIScreen> menu_screen(const char* name, uint32_t flags) {
    // The third argument is the set of bits to clear: the defaults and targets_only, less those
    // the row's flags hold. A default the row leaves out is therefore named for clearing, and a
    // bit the row does hold is never in both arguments.
    return std::make_unique<cUIMenuScreen>(name, flags, (ui_screen_flag::defaults | ui_screen_flag::targets_only) & ~flags);
}

// These makers leave their parameters unnamed because the constructors take nothing; the
// parameters are there so that each function fits make_screen_t and can stand in the table.
// Changing the name or flags in such a row does not change the screen that is built.
std::unique_ptr<cUIScreen> make_game_screen(const char*, uint32_t) { return std::make_unique<cUIGameScreen>(); }
std::unique_ptr<cUIScreen> make_ingame_menu(const char*, uint32_t) { return std::make_unique<cUIIngameMenuScreen>(); }
std::unique_ptr<cUIScreen> make_credits_screen(const char*, uint32_t) { return std::make_unique<cUICreditsScreen>(); }
std::unique_ptr<cUIScreen> make_start_screen(const char*, uint32_t) { return std::make_unique<cUIStartScreen>(); }
std::unique_ptr<cUIScreen> make_main_menu(const char*, uint32_t) { return std::make_unique<cUIMainMenuScreen>(); }
std::unique_ptr<cUIScreen> make_saving_screen(const char*, uint32_t) { return std::make_unique<cUISavingScreen>(); }
// The registry's flags with the kind bit of the use.
std::unique_ptr<cUIScreen> make_mission_text(const char* name, uint32_t flags) {
    // Only the two kind bits of the row's flags are passed as bits to set. The rest of the row
    // acts through the third argument, which lists the defaults the row lacks. Both mission text
    // rows come through here, so their different flags, 0x123 and 0xA3, are what sets the two
    // screens apart besides the name.
    return std::make_unique<cUIMissionTextScreen>(name, flags & (ui_screen_flag::kind_info | ui_screen_flag::kind_menu),
                                                  ui_screen_flag::defaults & ~flags);
}

// A screen of its own class, whose constructor gives its name and flags.
template <class T>
std::unique_ptr<cUIScreen> make(const char*, uint32_t) {
    // T needs a default constructor and must convert to cUIScreen through its pointer; a row with
    // the wrong class fails to compile instead of failing at run time.
    return std::make_unique<T>();
}

std::unique_ptr<cUIScreen> make_achievement_unlocked_screen(const char*, uint32_t) {
    return std::make_unique<cUIAchievementUnlockedScreen>();
}

// One class serves the four difficulty rows, so the row's name is passed on to tell the instances
// apart. The flags are dropped here.
std::unique_ptr<cUIScreen> make_difficulty_screen(const char* name, uint32_t) {
    return std::make_unique<cUIDifficultyScreen>(name);
}

// Shared by the encyclopedia and how-to-play detail rows: two separate instances of one class,
// told apart by the name they are given.
std::unique_ptr<cUIScreen> make_page_viewer(const char* name, uint32_t) {
    return std::make_unique<cUIEncyclopediaDetailsScreen>(name);
}

// One row of the table. CreateScreens calls make with the row's own name and flags, but only
// menu_screen and make_mission_text read the flags; for the other makers that column has no effect
// on the result.
struct screen_row_t {
    const char* name;
    uint32_t flags;
    make_screen_t make;
};

// The row order becomes the order of the registry, and so the order of parking, of lookup and of
// event delivery. Names must be unique: a lookup stops at the first match, so a second row with
// the same name would be built but never found.
const screen_row_t screen_rows[] = {
    {"start_screen", 0x121, make_start_screen},
    {"challenge_menu", 0x324, make<cUIChallengeScreen>},
    {"versus_menu", 0x324, make<cUIVersusScreen>},
    {"main_menu", 0x724, make_main_menu},
    {"play_menu", 0x724, make<cUIPlayMenuScreen>},
    {"story_menu", 0x724, make<cUIStoryMenuScreen>},
    {"chapters_menu", 0x324, make<cUIChaptersScreen>},
    {"boss_menu", 0x324, make<cUIBossScreen>},
    {"plane_menu", 0x324, make<cUIPlaneScreen>},
    {"character_menu", 0x324, make<cUICharacterScreen>},
    {"gunner_menu", 0x324, make<cUIGunnerScreen>},
    {"story_difficulty_menu", 0x724, make_difficulty_screen},
    {"arcade_difficulty_menu", 0x724, make_difficulty_screen},
    {"scoreattack_difficulty_menu", 0x724, make_difficulty_screen},
    {"boss_difficulty_menu", 0x724, make_difficulty_screen},
    {"story_narration_menu", 0x724, make<cUINarrationScreen>},
    {"boss_setup_screen", 0x324, make<cUIBossTrainingSetupScreen>},
    {"help_menu", 0x3A4, make<cUIHelpMenuScreen>},
    {"control_options_menu", 0x624, menu_screen},
    {"achievements_screen", 0x3A4, make<cUIAchievementsScreen>},
    {"achievement_details_screen", 0x3A4, make<cUIAchievementDetailsScreen>},
    {"achievement_unlocked_screen", 0x181, make_achievement_unlocked_screen},
    {"unlock_screen", 0xA3, make<cUIUnlockScreen>},
    {"attracttext_screen", 0x123, make_mission_text},
    {"missiontext_screen", 0xA3, make_mission_text},
    {"evaluation_screen", 0xA1, make<cUIEvaluationScreen>},
    {"challenge_complete_screen", 0xA1, make<cUIChallengeCompleteScreen>},
    {"leaderboard_screen", 0x3A0, make<cUILeaderboardScreen>},
    {"game_screen", 0xA3, make_game_screen},
    {"game_continue_screen", 0xA1, make<cUIGameContinueScreen>},
    {"ingame_menu", 0x4A0, make_ingame_menu},
    {"settings_menu", 0x3A4, make<cUISettingsScreen>},
    {"controller_screen", 0x3A4, make<cUIControllerScreen>},
    {"mouse_screen", 0x3A4, make<cUIMouseScreen>},
    {"keyboard_screen", 0x3A4, make<cUIKeyboardScreen>},
    {"credits_screen", 0x3A1, make_credits_screen},
    {"encyclopedia_screen", 0x7A4, make<cUIEncyclopediaScreen>},
    {"encyclopedia_details_screen", 0x3A4, make_page_viewer},
    {"howtoplay_screen", 0x7A4, make<cUIHowToPlayScreen>},
    {"howtoplay_details_screen", 0x3A4, make_page_viewer},
    {"saving_screen", 0x181, make_saving_screen},
    {"chronome_screen", 0x324, make<cUIChronomeScreen>},
};

} // namespace

// Reads the names straight from the table, in creation order, so it works before CreateScreens has
// run and builds no screen.
std::vector<std::string> frontend_registry_names() {
    std::vector<std::string> names;
    for (const screen_row_t& row : screen_rows)
        names.emplace_back(row.name);
    return names;
}

// Builds the dialog and then the screens in table order, and parks them only once they all exist.
// A constructor that looks up another screen finds only the rows above its own, because the
// registry is filled one row at a time.
void cUI::CreateScreens() {
    // Made twice without being destroyed, the first set goes instead of standing beside the second.
    if (dialog || !registry.empty())
        DestroyScreens();
    // The dialog is held apart from the registry, so FindScreen does not return it and
    // BroadcastEvent does not reach it.
    dialog = std::make_unique<cUIDialog>();
    for (const screen_row_t& row : screen_rows) {
        frontend_make_room(registry);
        // The registry takes sole ownership of the new screen; pointers handed out elsewhere are
        // borrowed from it.
        registry.push_back(row.make(row.name, row.flags));
    }
    dialog->ParkGui();
    for (const auto& screen : registry)
        screen->ParkGui();
    // Screens may take pause bits while they are made or parked: the manager's bit comes after theirs.
    own_pause_bit = AllocAudioPauseBit(false);
}

// Returns the manager to the state CreateScreens expects. Calling it again, or before any screen
// was made, does no harm, since it then clears what is already empty.
void cUI::DestroyScreens() {
    // The stack and the overlays hold plain pointers to screens, so they are emptied before the
    // owners below free the objects.
    stack.clear();
    overlays.clear();
    dialog.reset();
    registry.clear();
    // The bits were handed out to screens that are now gone. Clearing the mask and the allocation
    // record together lets the next CreateScreens hand them out afresh, with no pause left
    // standing that nobody could lift.
    audio_pause_mask = 0;
    allocated_pause_bits = 0;
    music_pause_bits = 0;
    own_pause_bit = 0;
    current_state = None;
}

// A linear search in table order. The result is null when no name matches, and otherwise stays
// owned by the registry, so it must not be kept beyond DestroyScreens.
cUIScreen* cUI::FindScreenByHash(stringhash hash) const {
    for (const auto& screen : registry)
        if (screen->name_hash == hash)
            return screen.get();
    return nullptr;
}

cUIScreen* cUI::FindScreen(const char* name) const { return FindScreenByHash(stringhash(name)); }

// Reaches every registered screen, whether or not it is on the stack, in table order. A handler
// must not create or destroy the screens, as that would invalidate the loop running over the
// registry.
void cUI::BroadcastEvent(stringhash id, const char* param, int32_t value) {
    for (const auto& screen : registry)
        screen->OnEvent(id, param, value);
}
