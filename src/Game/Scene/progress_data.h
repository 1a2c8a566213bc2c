#pragma once
// The progress block: the lifetime record of what a player has done, kept in the player's profile (156
// bytes of its image) and the only input of the achievement rules. Flag bits are one-shot feats,
// counters running totals, bit sets, stage words, pilot bits and chronome bits collections, and the
// play seconds the total time played. Every operation that changes the block evaluates the achievement
// rules at once. Nothing is recorded in the story prologue: every guarded operation returns there.
#include <cstdint>

struct kdr_progress_data_t {
    static constexpr uint32_t word_count = 39;
    static constexpr uint32_t byte_count = 156;
    static constexpr uint32_t flag_count = 160;         // words 0 to 4
    static constexpr uint32_t first_counter_word = 5;   // words 5 to 22: counters 0 to 17
    static constexpr uint32_t counter_count = 18;
    static constexpr uint32_t first_set_word = 23;      // words 23 to 26: bit sets 0 to 3
    static constexpr uint32_t set_count = 4;
    static constexpr uint32_t first_chronome_word = 25; // words 25 and 26: chronome bits 0 to 62
    static constexpr uint32_t first_stage_word = 27;    // words 27 to 34: stage indexes 0 to 7
    static constexpr uint32_t stage_count = 8;
    static constexpr uint32_t pilot_word = 35;          // pilot bits 0 to 6
    static constexpr uint32_t pilot_count = 7;
    static constexpr uint32_t play_seconds_word = 36;
    static constexpr uint32_t piano_seconds_word = 37; // play seconds at the last killer-piano pick-up
    static constexpr uint32_t guard_byte_offset = 152; // low byte of word 38; bytes 153 to 155 unused
    // Flags 41 + rule id: the achievement rule is met; 121 + g: group row g granted.
    static constexpr uint32_t first_rule_flag = 41;
    static constexpr uint32_t first_grant_flag = 121;

    kdr_progress_data_t() = default;

    // ---- Guarded mutators: nothing in the story prologue; each that changes the block evaluates the
    // rules on it. A set operation that finds its bit set, or an index outside its range, does nothing.
    void set_flag(uint32_t bit);
    // counter += amount, wrapping; evaluates even when amount is 0.
    void add_counter(uint32_t index, uint32_t amount);
    // Bit of bit set 0 to 3 (0 to 31).
    void set_set_bit(uint32_t set, uint32_t bit);
    // Chronome 0 to 62.
    void set_chronome_bit(int32_t index);
    // Stage 0 to 7: its word |= mask.
    void set_stage_bits(int32_t stage, uint32_t mask);
    // Stage 0 to 7: the bit of the plane's type (plane_type, chronome.h); a plane without a type sets none.
    void set_stage_plane_type(int32_t stage, int32_t plane);
    // Pilot 0 to 6.
    void set_pilot_bit(int32_t index);
    // Play seconds += seconds (unsigned), with credits for the thresholds crossed (the unlock record
    // caps them at 999).
    void add_play_seconds(uint32_t seconds);
    // Play seconds at the last killer-piano pick-up := play seconds.
    void reset_piano_timer();

    // Sets a flag bit without the prologue guard, evaluating when it was clear: the rules record their
    // met and granted bits with it.
    void set_bit(uint32_t bit);
    // Grants group row g (platform achievement g, 0 to 11) for the active profile and records flag
    // 121 + g; nothing without an active profile or when the profile holds it (achievement_rules.cpp).
    void grant_achievement(int32_t g);
    // Zeroes bytes 0 to 152.
    void clear();

    // ---- Queries
    bool test_flag(uint32_t bit) const { return bit < flag_count && (words[bit / 32] >> (bit % 32)) & 1u; }
    uint32_t counter(uint32_t index) const { return index < counter_count ? words[first_counter_word + index] : 0; }
    uint32_t set_word(uint32_t set) const { return set < set_count ? words[first_set_word + set] : 0; }
    bool test_chronome_bit(int32_t index) const;
    // Set bits of words 25 and 26.
    uint32_t chronome_count() const;
    // Stage word of stage 0 to 7 (0 outside).
    uint32_t stage_word(int32_t stage) const;
    // Stages 1 to 7 all have the bit.
    bool story_stages_have(uint32_t bit) const;
    // Some stage word has bits 0, 1 and 2 (every plane type).
    bool any_stage_with_all_plane_types() const;
    uint32_t pilot_bits() const { return words[pilot_word]; }
    uint32_t play_seconds() const { return words[play_seconds_word]; }
    // Whole play seconds since the last killer-piano pick-up (wrapping, as the words are unsigned).
    uint32_t play_time_since_piano() const { return words[play_seconds_word] - words[piano_seconds_word]; }
    // The evaluation's re-entry guard as stored: 1 during an evaluation pass, else 0.
    uint8_t guard_byte() const { return uint8_t(words[guard_byte_offset / 4] & 0xFFu); }
    void set_guard_byte(uint8_t value) { words[guard_byte_offset / 4] = (words[guard_byte_offset / 4] & ~0xFFu) | value; }

    // The words from the 156 bytes of a profile image (little-endian).
    void read_bytes(const uint8_t* bytes);

    uint32_t words[word_count] = {};
};
static_assert(sizeof(kdr_progress_data_t) == kdr_progress_data_t::byte_count);

// The active profile's progress block, else the static block (which is never saved). A sign-out
// deletes the profile's block: take it afresh at each use.
kdr_progress_data_t& progress_data();

// The generic rule predicates: each answers whether the block meets its test and, when it does not
// (and a counting one always), writes the value reached and the one needed.
// Flag set; when not, current 0 and target 1.
bool flag_held(const kdr_progress_data_t& block, uint32_t bit, uint32_t& current, uint32_t& target);
// counter index >= n.
bool counter_at_least(const kdr_progress_data_t& block, uint32_t index, uint32_t n, uint32_t& current, uint32_t& target);
// Every bit of set 0 (7 stages) or set 1 (13 bosses); the set's bits counted against its size.
bool set_full(const kdr_progress_data_t& block, uint32_t set, uint32_t& current, uint32_t& target);
bool pilots_at_least(const kdr_progress_data_t& block, uint32_t n, uint32_t& current, uint32_t& target);
bool chronomes_at_least(const kdr_progress_data_t& block, uint32_t n, uint32_t& current, uint32_t& target);
// Play seconds >= hours x 3600.
bool play_hours_at_least(const kdr_progress_data_t& block, uint32_t hours, uint32_t& current, uint32_t& target);
// A stage word with every plane type; when not, current 0 and target 1.
bool all_plane_types_on_a_stage(const kdr_progress_data_t& block, uint32_t& current, uint32_t& target);
