#pragma once
// A player's saved settings and unlocks. Temporary: only the settings record and the stored credits
// exist, and with no profile data loaded yet every reader gets the static default records.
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

// The unlock record. Temporary: only the stored credits, which story runs add to their continues.
struct cUnlockState {
    uint16_t credits = 0;

    uint16_t GetCredits() const { return credits; }
};

// The active user's settings, or the static default record when no user is active (never null).
cProfileSettings* GetActiveSettings();
// The active user's unlock record, or the static default record (never null).
cUnlockState* GetActiveUnlockState();
