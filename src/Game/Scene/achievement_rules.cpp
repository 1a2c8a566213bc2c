/*
 * Decides when the profile earns its achievements, by testing the rules of a static table against
 * a progress block. evaluate_achievements walks the rows in order, gives the rewards of a rule
 * newly met, remembers that rule by a flag in the block, and grants the row once its whole list is
 * met. A grant goes through kdr_progress_data_t::grant_achievement, which unlocks the achievement
 * on the profile, asks for a save and flags it in the block. Rule ids are numbered at run time, so
 * the tables must be filled before an id is read; the lookups and the evaluation see to that
 * themselves. One file-wide depth counter stops a pass from starting inside another.
 */
#include "Game/Scene/achievement_rules.h"

#include <iterator>
#include <string>

#include "Game/Scene/game_modes.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/GlobalData/profile_records.h"
#include "Game/frontend_link.h"
#include "Json/stringhash.h"

namespace {

// The table's predicates: the generic ones with their fixed arguments.
template <uint32_t Bit>
bool flag(const kdr_progress_data_t& b, uint32_t& current, uint32_t& target) {
    // Template arguments turn each fixed argument into a function of its own with the shared
    // signature, so a table row can hold a plain function pointer: flag<9> is flag_held with bit
    // 9.
    return flag_held(b, Bit, current, target);
}
template <uint32_t Index, uint32_t N>
bool counter(const kdr_progress_data_t& b, uint32_t& current, uint32_t& target) {
    // counter<0, 200> asks whether counter 0 has reached 200. Rules may share a counter with
    // different targets, so progress towards the lower one also counts for the higher.
    return counter_at_least(b, Index, N, current, target);
}
template <uint32_t Hours>
bool hours(const kdr_progress_data_t& b, uint32_t& current, uint32_t& target) {
    return play_hours_at_least(b, Hours, current, target);
}
template <uint32_t N>
bool chronomes(const kdr_progress_data_t& b, uint32_t& current, uint32_t& target) {
    return chronomes_at_least(b, N, current, target);
}
template <uint32_t N>
bool pilots(const kdr_progress_data_t& b, uint32_t& current, uint32_t& target) {
    return pilots_at_least(b, N, current, target);
}
template <uint32_t Set>
bool full_set(const kdr_progress_data_t& b, uint32_t& current, uint32_t& target) {
    return set_full(b, Set, current, target);
}
template <int32_t N>
bool promoted(const kdr_progress_data_t&, uint32_t& current, uint32_t& target) {
    // N is a row of the groups table, counted from 0, so it is one less than the number in that
    // row's keys. The block is not consulted, just the profile.
    return has_platform_achievement(N, current, target);
}

constexpr int32_t any = rule_mode_any;
constexpr int32_t story = rule_mode_story;
constexpr int32_t arcade = rule_mode_arcade;
constexpr int32_t score_attack = rule_mode_score_attack;
constexpr int32_t arcade_sa = rule_mode_arcade_score_attack;
constexpr int32_t promotion = rule_mode_promotion;
constexpr int32_t one = rule_kind_one_shot;
constexpr int32_t count = rule_kind_counting;
// Closes every rule list, since the loops stop at its kind and know no length; a list without it
// would be read past its end. It also serves as the answer to an unknown id.
constexpr kdr_achievement_rule_t end{};

// A reward list needs its reward_end entry, because grant_rewards walks it until that type.
constexpr kdr_achievement_reward_t plane_4_reward[] = {{reward_plane, 4}, {reward_end, 0}};

// The rules in table order; ids are filled in this order.
kdr_achievement_rule_t group_1[] = {
    {"achievement:1:complete_a_stage", any, one, flag<9>},
    {"achievement:1:destroy_200_enemy_units", any, count, counter<0, 200>},
    {"achievement:1:empty_3_full_capsules", any, count, counter<1, 3>},
    {"achievement:1:deploy_5_sub-weapons", any, count, counter<2, 5>},
    end};
// From here to group_10 the first rule asks for the achievement of the row before: group_2 is row
// 1 and tests promoted<0>. The rows are therefore earned in sequence, however early their other
// rules are met.
kdr_achievement_rule_t group_2[] = {
    {"achievement:2:promoted_to_airman", promotion, one, promoted<0>},
    {"achievement:2:crash_into_15_enemies", any, count, counter<3, 15>},
    {"achievement:2:complete_a_stage_without_using_a_continue", any, one, flag<10>},
    {"achievement:2:finish_any_stage_with_an_a_or_better_rating", any, one, flag<12>},
    {"achievement:2:finish_any_stage_with_a_hit_ratio_over_75%", any, one, flag<14>},
    {"achievement:2:destroy_100_stationary_units", any, count, counter<4, 100>},
    end};
kdr_achievement_rule_t group_3[] = {
    {"achievement:3:promoted_to_sergeant", promotion, one, promoted<1>},
    {"achievement:3:clean_game_time_is_over_2_hours", any, count, hours<2>},
    {"achievement:3:find_the_weak_spot_of_the_matouschka_boss", any, one, flag<32>},
    {"achievement:3:finish_any_stage_with_a_hit_ratio_over_85_percent", any, one, flag<15>},
    {"achievement:3:destroy_50_ships", any, count, counter<6, 50>},
    // Its flag is raised above 90 s left, whatever the key says.
    {"achievement:3:destroy_a_boss_with_30+_seconds_on_the_timer", any, one, flag<22>},
    end};
kdr_achievement_rule_t group_4[] = {
    {"achievement:4:promoted_to_master_sergeant", promotion, one, promoted<2>},
    {"achievement:4:destroy_siriad_on_normal_difficulty", story, one, flag<24>},
    {"achievement:4:continue_100_times", any, count, counter<7, 100>},
    {"achievement:4:survive_for_200_seconds_without_getting_hit", any, one, flag<34>},
    {"achievement:4:finish_any_stage_with_an_s_or_better_rating", any, one, flag<13>},
    {"achievement:4:cut_down_every_leg_of_kolobok", arcade_sa, one, flag<33>},
    {"achievement:4:destroy_10_enemies_with_their_own_bullets", arcade_sa, count, counter<17, 10>},
    {"achievement:4:finish_any_stage_on_the_highest_rank", arcade_sa, one, flag<17>},
    end};
// plane_4_reward hangs on a single rule, so plane 4 is unlocked as soon as that rule is met,
// without waiting for the rest of the row.
kdr_achievement_rule_t group_5[] = {
    {"achievement:5:promoted_to_lieutenant", promotion, one, promoted<3>},
    {"achievement:5:complete_the_story_with_alternative_narration", story, one, flag<26>, plane_4_reward},
    {"achievement:5:absorb_200_score_tokens", any, count, counter<8, 200>},
    {"achievement:5:empty_100_full_capsules", any, count, counter<1, 100>},
    {"achievement:5:finish_a_stage_unharmed", any, one, flag<21>},
    {"achievement:5:fully_upgrade_your_primary_weapon", any, one, flag<36>},
    {"achievement:5:clean_game_time_is_over_5_hours", any, count, hours<5>},
    {"achievement:5:complete_the_same_stage_with_all_airplane_types", any, one, all_plane_types_on_a_stage},
    {"achievement:5:spend_100_seconds_on_the_highest_rank", arcade_sa, count, counter<5, 100>},
    end};
// Counter 2 is raised by kelodrav_player_t::update_secondary when it accepts a press, one update
// before the charge is spent. A suspended weapon that restarts by itself counts as well.
kdr_achievement_rule_t group_6[] = {
    {"achievement:6:promoted_to_first_lieutenant", promotion, one, promoted<4>},
    {"achievement:6:complete_the_story_using_only_your_primary_weapon", story, one, flag<27>},
    {"achievement:6:destroy_2000_flying_enemy_units", any, count, counter<10, 2000>},
    {"achievement:6:annihiliate_42_boss_enemies", any, count, counter<9, 42>},
    {"achievement:6:finish_any_stage_with_a_100%_hit_ratio", any, one, flag<16>},
    {"achievement:6:deploy_200_sub-weapons", any, count, counter<2, 200>},
    {"achievement:6:play_with_25_different_chronomes", any, count, chronomes<25>},
    {"achievement:6:clean_game_time_is_over_10_hours", any, count, hours<10>},
    {"achievement:6:hold_the_highest_rank_for_90_seconds", arcade_sa, one, flag<35>},
    end};
// The capsule times are compared in seconds: 30 minutes is 30 * 60 = 1800 and 20 minutes is 20 *
// 60 = 1200.
kdr_achievement_rule_t group_7[] = {
    {"achievement:7:promoted_to_captain", promotion, one, promoted<5>},
    {"achievement:7:story_1cc", story, one, flag<28>},
    {"achievement:7:use_the_roll_back_capsule_for_30_minutes", any, count, counter<12, 1800>},
    {"achievement:7:clean_game_time_is_over_15_hours", any, count, hours<15>},
    {"achievement:7:use_the_speed_up_capsule_for_20_minutes", any, count, counter<11, 1200>},
    {"achievement:7:collect_every_score_token_through_3_stages", any, one, flag<38>},
    {"achievement:7:complete_a_stage_utilizing_the_extend_power-up", any, one, flag<11>},
    {"achievement:7:immediately_recollect_6_primary_weapons_power-ups", any, one, flag<37>},
    {"achievement:7:destroy_siriad", arcade, one, flag<25>},
    end};
// Counter 13 goes up by one for each bullet the reflection shield turns, in
// kdr_reflection_shield_gunner_t::on_hold.
kdr_achievement_rule_t group_8[] = {
    {"achievement:8:promoted_to_major", promotion, one, promoted<6>},
    {"achievement:8:pick_up_1000_power-ups", any, count, counter<14, 1000>},
    {"achievement:8:clean_game_time_is_over_20_hours", any, count, hours<20>},
    {"achievement:8:reflect_10000_bullets", any, count, counter<13, 10000>},
    {"achievement:8:play_with_40_different_chronomes", any, count, chronomes<40>},
    {"achievement:8:finish_every_stage_with_an_a_or_better_rating", score_attack, count, full_set<0>},
    {"achievement:8:complete_arcade_with_2_different_pilots", arcade, count, pilots<2>},
    {"achievement:8:finish_any_stage_on_insane_difficulty", score_attack, one, flag<18>},
    end};
// "Every" chronome is the fixed number 63 here, and "all" pilots is 7 in group_10; neither follows
// by itself if the game gains more.
kdr_achievement_rule_t group_9[] = {
    {"achievement:9:promoted_to_colonel", promotion, one, promoted<7>},
    {"achievement:9:collect_50_score_tokens_with_100000_value", any, count, counter<16, 50>},
    {"achievement:9:destroy_a_boss_with_its_own_bullets", any, one, flag<23>},
    {"achievement:9:destroy_1500_enemies_with_your_sub-weapons", any, count, counter<15, 1500>},
    {"achievement:9:play_with_every_single_chronome", any, count, chronomes<63>},
    {"achievement:9:complete_arcade_with_4_different_pilots", arcade, count, pilots<4>},
    {"achievement:9:reach_the_canyon_without_using_a_continue", arcade, one, flag<31>},
    {"achievement:9:destroy_every_boss_using_only_your_primary_weapon", arcade, count, full_set<1>},
    end};
kdr_achievement_rule_t group_10[] = {
    {"achievement:10:promoted_to_major_general", promotion, one, promoted<8>},
    {"achievement:10:clean_game_time_is_over_24_hours", any, count, hours<24>},
    {"achievement:10:encounter_the_killer_piano", any, one, flag<39>},
    {"achievement:10:finish_a_stage_with_half_or_less_second_remaining", any, one, flag<20>},
    {"achievement:10:complete_arcade_with_all_pilots", arcade, count, pilots<7>},
    {"achievement:10:arcade_1cc", arcade, one, flag<29>},
    {"achievement:10:complete_arcade_using_only_your_primary_weapon", arcade, one, flag<30>},
    {"achievement:10:finish_a_stage_on_insane_without_picking_up_anything", score_attack, one, flag<19>},
    end};

// The position of a row is its achievement number on the profile and its offset from
// first_grant_flag, so rows cannot be reordered freely. The leading 0 is the name hash, filled in
// later. A promotion flag of 41 means none, as grant_row tests. The last two rows have no rules
// and are granted from the block's own grant flag.
kdr_achievement_group_t groups[achievement_group_count] = {
    {0, "achievement:1:title", "achievement:1:title_second", 41, group_1},
    {0, "achievement:2:title", "achievement:2:title_second", 41, group_2},
    {0, "achievement:3:title", "achievement:3:title_second", 41, group_3},
    {0, "achievement:4:title", "achievement:4:title_second", 41, group_4},
    {0, "achievement:5:title", "achievement:5:title_second", 41, group_5},
    {0, "achievement:6:title", "achievement:6:title_second", 41, group_6},
    {0, "achievement:7:title", "achievement:7:title_second", 41, group_7},
    {0, "achievement:8:title", "achievement:8:title_second", 41, group_8},
    {0, "achievement:9:title", "achievement:9:title_second", 41, group_9},
    {0, "achievement:10:title", "achievement:10:title_second", 41, group_10},
    {0, nullptr, nullptr, 41, nullptr},
    {0, nullptr, nullptr, 41, nullptr},
};

// Finds a rule from its id without searching the lists.
const kdr_achievement_rule_t* rules_by_id[achievement_rule_count] = {};

// The rule ids from one counter in table order, then the rows' name hashes. Done once, at static
// initialisation or at the first use before it.
bool fill_tables() {
    // The order matters beyond this run: an id selects the flag that remembers a met rule in the
    // saved block. A rule inserted in the middle shifts the later ids, and old flags would then
    // speak for other rules.
    kdr_achievement_rule_t* const lists[] = {group_1, group_2, group_3, group_4, group_5,
                                             group_6, group_7, group_8, group_9, group_10};
    int32_t next_id = 0;
    for (kdr_achievement_rule_t* rule : lists) {
        // Numbering runs on across the lists: group_1 takes 0 to 3, group_2 takes 4 to 9. The
        // bound on next_id keeps the writes inside rules_by_id.
        for (; rule->kind != rule_kind_end && next_id < achievement_rule_count; ++rule) {
            rule->id = next_id;
            rules_by_id[next_id++] = rule;
        }
    }
    // Row 0 hashes "level_1" and row 9 "level_10". The two rows without rules keep a hash of 0.
    for (int32_t g = 0; g < 10; ++g)
        groups[g].name_hash = stringhash(("level_" + std::to_string(g + 1)).c_str()).value;
    return next_id == achievement_rule_count;
}

bool tables_filled() {
    // A local static is initialised on the first call, so a static initialiser in another source
    // file may ask for a rule before filled_at_start has run and still find the ids in place.
    static const bool filled = fill_tables();
    return filled;
}
[[maybe_unused]] const bool filled_at_start = tables_filled();

// The depth of the evaluation pass running (0 or 1): a pass's own grants re-enter evaluate_achievements.
int32_t pass_depth = 0;

// Counts the unlocks actually made in this run of the program; requests that grant_achievement
// turns away are left out.
uint64_t grants = 0;

// Grants row g and sets its promotion flag.
void grant_row(kdr_progress_data_t& block, int32_t g) {
    block.grant_achievement(g);
    if (groups[g].promotion_flag != 41)
        block.set_bit(uint32_t(groups[g].promotion_flag));
}

} // namespace

