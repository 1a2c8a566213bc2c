/*
 * Holds the achievement table, its predicates and the evaluation pass to a hand-written copy of
 * the expected rules. Each expected row is compared with the real table, then turned into a pair
 * of progress blocks, one just failing and one just passing, on which the row's predicate is run.
 * The later tests drive the fixture's progress block, whose setters run an evaluation themselves,
 * and read the outcome from its saved flags, the fake profile and the unlock state. Some write the
 * block's words directly, because that starts no pass and lets several conditions be prepared
 * before one call triggers it.
 */
#include <cstring>

#include "Game/Scene/achievement_rules.h"
#include "Json/stringhash.h"
#include "progress_fixture.h"

namespace {

// What a rule's predicate tests, as the achievements screen and the saved bits rely on it.
enum test_t { flag, counter, hours, chronomes, pilots, set_full_test, planes, promoted };

// One expected rule. Rows are filled by position, so the order of these fields matters, and the
// defaults for a and b let a row leave out what its test does not use. The meaning of a depends on
// the test: the same 2 is two hours, counter 2 or two pilots.
struct rule_row_t {
    int32_t group;
    const char* name;
    int32_t mode; // 0 any, 1 story, 2 arcade, 3 score attack, 4 arcade or score attack, 5 promotion
    int32_t kind; // 0 one-shot, 1 counting
    test_t test;
    uint32_t a = 0, b = 0; // flag n; counter i, n; hours h; chronomes n; pilots n; set i; achievement n
};

// The 75 rules in table order: a rule's place is its id and names its saved flag 41 + id.
const rule_row_t rules[] = {
    {1, "complete_a_stage", 0, 0, flag, 9},
    {1, "destroy_200_enemy_units", 0, 1, counter, 0, 200},
    {1, "empty_3_full_capsules", 0, 1, counter, 1, 3},
    {1, "deploy_5_sub-weapons", 0, 1, counter, 2, 5},
    {2, "promoted_to_airman", 5, 0, promoted, 0},
    {2, "crash_into_15_enemies", 0, 1, counter, 3, 15},
    {2, "complete_a_stage_without_using_a_continue", 0, 0, flag, 10},
    {2, "finish_any_stage_with_an_a_or_better_rating", 0, 0, flag, 12},
    {2, "finish_any_stage_with_a_hit_ratio_over_75%", 0, 0, flag, 14},
    {2, "destroy_100_stationary_units", 0, 1, counter, 4, 100},
    {3, "promoted_to_sergeant", 5, 0, promoted, 1},
    {3, "clean_game_time_is_over_2_hours", 0, 1, hours, 2},
    {3, "find_the_weak_spot_of_the_matouschka_boss", 0, 0, flag, 32},
    {3, "finish_any_stage_with_a_hit_ratio_over_85_percent", 0, 0, flag, 15},
    {3, "destroy_50_ships", 0, 1, counter, 6, 50},
    {3, "destroy_a_boss_with_30+_seconds_on_the_timer", 0, 0, flag, 22},
    {4, "promoted_to_master_sergeant", 5, 0, promoted, 2},
    {4, "destroy_siriad_on_normal_difficulty", 1, 0, flag, 24},
    {4, "continue_100_times", 0, 1, counter, 7, 100},
    {4, "survive_for_200_seconds_without_getting_hit", 0, 0, flag, 34},
    {4, "finish_any_stage_with_an_s_or_better_rating", 0, 0, flag, 13},
    {4, "cut_down_every_leg_of_kolobok", 4, 0, flag, 33},
    {4, "destroy_10_enemies_with_their_own_bullets", 4, 1, counter, 17, 10},
    {4, "finish_any_stage_on_the_highest_rank", 4, 0, flag, 17},
    {5, "promoted_to_lieutenant", 5, 0, promoted, 3},
    {5, "complete_the_story_with_alternative_narration", 1, 0, flag, 26},
    {5, "absorb_200_score_tokens", 0, 1, counter, 8, 200},
    {5, "empty_100_full_capsules", 0, 1, counter, 1, 100},
    {5, "finish_a_stage_unharmed", 0, 0, flag, 21},
    {5, "fully_upgrade_your_primary_weapon", 0, 0, flag, 36},
    {5, "clean_game_time_is_over_5_hours", 0, 1, hours, 5},
    {5, "complete_the_same_stage_with_all_airplane_types", 0, 0, planes},
    {5, "spend_100_seconds_on_the_highest_rank", 4, 1, counter, 5, 100},
    {6, "promoted_to_first_lieutenant", 5, 0, promoted, 4},
    {6, "complete_the_story_using_only_your_primary_weapon", 1, 0, flag, 27},
    {6, "destroy_2000_flying_enemy_units", 0, 1, counter, 10, 2000},
    {6, "annihiliate_42_boss_enemies", 0, 1, counter, 9, 42},
    {6, "finish_any_stage_with_a_100%_hit_ratio", 0, 0, flag, 16},
    {6, "deploy_200_sub-weapons", 0, 1, counter, 2, 200},
    {6, "play_with_25_different_chronomes", 0, 1, chronomes, 25},
    {6, "clean_game_time_is_over_10_hours", 0, 1, hours, 10},
    {6, "hold_the_highest_rank_for_90_seconds", 4, 0, flag, 35},
    {7, "promoted_to_captain", 5, 0, promoted, 5},
    {7, "story_1cc", 1, 0, flag, 28},
    {7, "use_the_roll_back_capsule_for_30_minutes", 0, 1, counter, 12, 1800},
    {7, "clean_game_time_is_over_15_hours", 0, 1, hours, 15},
    {7, "use_the_speed_up_capsule_for_20_minutes", 0, 1, counter, 11, 1200},
    {7, "collect_every_score_token_through_3_stages", 0, 0, flag, 38},
    {7, "complete_a_stage_utilizing_the_extend_power-up", 0, 0, flag, 11},
    {7, "immediately_recollect_6_primary_weapons_power-ups", 0, 0, flag, 37},
    {7, "destroy_siriad", 2, 0, flag, 25},
    {8, "promoted_to_major", 5, 0, promoted, 6},
    {8, "pick_up_1000_power-ups", 0, 1, counter, 14, 1000},
    {8, "clean_game_time_is_over_20_hours", 0, 1, hours, 20},
    {8, "reflect_10000_bullets", 0, 1, counter, 13, 10000},
    {8, "play_with_40_different_chronomes", 0, 1, chronomes, 40},
    {8, "finish_every_stage_with_an_a_or_better_rating", 3, 1, set_full_test, 0},
    {8, "complete_arcade_with_2_different_pilots", 2, 1, pilots, 2},
    {8, "finish_any_stage_on_insane_difficulty", 3, 0, flag, 18},
    {9, "promoted_to_colonel", 5, 0, promoted, 7},
    {9, "collect_50_score_tokens_with_100000_value", 0, 1, counter, 16, 50},
    {9, "destroy_a_boss_with_its_own_bullets", 0, 0, flag, 23},
    {9, "destroy_1500_enemies_with_your_sub-weapons", 0, 1, counter, 15, 1500},
    {9, "play_with_every_single_chronome", 0, 1, chronomes, 63},
    {9, "complete_arcade_with_4_different_pilots", 2, 1, pilots, 4},
    {9, "reach_the_canyon_without_using_a_continue", 2, 0, flag, 31},
    {9, "destroy_every_boss_using_only_your_primary_weapon", 2, 1, set_full_test, 1},
    {10, "promoted_to_major_general", 5, 0, promoted, 8},
    {10, "clean_game_time_is_over_24_hours", 0, 1, hours, 24},
    {10, "encounter_the_killer_piano", 0, 0, flag, 39},
    {10, "finish_a_stage_with_half_or_less_second_remaining", 0, 0, flag, 20},
    {10, "complete_arcade_with_all_pilots", 2, 1, pilots, 7},
    {10, "arcade_1cc", 2, 0, flag, 29},
    {10, "complete_arcade_using_only_your_primary_weapon", 2, 0, flag, 30},
    {10, "finish_a_stage_on_insane_without_picking_up_anything", 3, 0, flag, 19},
};
// The tests loop up to achievement_rule_count and index this array with the same id, so the build
// stops when the two sizes differ.
static_assert(std::size(rules) == achievement_rule_count);

// n bits set from bit 0.
uint32_t low_bits(uint32_t n) { return n >= 32 ? ~0u : (1u << n) - 1; }

// The block one short of the rule's test (first) and meeting it (second), with the expected current
// and target when short.
struct case_t {
    // Both blocks start zeroed, so a case below fills in just the words its rule needs. A short
    // block left empty means that having nothing recorded must fail the rule.
    kdr_progress_data_t short_of, meeting;
    // What the predicate must write for the short block. A one-shot rule reports 0 of 1, a
    // counting rule its progress, such as 199 of 200.
    uint32_t current, target;
};
// Builds the pair at the very edge of the rule, so that a wrong comparison or a wrong word shows
// up in one of the two calls. The word numbers used here are the saved block's layout.
case_t blocks_for(const rule_row_t& r) {
    case_t c{};
    switch (r.test) {
    case flag:
        // Flags are packed 32 to a word from word 0: flag 9 is bit 9 of word 0, flag 35 is bit 3
        // of word 1.
        c.meeting.words[r.a / 32] |= 1u << (r.a % 32);
        c.target = 1;
        break;
    case counter:
        // Counter i lives in word 5 + i. The roll back rule uses counter 12, so word 17 holds 1799
        // in the short block and 1800 in the other.
        c.short_of.words[5 + r.a] = r.b - 1;
        c.meeting.words[5 + r.a] = r.b;
        c.current = r.b - 1, c.target = r.b;
        break;
    case hours:
        // Word 36 counts seconds: the 2 hour rule is tested at 7199 and 7200.
        c.short_of.words[36] = r.a * 3600 - 1;
        c.meeting.words[36] = r.a * 3600;
        c.current = r.a * 3600 - 1, c.target = r.a * 3600;
        break;
    case chronomes:
        // One bit per chronome, running on from word 25 into word 26. For 40 the short block has
        // 32 + 7 bits and the meeting one 32 + 8; for 25 the second word stays 0 in both.
        c.short_of.words[25] = low_bits(r.a - 1), c.short_of.words[26] = low_bits(r.a > 33 ? r.a - 33 : 0);
        c.meeting.words[25] = low_bits(r.a), c.meeting.words[26] = low_bits(r.a > 32 ? r.a - 32 : 0);
        c.current = r.a - 1, c.target = r.a;
        break;
    case pilots:
        // One bit per pilot in word 35. For 2 pilots the word is 1 when short and 3 when met.
        c.short_of.words[35] = low_bits(r.a - 1);
        c.meeting.words[35] = low_bits(r.a);
        c.current = r.a - 1, c.target = r.a;
        break;
    case set_full_test: {
        // Set 0 has 7 members in word 23, set 1 has 13 in word 24.
        const uint32_t size = r.a == 0 ? 7 : 13;
        // For 7 members this gives 0x7E: six bits with the top one present. A predicate that
        // looked at the highest bit alone would wrongly accept it.
        c.short_of.words[23 + r.a] = low_bits(size - 1) << 1; // the first bit missing
        c.meeting.words[23 + r.a] = low_bits(size);
        c.current = size - 1, c.target = size;
        break;
    }
    case planes:
        // The low three bits are all present when words 30 and 31 are taken together (3 and 4),
        // but neither word has all of them. Bit 9 is an extra bit that must not count. The rule
        // therefore needs all three in one word, as word 34 has in the meeting block.
        c.short_of.words[27 + 3] = 3 | 1u << 9;
        c.short_of.words[27 + 4] = 4;
        c.meeting.words[27 + 7] = 7;
        c.target = 1;
        break;
    // Both blocks stay empty, because this predicate reads the profile's achievements; the test
    // sets the bit there before its second call.
    case promoted: c.target = 1; break;
    }
    return c;
}

// Indexed by the expected row's mode. Mode 5, promotion, has no label, hence the null at the end.
const char* const mode_labels[] = {"achievement:gamemode:any", "achievement:gamemode:story",
                                   "achievement:gamemode:arcade", "achievement:gamemode:score_attack",
                                   "achievement:gamemode:arcade_score_attack", nullptr};

} // namespace

