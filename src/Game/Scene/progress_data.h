#pragma once
// The progress block: the lifetime record of what a player has done, kept in the player's profile and
// read by the achievement rules. Temporary: only the flag bits, the counters, the per-stage words and the
// play-time words that the run logic, the stage scripts and the enemies use exist yet, with no
// achievement evaluation behind them.
#include <cstdint>

struct kdr_progress_data_t {
    static constexpr uint32_t word_count = 39;
    static constexpr uint32_t flag_count = 160;  // words 0 to 4
    static constexpr uint32_t first_counter_word = 5; // words 5 to 22: counters 0 to 17
    static constexpr uint32_t counter_count = 18;
    static constexpr uint32_t first_stage_word = 27; // words 27 to 34: stage indexes 0 to 7
    static constexpr uint32_t play_seconds_word = 36;
    static constexpr uint32_t piano_seconds_word = 37; // play seconds at the last killer-piano pick-up

    // Sets flag bit n (0 to 159); nothing in the story prologue, where no progress is recorded.
    void set_flag(uint32_t n);
    bool test_flag(uint32_t n) const;
    // Counter 0 to 17 += amount (wrapping, as the words are unsigned); nothing in the story prologue or
    // for another index.
    void add_counter(uint32_t index, uint32_t amount);
    uint32_t counter(uint32_t index) const { return index < counter_count ? words[first_counter_word + index] : 0; }
    // Stage word of stage index 0 to 7 (0 outside).
    uint32_t stage_word(int32_t stage) const;
    // Pilot bit 0 to 31; nothing in the story prologue.
    void set_pilot_bit(int32_t index);
    // Whole play seconds since the last killer-piano pick-up (wrapping, as the words are unsigned).
    uint32_t play_time_since_piano() const { return words[play_seconds_word] - words[piano_seconds_word]; }
    void reset_piano_timer() { words[piano_seconds_word] = words[play_seconds_word]; }

    uint32_t words[word_count] = {};
};

// The active profile's progress block, else the static block.
kdr_progress_data_t& progress_data();
