#pragma once
// A player's saved settings, saved run and unlocks (unlock_state.h), and where the game finds the active
// user's records with the progress block and run tracker: plain game data that the game reads and
// writes, and that the frontend's profile data holds for each user. Temporary: only the settings
// record, the saved run's resumable byte, the unlock bits and the stored credits exist.
#include <cstdint>

#include "Game/World/GlobalData/unlock_state.h"

struct kdr_progress_data_t;
class kdr_run_tracker_t;

// The settings record; `options` is the option word (control presets, vibration, camera shake, filter,
// internal resolution, two views, wire texture, ...).
struct cProfileSettings {
    uint32_t options = 0x1BA00;
    uint8_t music_volume = 60;
    uint8_t sfx_volume = 60;
    uint8_t voice_volume = 60;
    uint8_t brightness = 50;
    uint8_t brightness_3d = 50;
    uint8_t mouse_sensitivity = 128;
    uint8_t padding[2] = {};

    // The stored byte (0 to 255) mapped into the global game data's mouse_sensitivity range.
    float GetMouseSensitivity() const;
};
static_assert(sizeof(cProfileSettings) == 12);

// The run the story menu can continue. Temporary: only its first byte, whether it can.
struct cSavedRun {
    uint8_t valid = 0;
};

// The active user's records. The frontend's profile system writes it when a user becomes active (or
// goes); a null pointer reads as the static default record. Temporary: no profile data is loaded yet,
// so only tests set it. A sign-out deletes the records: readers take them afresh at each use.
struct active_profile_records_t {
    cProfileSettings* settings = nullptr;
    cUnlockState* unlock_state = nullptr;
    cSavedRun* saved_run = nullptr;
    kdr_progress_data_t* progress = nullptr; // read by progress_data()
    kdr_run_tracker_t* run_tracker = nullptr; // read by run_tracker()
};
extern active_profile_records_t active_profile_records;

// The active user's settings, or the static default record when no user is active (never null).
cProfileSettings* GetActiveSettings();
// The active user's unlock record, or the static default record (never null).
cUnlockState* GetActiveUnlockState();
// The active user's saved run, or the static zeroed record (never null).
cSavedRun* GetActiveSavedRun();
// The active user's last chosen challenge := i; nothing without active profile data.
void SetActiveLastChallenge(int32_t i);
// Asks the active user's profile to save, at once or a second later; nothing without an active user.
void RequestActiveProfileSave(bool now);