TEST_F(ProgressTest, TheRuleTableInItsSavedOrder) {
    // Runs on across the groups without a reset, which ties each rule's id to its place in the
    // whole table and not to its place in its group.
    int32_t id = 0;
    for (int32_t g = 0; g < 10; ++g) {
        const kdr_achievement_group_t& row = achievement_group(g);
        const std::string group = std::to_string(g + 1);
        EXPECT_EQ(row.name_hash, stringhash(("level_" + group).c_str()).value) << g;
        EXPECT_STREQ(row.title_key, ("achievement:" + group + ":title").c_str());
        EXPECT_STREQ(row.second_title_key, ("achievement:" + group + ":title_second").c_str());
        EXPECT_EQ(row.promotion_flag, 41);
        const kdr_achievement_rule_t* rule = row.rules;
        for (; rule->kind != rule_kind_end; ++rule, ++id) {
            // Must stop the test here, since a longer list, or one without its end mark, would
            // make the next line read past the expected rows.
            ASSERT_LT(id, achievement_rule_count);
            const rule_row_t& r = rules[id];
            EXPECT_EQ(r.group, g + 1) << id;
            EXPECT_EQ(std::string(rule->key), "achievement:" + group + ":" + r.name) << id;
            EXPECT_EQ(rule->id, id);
            // Compares addresses: the lookup by id has to return the very row the group's list
            // holds, not an equal copy.
            EXPECT_EQ(&achievement_rule(id), rule);
            EXPECT_EQ(rule->mode, r.mode) << id;
            EXPECT_EQ(rule->kind, r.kind) << id;
            const char* label = rule_mode_label(rule->mode);
            if (mode_labels[r.mode])
                EXPECT_STREQ(label, mode_labels[r.mode]) << id;
            else
                EXPECT_EQ(label, nullptr) << id;
        }
        // The mark that ends a group's list carries id -1, the same value the lookup gives for an
        // id outside the table.
        EXPECT_EQ(rule->id, -1);
    }
    EXPECT_EQ(id, achievement_rule_count);
    // Rows 10 and 11 exist without rules or titles, yet carry the promotion flag. Row 10 is still
    // granted by number in later tests.
    for (int32_t g = 10; g < 12; ++g) {
        const kdr_achievement_group_t& row = achievement_group(g);
        EXPECT_EQ(row.name_hash, 0u);
        EXPECT_EQ(row.title_key, nullptr);
        EXPECT_EQ(row.rules, nullptr);
        EXPECT_EQ(row.promotion_flag, 41);
    }
    // One past the last row and one before the first must both yield an empty row.
    EXPECT_EQ(achievement_group(12).rules, nullptr);
    EXPECT_EQ(achievement_group(-1).title_key, nullptr);
    EXPECT_EQ(achievement_rule(75).id, -1);
    EXPECT_EQ(achievement_rule(-1).kind, rule_kind_end);
    // The only rule reward: plane 4 for the story with the alternative narration.
    for (int32_t i = 0; i < achievement_rule_count; ++i) {
        const kdr_achievement_rule_t& rule = achievement_rule(i);
        // Id 25 is the second rule of group 5, after the 4, 6, 6 and 8 rules of the groups before
        // it and that group's promotion.
        if (i != 25) {
            EXPECT_EQ(rule.rewards, nullptr) << i;
            continue;
        }
        // An assertion that ends the test, as the lines below read through the pointer.
        ASSERT_NE(rule.rewards, nullptr);
        EXPECT_EQ(rule.rewards[0].type, 1);
        EXPECT_EQ(rule.rewards[0].value, 4u);
        EXPECT_EQ(rule.rewards[1].type, 10);
    }
}

