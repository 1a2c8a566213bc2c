#include "Game/World/GlobalData/profile_records.h"

#include "Game/World/GlobalData/global_data.h"
#include "Game/frontend_link.h"

active_profile_records_t active_profile_records;

namespace {
cProfileSettings default_settings;
cUnlockState default_unlock_state;
cSavedRun default_saved_run;
} // namespace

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

void SetActiveLastChallenge(int32_t i) {
    if (frontend_hooks.set_last_challenge)
        frontend_hooks.set_last_challenge(i);
}

void RequestActiveProfileSave(bool now) {
    if (frontend_hooks.request_profile_save)
        frontend_hooks.request_profile_save(now);
}
