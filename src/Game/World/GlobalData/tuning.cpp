// The property table of the global game data, in the order of the tuning table. Every key is one
// document member; a dotted key names a field of a nested record and is hashed whole.
#include "Game/World/GlobalData/tuning.h"

#include <string>

#include "Core/property_types.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/key_names.h"

namespace {

using G = kdr_global_data_fields_t;

// Only a pointer to the labels is passed on, without a count, so the closing nullptr is what marks
// the end of each of these arrays.
const char* const game_mode_labels[] = {"ARCADE", "STORY", nullptr};
const char* const multi_mode_labels[] = {"SINGLE", "COOP", "VERSUS", nullptr};
const char* const weapon_time_labels[] = {"SZOROZJAL", "INKABB AGGY HOZZA, AZ KONNYEBB", nullptr};
const char* const multiplier_type_labels[] = {"CSAK MENET KOZBEN", "CSAK ELSZAMOLASKOR", "CSAK MINDKETTO", nullptr};

// A key whose value lives at the end of a path of members, starting at the global data.
template <class Descriptor, class... Path>
void key(entity_metaobject_t* m, const std::string& name, uint32_t type, const void* hint, Path... path) {
    // Each path step is a pointer to a member of the type the step before it leads to; the first
    // starts at the global data. The name is often a temporary such as name + ".easy", gone when
    // the call returns, so the property must not hold on to the c_str() pointer. The new property
    // is handed to the metaobject and is not deleted here. Descriptor and type are separate
    // arguments, and the compiler does not check that they agree.
    m->add_property(new record_property_t<Descriptor, kdr_global_data_t, Path...>(name.c_str(), type, hint, path...));
}

// The shorthands from here on fix the descriptor and its type code as a pair, so a table line
// cannot mix them up. The member at the end of the path must be of the descriptor's type.
template <class... Path>
void int_key(entity_metaobject_t* m, const std::string& name, Path... path) {
    key<int_property_t>(m, name, property_int, nullptr, path...);
}
template <class... Path>
void float_key(entity_metaobject_t* m, const std::string& name, Path... path) {
    key<float_property_t>(m, name, property_float, nullptr, path...);
}
// The labels stand before the path because a parameter pack can be deduced only in last place.
// They travel as the hint, which the other shorthands leave null.
template <class... Path>
void enum_key(entity_metaobject_t* m, const std::string& name, const char* const* labels, Path... path) {
    key<enum_property_t>(m, name, property_enum, labels, path...);
}
template <class... Path>
void list_key(entity_metaobject_t* m, const std::string& name, Path... path) {
    key<stringlist_property_t>(m, name, property_stringlist, nullptr, path...);
}

// "name.easy" .. "name.insane" of a four-entry record.
template <class Descriptor, class T, class... Tail>
void difficulty_keys(entity_metaobject_t* m, const std::string& name, uint32_t type, per_difficulty_t<T> G::*record,
                     Tail... tail) {
    using P = per_difficulty_t<T>;
    // T is deduced from the record, while the descriptor has to be named by the caller. The calls
    // in this table pass no tail, so "enemy_bullet_multipliers.easy" walks the record and then
    // &P::easy; a tail would lead further into each entry.
    key<Descriptor>(m, name + ".easy", type, nullptr, record, &P::easy, tail...);
    key<Descriptor>(m, name + ".normal", type, nullptr, record, &P::normal, tail...);
    key<Descriptor>(m, name + ".hard", type, nullptr, record, &P::hard, tail...);
    key<Descriptor>(m, name + ".insane", type, nullptr, record, &P::insane, tail...);
}

// Keys whose values lie directly in the global data, so each path is a single step. The key text
// and the member are written separately and the compiler does not compare them: a renamed member
// leaves its key as it was, while a renamed key no longer matches documents that hold the old one.
void add_modes(entity_metaobject_t* m) {
    enum_key(m, "game_mode", game_mode_labels, &G::game_mode);
    enum_key(m, "multi_mode", multi_mode_labels, &G::multi_mode);
    // Each of the four writes its own byte only.
    key<byte_property_t>(m, "arcade_mode_player_plane_index", property_int, nullptr,
                         &G::arcade_mode_player_plane_index);
    // The type code is property_int, as for int_key, and only the descriptor differs. An int_key
    // here would treat the one-byte member as a full int.
    key<byte_property_t>(m, "arcade_mode_primary_weapon_index", property_int, nullptr,
                         &G::arcade_mode_primary_weapon_index);
    key<byte_property_t>(m, "arcade_mode_secondary_weapon_index", property_int, nullptr,
                         &G::arcade_mode_secondary_weapon_index);
    key<byte_property_t>(m, "arcade_mode_gunner_index", property_int, nullptr, &G::arcade_mode_gunner_index);
    int_key(m, "continue_count_easy", &G::continue_count_easy);
    int_key(m, "continue_count_normal", &G::continue_count_normal);
    int_key(m, "continue_count_arcade", &G::continue_count_arcade);
    list_key(m, "arcade_mode_player_plane_list", &G::arcade_mode_player_plane_list);
    // Arrays, strings, bools and bytes have no shorthand, so they call key directly and must name
    // a matching descriptor and type code themselves.
    key<int_array_property_t>(m, "player_plane_primary_weapon_coupling", property_array, nullptr,
                              &G::player_plane_primary_weapon_coupling);
    key<string_property_t>(m, "act_monologue_in", property_string, nullptr, &G::act_monologue_in);
    key<string_property_t>(m, "act_monologue_out", property_string, nullptr, &G::act_monologue_out);
    int_key(m, "story_unlocked_stage_index", &G::story_unlocked_stage_index);
    int_key(m, "arcade_unlocked_stage_index", &G::arcade_unlocked_stage_index);
}

void add_powerups(entity_metaobject_t* m) {
    using P = powerup_properties_t;
    // The first step of the path, shared by the lines below; &P:: members supply the second. The
    // dot in the key is plain text and selects nothing:
    // "powerup_properties.score_powerup_enemy_count" reaches its value only through p and
    // &P::score_powerup_enemy_count.
    constexpr auto p = &G::powerup_properties;
    int_key(m, "powerup_properties.score_powerup_enemy_count", p, &P::score_powerup_enemy_count);
    int_key(m, "powerup_properties.primary_powerup_enemy_count", p, &P::primary_powerup_enemy_count);
    int_key(m, "powerup_properties.other_powerup_enemy_count", p, &P::other_powerup_enemy_count);
    // The four chances are separate members with the difficulty in their own names, after an
    // underscore and not a dot, so difficulty_keys does not fit them.
    int_key(m, "powerup_properties.other_powerup_chance_easy", p, &P::other_powerup_chance_easy);
    int_key(m, "powerup_properties.other_powerup_chance_normal", p, &P::other_powerup_chance_normal);
    int_key(m, "powerup_properties.other_powerup_chance_hard", p, &P::other_powerup_chance_hard);
    int_key(m, "powerup_properties.other_powerup_chance_insane", p, &P::other_powerup_chance_insane);
    key<int_array_property_t>(m, "powerup_properties.weapon_powerup_chance", property_array, nullptr, p,
                              &P::weapon_powerup_chance);

    using Q = piano_params_t;
    // The same pattern with a second record: q leads to piano_params and Q names its fields.
    // Mixing p with a Q field would not name a valid path.
    constexpr auto q = &G::piano_params;
    key<bool_property_t>(m, "piano_params.more_pianos_on_screen", property_bool, nullptr, q, &Q::more_pianos_on_screen);
    float_key(m, "piano_params.zero_chance_time", q, &Q::zero_chance_time);
    float_key(m, "piano_params.max_chance", q, &Q::max_chance);
    float_key(m, "piano_params.time_to_max_chance", q, &Q::time_to_max_chance);

    using P4 = per_difficulty_t<speed_range_t>;
    constexpr auto k = &G::kipotyogo_primary_speed;
    // Written as a loop because difficulty_keys ends its names with the difficulty, while these go
    // on with ".min" and ".max". The pairs turn the literals of different lengths into const
    // char*, which gives all four one type, as the braced list needs.
    for (const auto& [name, d] : {std::pair{"easy", &P4::easy}, std::pair{"normal", &P4::normal},
                                  std::pair{"hard", &P4::hard}, std::pair{"insane", &P4::insane}}) {
        // Three steps, the longest path in the table: "kipotyogo_primary_speed.easy.min" goes
        // through k, then &P4::easy, then &speed_range_t::min. Both limits of one difficulty are
        // added before the next difficulty begins.
        float_key(m, std::string("kipotyogo_primary_speed.") + name + ".min", k, d, &speed_range_t::min);
        float_key(m, std::string("kipotyogo_primary_speed.") + name + ".max", k, d, &speed_range_t::max);
    }
}

void add_weapons(entity_metaobject_t* m) {
    // property_array is the type code of float, int and int2 arrays alike, so the descriptor alone
    // tells what the elements are. A wrong descriptor would not show in the type code.
    key<float_array_property_t>(m, "gyenge_e_a_weaponod_multiplier", property_array, nullptr,
                                &G::gyenge_e_a_weaponod_multiplier);
    key<float_array_property_t>(m, "gyenge_e_a_weaponod_addition", property_array, nullptr,
                                &G::gyenge_e_a_weaponod_addition);
    enum_key(m, "szorozz_vagy_osszeaggy", weapon_time_labels, &G::szorozz_vagy_osszeaggy);
    float_key(m, "playerbullet_damage_multiplier", &G::playerbullet_damage_multiplier);
    float_key(m, "secondaryweapon_damage_multiplier", &G::secondaryweapon_damage_multiplier);
    float_key(m, "gamespeed_multiplier", &G::gamespeed_multiplier);
    // Adds four keys, ".easy", ".normal", ".hard" and ".insane", in that order. The record holds
    // floats, so float_property_t and property_float are given together by hand.
    difficulty_keys<float_property_t>(m, "enemy_bullet_multipliers", property_float, &G::enemy_bullet_multipliers);
    difficulty_keys<float_property_t>(m, "checkpointtime_multipliers", property_float, &G::checkpointtime_multipliers);
}

void add_pools_and_stages(entity_metaobject_t* m) {
    int_key(m, "secondary_pool_game_start", &G::secondary_pool_game_start);
    int_key(m, "gunner_pool_game_start", &G::gunner_pool_game_start);
    // The same four suffixes for a record of ints; the descriptor and the type code both change to
    // the int kind.
    difficulty_keys<int_property_t>(m, "secondary_pool_increase_next_stage", property_int,
                                    &G::secondary_pool_increase_next_stage);
    difficulty_keys<int_property_t>(m, "gunner_pool_increase_next_stage", property_int,
                                    &G::gunner_pool_increase_next_stage);
    list_key(m, "stages", &G::stages);
    key<string_property_t>(m, "alternative_story_finish_stage", property_string, nullptr,
                           &G::alternative_story_finish_stage);
    // Uses the int2 descriptor under the common array code, so it is not interchangeable with the
    // int_array_property_t keys.
    key<int2_array_property_t>(m, "boss_checkpoints", property_array, nullptr, &G::boss_checkpoints);
    int_key(m, "arcade_number_of_rounds", &G::arcade_number_of_rounds);
    list_key(m, "chaptertexts", &G::chaptertexts);
    list_key(m, "arcade_chaptertexts", &G::arcade_chaptertexts);
    // The texts and their heads are separate lists under separate keys, for the in and out
    // monologues and again for the alternative ones. Nothing here ties the lengths of two such
    // lists together.
    list_key(m, "monologues", &G::monologues);
    list_key(m, "monologues_heads", &G::monologues_heads);
    list_key(m, "monologues_out", &G::monologues_out);
    list_key(m, "monologues_out_heads", &G::monologues_out_heads);
    list_key(m, "monologues_alternative", &G::monologues_alternative);
    list_key(m, "monologues_alternative_heads", &G::monologues_alternative_heads);
    list_key(m, "monologues_out_alternative", &G::monologues_out_alternative);
    list_key(m, "monologues_out_alternative_heads", &G::monologues_out_alternative_heads);
    list_key(m, "attracttexts", &G::attracttexts);
}

void add_scoring(entity_metaobject_t* m) {
    // A member of the global data itself, so it has no dot and a path of one step. It is easily
    // confused with the score_multipliers record below, whose name differs by an s.
    key<int_array_property_t>(m, "score_multiplier_killed_enemy_counts", property_array, nullptr,
                              &G::score_multiplier_killed_enemy_counts);
    using S = score_multipliers_t;
    // In this function a capital letter stands for a record's type and the small one for the step
    // that leads to it. The aliases are local to the function; S, for one, means another type in
    // add_input.
    constexpr auto s = &G::score_multipliers;
    float_key(m, "score_multipliers.multiplier_story_easy", s, &S::multiplier_story_easy);
    float_key(m, "score_multipliers.multiplier_story_normal", s, &S::multiplier_story_normal);
    float_key(m, "score_multipliers.multiplier_arcade_hard", s, &S::multiplier_arcade_hard);
    float_key(m, "score_multipliers.multiplier_arcade_insane", s, &S::multiplier_arcade_insane);
    // An enum inside a record: the labels still come first and the two path steps follow.
    enum_key(m, "score_multipliers.multiplier_type", multiplier_type_labels, s, &S::multiplier_type);

    using R = rank_system_properties_t;
    constexpr auto r = &G::rank_system_properties;
    int_key(m, "rank_system_properties.max_rank_point", r, &R::max_rank_point);
    key<int_array_property_t>(m, "rank_system_properties.point_limits", property_array, nullptr, r, &R::point_limits);
    int_key(m, "rank_system_properties.point_increase_per_second", r, &R::point_increase_per_second);
    key<int_array_property_t>(m, "rank_system_properties.point_increase_per_bullet", property_array, nullptr, r,
                              &R::point_increase_per_bullet);
    int_key(m, "rank_system_properties.point_increase_per_subweapon", r, &R::point_increase_per_subweapon);
    int_key(m, "rank_system_properties.point_increase_per_gunner_percentage", r,
            &R::point_increase_per_gunner_percentage);
    int_key(m, "rank_system_properties.point_loss_player_damage", r, &R::point_loss_player_damage);
    int_key(m, "rank_system_properties.point_loss_player_kill", r, &R::point_loss_player_kill);
    // A float among int neighbours. The shorthand has to follow the member's type, so a field that
    // changes type needs its line changed too.
    float_key(m, "rank_system_properties.bullet_scratching_rank_decrease", r, &R::bullet_scratching_rank_decrease);
    int_key(m, "rank_system_properties.bullet_scratching_score", r, &R::bullet_scratching_score);

    using D = grade_system_t;
    constexpr auto d = &G::grade_system;
    // All three grade fields are int arrays, so each takes the two-step path d and &D:: with the
    // array type code.
    key<int_array_property_t>(m, "grade_system.hit_ratios", property_array, nullptr, d, &D::hit_ratios);
    key<int_array_property_t>(m, "grade_system.continues", property_array, nullptr, d, &D::continues);
    key<int_array_property_t>(m, "grade_system.penalties", property_array, nullptr, d, &D::penalties);

    using C = scoring_system_t;
    constexpr auto c = &G::scoring_system;
    int_key(m, "scoring_system.hit_ratio_score_multiplier", c, &C::hit_ratio_score_multiplier);
    int_key(m, "scoring_system.penalties_maxcount", c, &C::penalties_maxcount);
    int_key(m, "scoring_system.penalties_score_multiplier", c, &C::penalties_score_multiplier);
    int_key(m, "scoring_system.continues_maxcount", c, &C::continues_maxcount);
    int_key(m, "scoring_system.continues_score_multiplier", c, &C::continues_score_multiplier);
    key<int_array_property_t>(m, "scoring_system.rank_score_multipliers", property_array, nullptr, c,
                              &C::rank_score_multipliers);
}

// Mostly single-step keys. Materials, heads and textures are registered as string lists, so what
// this table handles is text and not loaded objects.
void add_presentation(entity_metaobject_t* m) {
    list_key(m, "font_materials", &G::font_materials);
    list_key(m, "pilot_heads", &G::pilot_heads);
    list_key(m, "gunner_textures", &G::gunner_textures);
    list_key(m, "subweapon_textures", &G::subweapon_textures);
    list_key(m, "gunner_highlight_textures", &G::gunner_highlight_textures);
    list_key(m, "subweapon_highlight_textures", &G::subweapon_highlight_textures);
    list_key(m, "rank_level_textures", &G::rank_level_textures);
    float_key(m, "story_stage_blackout_time", &G::story_stage_blackout_time);
    float_key(m, "stage_fadein_speedmultiplier", &G::stage_fadein_speedmultiplier);
    float_key(m, "prologue_fadein_speedmultiplier", &G::prologue_fadein_speedmultiplier);
    // A two-step path written out in full instead of through aliases; it works just as the p and
    // &P:: pairs do elsewhere. The load_save_params and gamma_function keys below do the same.
    float_key(m, "logo_screen.fade_time", &G::logo_screen, &logo_screen_t::fade_time);
    float_key(m, "logo_screen.display_time", &G::logo_screen, &logo_screen_t::display_time);
    float_key(m, "logo_screen.display_time_esrb", &G::logo_screen, &logo_screen_t::display_time_esrb);
    float_key(m, "gamescreen_fadein_time", &G::gamescreen_fadein_time);
    float_key(m, "gamescreen_gui_blink_time", &G::gamescreen_gui_blink_time);
    int_key(m, "gamescreen_gui_blink_count", &G::gamescreen_gui_blink_count);
    float_key(m, "evalscreen_label_fadetime", &G::evalscreen_label_fadetime);
    float_key(m, "evalscreen_element_fadetime", &G::evalscreen_element_fadetime);
    float_key(m, "evalscreen_element_time", &G::evalscreen_element_time);
    float_key(m, "texttyper_time_per_char", &G::texttyper_time_per_char);
    float_key(m, "texttyper_gamescreen_delay", &G::texttyper_gamescreen_delay);
    float_key(m, "texttyper_gamescreen_display_time", &G::texttyper_gamescreen_display_time);
    float_key(m, "texttyper_gamescreen_fadeout_time", &G::texttyper_gamescreen_fadeout_time);
    float_key(m, "stage_swap_fadetime", &G::stage_swap_fadetime);
    int_key(m, "gui_debugstep_counter", &G::gui_debugstep_counter);
    int_key(m, "load_save_params.frame_per_save", &G::load_save_params, &load_save_params_t::frame_per_save);
    int_key(m, "load_save_params.frame_per_load", &G::load_save_params, &load_save_params_t::frame_per_load);
    float_key(m, "gamma_function.base", &G::gamma_function, &gamma_function_t::base);
    float_key(m, "gamma_function.exponent_multiplier", &G::gamma_function, &gamma_function_t::exponent_multiplier);
}

void add_input(entity_metaobject_t* m) {
    // Pairs each key prefix with the member that holds that set. A further set needs one more row
    // here, and the loop then adds all of its keys.
    const std::pair<const char*, control_bindings_gamepad_t G::*> pads[] = {
        {"control_bindings_a", &G::control_bindings_a},
        {"control_bindings_b", &G::control_bindings_b},
        {"control_bindings_c", &G::control_bindings_c}};
    using B = control_bindings_gamepad_t;
    // Adds nine keys for each of the three sets, 27 in all. pad is an ordinary value, and the
    // three have the same type, so one loop body serves them all.
    for (const auto& [prefix, pad] : pads) {
        // The dot is joined to the prefix once, so p + "gunner_button" becomes
        // "control_bindings_a.gunner_button" in the first round.
        const std::string p = std::string(prefix) + ".";
        enum_key(m, p + "primary_weapon_button", pad_button_names, pad, &B::primary_weapon_button);
        enum_key(m, p + "secondary_weapon_button", pad_button_names, pad, &B::secondary_weapon_button);
        enum_key(m, p + "gunner_button", pad_button_names, pad, &B::gunner_button);
        enum_key(m, p + "speed_modifier_button", pad_button_names, pad, &B::speed_modifier_button);
        enum_key(m, p + "role_switch_button", pad_button_names, pad, &B::role_switch_button);
        enum_key(m, p + "mode_switch_button", pad_button_names, pad, &B::mode_switch_button);
        // Axes take their own label list. enum_key accepts any label array, so passing
        // pad_button_names here would compile without complaint.
        enum_key(m, p + "move_horizontal_axis", pad_axis_names, pad, &B::move_horizontal_axis);
        enum_key(m, p + "move_vertical_axis", pad_axis_names, pad, &B::move_vertical_axis);
        key<bool_property_t>(m, p + "move_with_dpad", property_bool, nullptr, pad, &B::move_with_dpad);
    }

    const std::pair<const char*, control_bindings_mouse_t G::*> mice[] = {
        {"control_bindings_mouse_a", &G::control_bindings_mouse_a},
        {"control_bindings_mouse_b", &G::control_bindings_mouse_b},
        {"control_bindings_mouse_c", &G::control_bindings_mouse_c}};
    using M = control_bindings_mouse_t;
    // Three buttons for each set and no movement, nine keys in all. The mouse's sensitivity and
    // largest move are single values outside the sets, added further down.
    for (const auto& [prefix, mouse] : mice) {
        const std::string p = std::string(prefix) + ".";
        enum_key(m, p + "primary_weapon_button", mouse_button_names, mouse, &M::primary_weapon_button);
        enum_key(m, p + "secondary_weapon_button", mouse_button_names, mouse, &M::secondary_weapon_button);
        enum_key(m, p + "gunner_button", mouse_button_names, mouse, &M::gunner_button);
    }

    const std::pair<const char*, control_bindings_keyboard_t G::*> keyboards[] = {
        {"control_bindings_keyboard_a", &G::control_bindings_keyboard_a},
        {"control_bindings_keyboard_b", &G::control_bindings_keyboard_b},
        {"control_bindings_keyboard_c", &G::control_bindings_keyboard_c}};
    using K = control_bindings_keyboard_t;
    // Seven keys for each set, 21 in all. The full prefix, with "keyboard" in it, keeps
    // "control_bindings_keyboard_a.gunner_button" apart from the pad and mouse keys that end
    // alike.
    for (const auto& [prefix, keyboard] : keyboards) {
        const std::string p = std::string(prefix) + ".";
        enum_key(m, p + "primary_weapon_button", key_names, keyboard, &K::primary_weapon_button);
        enum_key(m, p + "secondary_weapon_button", key_names, keyboard, &K::secondary_weapon_button);
        enum_key(m, p + "gunner_button", key_names, keyboard, &K::gunner_button);
        // Four separate direction keys stand where the pad sets have two axes and the dpad switch.
        enum_key(m, p + "move_left_button", key_names, keyboard, &K::move_left_button);
        enum_key(m, p + "move_right_button", key_names, keyboard, &K::move_right_button);
        enum_key(m, p + "move_up_button", key_names, keyboard, &K::move_up_button);
        enum_key(m, p + "move_down_button", key_names, keyboard, &K::move_down_button);
    }

    using S = sensitivity_range_t;
    // The mouse and touch records have the same type, so &S::minimum serves both; only the first
    // step, &G::mouse_sensitivity or &G::touch_sensitivity, tells them apart.
    float_key(m, "mouse_sensitivity.minimum", &G::mouse_sensitivity, &S::minimum);
    float_key(m, "mouse_sensitivity.maximum", &G::mouse_sensitivity, &S::maximum);
    float_key(m, "mouse_sensitivity.default_value", &G::mouse_sensitivity, &S::default_value);
    float_key(m, "mouse_max_move", &G::mouse_max_move);
    // An int between float keys, so it takes int_key.
    int_key(m, "mouse_idle_time_msec", &G::mouse_idle_time_msec);
    float_key(m, "touch_sensitivity.minimum", &G::touch_sensitivity, &S::minimum);
    float_key(m, "touch_sensitivity.maximum", &G::touch_sensitivity, &S::maximum);
    float_key(m, "touch_sensitivity.default_value", &G::touch_sensitivity, &S::default_value);
    float_key(m, "touch_max_move", &G::touch_max_move);
    float_key(m, "touch_textscroll_speed", &G::touch_textscroll_speed);
    float_key(m, "touch_sidescroll_divider", &G::touch_sidescroll_divider);
}

} // namespace

// Registers names and member paths only; no value is read or written here, so the global data need
// not be filled yet. Call it once for each metaobject, since a second call would add every key
// again.
void add_tuning_properties(entity_metaobject_t* factory) {
    // The order of these calls is the order in which properties are added, so moving a call moves
    // its whole group within the table.
    add_modes(factory);
    add_powerups(factory);
    add_weapons(factory);
    add_pools_and_stages(factory);
    add_scoring(factory);
    add_presentation(factory);
    add_input(factory);
}
