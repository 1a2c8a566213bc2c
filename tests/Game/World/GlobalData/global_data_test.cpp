/*
 * Checks how a document becomes the global data singleton and how the singleton's rules for
 * difficulty, rank and game context behave. Loading tests send text through BSON and a temporary
 * entity tree, whose game fields are copied into the one lasting object. Rule tests skip
 * documents: they set fields directly, call a method and compare, mostly from tables of rows. Rows
 * share one singleton, so each row sets the inputs its result depends on.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "global_data_fixture.h"

TEST_F(GlobalDataTest, WithoutADocumentTheDefaultsStand) {
    EXPECT_EQ(load_scene("scenes/no_such_global_data"), nullptr);
    kdr_global_data_t& g = ensure_global_data();
    EXPECT_EQ(&g, kdr_global_data);
    const kdr_global_data_fields_t defaults;
    // The cast limits the comparison to the game fields, leaving out the entity part, such as the
    // id, which belongs to the singleton alone.
    EXPECT_EQ(static_cast<const kdr_global_data_fields_t&>(g), defaults);
    EXPECT_EQ(g.game_options.size(), 11u);
    EXPECT_EQ(&ensure_global_data(), &g); // made once
}

TEST_F(GlobalDataTest, TheSingletonIsMadeOnceAndLoadsCopyIntoIt) {
    // The easy count of 6 reaches both the running continues and the starting value, since easy is
    // the difficulty in force by default.
    kdr_global_data_t& first = load(R"("score_multiplier_killed_enemy_counts": [3], "continue_count_easy": 6)");
    EXPECT_EQ(first.score_multiplier_killed_enemy_counts, std::vector<int32_t>{3});
    EXPECT_EQ(first.continues, 6);
    EXPECT_EQ(first.continues_at_start, 6);

    // A load replaces all the game fields instead of merging: what this document leaves out
    // returns to its default, so continues goes from 6 back to 8.
    kdr_global_data_t& second = load(R"("stages": ["scenes/one"])");
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(second.stages, std::vector<std::string>{"scenes/one"});
    EXPECT_EQ(second.score_multiplier_killed_enemy_counts.size(), 8u); // the second document's defaults
    EXPECT_EQ(second.continues, 8);
    EXPECT_EQ(second.continues_at_start, 8);
}

TEST_F(GlobalDataTest, OnlyTheGameFieldsReachTheSingleton) {
    kdr_global_data_t& g = ensure_global_data();
    const uint32_t id = g.id;
    // The nested global data entity is a further trap: neither it nor the root may take the place
    // of the existing singleton, and destroying them must not clear the pointer.
    EXPECT_TRUE(load_global_data_bytes(bson_bytes(R"({"kdr_global_data_t": {"name": "loaded", "game_mode": 0,
        "activate_at_startup": false,
        "child": {"entity_t": {"name": "c"}, "kdr_global_data_t": {"game_mode": 0}}}})")));
    EXPECT_EQ(kdr_global_data, &g);
    EXPECT_EQ(g.game_mode, 0);
    // The entity part is the singleton's own: the loaded tree is gone, nothing points into it.
    EXPECT_EQ(g.id, id);
    // The document's name and its false activate_at_startup belong to the entity part, so neither
    // is copied.
    EXPECT_EQ(g.name, stringhash());
    EXPECT_EQ(g.activate_at_startup, 1);
    EXPECT_EQ(g.parent, nullptr);
    EXPECT_EQ(g.first_child, nullptr);
    EXPECT_EQ(g.next_sibling, nullptr);
    // Destroying the loaded tree must leave the singleton's own entry in the id map.
    EXPECT_EQ(entity_id_map_lookup(id), &g);
}

TEST_F(GlobalDataTest, FontMaterialsHighlightsOptionsAndColours) {
    kdr_global_data_t& g = load(R"("font_materials": ["a:b:c", "ab", "x:", ":y", "a:later"],
                                   "gunner_highlight_textures": ["own"],
                                   "subweapon_textures": ["s0", "s1"], "subweapon_highlight_textures": [])");
    // Entries split at the first colon only, so "a:b:c" gives "a" and "b:c". Either side may be
    // empty: "x:" maps to an empty name, and ":y" has an empty key.
    const std::map<stringhash, stringhash> expected{{stringhash("a"), stringhash("b:c")},
                                                    {stringhash("x"), stringhash("")},
                                                    {stringhash(""), stringhash("y")}};
    EXPECT_EQ(g.font_material_map, expected); // "ab" has no colon; the first "a" stays
    // The two built-in highlights are appended after the document's own entries, not put in their
    // place.
    EXPECT_EQ(g.gunner_highlight_textures,
              (std::vector<std::string>{"own", "textures/gui/gui_gunner_rollback_hl",
                                        "textures/gui/gui_gunner_reflection_hl"}));
    // An empty highlight list is filled from the subweapon textures by adding "_hl" to each, in
    // the same order.
    EXPECT_EQ(g.subweapon_highlight_textures, (std::vector<std::string>{"s0_hl", "s1_hl"}));
    EXPECT_EQ(g.player_colors[0], float4(1, 0, 0, 1));
    EXPECT_EQ(g.player_colors[1], float4(0, 0, 1, 1));

    // Eleven options {value, count} in order, built once: a later load leaves the object as it is.
    const json_object_t* options = &g.game_options;
    const struct {
        const char* name;
        int32_t value, count;
    } rows[] = {{"subtitles", 0, 2},   {"language", 0, 2},   {"platform", 1, 2},
                {"music_volume", 100, 3}, {"sfx_volume", 100, 3}, {"voice_volume", 100, 3},
                {"3d_stereoscopic_rendering", 0, 3}, {"brightness", 100, 3}, {"3d brightness", 100, 3},
                {"art_filter", 0, 4},  {"replay_recording", 0, 2}};
    ASSERT_EQ(options->size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Members are checked by position as well as key, so both the order of the options and
        // value before count are fixed.
        const json_member_t& m = options->members[i];
        EXPECT_EQ(m.key, stringhash(rows[i].name));
        const json_object_t* o = m.value.object();
        ASSERT_NE(o, nullptr) << rows[i].name;
        ASSERT_EQ(o->size(), 2u);
        EXPECT_EQ(o->members[0].key, name_hash("value"));
        EXPECT_EQ(o->members[0].value.kind(), json_kind_int);
        EXPECT_EQ(o->members[0].value.as_int(), rows[i].value) << rows[i].name;
        EXPECT_EQ(o->members[1].key, name_hash("count"));
        EXPECT_EQ(o->members[1].value.as_int(), rows[i].count) << rows[i].name;
    }
    // Subtitles goes from 0 to 1 by hand; still finding 1 after another load shows that the
    // options were not rebuilt.
    g.game_options.members[0].value.object()->members[0].value.set_int(1);
    load("");
    EXPECT_EQ(g.game_options.size(), 11u);
    EXPECT_EQ(g.game_options.members[0].value.object()->members[0].value.as_int(), 1);
}

TEST_F(GlobalDataTest, SetDifficulty) {
    kdr_global_data_t& g = data();
    const struct {
        // The value of continues_before matters only where the difficulty is out of range, because
        // a known difficulty replaces it.
        int32_t game_mode, difficulty, credits, continues_before;
        int32_t continues;
        int8_t stored;
    } rows[] = {
        {1, 1, 5, 0, 10, 1},     // story: normal's 5 and the stored credits
        {1, 1, 995, 0, 999, 1},  // capped
        {1, 0, 0, 0, 8, 0},
        {0, 1, 5, 0, 5, 1},      // arcade: no credits
        {0, 2, 0, 0, 3, 2},
        {0, 3, 0, 0, 3, 3},
        {0, 7, 0, 4, 4, 7},      // out of range: continues stay
        {0, -1, 0, 4, 4, -1},
        {1, 7, 20, 4, 24, 7},    // story still adds the credits
    };
    for (const auto& row : rows) {
        g.game_mode = row.game_mode;
        // The inputs go in before the call, as set_difficulty works from the mode, the stored
        // credits and, for an unknown difficulty, the current continues. In story, normal gives 5
        // + 995 = 1000, cut to 999, while difficulty 7 keeps 4 and adds 20 for 24.
        g.continues = int16_t(row.continues_before);
        GetActiveUnlockState()->credits = uint16_t(row.credits);
        g.set_difficulty(row.difficulty);
        EXPECT_EQ(g.difficulty, row.stored) << row.difficulty;
        EXPECT_EQ(g.get_difficulty(), row.stored) << row.difficulty;
        EXPECT_EQ(g.continues, row.continues) << row.game_mode << " " << row.difficulty;
        // The starting value follows continues in each row, even when the difficulty is out of
        // range.
        EXPECT_EQ(g.continues_at_start, row.continues) << row.game_mode << " " << row.difficulty;
    }
}

// The level is 1 plus the number of leading limits that the rank strictly exceeds. A rank of 1000
// does not pass a limit of 1000 and stays at level 1, while 2000.5 passes 1000 and 2000 and gives
// 3. Story mode reports 1 whatever the rank.
TEST_F(GlobalDataTest, RankLevel) {
    kdr_global_data_t& g = data();
    const struct {
        int32_t game_mode;
        float rank;
        std::vector<int32_t> limits;
        int32_t level;
    } rows[] = {
        {1, 5000.0f, {1000, 2000, 99999}, 1}, // story
        {0, 0.0f, {1000, 2000, 99999}, 1},
        {0, 1000.0f, {1000, 2000, 99999}, 1},
        {0, 1000.001f, {1000, 2000, 99999}, 2},
        {0, 2000.5f, {1000, 2000, 99999}, 3},
        {0, 5000.0f, {}, 1},
        {0, 50.0f, {10, 20, 30, 40}, 5},      // a document may allow more levels
        {0, 15.0f, {10, 20, 5}, 2},           // counting stops at the first limit not exceeded
    };
    for (const auto& row : rows) {
        g.game_mode = row.game_mode;
        g.rank = row.rank;
        g.rank_system_properties.point_limits = row.limits;
        EXPECT_EQ(g.get_rank_level(), row.level) << row.rank;
    }
}

TEST_F(GlobalDataTest, RankLevelTimeAddsAFrameToTheCurrentLevel) {
    kdr_global_data_t& g = data();
    g.game_mode = 0;
    // With the default limits 1500 is level 2, which is counted at index 1. Each call adds one
    // sixtieth of a second, so two calls give 2/60.
    g.rank = 1500;
    g.accumulate_rank_level_time();
    g.accumulate_rank_level_time();
    EXPECT_EQ(g.time_at_rank_level[0], 0.0f);
    EXPECT_FLOAT_EQ(g.time_at_rank_level[1], 2.0f / 60.0f);
    EXPECT_EQ(g.time_at_rank_level[2], 0.0f);

    // Level 5 of a document's limits counts at level 3.
    g.rank_system_properties.point_limits = {10, 20, 30, 40};
    // A rank of 50 passes all four limits and gives level 5, but there are only three time slots,
    // so the index is held at 2. The reported level itself is not limited.
    g.rank = 50;
    g.accumulate_rank_level_time();
    EXPECT_FLOAT_EQ(g.time_at_rank_level[2], 1.0f / 60.0f);
    EXPECT_EQ(g.get_rank_level(), 5);

    // Story mode is level 1, so the frame goes to index 0 although the rank is still 50.
    g.game_mode = 1;
    g.accumulate_rank_level_time();
    EXPECT_FLOAT_EQ(g.time_at_rank_level[0], 1.0f / 60.0f);
}

TEST_F(GlobalDataTest, GameContext) {
    // Starting at -1 shows that the call writes the mode and rank level even when no singleton
    // exists.
    int32_t mode = -1, difficulty = -1, value = -1, rank_level = -1;
    get_game_context(mode, difficulty, value, rank_level); // no data yet: its defaults' context
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(rank_level, 1);

    kdr_global_data_t& g = data();
    // Stage 4, stage 6 and boss 9 are all different, so the reported value tells which field it
    // came from.
    g.story_stage = 4;
    g.arcade_stage = 6;
    g.boss_index = 9;
    g.difficulty = -2;
    g.rank = 1500;
    const struct {
        int32_t game_mode, boss;
        bool score_attack, challenge;
        int32_t mode, value, rank_level;
    } rows[] = {
        {1, 9, true, false, 0, 4, 1},  // story first
        {0, 9, true, false, 3, 9, 2},  // boss training, even with the score-attack flag
        {0, -1, true, false, 2, 6, 2}, // score attack
        {0, -1, true, true, 1, 6, 2},  // a challenge reports as arcade
        {0, -1, false, false, 1, 6, 2},
    };
    // The checks have an order: story wins over a set boss index, a boss index other than -1 wins
    // over score attack, and the challenge flag turns score attack back into plain arcade.
    for (const auto& row : rows) {
        g.game_mode = row.game_mode;
        g.boss_index = row.boss;
        g.score_attack_flag = row.score_attack;
        g.challenge_flag = row.challenge;
        get_game_context(mode, difficulty, value, rank_level);
        EXPECT_EQ(mode, row.mode) << row.game_mode << " " << row.boss;
        EXPECT_EQ(value, row.value) << row.mode;
        EXPECT_EQ(difficulty, -2) << row.mode; // sign-extended
        EXPECT_EQ(rank_level, row.rank_level) << row.mode;
    }
}

TEST_F(GlobalDataTest, SettersAndPlaneCount) {
    kdr_global_data_t& g = data();
    g.set_player_plane_index(2);
    g.set_arcade_secondary_weapon(5);
    g.set_arcade_gunner(1);
    g.set_game_mode(0);
    g.set_multi_mode(2);
    g.set_score_attack_flag(true);
    g.set_score(1234);
    EXPECT_EQ(g.arcade_mode_player_plane_index, 2);
    EXPECT_EQ(g.arcade_mode_secondary_weapon_index, 5);
    EXPECT_EQ(g.arcade_mode_gunner_index, 1);
    // Nothing above sets the primary weapon, so it has to stay 0 while its neighbours change.
    EXPECT_EQ(g.arcade_mode_primary_weapon_index, 0);
    EXPECT_EQ(g.game_mode, 0);
    EXPECT_EQ(g.multi_mode, 2);
    EXPECT_TRUE(g.score_attack_flag);
    EXPECT_EQ(g.score, 1234);
    EXPECT_EQ(g.get_player_plane_count(), 3);
    EXPECT_TRUE(is_score_attack());
    // The score-attack flag is still set here; the challenge flag alone makes the answer false.
    g.challenge_flag = true;
    EXPECT_FALSE(is_score_attack());
    EXPECT_FALSE(is_boss_training());
    // Index 0 is a real boss, so the test for training must not treat it as none.
    g.boss_index = 0;
    EXPECT_TRUE(is_boss_training());
}
