#pragma once
// A player's unlock record: 64 unlock bits (stages, pilots, planes, gunners, bosses, art filters, the
// alternative narration, the encyclopedia, challenges) and the stored credits that story runs add to
// their continues. Unlocking something new queues a notice for the unlock screen in the active
// profile's notice list.
#include <cstddef>
#include <cstdint>
#include <vector>

// What an unlock notice announces; index is the unlocked item (0 for the narration and encyclopedia).
struct cUnlockNotice {
    enum kind_t : int32_t {
        plane = 1,
        pilot = 2,
        gunner = 3,
        stage = 4,
        boss = 5,
        art_filter = 6,
        alternative_narration = 7,
        encyclopedia = 8,
        challenge = 9,
    };
    int32_t kind = 0;
    int32_t index = 0;

    bool operator==(const cUnlockNotice&) const = default;
};

// The notices waiting for the unlock screen, oldest first; never saved.
class cUnlockNoticeList {
public:
    // Appends, growing the storage to the needed count and four more at a time.
    void Add(cUnlockNotice notice);
    void Clear() { items_.clear(); }
    size_t Count() const { return items_.size(); }
    bool Empty() const { return items_.empty(); }
    const cUnlockNotice& operator[](size_t i) const { return items_[i]; }
    const std::vector<cUnlockNotice>& Items() const { return items_; }

private:
    std::vector<cUnlockNotice> items_;
};

struct cUnlockState {
    static constexpr size_t image_size = 12;
    static constexpr uint16_t max_credits = 999;

    // Bit layout: stage n (2-7) at n - 2, pilot n (0-6) at n + 6, plane n (0-8) at n + 13, gunner n
    // (0-2) at n + 22, boss n (0-12) at n + 25, art filter n (0-3) at n + 37 (boss 12 and art filter 0
    // share bit 37), the alternative narration at 41, the encyclopedia at 42, challenge n (1-14) at n + 42.
    static constexpr uint32_t default_bits0 =
        1u << 6 | 1u << 13 | 1u << 16 | 1u << 18 | 1u << 22 | 1u << 23 | 1u << 24;
    static constexpr int32_t stage_count = 8, pilot_count = 7, plane_count = 9, gunner_count = 3,
                             boss_count = 13, art_filter_count = 4, challenge_count = 15, chronome_count = 63;
    static constexpr uint32_t first_boss_bit = 25, last_boss_bit = 37;
    static constexpr uint32_t alternative_narration_bit = 41, encyclopedia_bit = 42;

    uint32_t bits[2] = {default_bits0, 0};
    uint16_t credits = 0;
    uint16_t padding = 0; // kept as read

    // Pilot 0, planes 0, 3 and 5 and every gunner; no credits.
    void SetDefaults() { *this = cUnlockState{}; }

    // Each sets its bit; when the bit was clear, a notice {kind, n} joins the active profile's list. A
    // number outside the item's range changes nothing.
    void UnlockPlane(int32_t n);
    void UnlockCharacter(int32_t n);
    void UnlockGunner(int32_t n);
    // Without `announce` the bit is set and no notice queued.
    void UnlockStage(int32_t n, bool announce = true);
    void UnlockBoss(int32_t n);
    void UnlockArtFilter(int32_t n);
    void UnlockAlternativeNarration();
    void UnlockEncyclopedia();
    // As UnlockStage.
    void UnlockChallenge(int32_t n, bool announce = true);

    // Availability; false for a number outside the item's range.
    bool IsStageAvailable(int32_t n) const;
    bool IsCharacterAvailable(int32_t n) const;
    bool IsPlaneAvailable(int32_t n) const;
    bool IsGunnerAvailable(int32_t n) const;
    bool IsAnyBossAvailable() const;
    bool IsBossAvailable(int32_t n) const;
    // Filters 2 or 3: the filter menu shows only when one of them is there.
    bool IsAnyArtFilterAvailable() const;
    // Filter 1 never is.
    bool IsArtFilterAvailable(int32_t n) const;
    bool IsAlternativeNarrationAvailable() const { return TestBit(alternative_narration_bit); }
    bool IsEncyclopediaAvailable() const { return TestBit(encyclopedia_bit); }
    bool IsChallengeAvailable(int32_t n) const;
    // A chronome (0-62) is offered when its pilot (the index modulo 7) is.
    bool IsChronomeEntryAvailable(int32_t i) const;

    // The raw bits, without notices: SetBit is true when the bit was clear; bits past 63 are none.
    bool SetBit(uint32_t bit);
    bool TestBit(uint32_t bit) const { return bit < 64 && (bits[bit / 32] >> (bit % 32)) & 1u; }

    uint16_t GetCredits() const { return credits; }
    // Adds n (a 16-bit count: callers pass the low 16 bits) and holds the sum at 999.
    void AddCredits(uint16_t n);

    // The record's 12 image bytes, field by field, little-endian.
    void ReadImage(const uint8_t* bytes);
    void WriteImage(uint8_t* bytes) const;

private:
    void Unlock(uint32_t bit, int32_t kind, int32_t index, bool announce = true);
};
