// The registry of screens: every frontend screen in its fixed creation order, with the flags its
// constructor gives it. A screen whose class is not built yet is a plain screen, menu or carousel of its
// name and flags; a row with a class of its own makes that class, whose constructor gives the same flags.
#include <iterator>

#include "Frontend/Screens/achievement_unlocked_screen.h"
#include "Frontend/Screens/main_menu_screen.h"
#include "Frontend/Screens/saving_screen.h"
#include "Frontend/Screens/start_screen.h"
#include "Frontend/frontend_manager.h"
#include "Frontend/ui_menu_screen.h"
#include "Frontend/ui_side_scroll_menu.h"
#include "Game/Scene/game_screen.h"
#include "Gui/Widgets/ui_dialog.h"
#include "Gui/Widgets/ui_screen.h"

namespace {

using make_screen_t = std::unique_ptr<cUIScreen> (*)(const char* name, uint32_t flags);

// A screen with exactly these flags.
std::unique_ptr<cUIScreen> plain_screen(const char* name, uint32_t flags) {
    return std::make_unique<cUIScreen>(name, flags, ui_screen_flag::defaults & ~flags);
}

// A menu, or a carousel without entries, with exactly these flags (menus set targets_only unless
// cleared).
std::unique_ptr<cUIScreen> menu_screen(const char* name, uint32_t flags) {
    return std::make_unique<cUIMenuScreen>(name, flags, (ui_screen_flag::defaults | ui_screen_flag::targets_only) & ~flags);
}

std::unique_ptr<cUIScreen> carousel_screen(const char* name, uint32_t flags) {
    return std::make_unique<cUISideScrollMenuScreen>(name, flags, ui_screen_flag::defaults & ~flags);
}

std::unique_ptr<cUIScreen> make_game_screen(const char*, uint32_t) { return std::make_unique<cUIGameScreen>(); }
std::unique_ptr<cUIScreen> make_start_screen(const char*, uint32_t) { return std::make_unique<cUIStartScreen>(); }
std::unique_ptr<cUIScreen> make_main_menu(const char*, uint32_t) { return std::make_unique<cUIMainMenuScreen>(); }
std::unique_ptr<cUIScreen> make_saving_screen(const char*, uint32_t) { return std::make_unique<cUISavingScreen>(); }
std::unique_ptr<cUIScreen> make_achievement_unlocked_screen(const char*, uint32_t) {
    return std::make_unique<cUIAchievementUnlockedScreen>();
}

struct screen_row_t {
    const char* name;
    uint32_t flags;
    make_screen_t make;
};

const screen_row_t screen_rows[] = {
    {"start_screen", 0x121, make_start_screen},
    {"challenge_menu", 0x324, carousel_screen},
    {"versus_menu", 0x324, carousel_screen},
    {"main_menu", 0x724, make_main_menu},
    {"play_menu", 0x724, menu_screen},
    {"story_menu", 0x724, menu_screen},
    {"chapters_menu", 0x324, carousel_screen},
    {"boss_menu", 0x324, carousel_screen},
    {"plane_menu", 0x324, menu_screen},
    {"character_menu", 0x324, menu_screen},
    {"gunner_menu", 0x324, menu_screen},
    {"story_difficulty_menu", 0x724, menu_screen},
    {"arcade_difficulty_menu", 0x724, menu_screen},
    {"scoreattack_difficulty_menu", 0x724, menu_screen},
    {"boss_difficulty_menu", 0x724, menu_screen},
    {"story_narration_menu", 0x724, menu_screen},
    {"boss_setup_screen", 0x324, menu_screen},
    {"help_menu", 0x3A4, menu_screen},
    {"control_options_menu", 0x624, menu_screen},
    {"achievements_screen", 0x3A4, menu_screen},
    {"achievement_details_screen", 0x3A4, plain_screen},
    {"achievement_unlocked_screen", 0x181, make_achievement_unlocked_screen},
    {"unlock_screen", 0xA3, plain_screen},
    {"attracttext_screen", 0x123, plain_screen},
    {"missiontext_screen", 0xA3, plain_screen},
    {"evaluation_screen", 0xA1, plain_screen},
    {"challenge_complete_screen", 0xA1, plain_screen},
    {"leaderboard_screen", 0x3A0, menu_screen},
    {"game_screen", 0xA3, make_game_screen},
    {"game_continue_screen", 0xA1, plain_screen},
    {"ingame_menu", 0x4A0, menu_screen},
    {"settings_menu", 0x3A4, menu_screen},
    {"controller_screen", 0x3A4, menu_screen},
    {"mouse_screen", 0x3A4, menu_screen},
    {"keyboard_screen", 0x3A4, menu_screen},
    {"credits_screen", 0x3A1, plain_screen},
    {"encyclopedia_screen", 0x7A4, menu_screen},
    {"encyclopedia_details_screen", 0x3A4, plain_screen},
    {"howtoplay_screen", 0x7A4, menu_screen},
    {"howtoplay_details_screen", 0x3A4, plain_screen},
    {"saving_screen", 0x181, make_saving_screen},
    {"chronome_screen", 0x324, menu_screen},
};

} // namespace

void cUI::CreateScreens() {
    // Made twice without being destroyed, the first set goes instead of standing beside the second.
    if (dialog || !registry.empty())
        DestroyScreens();
    dialog = std::make_unique<cUIDialog>();
    for (const screen_row_t& row : screen_rows) {
        frontend_make_room(registry);
        registry.push_back(row.make(row.name, row.flags));
    }
    dialog->ParkGui();
    for (const auto& screen : registry)
        screen->ParkGui();
    // Screens may take pause bits while they are made or parked: the manager's bit comes after theirs.
    own_pause_bit = AllocAudioPauseBit(false);
}

void cUI::DestroyScreens() {
    stack.clear();
    overlays.clear();
    dialog.reset();
    registry.clear();
    audio_pause_mask = 0;
    allocated_pause_bits = 0;
    music_pause_bits = 0;
    own_pause_bit = 0;
    current_state = None;
}

cUIScreen* cUI::FindScreenByHash(stringhash hash) const {
    for (const auto& screen : registry)
        if (screen->name_hash == hash)
            return screen.get();
    return nullptr;
}

cUIScreen* cUI::FindScreen(const char* name) const { return FindScreenByHash(stringhash(name)); }

void cUI::BroadcastEvent(stringhash id, const char* param, int32_t value) {
    for (const auto& screen : registry)
        screen->OnEvent(id, param, value);
}
