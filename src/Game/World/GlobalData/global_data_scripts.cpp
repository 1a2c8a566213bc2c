// The script group "global_data": what stage scripts reach of the run state, the HUD and the progress.
// The HUD calls do nothing while there is no in-game screen, and the weapon and panel switches nothing
// while no stage is being played.
#include <cstring>
#include <string_view>

#include "App/json_script.h"
#include "App/script_registration.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/presence.h"
#include "Game/World/GlobalData/profile_records.h"

using namespace AngelScript;

namespace {

int32_t int_arg(asIScriptGeneric* g) { return int32_t(g->GetArgDWord(0)); }
bool bool_arg(asIScriptGeneric* g) { return g->GetArgByte(0) != 0; }

void stage_completed(asIScriptGeneric*) {
    if (game_screen)
        game_screen->OnStageCompleted();
}

void show_prologue_route_selector(asIScriptGeneric* g) {
    if (game_screen)
        game_screen->ShowPrologueRouteSelector(int_arg(g));
}

void show_prologue_instruction(asIScriptGeneric* g) {
    if (game_screen)
        game_screen->ShowPrologueInstruction(int_arg(g));
}

void fake_prologue_instruction(asIScriptGeneric* g) {
    if (game_screen)
        game_screen->FakePrologueInstruction(int_arg(g));
}

// The boss of that script name (exact, case-sensitive) becomes the stage's boss and is unlocked.
void unlock_boss(asIScriptGeneric* g) {
    const std::string_view name = script_string_arg(g, 0);
    for (int32_t i = 0; i < int32_t(std::size(presence_bosses)); ++i) {
        if (name == presence_bosses[i].script_name) {
            stage_tracker().set_boss(i);
            return;
        }
    }
}

void achievement_every_leg_of_kolobok_cut_down(asIScriptGeneric*) {
    if (is_arcade_run() || is_score_attack())
        progress_data().set_flag(33);
}

// In story mode one flag; elsewhere another, once stages 1 to 6 have all been completed in an arcade run.
void achievement_siriad_destroyed(asIScriptGeneric*) {
    if (is_story_mode()) {
        progress_data().set_flag(24);
        return;
    }
    for (int32_t stage = 1; stage <= 6; ++stage)
        if (!(progress_data().stage_word(stage) & (1u << 9)))
            return;
    progress_data().set_flag(25);
}

void achievement_weak_spot_of_matouschka_found(asIScriptGeneric*) { progress_data().set_flag(32); }

// One of the stage's switches := the argument; nothing without a stage.
template <bool kelodrav_scene_t::*Switch>
void set_switch(asIScriptGeneric* g) {
    if (current_stage)
        current_stage->*Switch = bool_arg(g);
}

void set_gunner_pool(asIScriptGeneric* g) {
    if (kdr_global_data)
        kdr_global_data->gunner_pool = float(int_arg(g));
}

// A handle on the fixed game-options object; null without the game data.
void get_game_options(asIScriptGeneric* g) {
    const script_map_t map = kdr_global_data ? script_map_t::of(&kdr_global_data->game_options) : script_map_t{};
    std::memcpy(g->GetAddressOfReturnLocation(), &map, sizeof map);
}

// The pad preset bits of the settings word, as they are (7 although it picks preset a).
void get_control_type(asIScriptGeneric* g) { g->SetReturnDWord(GetActiveSettings()->options & 7u); }

void get_game_mode(asIScriptGeneric* g) { g->SetReturnDWord(uint32_t(kdr_global_data ? kdr_global_data->game_mode : 0)); }

[[maybe_unused]] const bool global_data_functions_queued = (queue_global_data_script_functions(), true);

} // namespace

void queue_global_data_script_functions() {
    script_function_group = "global_data";
    queue_script_function("void stage_completed()", stage_completed);
    queue_script_function("void show_prologue_route_selector(int userparam)", show_prologue_route_selector);
    queue_script_function("void show_prologue_instruction(int index)", show_prologue_instruction);
    queue_script_function("void fake_prologue_instruction(int index)", fake_prologue_instruction);
    queue_script_function("void unlock_boss(const string &in)", unlock_boss);
    queue_script_function("void achievement_every_leg_of_kolobok_cut_down()", achievement_every_leg_of_kolobok_cut_down);
    queue_script_function("void achievement_siriad_destroyed()", achievement_siriad_destroyed);
    queue_script_function("void achievement_weak_spot_of_matouschka_found()", achievement_weak_spot_of_matouschka_found);
    queue_script_function("void gui_set_primarypanel_enabled(bool enabled)",
                          set_switch<&kelodrav_scene_t::primary_panel_enabled>);
    queue_script_function("void gui_set_secondarypanel_enabled(bool enabled)",
                          set_switch<&kelodrav_scene_t::secondary_panel_enabled>);
    queue_script_function("void gui_set_gunnerpanel_enabled(bool enabled)",
                          set_switch<&kelodrav_scene_t::gunner_panel_enabled>);
    queue_script_function("void set_gunner_pool(int rate)", set_gunner_pool);
    queue_script_function("void gui_set_timeleft_enabled(bool enabled)",
                          set_switch<&kelodrav_scene_t::timeleft_panel_enabled>);
    queue_script_function("void player_set_secondary_weapon_enabled(bool enabled)",
                          set_switch<&kelodrav_scene_t::secondary_weapon_enabled>);
    queue_script_function("void player_set_gunner_enabled(bool enabled)", set_switch<&kelodrav_scene_t::gunner_enabled>);
    queue_script_function("void player_set_primary_weapon_enabled(bool enabled)",
                          set_switch<&kelodrav_scene_t::primary_weapon_enabled>);
    queue_script_function("map get_game_options()", get_game_options);
    queue_script_function("int get_control_type()", get_control_type);
    queue_script_function("int get_game_mode()", get_game_mode);
}
