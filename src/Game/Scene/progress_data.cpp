#include "Game/Scene/progress_data.h"

#include <bit>
#include <cstring>
#include <iterator>

#include "Game/Scene/achievement_rules.h"
#include "Game/Scene/chronome.h"
#include "Game/Scene/game_modes.h"
#include "Game/World/GlobalData/image_bytes.h"
#include "Game/World/GlobalData/profile_records.h"

namespace {

// Sets the bit of the word; true when it was clear.
bool set_word_bit(uint32_t& word, uint32_t bit) {
    const uint32_t mask = 1u << bit;
    if (word & mask)
        return false;
    word |= mask;
    return true;
}

// Play-time thresholds that each add credits: half an hour to ten hours one each, fifteen hours 999.
constexpr uint32_t one_credit_thresholds[] = {1800, 3600, 7200, 10800, 18000, 36000};
constexpr uint32_t fifteen_hours = 54000;

constexpr uint32_t set_sizes[] = {7, 13};

} // namespace

void kdr_progress_data_t::set_flag(uint32_t bit) {
    if (is_story_prologue() || bit >= flag_count)
        return;
    if (set_word_bit(words[bit / 32], bit % 32))
        evaluate_achievements(*this);
}

void kdr_progress_data_t::add_counter(uint32_t index, uint32_t amount) {
    if (is_story_prologue() || index >= counter_count)
        return;
    words[first_counter_word + index] += amount;
    evaluate_achievements(*this);
}

void kdr_progress_data_t::set_set_bit(uint32_t set, uint32_t bit) {
    if (is_story_prologue() || set >= set_count || bit >= 32)
        return;
    if (set_word_bit(words[first_set_word + set], bit))
        evaluate_achievements(*this);
}

void kdr_progress_data_t::set_chronome_bit(int32_t index) {
    if (is_story_prologue() || index < 0 || index >= chronome_index_count)
        return;
    if (set_word_bit(words[first_chronome_word + uint32_t(index) / 32], uint32_t(index) % 32))
        evaluate_achievements(*this);
}

void kdr_progress_data_t::set_stage_bits(int32_t stage, uint32_t mask) {
    if (is_story_prologue() || stage < 0 || stage >= int32_t(stage_count))
        return;
    uint32_t& word = words[first_stage_word + uint32_t(stage)];
    if ((word | mask) == word)
        return;
    word |= mask;
    evaluate_achievements(*this);
}

void kdr_progress_data_t::set_stage_plane_type(int32_t stage, int32_t plane) {
    const int32_t type = plane_type(plane);
    if (type >= 0)
        set_stage_bits(stage, 1u << type);
}

void kdr_progress_data_t::set_pilot_bit(int32_t index) {
    if (is_story_prologue() || index < 0 || index >= int32_t(pilot_count))
        return;
    if (set_word_bit(words[pilot_word], uint32_t(index)))
        evaluate_achievements(*this);
}

void kdr_progress_data_t::add_play_seconds(uint32_t seconds) {
    if (is_story_prologue())
        return;
    const uint32_t old_seconds = words[play_seconds_word];
    const uint32_t new_seconds = old_seconds + seconds;
    words[play_seconds_word] = new_seconds;
    // Unsigned: a sum that wraps crosses nothing.
    const auto crossed = [&](uint32_t t) { return old_seconds < t && t <= new_seconds; };
    uint32_t credits = 0;
    for (uint32_t t : one_credit_thresholds)
        credits += crossed(t) ? 1 : 0;
    if (crossed(fifteen_hours))
        credits += 999;
    if (credits & 0xFFFFu)
        GetActiveUnlockState()->AddCredits(credits & 0xFFFFu);
    evaluate_achievements(*this);
}

void kdr_progress_data_t::reset_piano_timer() {
    if (is_story_prologue() || words[piano_seconds_word] == words[play_seconds_word])
        return;
    words[piano_seconds_word] = words[play_seconds_word];
    evaluate_achievements(*this);
}

void kdr_progress_data_t::set_bit(uint32_t bit) {
    if (bit >= flag_count)
        return;
    if (set_word_bit(words[bit / 32], bit % 32))
        evaluate_achievements(*this);
}

void kdr_progress_data_t::clear() {
    // Bytes 0 to 152: every word but the last, and the guard byte of the last.
    std::memset(words, 0, sizeof(uint32_t) * (word_count - 1));
    set_guard_byte(0);
}

bool kdr_progress_data_t::test_chronome_bit(int32_t index) const {
    return index >= 0 && index < chronome_index_count &&
           (words[first_chronome_word + uint32_t(index) / 32] >> (uint32_t(index) % 32)) & 1u;
}

uint32_t kdr_progress_data_t::chronome_count() const {
    return uint32_t(std::popcount(words[first_chronome_word]) + std::popcount(words[first_chronome_word + 1]));
}

uint32_t kdr_progress_data_t::stage_word(int32_t stage) const {
    return stage >= 0 && stage < int32_t(stage_count) ? words[first_stage_word + uint32_t(stage)] : 0;
}

bool kdr_progress_data_t::story_stages_have(uint32_t bit) const {
    for (int32_t stage = 1; stage <= 7; ++stage)
        if (!((stage_word(stage) >> bit) & 1u))
            return false;
    return true;
}

bool kdr_progress_data_t::any_stage_with_all_plane_types() const {
    for (uint32_t stage = 0; stage < stage_count; ++stage)
        if ((words[first_stage_word + stage] & 7u) == 7u)
            return true;
    return false;
}

void kdr_progress_data_t::read_bytes(const uint8_t* bytes) {
    for (uint32_t i = 0; i < word_count; ++i, bytes += 4)
        words[i] = image_load_u32(bytes);
}

kdr_progress_data_t& progress_data() {
    static kdr_progress_data_t fallback;
    return active_profile_records.progress ? *active_profile_records.progress : fallback;
}

// ---- Generic rule predicates

bool flag_held(const kdr_progress_data_t& block, uint32_t bit, uint32_t& current, uint32_t& target) {
    if (block.test_flag(bit))
        return true;
    current = 0;
    target = 1;
    return false;
}

namespace {
bool at_least(uint32_t value, uint32_t n, uint32_t& current, uint32_t& target) {
    current = value;
    target = n;
    return value >= n;
}
} // namespace

bool counter_at_least(const kdr_progress_data_t& block, uint32_t index, uint32_t n, uint32_t& current,
                      uint32_t& target) {
    return at_least(block.counter(index), n, current, target);
}

bool set_full(const kdr_progress_data_t& block, uint32_t set, uint32_t& current, uint32_t& target) {
    const uint32_t size = set < std::size(set_sizes) ? set_sizes[set] : 32;
    return at_least(uint32_t(std::popcount(block.set_word(set))), size, current, target);
}

bool pilots_at_least(const kdr_progress_data_t& block, uint32_t n, uint32_t& current, uint32_t& target) {
    return at_least(uint32_t(std::popcount(block.pilot_bits())), n, current, target);
}

bool chronomes_at_least(const kdr_progress_data_t& block, uint32_t n, uint32_t& current, uint32_t& target) {
    return at_least(block.chronome_count(), n, current, target);
}

bool play_hours_at_least(const kdr_progress_data_t& block, uint32_t hours, uint32_t& current, uint32_t& target) {
    return at_least(block.play_seconds(), hours * 3600, current, target);
}

bool all_plane_types_on_a_stage(const kdr_progress_data_t& block, uint32_t& current, uint32_t& target) {
    if (block.any_stage_with_all_plane_types())
        return true;
    current = 0;
    target = 1;
    return false;
}
