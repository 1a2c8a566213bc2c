/*
 * Finds the panel's elements by name, picks the pictures for the pilot and ability in use, and
 * copies the run's numbers into texts, bar widths and pool colours. BindPlayerPanel must come
 * first: it clears the panel and stores the references and full gauge widths that the other two
 * methods read. SetupPlayerPanel then chooses the pictures and ends by running
 * update_player_panel. Each update compares the sub-weapon pools with the count the previous one
 * left, and clears the change flags in the global data once both pool loops have read them.
 */
#include "Game/Scene/player_panel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "App/application.h"
#include "Game/Scene/game_modes.h"
#include "Game/Scene/game_screen.h"
#include "Game/Scene/hud_context.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/kelodrav_camera.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Gui/gui_text.h"
#include "Gui/gui_texture.h"

namespace {

// The share of the remaining gap closed by each call, not by each second, so the fade depends on
// how often the panel is updated: a channel going from 0 to 1 reads 0.1, then 0.19.
constexpr float text_ease = 0.1f;
constexpr float pool_ease = 0.04f;
// The target of a pool that is not filled, reached in small steps; flash_pool below is jumped to
// instead.
const float4 unlit_pool{0.3f, 0.3f, 0.3f, 0.5f};
const float4 flash_pool{1.0f, 1.0f, 1.0f, 1.0f};
// The pilot whose portrait has a young form on story stage 4.
constexpr int32_t young_pilot = 0;
constexpr int32_t young_stage = 4;

// The width property of a texture element (the full gauge); 0 for none.
float width_property(gui_elem_t* e) {
    // The kind is tested before the cast, so an element that is no texture gives 0 and not a
    // misread field.
    return e && e->is_kind_of(gui_texture_t::static_class_index()) ? static_cast<gui_texture_t*>(e)->width_property
                                                                   : 0.0f;
}

// The list's entry as the texture, looked up only when it changes; an index outside the list sets none.
void set_listed_texture(gui_texture_t* t, const std::vector<std::string>& list, int32_t index, const char* suffix = "") {
    if (!t || index < 0 || size_t(index) >= list.size())
        return;
    const std::string& listed = list[size_t(index)];
    // The joined string is built only when there is a suffix, so the rank picture, set on each
    // update without one, costs no temporary string.
    const stringhash name = *suffix ? stringhash((listed + suffix).c_str()) : stringhash(listed.c_str());
    if (t->current_texture != name)
        t->set_texture(name);
}

// Alpha heads for 1 whatever target.w holds, so a faded text always comes back to full opacity.
void ease_text_colour(gui_text_t* t, const float4& target) {
    if (!t)
        return;
    float4 c = t->get_color();
    c.x += (target.x - c.x) * text_ease;
    c.y += (target.y - c.y) * text_ease;
    c.z += (target.z - c.z) * text_ease;
    c.w += (1.0f - c.w) * text_ease;
    t->set_color(c);
}

// Fills pools[0] to pools[count - 1] from the children pool_0, pool_1 and so on. The array must
// hold at least count entries; with no pools_node, each lookup starts from null.
void bind_pools(hud_pool_t* pools, int32_t count, gui_elem_t* pools_node) {
    for (int32_t i = 0; i < count; ++i) {
        // Room for "pool_", the longest 32-bit number (11 characters) and the terminator, 17 bytes
        // in all.
        char name[24];
        std::snprintf(name, sizeof name, "pool_%d", int(i));
        gui_elem_t* pool = pools_node ? as_gui_elem(pools_node->find_by_name(name)) : nullptr;
        pools[i].texture = entity_ref_t<gui_elem_t>(hud_find(pool, "texture"));
        pools[i].glow = entity_ref_t<gui_elem_t>(hud_find(pool, "glow"));
    }
}

// A fader shown at once that blinks at 3 per second.
void attach_panel_fader(hud_fader_t& f, gui_elem_t* e) {
    f.attach(e);
    f.set(1.0f);
    f.set_rates(3.0f, 3.0f);
    f.blink_rise_speed = f.blink_dip_speed = 3.0f;
}

} // namespace

void ease_pool_color(gui_elem_t* texture, const float4& target, bool jump) {
    if (!texture)
        return;
    if (jump) {
        texture->set_color(target);
        return;
    }
    float4 c = texture->get_color();
    c.x += (target.x - c.x) * pool_ease;
    c.y += (target.y - c.y) * pool_ease;
    c.z += (target.z - c.z) * pool_ease;
    c.w += (target.w - c.w) * pool_ease;
    texture->set_color(c);
}

