/*
 * Checks how the global tuning data is registered, loaded from text and looked up. One table pairs
 * each tuning key with a value that differs from its default; the registration test compares its
 * hashed keys with the class's property list, and the reach test loads its rows one at a time.
 * Loaded documents are compared as whole field structs against an expectation built by
 * loaded_defaults, so a stray change to another field fails too. Constructed objects and loaded
 * ones are tested apart, because a load also fills in highlight texture lists that are empty after
 * construction.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "Core/entity_metaobject.h"
#include "Core/property_descriptor.h"
#include "global_data_fixture.h"

namespace {

using fields_t = kdr_global_data_fields_t;

// Returns a reference into its argument, so the tests copy or compare the result within the same
// expression as the load that produced it.
const fields_t& fields(const kdr_global_data_t& g) { return g; }

// Every key of the tuning table with a value that differs from its default.
const struct {
    // The complete member name, dots included. A dotted key is one flat name and not a path:
    // "rank_system_properties.point_limits" is recognised, while an object named
    // "rank_system_properties" with a "point_limits" member inside is ignored.
    const char* key;
    // Raw document text that is placed after the colon unchanged, so a string value has to carry
    // its own quotes, as in "in" for act_monologue_in. It must differ from the default, or
    // EveryKeyReachesItsField fails for that row: mouse_sensitivity.default_value uses 1 because
    // its default is 2, and the touch one uses 2 because its default is 1.
    const char* value;
} every_key[] = {
    {"game_mode", "0"},
    {"multi_mode", "2"},
    {"arcade_mode_player_plane_index", "1"},
    {"arcade_mode_primary_weapon_index", "2"},
    {"arcade_mode_secondary_weapon_index", "3"},
    {"arcade_mode_gunner_index", "2"},
    {"continue_count_easy", "9"},
    {"continue_count_normal", "4"},
    {"continue_count_arcade", "2"},
    {"arcade_mode_player_plane_list", R"(["a"])"},
    {"player_plane_primary_weapon_coupling", "[1, 2]"},
    {"act_monologue_in", R"("in")"},
    {"act_monologue_out", R"("out")"},
    {"story_unlocked_stage_index", "3"},
    {"arcade_unlocked_stage_index", "4"},
    {"powerup_properties.score_powerup_enemy_count", "7"},
    {"powerup_properties.primary_powerup_enemy_count", "7"},
    {"powerup_properties.other_powerup_enemy_count", "7"},
    {"powerup_properties.other_powerup_chance_easy", "50"},
    {"powerup_properties.other_powerup_chance_normal", "50"},
    {"powerup_properties.other_powerup_chance_hard", "50"},
    {"powerup_properties.other_powerup_chance_insane", "50"},
    {"powerup_properties.weapon_powerup_chance", "[10]"},
    {"piano_params.more_pianos_on_screen", "true"},
    {"piano_params.zero_chance_time", "10"},
    {"piano_params.max_chance", "10"},
    {"piano_params.time_to_max_chance", "10"},
    {"kipotyogo_primary_speed.easy.min", "1"},
    {"kipotyogo_primary_speed.easy.max", "1"},
    {"kipotyogo_primary_speed.normal.min", "1"},
    {"kipotyogo_primary_speed.normal.max", "1"},
    {"kipotyogo_primary_speed.hard.min", "1"},
    {"kipotyogo_primary_speed.hard.max", "1"},
    {"kipotyogo_primary_speed.insane.min", "1"},
    {"kipotyogo_primary_speed.insane.max", "1"},
    {"gyenge_e_a_weaponod_multiplier", "[2]"},
    {"gyenge_e_a_weaponod_addition", "[2]"},
    {"szorozz_vagy_osszeaggy", "1"},
    {"playerbullet_damage_multiplier", "2"},
    {"secondaryweapon_damage_multiplier", "2"},
    {"gamespeed_multiplier", "2"},
    {"enemy_bullet_multipliers.easy", "2"},
    {"enemy_bullet_multipliers.normal", "2"},
    {"enemy_bullet_multipliers.hard", "2"},
    {"enemy_bullet_multipliers.insane", "2"},
    {"checkpointtime_multipliers.easy", "2"},
    {"checkpointtime_multipliers.normal", "2"},
    {"checkpointtime_multipliers.hard", "2"},
    {"checkpointtime_multipliers.insane", "2"},
    {"secondary_pool_game_start", "1"},
    {"gunner_pool_game_start", "1"},
    {"secondary_pool_increase_next_stage.easy", "2"},
    {"secondary_pool_increase_next_stage.normal", "2"},
    {"secondary_pool_increase_next_stage.hard", "2"},
    {"secondary_pool_increase_next_stage.insane", "2"},
    {"gunner_pool_increase_next_stage.easy", "2"},
    {"gunner_pool_increase_next_stage.normal", "2"},
    {"gunner_pool_increase_next_stage.hard", "2"},
    {"gunner_pool_increase_next_stage.insane", "2"},
    {"stages", R"(["a"])"},
    {"alternative_story_finish_stage", R"("scenes/end")"},
    {"boss_checkpoints", "[[1, 1]]"},
    {"arcade_number_of_rounds", "3"},
    {"chaptertexts", R"(["a"])"},
    {"arcade_chaptertexts", R"(["a"])"},
    {"monologues", R"(["a"])"},
    {"monologues_heads", R"(["a"])"},
    {"monologues_out", R"(["a"])"},
    {"monologues_out_heads", R"(["a"])"},
    {"monologues_alternative", R"(["a"])"},
    {"monologues_alternative_heads", R"(["a"])"},
    {"monologues_out_alternative", R"(["a"])"},
    {"monologues_out_alternative_heads", R"(["a"])"},
    {"attracttexts", R"(["a"])"},
    {"score_multiplier_killed_enemy_counts", "[1]"},
    {"score_multipliers.multiplier_story_easy", "2"},
    {"score_multipliers.multiplier_story_normal", "2"},
    {"score_multipliers.multiplier_arcade_hard", "2"},
    {"score_multipliers.multiplier_arcade_insane", "2"},
    {"score_multipliers.multiplier_type", "0"},
    {"rank_system_properties.max_rank_point", "1"},
    {"rank_system_properties.point_limits", "[1]"},
    {"rank_system_properties.point_increase_per_second", "1"},
    {"rank_system_properties.point_increase_per_bullet", "[9]"},
    {"rank_system_properties.point_increase_per_subweapon", "1"},
    {"rank_system_properties.point_increase_per_gunner_percentage", "1"},
    {"rank_system_properties.point_loss_player_damage", "1"},
    {"rank_system_properties.point_loss_player_kill", "1"},
    {"rank_system_properties.bullet_scratching_rank_decrease", "1"},
    {"rank_system_properties.bullet_scratching_score", "1"},
    {"grade_system.hit_ratios", "[1]"},
    {"grade_system.continues", "[1]"},
    {"grade_system.penalties", "[1]"},
    {"scoring_system.hit_ratio_score_multiplier", "1"},
    {"scoring_system.penalties_maxcount", "1"},
    {"scoring_system.penalties_score_multiplier", "1"},
    {"scoring_system.continues_maxcount", "1"},
    {"scoring_system.continues_score_multiplier", "1"},
    {"scoring_system.rank_score_multipliers", "[1]"},
    {"font_materials", R"(["a:b"])"},
    {"pilot_heads", R"(["a"])"},
    {"gunner_textures", R"(["a", "b", "c", "d"])"},
    {"subweapon_textures", R"(["a"])"},
    {"gunner_highlight_textures", R"(["a", "b", "c", "d"])"},
    {"subweapon_highlight_textures", R"(["a", "b", "c", "d", "e", "f", "g", "h"])"},
    {"rank_level_textures", R"(["a"])"},
    {"story_stage_blackout_time", "2"},
    {"stage_fadein_speedmultiplier", "2"},
    {"prologue_fadein_speedmultiplier", "2"},
    {"logo_screen.fade_time", "2"},
    {"logo_screen.display_time", "3"},
    {"logo_screen.display_time_esrb", "5"},
    {"gamescreen_fadein_time", "2"},
    {"gamescreen_gui_blink_time", "2"},
    {"gamescreen_gui_blink_count", "2"},
    {"evalscreen_label_fadetime", "2"},
    {"evalscreen_element_fadetime", "2"},
    {"evalscreen_element_time", "2"},
    {"texttyper_time_per_char", "2"},
    {"texttyper_gamescreen_delay", "2"},
    {"texttyper_gamescreen_display_time", "2"},
    {"texttyper_gamescreen_fadeout_time", "2"},
    {"stage_swap_fadetime", "2"},
    {"gui_debugstep_counter", "2"},
    {"load_save_params.frame_per_save", "2"},
    {"load_save_params.frame_per_load", "2"},
    {"gamma_function.base", "3"},
    {"gamma_function.exponent_multiplier", "3"},
    {"control_bindings_a.primary_weapon_button", "0"},
    {"control_bindings_a.secondary_weapon_button", "0"},
    {"control_bindings_a.gunner_button", "0"},
    {"control_bindings_a.speed_modifier_button", "0"},
    {"control_bindings_a.role_switch_button", "0"},
    {"control_bindings_a.mode_switch_button", "0"},
    {"control_bindings_a.move_horizontal_axis", "2"},
    {"control_bindings_a.move_vertical_axis", "3"},
    {"control_bindings_a.move_with_dpad", "false"},
    {"control_bindings_b.primary_weapon_button", "0"},
    {"control_bindings_b.secondary_weapon_button", "0"},
    {"control_bindings_b.gunner_button", "0"},
    {"control_bindings_b.speed_modifier_button", "0"},
    {"control_bindings_b.role_switch_button", "0"},
    {"control_bindings_b.mode_switch_button", "0"},
    {"control_bindings_b.move_horizontal_axis", "2"},
    {"control_bindings_b.move_vertical_axis", "3"},
    {"control_bindings_b.move_with_dpad", "false"},
    {"control_bindings_c.primary_weapon_button", "0"},
    {"control_bindings_c.secondary_weapon_button", "0"},
    {"control_bindings_c.gunner_button", "0"},
    {"control_bindings_c.speed_modifier_button", "0"},
    {"control_bindings_c.role_switch_button", "0"},
    {"control_bindings_c.mode_switch_button", "0"},
    {"control_bindings_c.move_horizontal_axis", "2"},
    {"control_bindings_c.move_vertical_axis", "3"},
    {"control_bindings_c.move_with_dpad", "false"},
    {"control_bindings_mouse_a.primary_weapon_button", "3"},
    {"control_bindings_mouse_a.secondary_weapon_button", "3"},
    {"control_bindings_mouse_a.gunner_button", "3"},
    {"control_bindings_mouse_b.primary_weapon_button", "3"},
    {"control_bindings_mouse_b.secondary_weapon_button", "3"},
    {"control_bindings_mouse_b.gunner_button", "3"},
    {"control_bindings_mouse_c.primary_weapon_button", "3"},
    {"control_bindings_mouse_c.secondary_weapon_button", "3"},
    {"control_bindings_mouse_c.gunner_button", "3"},
    {"control_bindings_keyboard_a.primary_weapon_button", "57"},
    {"control_bindings_keyboard_a.secondary_weapon_button", "57"},
    {"control_bindings_keyboard_a.gunner_button", "57"},
    {"control_bindings_keyboard_a.move_left_button", "30"},
    {"control_bindings_keyboard_a.move_right_button", "32"},
    {"control_bindings_keyboard_a.move_up_button", "17"},
    {"control_bindings_keyboard_a.move_down_button", "31"},
    {"control_bindings_keyboard_b.primary_weapon_button", "57"},
    {"control_bindings_keyboard_b.secondary_weapon_button", "57"},
    {"control_bindings_keyboard_b.gunner_button", "57"},
    {"control_bindings_keyboard_b.move_left_button", "30"},
    {"control_bindings_keyboard_b.move_right_button", "32"},
    {"control_bindings_keyboard_b.move_up_button", "17"},
    {"control_bindings_keyboard_b.move_down_button", "31"},
    {"control_bindings_keyboard_c.primary_weapon_button", "57"},
    {"control_bindings_keyboard_c.secondary_weapon_button", "57"},
    {"control_bindings_keyboard_c.gunner_button", "57"},
    {"control_bindings_keyboard_c.move_left_button", "30"},
    {"control_bindings_keyboard_c.move_right_button", "32"},
    {"control_bindings_keyboard_c.move_up_button", "17"},
    {"control_bindings_keyboard_c.move_down_button", "31"},
    {"mouse_sensitivity.minimum", "1"},
    {"mouse_sensitivity.maximum", "1"},
    {"mouse_sensitivity.default_value", "1"},
    {"mouse_max_move", "1"},
    {"mouse_idle_time_msec", "1"},
    {"touch_sensitivity.minimum", "2"},
    {"touch_sensitivity.maximum", "2"},
    {"touch_sensitivity.default_value", "2"},
    {"touch_max_move", "2"},
    {"touch_textscroll_speed", "2"},
    {"touch_sidescroll_divider", "2"},
};

// The fields after a load of a document without members.
fields_t loaded_defaults() {
    // Starts from the constructed defaults and then repeats by hand what a load adds, so a changed
    // constructor default carries over into the expectations without an edit here.
    kdr_global_data_t loaded;
    fields_t f = loaded;
    // Written out in full because construction leaves this list empty and the load supplies these
    // three paths when the document names none.
    f.gunner_highlight_textures = {"textures/gui/gui_gunner_speedup_hl", "textures/gui/gui_gunner_rollback_hl",
                                   "textures/gui/gui_gunner_reflection_hl"};
    // Emptied first so that the result holds exactly one highlight per subweapon texture, in the
    // same order.
    f.subweapon_highlight_textures.clear();
    // Each highlight is the texture's own name with "_hl" appended, so a texture "a" would give
    // "a_hl".
    for (const std::string& t : f.subweapon_textures)
        f.subweapon_highlight_textures.push_back(t + "_hl");
    // Returned by value, so a caller may alter its copy without touching the next expectation.
    return f;
}

} // namespace

// Ties the table above to the class's real property list in both directions: a key that is
// registered but not listed fails, and so does one that is listed but not registered. A new tuning
// key therefore needs a row in every_key and a higher count at the end of this test.
TEST_F(GlobalDataTest, TheClassAndItsKeys) {
    entity_metaobject_t* factory = kdr_global_data_t::get_factory();
    // Looking the class up by the hash of its name must give the very same object as get_factory,
    // not an equal one.
    EXPECT_EQ(find_metaobject(stringhash("kdr_global_data_t")), factory);
    EXPECT_EQ(factory->base, scene_t::get_factory());

    // Every key is registered once, hashed whole, and no other.
    std::set<uint32_t> registered;
    // The second part of the insert result is false when the hash is already in the set, so a key
    // registered twice, or two keys whose hashes collide, fails here and the message gives the
    // property's index.
    for (uint32_t i = 0; i < factory->property_count(); ++i)
        EXPECT_TRUE(registered.insert(factory->property_at(i)->name_hash.value).second) << i;
    // Built with the same hash as the registration, over the whole dotted name. A set drops
    // repeats, so a row entered twice would go unnoticed in the comparison of the two sets.
    std::set<uint32_t> listed;
    for (const auto& k : every_key)
        listed.insert(stringhash(k.key).value);
    EXPECT_EQ(registered, listed);
    // Counts the rows of the array itself, which the set comparison cannot do, since a repeated
    // row leaves the set unchanged.
    EXPECT_EQ(std::size(every_key), size_t(196));
}

// Shows that each key has an effect, one key per load. It asks only for some difference from the
// defaults and does not say which field changed; DocumentsSetWhatTheyNameAndNothingElse checks
// exact fields for a selection of keys.
TEST_F(GlobalDataTest, EveryKeyReachesItsField) {
    // Copied into a local value so that the loads in the loop below have a fixed baseline to be
    // compared with.
    const fields_t defaults = fields(load(""));
    // Confirms the hand-made expectation against a real load of an empty document before anything
    // else relies on that baseline.
    EXPECT_EQ(defaults, loaded_defaults());
    for (const auto& k : every_key) {
        // For the multi_mode row the text becomes "multi_mode": 2, a bare member without the
        // surrounding braces.
        const fields_t& loaded = load(std::string("\"") + k.key + "\": " + k.value);
        EXPECT_NE(loaded, defaults) << k.key;
    }
}

// Each row pairs document members with the edits they should make to the loaded defaults. The rows
// also fix the conversions: 5.7 becomes 5, so fractions are cut and not rounded, and 300 becomes
// 44, which is 300 - 256, so only the low eight bits are kept. Misspelled keys, nested objects and
// the last part of a dotted key on its own change nothing.
TEST_F(GlobalDataTest, DocumentsSetWhatTheyNameAndNothingElse) {
    const struct {
        // Also serves as the failure message, so the row that broke can be recognised from the
        // output.
        const char* members;
        // Edits the expected fields in place. An empty function means that the document must leave
        // the loaded defaults exactly as they were.
        std::function<void(fields_t&)> expect;
    } rows[] = {
        {"", [](fields_t&) {}},
        {R"("stages": ["scenes/one", "scenes/two", "scenes/three"])",
         [](fields_t& f) { f.stages = {"scenes/one", "scenes/two", "scenes/three"}; }},
        {R"("boss_checkpoints": [[2, 5.7]])", [](fields_t& f) { f.boss_checkpoints = {{2, 5}}; }},
        {R"("arcade_mode_gunner_index": 2, "arcade_mode_player_plane_index": 1)",
         [](fields_t& f) {
             f.arcade_mode_gunner_index = 2;
             f.arcade_mode_player_plane_index = 1;
         }},
        {R"("arcade_mode_primary_weapon_index": 300)", [](fields_t& f) { f.arcade_mode_primary_weapon_index = 44; }},
        {R"("grade_system.hit_ratios": [], "rank_system_properties.point_limits": [10, 20])",
         [](fields_t& f) {
             // An empty array is a value of the right kind, so it replaces the default list with
             // nothing instead of being skipped.
             f.grade_system.hit_ratios.clear();
             // A given list replaces the default as a whole: the three defaults 1000, 2000 and
             // 99999 become 10 and 20, with no third entry left over.
             f.rank_system_properties.point_limits = {10, 20};
         }},
        {R"("continue_count_eazy": 4, "rank_system_properties": {"point_limits": [1]}, "point_limits": [1])",
         [](fields_t&) {}},
        {R"("kipotyogo_primary_speed.hard.max": 50, "control_bindings_b.gunner_button": 9,
            "control_bindings_keyboard_c.move_up_button": 72, "control_bindings_mouse_b.primary_weapon_button": 1,
            "logo_screen.display_time_esrb": 6, "game_mode": 0, "control_bindings_a.move_with_dpad": false)",
         [](fields_t& f) {
             // Only the named bound moves. The minimum for hard and the other difficulties keep
             // their defaults, which the comparison of the whole struct confirms.
             f.kipotyogo_primary_speed.hard.max = 50;
             f.control_bindings_b.gunner_button = 9;
             f.control_bindings_keyboard_c.move_up_button = 72;
             f.control_bindings_mouse_b.primary_weapon_button = 1;
             f.logo_screen.display_time_esrb = 6;
             f.game_mode = 0;
             f.control_bindings_a.move_with_dpad = 0;
         }},
        {R"("continue_count_easy": 4)",
         [](fields_t& f) {
             f.continue_count_easy = 4;
             // The easy continue count also sets both running counters during the load, so one key
             // changes three fields. Leaving this line out would make the row fail, since the
             // counters would still be expected at 8.
             f.continues = f.continues_at_start = 4;
         }},
        // Values of the wrong kind keep the defaults.
        {R"("stages": "scenes/one", "mouse_max_move": "far", "boss_checkpoints": [[1]], "gunner_textures": [1])",
         [](fields_t&) {}},
    };
    for (const auto& row : rows) {
        // Made anew for each row, so the edits of one row never leak into the expectation of the
        // next.
        fields_t expected = loaded_defaults();
        row.expect(expected);
        EXPECT_EQ(fields(load(row.members)), expected) << row.members;
    }
}

// Fixes the values of an object that was only constructed, with no load involved. These are the
// baseline that loaded_defaults copies, so a deliberate change to a default has to be made here as
// well.
TEST_F(GlobalDataTest, Defaults) {
    const kdr_global_data_t g;
    EXPECT_EQ(g.game_mode, 1);
    EXPECT_EQ(g.multi_mode, 0);
    // Neither this field nor boss_index has a key in every_key; both start at -1.
    EXPECT_EQ(g.start_checkpoint, -1);
    EXPECT_EQ(g.boss_index, -1);
    // Both counters already hold 8 before any load, and a load that sets continue_count_easy moves
    // them together.
    EXPECT_EQ(g.continues, 8);
    EXPECT_EQ(g.continues_at_start, 8);
    EXPECT_EQ(g.last_input_device, 3);
    EXPECT_EQ(g.act_monologue_in, "moneta_in");
    EXPECT_EQ(g.act_monologue_out, "bokumono_out");
    EXPECT_EQ(g.monologue_in_head, "dryad");
    EXPECT_EQ(g.monologue_out_head, "koss");
    EXPECT_EQ(g.stages.size(), 8u);
    EXPECT_EQ(g.stages[4], "scenes/cardinal_canyon");
    EXPECT_EQ(g.challenge_stages.size(), 15u);
    EXPECT_EQ(g.challenge_stages[3], "scenes/evade_01");
    EXPECT_EQ(g.challenge_stages[14], "scenes/survive_03");
    // Eight pairs, as many as there are stages. The last one, 4 and 2, is also what TuningLookup
    // expects for an index beyond the end of the default table.
    EXPECT_EQ(g.boss_checkpoints, (std::vector<int2>{{0, 1}, {1, 4}, {1, 1}, {0, 3}, {2, 2}, {3, 2}, {3, 4}, {4, 2}}));
    EXPECT_EQ(g.rank_system_properties.point_limits, (std::vector<int32_t>{1000, 2000, 99999}));
    EXPECT_EQ(g.rank_system_properties.point_increase_per_bullet, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    // Ten entries of 90. The parentheses matter: with braces this would be a list of two entries,
    // 10 and 90.
    EXPECT_EQ(g.powerup_properties.weapon_powerup_chance, std::vector<int32_t>(10, 90));
    EXPECT_EQ(g.gyenge_e_a_weaponod_multiplier, std::vector<float>(10, 1.0f));
    EXPECT_EQ(g.kipotyogo_primary_speed.insane.min, 37.5f);
    EXPECT_EQ(g.kipotyogo_primary_speed.insane.max, 42.5f);
    EXPECT_EQ(g.gunner_pool_increase_next_stage.hard, 50);
    EXPECT_EQ(g.scoring_system.rank_score_multipliers, (std::vector<int32_t>{10000, 35000, 100000}));
    EXPECT_EQ(g.logo_screen.fade_time, 1.0f);
    EXPECT_EQ(g.logo_screen.display_time, 2.5f);
    EXPECT_EQ(g.logo_screen.display_time_esrb, 4.5f);
    // Mouse and touch share the first two numbers, 0.02 and 5, and differ in the third, which is 2
    // for the mouse and 1 for touch.
    EXPECT_EQ(g.mouse_sensitivity, (sensitivity_range_t{0.02f, 5.0f, 2.0f}));
    EXPECT_EQ(g.touch_sensitivity, (sensitivity_range_t{0.02f, 5.0f, 1.0f}));
    EXPECT_EQ(g.screen_slide_margin, 40);
    EXPECT_EQ(g.screen_layout_offset, 64);
    EXPECT_EQ(g.player_colors[0], float4(1, 0, 0, 1));
    EXPECT_EQ(g.player_colors[1], float4(0, 0, 1, 1));
    EXPECT_TRUE(g.gunner_highlight_textures.empty()); // until a load completes them
}

// Lookups outside a table give the nearest entry instead of failing. An empty table hands the
// lookup over to the defaults, where the index is limited in the same way: with defaults 1 and 2,
// index 9 gives 2 and index -5 gives 1.
TEST(TuningLookup, NearestEntryAndDefaults) {
    const std::vector<int32_t> table{10, 20, 30};
    // Shorter than the table and with different values, so a result shows which of the two it came
    // from.
    const int32_t defaults[] = {1, 2};
    const struct {
        std::vector<int32_t> table;
        // Signed, because negative indexes are valid input and count as the first entry.
        int64_t index;
        int32_t expected;
    } rows[] = {
        {table, 0, 10}, {table, 2, 30}, {table, 3, 30}, {table, 1000, 30}, {table, -1, 10},
        {{}, 0, 1},     {{}, 1, 2},     {{}, 9, 2},     {{}, -5, 1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(table_entry(row.table, row.index, defaults), row.expected) << row.index;
    // With the table and the defaults both empty there is no entry to pick, and the result is a
    // zero value.
    EXPECT_EQ(table_entry(std::vector<int32_t>{}, 4, {}), 0); // nothing at all
    // The same rule for a pair type, with the real default table: index 9 is past its eight
    // entries, so the last pair is returned.
    EXPECT_EQ(table_entry(std::vector<int2>{}, 9, tuning_defaults::boss_checkpoints), (int2{4, 2}));

    // Indexes 0 to 3 pick the four values in order. Anything below counts as 0 and anything above
    // as 3, so -7 gives 1 and 127 gives 4.
    const per_difficulty_t<float> by{1, 2, 3, 4};
    // The first element spells out std::pair because the list's type is deduced from it; the plain
    // braces after it could not supply one.
    for (const auto& [difficulty, expected] :
         {std::pair{-7, 1.0f}, {0, 1.0f}, {1, 2.0f}, {2, 3.0f}, {3, 4.0f}, {4, 4.0f}, {127, 4.0f}})
        EXPECT_EQ(by[difficulty], expected) << difficulty;
}
