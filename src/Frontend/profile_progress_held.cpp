/*
 * Decodes two profile images into temporary objects and compares them group by group; the first
 * shortfall ends the comparison with false. Equal images hold each other, while two that each have
 * something the other lacks hold neither way.
 */
#include "Frontend/profile_progress_held.h"

#include "Frontend/profile_image.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/GlobalData/unlock_state.h"

namespace {

using progress = kdr_progress_data_t;

// No bit of other may be missing from word: 0b0110 holds 0b0010, but not 0b1000, which is left
// over after the mask.
bool bits_held(uint32_t word, uint32_t other) { return (other & ~word) == 0; }

} // namespace

bool holds_progress_of(const std::vector<uint8_t>& image, const std::vector<uint8_t>& other) {
    // Checked before any decoding, since the reads below take bare pointers without a length.
    if (image.size() < profile_image::size || other.size() < profile_image::size)
        return false;
    progress a, b;
    a.read_bytes(image.data() + profile_image::progress_offset);
    b.read_bytes(other.data() + profile_image::progress_offset);
    for (uint32_t w = 0; w < progress::flag_count / 32; ++w)
        if (!bits_held(a.words[w], b.words[w]))
            return false;
    for (uint32_t i = 0; i < progress::counter_count; ++i)
        if (a.counter(i) < b.counter(i))
            return false;
    for (uint32_t s = 0; s < progress::set_count; ++s)
        if (!bits_held(a.set_word(s), b.set_word(s)))
            return false;
    for (int32_t stage = 0; stage < int32_t(progress::stage_count); ++stage)
        if (!bits_held(a.stage_word(stage), b.stage_word(stage)))
            return false;
    if (!bits_held(a.pilot_bits(), b.pilot_bits()) || a.play_seconds() < b.play_seconds())
        return false;
    // The unlock bits; the credits are left out, for they come only with play seconds and achievement
    // rules, which are compared above.
    cUnlockState ua, ub;
    ua.ReadImage(image.data() + profile_image::unlocks_offset);
    ub.ReadImage(other.data() + profile_image::unlocks_offset);
    return bits_held(ua.bits[0], ub.bits[0]) && bits_held(ua.bits[1], ub.bits[1]);
}
