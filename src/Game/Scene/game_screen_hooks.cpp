// What the game and the stage scripts ask of the HUD screen besides the stage's ends: the in-game menu
// with its stage-info panel, pick-ups, and the prologue's route selector and instructions.
#include <cstdio>

#include "Game/Scene/game_modes.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/hud_context.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/GlobalData/presence.h"
#include "Game/frontend_link.h"
#include "Gui/gui_text.h"

namespace {

constexpr int32_t challenge_count = 15; // the challenge keys come first in the presence table
constexpr int32_t versus_first = 15;

template <class T, size_t N>
const T* entry(const T (&table)[N], int32_t i) {
    return i >= 0 && size_t(i) < N ? &table[i] : nullptr;
}

// The text element of that name below the node gets the text; nothing when either is missing.
gui_text_t* text_below(gui_elem_t* node, const char* name) {
    entity_t* e = node ? node->find_by_name_hash(stringhash(name)) : nullptr;
    return e && e->is_kind_of(gui_text_t::static_class_index()) ? static_cast<gui_text_t*>(e) : nullptr;
}
void set_text_below(gui_elem_t* node, const char* name, const char* text) {
    if (gui_text_t* t = text_below(node, name))
        t->set_text(text ? text : "");
}
void show_below(gui_elem_t* node, const char* name, bool on) {
    entity_t* e = node ? node->find_by_name_hash(stringhash(name)) : nullptr;
    if (gui_elem_t* g = as_gui_elem(e))
        g->set_visible(on);
}

// The stage-info panel's key for the stage being played; empty for an index outside its table.
const char* stage_key(const kdr_global_data_fields_t& g) {
    if (is_story_mode()) {
        const presence_stage_row_t* r = entry(presence_stages, g.story_stage);
        return r ? r->short_key : "";
    }
    if (is_boss_training()) {
        const presence_boss_row_t* r = entry(presence_bosses, g.boss_index);
        return r ? r->key : "";
    }
    if (is_challenge_mode())
        return g.arcade_stage >= 0 && g.arcade_stage < challenge_count ? presence_challenges[g.arcade_stage] : "";
    if (is_versus_mode())
        return g.arcade_stage >= 0 ? presence_challenges[versus_first + g.arcade_stage % 3] : "";
    const presence_stage_row_t* r = entry(presence_stages, g.arcade_stage);
    return r && r->name_key ? r->name_key : "";
}

// A prologue instruction: the pictures' node names, the text, the HUD animator it blinks and the
// stage switches it sets once read.
struct instruction_row_t {
    const char* node;
    const char* second; // null: none
    const char* text;
    hud_fader_t hud_player_panel_t::*panel_animator; // null: the screen's extra_fader
    hud_instruction_panel_t::stage_flag_t flag_a;
    hud_instruction_panel_t::stage_flag_t flag_b;
};

const instruction_row_t instruction_rows[6] = {
    {"prologue_instructions_01", "prologue_instructions_01_second", "<k/prologue_instructions_01>",
     &hud_player_panel_t::timeleft_fader, nullptr, nullptr},
    {"prologue_instructions_02", "prologue_instructions_02_second", "<k/prologue_instructions_02>",
     &hud_player_panel_t::subweapon_fader, &kelodrav_scene_t::secondary_panel_enabled,
     &kelodrav_scene_t::secondary_weapon_enabled},
    {"prologue_instructions_03", "prologue_instructions_03_second", "<k/prologue_instructions_03>",
     &hud_player_panel_t::gunner_fader, &kelodrav_scene_t::gunner_panel_enabled, &kelodrav_scene_t::gunner_enabled},
    {"prologue_instructions_04", nullptr, "<k/prologue_instructions_04>", nullptr, &kelodrav_scene_t::hud_panel_flag,
     nullptr},
    {"prologue_instructions_05", nullptr, "<k/prologue_instructions_05>", &hud_player_panel_t::firepower_fader,
     &kelodrav_scene_t::primary_panel_enabled, nullptr},
    {"prologue_instructions_03", "prologue_instructions_03_second", "<k/prologue_instructions_03_novice>",
     &hud_player_panel_t::gunner_fader, &kelodrav_scene_t::gunner_panel_enabled, &kelodrav_scene_t::gunner_enabled},
};

// The prologue's instructions serve the normal narration only.
bool normal_narration() { return hud_game_data().story_route == 0; }

} // namespace

void cUIGameScreen::OpenIngameMenu() {
    if (frontend_ingame_menu_open())
        return;
    const kdr_global_data_fields_t& g = hud_game_data();
    gui_elem_t* info = stage_info_node.get();
    const bool boss = !is_story_mode() && is_boss_training();
    set_text_below(info, "stage_label", boss ? "stageinfo:boss:label" : "stageinfo:stage:label");
    set_text_below(info, "stage", stage_key(g));
    const presence_difficulty_row_t* d = entry(presence_difficulties, int32_t(g.difficulty));
    set_text_below(info, "difficulty", d ? d->key : "");
    const bool prologue = is_story_prologue();
    show_below(info, "total_playtime_label", !prologue);
    show_below(info, "total_playtime", !prologue);
    if (!prologue) {
        const uint32_t s = progress_data().play_seconds();
        char text[40];
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", s / 3600u, s / 60u % 60u, s % 60u);
        set_text_below(info, "total_playtime", text);
    }
    frontend_push_screen(stringhash("ingame_menu"), false);
}

void cUIGameScreen::OnPowerupCollected(int32_t kind, int32_t value) {
    switch (kind) {
    case 0:
        progress_data().add_counter(8, 1);
        if (value == 100000)
            progress_data().add_counter(16, 1);
        return; // a score token is no item
    case 1: {
        const int32_t level = hud_game_data().power_level;
        if (level == 9)
            progress_data().set_flag(36);
        stage_tracker().note_weapon_level(level);
        break;
    }
    case 2:
        player_panel.sub_glow_blinker.start(1);
        break;
    case 3:
        player_panel.gunner_glow_blinker.start(1);
        break;
    case 7:
        progress_data().set_flag(39);
        break;
    default:
        break;
    }
    stage_tracker().item_picked_up = 1;
    progress_data().add_counter(14, 1);
}

void cUIGameScreen::ShowPrologueRouteSelector(int32_t owner) { route_selector.Open(owner); }

void cUIGameScreen::ShowPrologueInstruction(int32_t index) {
    if (!normal_narration() || index < 0 || index > 5)
        return;
    const instruction_row_t& row = instruction_rows[index];
    // The pad's pictures show on one page.
    const char* second = row.second && hud_last_input_device() != 0 ? row.second : "";
    hud_fader_t* animator = row.panel_animator ? &(player_panel.*row.panel_animator) : &extra_fader;
    instruction_panel.Show(row.node, second, row.text, animator, row.flag_a, row.flag_b);
}

void cUIGameScreen::FakePrologueInstruction(int32_t index) {
    if (!normal_narration() || index < 1 || index > 6)
        return;
    kelodrav_scene_t* stage = current_stage;
    if (!stage)
        return;
    // What the instructions up to that one switch on, in the order they come.
    static constexpr int32_t reached[7] = {0, 1, 2, 3, 4, 2, 4};
    const int32_t n = reached[index];
    stage->secondary_panel_enabled = stage->secondary_weapon_enabled = true;
    if (n >= 2)
        stage->gunner_panel_enabled = stage->gunner_enabled = true;
    if (n >= 3)
        stage->hud_panel_flag = true;
    if (n >= 4)
        stage->primary_panel_enabled = true;
}
