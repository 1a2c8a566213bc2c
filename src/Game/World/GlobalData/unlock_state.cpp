/*
 * Turns item numbers into bits of one 64-bit unlock record and answers availability from the same
 * bits. The Unlock methods check the number's range and then go through Unlock(), where SetBit()
 * reports whether the bit was new; only a new bit can queue a notice in the active profile's list.
 * The availability tests repeat the same offsets, so an offset changed on one side must change on
 * the other. Some items are offered whatever their bit says.
 */
#include "Game/World/GlobalData/unlock_state.h"

#include <algorithm>

#include "Game/World/GlobalData/image_bytes.h"
#include "Game/World/GlobalData/profile_records.h"

namespace {

// count is the exclusive upper bound, not a length from first: in_range(n, 2, 8) accepts 2 to 7.
bool in_range(int32_t n, int32_t first, int32_t count) { return n >= first && n < count; }

} // namespace

void cUnlockNoticeList::Add(cUnlockNotice notice) {
    // A full list reserves five more places: the first notice makes room for at least 5.
    if (items_.size() == items_.capacity())
        items_.reserve(items_.size() + 1 + 4);
    items_.push_back(notice);
}

void cUnlockState::Unlock(uint32_t bit, int32_t kind, int32_t index, bool announce) {
    // SetBit() stands first so that the bit is stored even when nothing is announced or no notice
    // list exists.
    if (SetBit(bit) && announce && active_profile_records.unlock_notices)
        active_profile_records.unlock_notices->Add({kind, index});
}

void cUnlockState::UnlockPlane(int32_t n) {
    if (in_range(n, 0, plane_count))
        Unlock(uint32_t(n) + 13, cUnlockNotice::plane, n);
}

void cUnlockState::UnlockCharacter(int32_t n) {
    if (in_range(n, 0, pilot_count))
        Unlock(uint32_t(n) + 6, cUnlockNotice::pilot, n);
}

void cUnlockState::UnlockGunner(int32_t n) {
    if (in_range(n, 0, gunner_count))
        Unlock(uint32_t(n) + 22, cUnlockNotice::gunner, n);
}

void cUnlockState::UnlockStage(int32_t n, bool announce) {
    // Stages 0 and 1 have no bit; n - 2 would wrap for them, so the range starts at 2.
    if (in_range(n, 2, stage_count))
        Unlock(uint32_t(n) - 2, cUnlockNotice::stage, n, announce);
}

void cUnlockState::UnlockBoss(int32_t n) {
    if (in_range(n, 0, boss_count))
        Unlock(first_boss_bit + uint32_t(n), cUnlockNotice::boss, n);
}

void cUnlockState::UnlockArtFilter(int32_t n) {
    if (in_range(n, 0, art_filter_count))
        Unlock(uint32_t(n) + 37, cUnlockNotice::art_filter, n);
}

void cUnlockState::UnlockAlternativeNarration() {
    Unlock(alternative_narration_bit, cUnlockNotice::alternative_narration, 0);
}

void cUnlockState::UnlockEncyclopedia() { Unlock(encyclopedia_bit, cUnlockNotice::encyclopedia, 0); }

void cUnlockState::UnlockChallenge(int32_t n, bool announce) {
    // Challenge 0 has no bit of its own: 0 + 42 would set the encyclopedia's.
    if (in_range(n, 1, challenge_count))
        Unlock(uint32_t(n) + 42, cUnlockNotice::challenge, n, announce);
}

bool cUnlockState::IsStageAvailable(int32_t n) const {
    return in_range(n, 0, stage_count) && (n <= 1 || TestBit(uint32_t(n) - 2));
}

bool cUnlockState::IsCharacterAvailable(int32_t n) const {
    return in_range(n, 0, pilot_count) && (n == 0 || TestBit(uint32_t(n) + 6));
}

bool cUnlockState::IsPlaneAvailable(int32_t n) const {
    return in_range(n, 0, plane_count) && (n == 0 || n == 3 || n == 5 || TestBit(uint32_t(n) + 13));
}

bool cUnlockState::IsGunnerAvailable(int32_t n) const { return in_range(n, 0, gunner_count); }

bool cUnlockState::IsAnyBossAvailable() const {
    for (uint32_t bit = first_boss_bit; bit <= last_boss_bit; ++bit)
        if (TestBit(bit))
            return true;
    return false;
}

bool cUnlockState::IsBossAvailable(int32_t n) const {
    return in_range(n, 0, boss_count) && TestBit(first_boss_bit + uint32_t(n));
}

bool cUnlockState::IsAnyArtFilterAvailable() const { return TestBit(39) || TestBit(40); }

bool cUnlockState::IsArtFilterAvailable(int32_t n) const {
    return in_range(n, 0, art_filter_count) && n != 1 && TestBit(uint32_t(n) + 37);
}

bool cUnlockState::IsChallengeAvailable(int32_t n) const {
    return in_range(n, 0, challenge_count) && (n == 0 || TestBit(uint32_t(n) + 42));
}

bool cUnlockState::IsChronomeEntryAvailable(int32_t i) const {
    // The range test runs first, so a negative index never reaches the modulo. Entry 9 asks for
    // pilot 2, bit 8.
    return in_range(i, 0, chronome_count) && IsCharacterAvailable(i % 7);
}

bool cUnlockState::SetBit(uint32_t bit) {
    // A bit past 63 reports false just like one already set, so neither leads to a notice.
    if (bit >= 64 || TestBit(bit))
        return false;
    // Bit 37 lands in bits[1] at position 5.
    bits[bit / 32] |= 1u << (bit % 32);
    return true;
}

void cUnlockState::AddCredits(uint16_t n) {
    // Summed wide: a 16-bit sum would wrap 999 + 64537 round to 0.
    credits = uint16_t(std::min<uint32_t>(uint32_t(credits) + n, max_credits));
}

// The caller must supply 12 readable bytes; no length is checked here.
void cUnlockState::ReadImage(const uint8_t* b) {
    bits[0] = image_load_u32(b);
    bits[1] = image_load_u32(b + 4);
    credits = image_load_u16(b + 8);
    padding = image_load_u16(b + 10);
}

void cUnlockState::WriteImage(uint8_t* b) const {
    image_store_u32(b, bits[0]);
    image_store_u32(b + 4, bits[1]);
    image_store_u16(b + 8, credits);
    image_store_u16(b + 10, padding);
}
