#pragma once
// A player's saved settings. Temporary: only the settings record with its defaults exists, and with no
// profile data loaded yet every reader gets the static default record.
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
};
static_assert(sizeof(cProfileSettings) == 12);

// The active user's settings, or the static default record when no user is active (never null).
cProfileSettings* GetActiveSettings();