// Calls each predicate directly, with no pass around it, first on the short block and then on the
// meeting one. The answer and both output values are checked each time.
TEST_F(ProgressTest, EveryPredicateAgainstBlocksShortOfItAndMeetingIt) {
    for (int32_t id = 0; id < achievement_rule_count; ++id) {
        const rule_row_t& r = rules[id];
        const kdr_achievement_rule_t& rule = achievement_rule(id);
        case_t c = blocks_for(r);
        // A promoted rule leaves its bit in the profile, so it is cleared before the next rule's
        // short call.
        profile.achievements = 0;
        // 77 is a mark that no rule's expected values use; finding it afterwards proves the
        // predicate wrote nothing.
        uint32_t current = 77, target = 77;
        EXPECT_FALSE(rule.predicate(c.short_of, current, target)) << id;
        EXPECT_EQ(current, c.current) << id;
        EXPECT_EQ(target, c.target) << id;
        if (r.test == promoted)
            profile.achievements = 1u << r.a;
        // The short call has overwritten the marks, so they are set again.
        current = 77, target = 77;
        EXPECT_TRUE(rule.predicate(c.meeting, current, target)) << id;
        if (r.kind == 1) { // a counting rule writes both whatever the answer
            EXPECT_EQ(current, c.target) << id;
            EXPECT_EQ(target, c.target) << id;
        } else if (r.test == promoted) {
            // A promoted rule writes 0 of 1 even when it answers true.
            EXPECT_EQ(current, 0u) << id;
            EXPECT_EQ(target, 1u) << id;
        } else {
            // The other one-shot rules leave both values alone once met.
            EXPECT_EQ(current, 77u) << id;
            EXPECT_EQ(target, 77u) << id;
        }
    }
}

