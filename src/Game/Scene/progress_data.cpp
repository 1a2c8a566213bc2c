/*
 * Packs flags, counters and stage words into one array of 32-bit words; the setters here ignore
 * the story prologue and indexes out of range, and progress_data() picks the block in use.
 */
#include "Game/Scene/progress_data.h"

#include "Game/Scene/game_modes.h"
#include "Game/World/GlobalData/profile_records.h"

void kdr_progress_data_t::set_flag(uint32_t n) {
    if (is_story_prologue() || n >= flag_count)
        return;
    // Flag 35 is bit 3 of word 1.
    words[n / 32] |= 1u << (n % 32);
}

bool kdr_progress_data_t::test_flag(uint32_t n) const { return n < flag_count && (words[n / 32] >> (n % 32)) & 1u; }

void kdr_progress_data_t::add_counter(uint32_t index, uint32_t amount) {
    if (is_story_prologue() || index >= counter_count)
        return;
    words[first_counter_word + index] += amount;
}

uint32_t kdr_progress_data_t::stage_word(int32_t stage) const {
    return stage >= 0 && stage < 8 ? words[first_stage_word + uint32_t(stage)] : 0;
}

void kdr_progress_data_t::set_pilot_bit(int32_t index) {
    if (is_story_prologue() || index < 0 || index >= 32)
        return;
    words[35] |= 1u << index;
}

kdr_progress_data_t& progress_data() {
    // Shared by all callers while no profile block is set; nothing here copies it into a profile
    // later.
    static kdr_progress_data_t fallback;
    return active_profile_records.progress ? *active_profile_records.progress : fallback;
}
