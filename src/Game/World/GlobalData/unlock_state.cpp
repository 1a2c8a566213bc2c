#include "Game/World/GlobalData/unlock_state.h"

void cUnlockState::Unlock(uint32_t first, int32_t n, int32_t lowest, int32_t count) {
    if (n < lowest || n >= lowest + count)
        return;
    const uint32_t bit = first + uint32_t(n - lowest);
    bits[bit / 32] |= 1u << (bit % 32);
}

void cUnlockState::UnlockStage(int32_t n) { Unlock(0, n, 2, 6); }
void cUnlockState::UnlockCharacter(int32_t n) { Unlock(6, n, 0, 7); }
void cUnlockState::UnlockPlane(int32_t n) { Unlock(13, n, 0, 9); }
void cUnlockState::UnlockBoss(int32_t n) { Unlock(25, n, 0, 13); }
void cUnlockState::UnlockArtFilter(int32_t n) { Unlock(37, n, 0, 4); }
void cUnlockState::UnlockAlternativeNarration() { Unlock(41, 0, 0, 1); }
void cUnlockState::UnlockEncyclopedia() { Unlock(42, 0, 0, 1); }
void cUnlockState::UnlockChallenge(int32_t n) { Unlock(43, n, 1, 14); }

bool cUnlockState::IsBossUnlocked(int32_t n) const { return n >= 0 && n < 13 && TestBit(25 + uint32_t(n)); }

void cUnlockState::AddCredits(uint32_t n) {
    const uint32_t sum = uint32_t(credits) + n;
    credits = uint16_t(sum < max_credits && sum >= n ? sum : max_credits);
}