TEST_F(ProgressTest, AMetRuleIsRecordedAndRewardedOnce) {
    // Flag 26 is the condition of rule 25. Setting it runs a pass, which records the rule in flag
    // 66 and unlocks plane 4, bit 17 of the unlocks.
    progress.set_flag(26);
    EXPECT_TRUE(progress.test_flag(41 + 25));
    EXPECT_TRUE(unlocks.TestBit(13 + 4));
    // Emptying the unlocks makes a second reward visible. The counter call below runs another pass
    // while flag 66 is already set.
    unlocks = cUnlockState{};
    progress.add_counter(0, 1);
    EXPECT_FALSE(unlocks.TestBit(13 + 4)) << "rewarded once";
    // The rest of group 5 is not met, so no row is granted.
    EXPECT_TRUE(profile.unlocked.empty());
}

TEST_F(ProgressTest, CompletingGroupOneGrantsRowZeroAndPromotesInTheSamePass) {
    progress.words[0] |= 1u << 9;
    progress.words[5] = 200;
    progress.words[6] = 3;
    progress.words[7] = 4;
    // Counter 2 goes from 4 to 5 and meets the last open rule of group 1. This is the one call
    // that evaluates; the writes above do not.
    progress.add_counter(2, 1);
    EXPECT_EQ(profile.unlocked, std::vector<int32_t>{0});
    EXPECT_EQ(profile.saves, std::vector<bool>{false}) << "a deferred save";
    for (uint32_t f = 41; f <= 45; ++f)
        EXPECT_TRUE(progress.test_flag(f)) << f << ": rules 0 to 3 and group 2's promotion";
    // A granted row is also saved in the block, as flag 121 + row.
    EXPECT_TRUE(progress.test_flag(121));
    EXPECT_EQ(progress.guard_byte(), 0);

    // Group 2's other rules finish it later; its grant carries group 3's promotion.
    progress.words[8] = 15;
    // Word 9 is counter 4, the 100 stationary units; word 8 above is counter 3, the 15 crashes.
    progress.words[9] = 100;
    // Flags 10, 12 and 14 meet rules 6, 7 and 8, the rest of group 2 besides its promotion.
    progress.words[0] |= 1u << 10 | 1u << 12 | 1u << 14;
    // Adding 0 changes no counter but still runs the pass.
    progress.add_counter(0, 0);
    EXPECT_EQ(profile.unlocked, (std::vector<int32_t>{0, 1}));
    // Rule 10, group 3's promotion, reads row 1 from the profile, so it can be recorded in the
    // pass that grants row 1.
    EXPECT_TRUE(progress.test_flag(41 + 10));
}