// Assigning a fresh value resets references, widths, the previous pool count and animators
// together, so a field added later with a default value is cleared as well.
void hud_player_panel_t::Forget() { *this = hud_player_panel_t{}; }

// Starts from an empty panel so that nothing of an earlier binding survives. Each lookup goes
// through the parent found before it, because names such as "texture", "glow" and "name" recur
// under several parents and a search from the root could not tell them apart.
void cUIGameScreen::BindPlayerPanel(gui_elem_t* root) {
    hud_player_panel_t& p = player_panel;
    p.Forget();
    p.root = entity_ref_t<gui_elem_t>(root);
    gui_elem_t* timeleft = hud_find(root, "timeleft");
    p.time_int_text = hud_ref<gui_text_t>(hud_find(timeleft, "integerpart_text"));
    p.time_frac_text = hud_ref<gui_text_t>(hud_find(timeleft, "fractionalpart_text"));
    gui_elem_t* head_group = hud_find(root, "score_rank_head");
    p.head_group = entity_ref_t<gui_elem_t>(head_group);
    p.head = hud_ref<gui_texture_t>(hud_find(head_group, "head"));
    gui_elem_t* score = hud_find(head_group, "score");
    p.score_text = hud_ref<gui_text_t>(hud_find(score, "text"));
    p.multiplier_text = hud_ref<gui_text_t>(hud_find(head_group, "multiplier_text"));
    gui_elem_t* rank = hud_find(head_group, "rank");
    p.rank_node = entity_ref_t<gui_elem_t>(rank);
    p.rank_level = hud_ref<gui_texture_t>(hud_find(rank, "level"));
    gui_elem_t* rank_bar = hud_find(rank, "bar");
    p.rank_bar = hud_ref<gui_texture_t>(rank_bar);
    // Kept as bound, since each update works out the bar's width as a share of this value and not
    // of the width it last set.
    p.rank_bar_width = width_property(rank_bar);

    gui_elem_t* gunner_panel = hud_find(root, "gunner_panel");
    p.gunner_panel = entity_ref_t<gui_elem_t>(gunner_panel);
    gui_elem_t* gunner = hud_find(gunner_panel, "gunner");
    gui_elem_t* gunner_name = hud_find(gunner, "name");
    p.gunner_name = hud_ref<gui_texture_t>(hud_find(gunner_name, "texture"));
    gui_elem_t* gunner_glow = hud_find(gunner_name, "glow");
    p.gunner_glow = hud_ref<gui_texture_t>(gunner_glow);
    gui_elem_t* gunner_bar = hud_find(hud_find(gunner, "bar"), "texture");
    p.gunner_bar = hud_ref<gui_texture_t>(gunner_bar);
    p.gunner_bar_width = width_property(gunner_bar);
    gui_elem_t* firepower = hud_find(gunner_panel, "firepower");
    bind_pools(p.power_pools, hud_player_panel_t::power_pool_count, hud_find(firepower, "pools"));
    gui_elem_t* subweapon = hud_find(gunner_panel, "subweapon");
    gui_elem_t* sub_name = hud_find(subweapon, "name");
    p.sub_name = hud_ref<gui_texture_t>(hud_find(sub_name, "texture"));
    gui_elem_t* sub_glow = hud_find(sub_name, "glow");
    p.sub_glow = hud_ref<gui_texture_t>(sub_glow);
    bind_pools(p.sub_pools, hud_player_panel_t::sub_pool_count, hud_find(subweapon, "pools"));

    attach_panel_fader(p.timeleft_fader, timeleft);
    attach_panel_fader(p.gunner_panel_fader, gunner_panel);
    p.gunner_glow_blinker.attach(gunner_glow);
    attach_panel_fader(p.firepower_fader, firepower);
    attach_panel_fader(p.subweapon_fader, subweapon);
    p.sub_glow_blinker.attach(sub_glow);
    // Must follow bind_pools, which sets the glow references read here.
    for (int32_t i = 0; i < hud_player_panel_t::sub_pool_count; ++i)
        p.sub_pool_blinkers[i].attach(p.sub_pools[i].glow.get());
    attach_panel_fader(p.gunner_fader, gunner);
}