// The mode is the index into the labels, so their order must match the rule_mode values. A mode
// outside 0 to 4 gives null, which the caller has to expect.
const char* rule_mode_label(int32_t mode) {
    static constexpr const char* labels[] = {"achievement:gamemode:any", "achievement:gamemode:story",
                                             "achievement:gamemode:arcade", "achievement:gamemode:score_attack",
                                             "achievement:gamemode:arcade_score_attack"};
    return mode >= 0 && mode < int32_t(std::size(labels)) ? labels[mode] : nullptr;
}

void apply_reward(const kdr_achievement_reward_t& reward) {
    cUnlockState* unlocks = GetActiveUnlockState();
    switch (reward.type) {
    // Credits use the low 16 bits alone: a value of 70000 would add 70000 - 65536 = 4464.
    case reward_credits: unlocks->AddCredits(reward.value & 0xFFFFu); break;
    case reward_plane: unlocks->UnlockPlane(int32_t(reward.value)); break;
    case reward_art_filter: unlocks->UnlockArtFilter(int32_t(reward.value)); break;
    default: break;
    }
}

void kdr_achievement_rule_t::grant_rewards() const {
    if (!rewards)
        return;
    for (const kdr_achievement_reward_t* r = rewards; r->type != reward_end; ++r)
        apply_reward(*r);
}