TEST_F(ProgressTest, AHeldRowIsSkippedWhole) {
    profile.achievements = 1u; // row 0 held
    progress.set_flag(9);
    // Rule 0 is met by flag 9, yet goes unrecorded because its whole group is passed over.
    EXPECT_FALSE(progress.test_flag(41));
    EXPECT_TRUE(progress.test_flag(41 + 4)) << "group 2's promotion holds";
    EXPECT_TRUE(profile.unlocked.empty());
}

TEST_F(ProgressTest, GrantsNeedAProfile) {
    profile.present = false;
    // Row 10 would be saved as flag 131.
    progress.grant_achievement(10);
    EXPECT_FALSE(progress.test_flag(131)) << "not even the bit";

    // Flags still record; the next evaluation with a profile catches up.
    progress.words[5] = 200;
    progress.words[6] = 3;
    progress.words[7] = 5;
    // Meets the last rule of group 1. Flag 9 itself is stored, but without a profile no rule is
    // recorded.
    progress.set_flag(9);
    EXPECT_TRUE(progress.test_flag(9));
    EXPECT_FALSE(progress.test_flag(41));
    profile.present = true;
    evaluate_achievements(progress);
    EXPECT_EQ(profile.unlocked, std::vector<int32_t>{0});
    EXPECT_TRUE(progress.test_flag(41));
    EXPECT_TRUE(progress.test_flag(121));

    // Granted and held: no second unlock, flag untouched.
    progress.grant_achievement(0);
    // Word 3 holds flags 96 to 127, so flag 121 is its bit 25. With it cleared while the profile
    // still holds row 0, a second grant must leave it clear.
    progress.words[3] &= ~(1u << (121 - 96));
    progress.grant_achievement(0);
    EXPECT_EQ(profile.unlocked, std::vector<int32_t>{0});
    EXPECT_FALSE(progress.test_flag(121));
}

