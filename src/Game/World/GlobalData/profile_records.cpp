/*
 * Gives the game one place to reach the active player's records, whoever is active. Each pointer
 * is tested at every call, so a returned record should be fetched again after a change of user.
 */
#include "Game/World/GlobalData/profile_records.h"

#include "Game/frontend_link.h"

active_profile_records_t active_profile_records;

namespace {
// The accessors hand these out as writable, so a change made without a user stays visible to later
// fallback readers.
cProfileSettings default_settings;
cUnlockState default_unlock_state;
cSavedRun default_saved_run;
} // namespace

cProfileSettings* GetActiveSettings() {
    return active_profile_records.settings ? active_profile_records.settings : &default_settings;
}
cUnlockState* GetActiveUnlockState() {
    return active_profile_records.unlock_state ? active_profile_records.unlock_state : &default_unlock_state;
}
cSavedRun* GetActiveSavedRun() {
    return active_profile_records.saved_run ? active_profile_records.saved_run : &default_saved_run;
}

bool AreUnlockNoticesWaiting() {
    return active_profile_records.unlock_notices && !active_profile_records.unlock_notices->Empty();
}

void SetActiveLastChallenge(int32_t i) {
    if (active_profile_records.selections)
        active_profile_records.selections->challenge = i;
}

void RequestActiveProfileSave(bool now) {
    // The hook is optional; without it the request is dropped.
    if (frontend_hooks.request_profile_save)
        frontend_hooks.request_profile_save(now);
}