// Story mode with a stage takes pilot and ability from the stage's parameters; anything else,
// story mode without a stage included, takes the arcade choice and shows the rank node. The pilot
// and ability pictures are set nowhere else in this code, so a change of loadout shows only after
// this has run again.
void cUIGameScreen::SetupPlayerPanel() {
    hud_player_panel_t& p = player_panel;
    const kdr_global_data_fields_t& g = hud_game_data();
    const kelodrav_scene_t* stage = current_stage;
    int32_t pilot = 0, ability = 0;
    const bool story = is_story_mode() && stage;
    if (story) {
        // After the swap the end parameters apply, which may name another pilot and ability.
        const kelodrav_scene_t::story_mode_params_t& params =
            stage_swapped ? stage->story_mode_params_end : stage->story_mode_params_start;
        pilot = params.character_index;
        ability = params.gunner_index;
    } else {
        pilot = g.arcade_mode_secondary_weapon_index;
        ability = g.arcade_mode_gunner_index;
    }
    if (gui_elem_t* rank = p.rank_node.get())
        rank->set_visible(!story);
    // The young form needs story mode, the stage and the pilot together; the suffix goes on the
    // head's name alone, not on the sub-weapon pictures of the same pilot.
    const bool young = story && g.story_stage == young_stage && pilot == young_pilot;
    set_listed_texture(p.head.get(), g.pilot_heads, pilot, young ? "_young" : "");
    set_listed_texture(p.gunner_name.get(), g.gunner_textures, ability);
    set_listed_texture(p.gunner_glow.get(), g.gunner_highlight_textures, ability);
    set_listed_texture(p.sub_name.get(), g.subweapon_textures, pilot);
    set_listed_texture(p.sub_glow.get(), g.subweapon_highlight_textures, pilot);
    // Must be set before the update below, so that pools already empty start no blink: with 2
    // pools filled this is 2, and pools 2 to 4 fail the test i < 2.
    p.pool_count_before = g.secondary_pool;
    if (gui_elem_t* head = p.head_group.get())
        head->set_visible(!is_story_prologue() && !is_challenge_mode());
    update_player_panel();
    if (current_camera)
        current_camera->shake_enabled = GetActiveSettings()->IsOptionSet(cProfileSettings::screen_shake_bit);
}