TEST_F(ProgressTest, ABlockThatSaysCompleteGrantsWhatTheProfileLacks) {
    // Sets the saved rule flags without the counters behind them: a group counts as complete by
    // these flags, and its predicates need not hold again.
    for (uint32_t f = 41; f <= 44; ++f) // group 1's rules met
        progress.words[f / 32] |= 1u << (f % 32);
    progress.words[131 / 32] |= 1u << (131 % 32); // row 10 granted elsewhere
    // Row 0's own flag is set too, and must not keep the row from a profile that lacks it.
    progress.words[121 / 32] |= 1u << (121 % 32);
    evaluate_achievements(progress);
    EXPECT_EQ(profile.unlocked, (std::vector<int32_t>{0, 10}));
    // One save for each of the two unlocks.
    EXPECT_EQ(profile.saves.size(), 2u);
}

TEST_F(ProgressTest, TheGuardByteIsZeroOutsideAPassAndNoStoredGuardBlocksEvaluation) {
    progress.words[0] |= 1u << 9;
    // A stored 1 must neither stop the pass nor survive it.
    progress.set_guard_byte(1); // as a block saved mid-pass would hold it
    evaluate_achievements(progress);
    EXPECT_TRUE(progress.test_flag(41));
    EXPECT_EQ(progress.guard_byte(), 0);

    // The byte is cleared also where nothing is evaluated.
    progress.set_guard_byte(1);
    profile.present = false;
    evaluate_achievements(progress);
    EXPECT_EQ(progress.guard_byte(), 0);
}

TEST_F(ProgressTest, RewardRecords) {
    const struct {
        int32_t type;
        uint32_t value;
        uint16_t credits;
        int32_t plane, art_filter;
    } rows[] = {
        {0, 5, 5, -1, -1},       {0, 0x10003, 3, -1, -1}, // the low 16 bits
        {0, 2000, 999, -1, -1},  {1, 8, 0, 8, -1},
        {6, 3, 0, -1, 3},        {2, 1, 0, -1, -1},       {10, 1, 0, -1, -1},
    };
    for (const auto& row : rows) {
        // Starts each record from nothing, since credits would otherwise add up from row to row.
        unlocks = cUnlockState{};
        apply_reward({row.type, row.value});
        // The expected bits come from the unlock state's own methods, so this test does not depend
        // on where a plane or filter has its bit. -1 stands for none.
        cUnlockState expected;
        expected.UnlockPlane(row.plane);
        expected.UnlockArtFilter(row.art_filter);
        EXPECT_EQ(unlocks.GetCredits(), row.credits) << row.type << " " << row.value;
        EXPECT_EQ(unlocks.bits[0], expected.bits[0]) << row.type;
        EXPECT_EQ(unlocks.bits[1], expected.bits[1]) << row.type;
    }
}
