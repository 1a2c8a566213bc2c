#pragma once
// A player's unlock record: 64 unlock bits (stages, pilots, planes, gunners, bosses, art filters, the
// alternative narration, the encyclopedia, challenges) and the stored credits that story runs add to
// their continues. Temporary: the bits and credits only; no unlock notices are queued yet.
#include <cstdint>

struct cUnlockState {
    static constexpr uint16_t max_credits = 999;

    // Bit layout: stage n (2-7) at n - 2, pilot n (0-6) at n + 6, plane n (0-8) at n + 13, gunner n
    // (0-2) at n + 22, boss n (0-12) at n + 25, art filter n (0-3) at n + 37 (boss 12 and art filter 0
    // share bit 37), the alternative narration at 41, the encyclopedia at 42, challenge n (1-14) at n + 42.
    // By default pilot 0, planes 0, 3 and 5 and every gunner are unlocked.
    uint32_t bits[2] = {1u << 6 | 1u << 13 | 1u << 16 | 1u << 18 | 1u << 22 | 1u << 23 | 1u << 24, 0};
    uint16_t credits = 0;

    // Each sets its bit; a number outside the item's range changes nothing.
    void UnlockPlane(int32_t n);
    void UnlockCharacter(int32_t n);
    void UnlockStage(int32_t n);
    void UnlockBoss(int32_t n);
    void UnlockArtFilter(int32_t n);
    void UnlockAlternativeNarration();
    void UnlockEncyclopedia();
    void UnlockChallenge(int32_t n);

    bool IsBossUnlocked(int32_t n) const;
    bool TestBit(uint32_t bit) const { return bit < 64 && (bits[bit / 32] >> (bit % 32)) & 1u; }

    uint16_t GetCredits() const { return credits; }
    // Adds n and holds the sum at 999.
    void AddCredits(uint32_t n);

private:
    // Bit first + n when n is in [lowest, lowest + count).
    void Unlock(uint32_t first, int32_t n, int32_t lowest, int32_t count);
};
