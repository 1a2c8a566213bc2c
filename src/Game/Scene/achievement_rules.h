#pragma once
// The achievement rules: 75 rules in ten groups over the progress block. A group whose rules are all
// met unlocks one platform achievement through the active profile; two more platform achievements
// have rows without rules that the game grants directly. The tables are what the achievements screen
// shows. A rule's id is its place in table order and names its met flag (41 + id) in saved blocks, so
// the order of the rules is part of the saved format.
#include <cstdint>

struct kdr_progress_data_t;

// (block, out current, out target) -> met. When not met it writes the value reached and the one
// needed (a one-shot rule 0 and 1); a counting rule writes both in every case.
using kdr_achievement_predicate_t = bool (*)(const kdr_progress_data_t& block, uint32_t& current, uint32_t& target);

// {type, value}: 0 adds value (low 16 bits) credits, 1 unlocks plane value, 6 art filter value, 10
// ends a list; other types do nothing.
struct kdr_achievement_reward_t {
    int32_t type = 10;
    uint32_t value = 0;
};
constexpr int32_t reward_credits = 0;
constexpr int32_t reward_plane = 1;
constexpr int32_t reward_art_filter = 6;
constexpr int32_t reward_end = 10;

// Applies one reward record to the active unlock record.
void apply_reward(const kdr_achievement_reward_t& reward);

// The game mode a rule belongs to, for display.
constexpr int32_t rule_mode_any = 0;
constexpr int32_t rule_mode_story = 1;
constexpr int32_t rule_mode_arcade = 2;
constexpr int32_t rule_mode_score_attack = 3;
constexpr int32_t rule_mode_arcade_score_attack = 4;
constexpr int32_t rule_mode_promotion = 5;
// "achievement:gamemode:any" ... "achievement:gamemode:arcade_score_attack"; null for a promotion or
// another mode.
const char* rule_mode_label(int32_t mode);

constexpr int32_t rule_kind_one_shot = 0;
constexpr int32_t rule_kind_counting = 1;
constexpr int32_t rule_kind_end = 2;

struct kdr_achievement_rule_t {
    const char* key = nullptr; // "achievement:" group ":" name; also the rule's text
    int32_t mode = rule_mode_any;
    int32_t kind = rule_kind_end;
    kdr_achievement_predicate_t predicate = nullptr;
    const kdr_achievement_reward_t* rewards = nullptr; // ended by type 10; null for none
    int32_t id = -1; // 0 to 74 in table order; -1 for an end row

    // Applies the reward list in order up to its end.
    void grant_rewards() const;
};

struct kdr_achievement_group_t {
    uint32_t name_hash = 0;           // of "level_1" .. "level_10"; 0 for rows 10 and 11
    const char* title_key = nullptr;  // "achievement:N:title"; null for rows 10 and 11
    const char* second_title_key = nullptr;
    int32_t promotion_flag = 41;      // a further flag set at the grant; 41 none (every row)
    const kdr_achievement_rule_t* rules = nullptr; // ended by a kind-2 row; null for rows 10 and 11
};

constexpr int32_t achievement_group_count = 12;
constexpr int32_t achievement_rule_count = 75;

// Row g (0 to 11) = platform achievement g; rows 0 to 9 are groups 1 to 10. Another g: an empty row.
const kdr_achievement_group_t& achievement_group(int32_t g);
// Rule 0 to 74 by id; another id: an end row.
const kdr_achievement_rule_t& achievement_rule(int32_t id);

// Evaluates every row the active profile does not hold against the block: met rules are rewarded and
// recorded (flag 41 + id), complete rows granted. Nothing in the story prologue or without an active
// profile, and nothing when called from inside a pass (its flags re-enter here). The block's guard
// byte is 1 during a pass and 0 otherwise; a block loaded with it set is evaluated and it is cleared.
void evaluate_achievements(kdr_progress_data_t& block);

// Achievements this process has granted (handed to the profile); an event the frame census keeps apart
// from the steady frames, as the grant is stored and sent to the platform then.
uint64_t achievements_granted();

// The promotion rules' predicate: the active profile holds platform achievement n; current 0 and
// target 1 whatever the answer.
bool has_platform_achievement(int32_t n, uint32_t& current, uint32_t& target);
