#pragma once
// The player panel "playerui_0" of the HUD: the clock, the score with the continues used, the kill-chain
// multiplier, the rank gauge, the pilot ability's gauge and the weapon pools, with the animators that
// show and flash its parts. The HUD screen binds it once per GUI binding and writes it every frame from
// the stage and the global game data. Elements are held by id (the stage owns the HUD tree).
#include <cstdint>

#include "Core/Math/vector.h"
#include "Core/entity.h"
#include "Game/Scene/hud_animators.h"
#include "Gui/gui_elem.h"

class gui_text_t;
class gui_texture_t;

// One weapon pool: its picture (whose colour shows it lit or not) and its glow.
struct hud_pool_t {
    entity_ref_t<gui_elem_t> texture;
    entity_ref_t<gui_elem_t> glow;
};

struct hud_player_panel_t {
    static constexpr int32_t power_pool_count = 10;
    static constexpr int32_t sub_pool_count = 5;

    entity_ref_t<gui_elem_t> root;
    entity_ref_t<gui_text_t> time_int_text, time_frac_text;
    entity_ref_t<gui_elem_t> head_group;
    entity_ref_t<gui_texture_t> head;
    entity_ref_t<gui_text_t> score_text, multiplier_text;
    entity_ref_t<gui_elem_t> rank_node;
    entity_ref_t<gui_texture_t> rank_level, rank_bar;
    float rank_bar_width = 0.0f; // the full gauge, as bound
    entity_ref_t<gui_elem_t> gunner_panel;
    entity_ref_t<gui_texture_t> gunner_name, gunner_glow;
    entity_ref_t<gui_texture_t> gunner_bar;
    float gunner_bar_width = 0.0f;
    hud_pool_t power_pools[power_pool_count];
    entity_ref_t<gui_texture_t> sub_name, sub_glow;
    hud_pool_t sub_pools[sub_pool_count];
    int32_t pool_count_before = 0; // the sub-weapon pools of the previous frame

    hud_fader_t timeleft_fader;
    hud_fader_t gunner_panel_fader;
    hud_blinker_t gunner_glow_blinker;
    hud_fader_t firepower_fader;
    hud_fader_t subweapon_fader;
    hud_blinker_t sub_glow_blinker;
    hud_blinker_t sub_pool_blinkers[sub_pool_count];
    hud_fader_t gunner_fader;

    // Every element and animator let go (the HUD's GUI is released).
    void Forget();
};

// The pool's picture colour steps 0.04 of the way to the target on each channel (or jumps to it).
void ease_pool_color(gui_elem_t* texture, const float4& target, bool jump);
