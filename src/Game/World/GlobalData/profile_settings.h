#pragma once
// A player's settings record, the first block of the saved profile: the option word (control presets,
// art filter, internal resolution, vibration, screen shake, enemy bars, two views, subtitles, pick-up
// texts, voice-over, 7:3 picture), the three volumes, the two brightness values and the mouse
// sensitivity byte. Apply pushes it into the engine: group volumes, the voice-over variant, the
// internal render size, the two gamma values and, while the game screen runs, the art filter.
#include <cstddef>
#include <cstdint>

struct cProfileSettings {
    static constexpr size_t image_size = 12;
    static constexpr uint32_t default_options = 0x1BA00;

    // Option word fields and switches.
    static constexpr uint32_t gamepad_preset_mask = 0x7;      // bits 0-2: 0 a, 1 b, 2 c
    static constexpr uint32_t mouse_preset_mask = 0x18;       // bits 3-4
    static constexpr uint32_t keyboard_preset_mask = 0x60;    // bits 5-6
    static constexpr uint32_t art_filter_mask = 0x180;        // bits 7-8: filter 0-3
    static constexpr uint32_t resolution_mask = 0x600;        // bits 9-10: 0 two thirds, 1 x1, 2 x2 (3 x1)
    static constexpr uint32_t vibration_bit = 1u << 11;
    static constexpr uint32_t screen_shake_bit = 1u << 12;
    static constexpr uint32_t enemy_bars_bit = 1u << 13;
    static constexpr uint32_t two_view_bit = 1u << 14;
    static constexpr uint32_t subtitles_bit = 1u << 15;
    static constexpr uint32_t pickup_texts_bit = 1u << 16;
    static constexpr uint32_t original_voice_bit = 1u << 17;
    static constexpr uint32_t cinematic_bit = 1u << 18;       // the 7:3 picture
    static constexpr uint32_t render_bit_19 = 1u << 19;       // read by the frame render

    // The defaults; the sensitivity byte from the global game data's range when it exists, else 128.
    cProfileSettings() { SetDefaults(); }

    uint32_t options = default_options;
    uint8_t music_volume = 60;
    uint8_t sfx_volume = 60;
    uint8_t voice_volume = 60;
    uint8_t brightness = 50;
    uint8_t brightness_3d = 50;
    uint8_t mouse_sensitivity = 128;
    uint8_t padding[2] = {}; // kept as read

    void SetDefaults();
    // The display and sound part back to its defaults; the control presets, vibration and the
    // sensitivity byte stay.
    void ResetDisplay();

    // The stored byte (0 to 255) mapped into the global game data's mouse_sensitivity range.
    float GetMouseSensitivity() const;

    // Pushes the record into the engine; the internal render size only when `resolution` is set.
    void Apply(bool resolution);
    // The internal render size from the resolution field and the back buffer's width, in the 7:3 shape
    // when that bit is set.
    void ApplyResolution() const;
    // Both gamma values from the two brightness bytes.
    void ApplyGamma() const;

    uint32_t GetField(uint32_t mask) const;
    // Stores value into the field of the mask (bits above the field's width are dropped).
    void SetField(uint32_t mask, uint32_t value);
    void SetGamepadPreset(uint32_t preset) { SetField(gamepad_preset_mask, preset); }
    void SetMousePreset(uint32_t preset) { SetField(mouse_preset_mask, preset); }
    void SetKeyboardPreset(uint32_t preset) { SetField(keyboard_preset_mask, preset); }
    void SetArtFilter(uint32_t filter) { SetField(art_filter_mask, filter); }
    void SetResolution(uint32_t resolution) { SetField(resolution_mask, resolution); }
    uint32_t GetArtFilter() const { return GetField(art_filter_mask); }
    uint32_t GetResolution() const { return GetField(resolution_mask); }
    // Sets (on) or clears every bit of the mask.
    void SetOption(uint32_t mask, bool on) { options = on ? options | mask : options & ~mask; }
    bool IsOptionSet(uint32_t bit) const { return (options & bit) != 0; }

    // The record's 12 image bytes, field by field, little-endian.
    void ReadImage(const uint8_t* bytes);
    void WriteImage(uint8_t* bytes) const;
};

// The sensitivity byte of the global game data's default: int((clamp(d, lo, hi) - lo) x 255 / (hi - lo)),
// or 128 without global data or with a range that is empty or not finite.
uint8_t default_mouse_sensitivity_byte();

// Sets gamma value index (0 the 2D, 1 the 3D) from a brightness byte (held to 0-100):
// pow(base, (byte - 50) x multiplier / -100) with the global game data's gamma function.
void apply_gamma_value(int32_t index, uint8_t byte);

// The application's art-filter mode for an art filter 0-3.
int32_t art_filter_mode(uint32_t filter);
