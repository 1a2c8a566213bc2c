#pragma once
// A player's saved settings, saved run and unlocks: plain game data that the game reads and writes, and
// that the frontend's profile data holds for each user. Temporary: only the settings record, the saved
// run's resumable byte, the unlock bits and the stored credits exist.
#include <cstdint>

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

// The unlock record: 64 unlock bits and the stored credits, which story runs add to their continues.
// By default pilot 0, planes 0, 3 and 5 and every gunner are unlocked.
struct cUnlockState {
    uint32_t bits[2] = {1u << 6 | 1u << 13 | 1u << 16 | 1u << 18 | 1u << 22 | 1u << 23 | 1u << 24, 0};
    uint16_t credits = 0;

    uint16_t GetCredits() const { return credits; }
    // Boss n (0 to 12) at bit n + 25; other numbers change nothing.
    void UnlockBoss(int32_t n);
    bool IsBossUnlocked(int32_t n) const;
    bool TestBit(uint32_t bit) const { return bit < 64 && (bits[bit / 32] >> (bit % 32)) & 1u; }
};

// The run the story menu can continue. Temporary: only its first byte, whether it can.
struct cSavedRun {
    uint8_t valid = 0;
};

// The active user's records. The frontend's profile system writes it when a user becomes active (or
// goes); a null pointer reads as the static default record. Temporary: no profile data is loaded yet,
// so nothing sets it.
struct active_profile_records_t {
    cProfileSettings* settings = nullptr;
    cUnlockState* unlock_state = nullptr;
    cSavedRun* saved_run = nullptr;
};
extern active_profile_records_t active_profile_records;

// The active user's settings, or the static default record when no user is active (never null).
cProfileSettings* GetActiveSettings();
// The active user's unlock record, or the static default record (never null).
cUnlockState* GetActiveUnlockState();
// The active user's saved run, or the static zeroed record (never null).
cSavedRun* GetActiveSavedRun();