// Returns a reference, so the empty group for a number out of range is static and outlives the
// call.
const kdr_achievement_group_t& achievement_group(int32_t g) {
    tables_filled();
    static constexpr kdr_achievement_group_t none{};
    return g >= 0 && g < achievement_group_count ? groups[g] : none;
}

const kdr_achievement_rule_t& achievement_rule(int32_t id) {
    tables_filled();
    return id >= 0 && id < achievement_rule_count ? *rules_by_id[id] : end;
}

// The target of 1 matters: evaluate_achievements takes a target of 0 as met, whatever the
// predicate returns. Current stays 0 even when the achievement is held, so the answer is in the
// return value.
bool has_platform_achievement(int32_t n, uint32_t& current, uint32_t& target) {
    current = 0;
    target = 1;
    return frontend_profile_has_achievement(n);
}

uint64_t achievements_granted() { return grants; }

void evaluate_achievements(kdr_progress_data_t& block) {
    // Setting a bit during a pass can lead back here. The nested call must leave before it touches
    // the guard byte, which the outer pass still needs at 1.
    if (pass_depth > 0)
        return;
    // Outside a pass the guard byte is 0; a block saved with it set is evaluated all the same.
    block.set_guard_byte(0);
    // Stands after the guard byte is cleared, so a stale guard goes away even when nothing is
    // evaluated.
    if (is_story_prologue() || !frontend_has_active_profile())
        return;
    tables_filled();
    pass_depth = 1;
    block.set_guard_byte(1);
    uint32_t current = 0, target = 0;
    for (int32_t g = 0; g < achievement_group_count; ++g) {
        // A row the profile already holds is skipped whole: its unmet rules are not tested and
        // their rewards are not given.
        if (frontend_profile_has_achievement(g))
            continue;
        const kdr_achievement_group_t& row = groups[g];
        if (!row.rules) {
            // Brings the profile up to date with the block: if the flag for row 10 is set there
            // while the profile lacks achievement 10, it is granted now.
            if (block.test_flag(kdr_progress_data_t::first_grant_flag + uint32_t(g)))
                grant_row(block, g);
            continue;
        }
        bool all_met = true;
        for (const kdr_achievement_rule_t* rule = row.rules; rule->kind != rule_kind_end; ++rule) {
            const uint32_t met_flag = kdr_progress_data_t::first_rule_flag + uint32_t(rule->id);
            // A rule once met stays met, even if its predicate would fail today, and its rewards
            // are not given again.
            if (block.test_flag(met_flag))
                continue;
            const bool met = (rule->predicate && rule->predicate(block, current, target)) || target == 0;
            if (!met) {
                // The loop goes on after a miss, so later rules of the row can still be met and
                // rewarded in this pass.
                all_met = false;
                continue;
            }
            rule->grant_rewards();
            block.set_bit(met_flag);
        }
        // Also true when the flags were all set earlier, so a profile that lacks the achievement
        // receives it from the block. Rows run upwards, so once the profile reports this one as
        // held, the promotion rule of the next row can pass in the same sweep.
        if (all_met)
            grant_row(block, g);
    }
    // Both guards must be released together at the end; a depth left at 1 would make later calls
    // return at once.
    block.set_guard_byte(0);
    pass_depth = 0;
}

void kdr_progress_data_t::grant_achievement(int32_t g) {
    if (!frontend_has_active_profile() || g < 0 || g >= achievement_group_count)
        return;
    // Makes a repeated grant harmless: no second unlock, save request or count. The block's flag
    // is not set on this path either.
    if (frontend_profile_has_achievement(g))
        return;
    ++grants;
    frontend_unlock_achievement(g);
    RequestActiveProfileSave(false);
    set_bit(first_grant_flag + uint32_t(g));
}