// Texts, gauges and pools come first and the animators last, so a target set or a blink started
// here is taken up by the Update calls of the same frame. With no stage the clock shows 8 seconds
// in dark red, and the parts that depend on stage switches are shown.
void cUIGameScreen::update_player_panel() {
    hud_player_panel_t& p = player_panel;
    const kdr_global_data_fields_t& g = hud_game_data();
    const kelodrav_scene_t* stage = current_stage;

    // The clock.
    const float t = stage ? std::max(stage->time_left, 0.0f) : 8.0f;
    // The whole seconds are taken off t below to leave the hundredths: 12.25 with 12 whole seconds
    // leaves 0.25, written as 25.
    const int32_t seconds = hud_whole(t);
    char text[64];
    std::snprintf(text, sizeof text, "%02d", int(seconds));
    set_changed_text(p.time_int_text.get(), text);
    std::snprintf(text, sizeof text, "%02d", int(hud_whole((t - float(seconds)) * 100.0f)));
    set_changed_text(p.time_frac_text.get(), text);
    // A pending tally disarms the low-time warning, and the warning stays off after the tally ends
    // until low_time_armed is set again, which this method does not do.
    const bool tally = stage && stage->segment_tally_pending;
    if (tally)
        low_time_armed = false;
    float4 colour{0.7f, 0.0f, 0.0f, 1.0f};
    // The dark red above stays in three cases: no stage, a no_damage_state other than 0 to 2, or
    // an armed warning at 5 seconds or less with no tally pending. At 6 seconds the colour follows
    // the state again.
    if (stage && !(seconds <= 5 && !tally && low_time_armed)) {
        switch (stage->no_damage_state) {
        case 0: colour = {1.0f, 1.0f, 1.0f, 1.0f}; break;
        case 1: colour = {1.0f, 1.0f, 0.0f, 1.0f}; break;
        case 2: colour = {0.5f, 0.5f, 0.5f, 1.0f}; break;
        default: break;
        }
    }
    ease_text_colour(p.time_int_text.get(), colour);
    ease_text_colour(p.time_frac_text.get(), colour);

    // The score's last group is the continues used.
    const int32_t s = g.score;
    // The score's last three digits are dropped to make room for the continues: 1234567890 with 2
    // continues used reads "1 234 567 002".
    std::snprintf(text, sizeof text, "%d %03d %03d %03d", int(s / 1000000000), int(s % 1000000000 / 1000000),
                  int(s % 1000000 / 1000), int(g.continues_at_start - g.continues));
    set_changed_text(p.score_text.get(), text);
    std::snprintf(text, sizeof text, "%dX", int(get_kill_chain_level()));
    set_changed_text(p.multiplier_text.get(), text);

    // The rank gauge of an arcade run.
    if (g.game_mode == 0 && kdr_global_data) {
        const auto& levels = g.rank_level_textures;
        const auto& limits = g.rank_system_properties.point_limits;
        const int32_t n = int32_t(levels.size());
        // Level 1 takes entry 0, and a level beyond the list takes the last entry. An empty list
        // gives a negative index, so the gauge is left alone.
        const int32_t l = std::min(kdr_global_data->get_rank_level() - 1, n - 1);
        if (l >= 0) {
            set_listed_texture(p.rank_level.get(), levels, l);
            // A level runs from limits[l - 1] to limits[l]. The first starts at 0 and the last
            // ends at max_rank_point, so those two ends need no entry; where a needed entry is
            // absent, the bar keeps its width.
            const bool lo_known = l == 0 || size_t(l - 1) < limits.size();
            const bool hi_known = l >= n - 1 || size_t(l) < limits.size();
            gui_texture_t* bar = p.rank_bar.get();
            if (bar && lo_known && hi_known) {
                // With limits 100 and 300 and three levels, a rank of 150 on the second level
                // gives (150 - 100) / (300 - 100), a quarter of the full width.
                const float lo = l == 0 ? 0.0f : float(limits[size_t(l - 1)]);
                const float hi = l < n - 1 ? float(limits[size_t(l)]) : float(g.rank_system_properties.max_rank_point);
                // An empty span shows the gauge full.
                const float share = hi - lo > 0.0f ? (g.rank - lo) / (hi - lo) : 1.0f;
                bar->set_width(share * p.rank_bar_width);
            }
        }
    }
    // The gunner pool counts in hundredths of the gauge: 100 gives the full bound width, 50 half
    // of it.
    if (gui_texture_t* bar = p.gunner_bar.get())
        bar->set_width(g.gunner_pool / 100.0f * p.gunner_bar_width);

    // The weapon pools; a flash lights the lit ones at once.
    const bool power_flash = g.power_level_changed;
    for (int32_t i = 0; i < hud_player_panel_t::power_pool_count; ++i) {
        gui_elem_t* tex = p.power_pools[i].texture.get();
        if (!tex)
            continue;
        // The test includes i itself, so level 0 already lights the first pool and level 9 all
        // ten. The sub-weapon pools below use i < k instead, where 0 lights none.
        if (g.power_level >= i)
            ease_pool_color(tex, power_flash ? flash_pool : tex->color, power_flash);
        else
            ease_pool_color(tex, unlit_pool, false);
    }
    const bool sub_flash = g.secondary_pool_changed;
    const int32_t k = g.secondary_pool;
    // When the count falls from 3 to 2, pool 2 is no longer below k but is still below
    // pool_count_before, so it alone blinks while it fades to unlit.
    for (int32_t i = 0; i < hud_player_panel_t::sub_pool_count; ++i) {
        gui_elem_t* tex = p.sub_pools[i].texture.get();
        if (i < k) {
            if (tex)
                ease_pool_color(tex, sub_flash ? flash_pool : tex->color, sub_flash);
        } else {
            if (tex)
                ease_pool_color(tex, unlit_pool, false);
            // A pool just used flashes once.
            if (i < p.pool_count_before)
                p.sub_pool_blinkers[i].start(1);
        }
    }
    // Cleared only after both loops, so one change gives one flash. Code that needs these flags in
    // the same frame must read them before this point.
    if (kdr_global_data) {
        kdr_global_data->power_level_changed = false;
        kdr_global_data->secondary_pool_changed = false;
    }
    // Stored after the loop, which still compares with the previous count.
    p.pool_count_before = k;

    const bool fast_forward = application && application->fast_forward_allowed;
    // The clock is set outright to shown or hidden, while the parts below only get a target for
    // their faders.
    p.timeleft_fader.set(!stage || stage->timeleft_panel_enabled ? 1.0f : 0.0f);
    // Hidden while the tally runs or fast-forward is allowed; fast-forward hides it even without a
    // stage.
    p.gunner_panel_fader.target = (stage && stage->segment_tally_running) || fast_forward ? 0.0f : 1.0f;
    p.firepower_fader.target = !stage || stage->primary_panel_enabled ? 1.0f : 0.0f;
    p.subweapon_fader.target = !stage || stage->secondary_panel_enabled ? 1.0f : 0.0f;
    p.gunner_fader.target = !stage || stage->gunner_panel_enabled ? 1.0f : 0.0f;

    p.timeleft_fader.Update();
    p.gunner_panel_fader.Update();
    p.firepower_fader.Update();
    p.subweapon_fader.Update();
    p.sub_glow_blinker.Update();
    for (hud_blinker_t& b : p.sub_pool_blinkers)
        b.Update();
    p.gunner_fader.Update();
    p.gunner_glow_blinker.Update();
}
