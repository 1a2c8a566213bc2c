#include "Frontend/profile_data.h"

#include "Game/World/GlobalData/global_data.h"

namespace {
cProfileSettings default_settings;
cUnlockState default_unlock_state;
} // namespace

float cProfileSettings::GetMouseSensitivity() const {
    const sensitivity_range_t range = kdr_global_data ? kdr_global_data->mouse_sensitivity : sensitivity_range_t{};
    return range.minimum + (range.maximum - range.minimum) * float(mouse_sensitivity) / 255.0f;
}

// Temporary: no profile data is loaded yet, so there is never an active user's record.
cProfileSettings* GetActiveSettings() { return &default_settings; }
cUnlockState* GetActiveUnlockState() { return &default_unlock_state; }
