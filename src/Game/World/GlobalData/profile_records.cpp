#include "Game/World/GlobalData/profile_records.h"

#include "Game/World/GlobalData/global_data.h"

active_profile_records_t active_profile_records;

namespace {
cProfileSettings default_settings;
cUnlockState default_unlock_state;
cSavedRun default_saved_run;

constexpr int32_t boss_count = 13;
constexpr uint32_t first_boss_bit = 25;
} // namespace

void cUnlockState::UnlockBoss(int32_t n) {
    if (n < 0 || n >= boss_count)
        return;
    const uint32_t bit = first_boss_bit + uint32_t(n);
    bits[bit / 32] |= 1u << (bit % 32);
}

bool cUnlockState::IsBossUnlocked(int32_t n) const { return n >= 0 && n < boss_count && TestBit(first_boss_bit + uint32_t(n)); }

float cProfileSettings::GetMouseSensitivity() const {
    const sensitivity_range_t range = kdr_global_data ? kdr_global_data->mouse_sensitivity : sensitivity_range_t{};
    return range.minimum + (range.maximum - range.minimum) * float(mouse_sensitivity) / 255.0f;
}

cProfileSettings* GetActiveSettings() {
    return active_profile_records.settings ? active_profile_records.settings : &default_settings;
}
cUnlockState* GetActiveUnlockState() {
    return active_profile_records.unlock_state ? active_profile_records.unlock_state : &default_unlock_state;
}
cSavedRun* GetActiveSavedRun() {
    return active_profile_records.saved_run ? active_profile_records.saved_run : &default_saved_run;
}
