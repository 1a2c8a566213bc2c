/*
 * Keeps a player's options as a bit word and a few bytes, and pushes them into sound, display and
 * application state. ReadImage and WriteImage move the record to and from its 12-byte saved form,
 * and Apply makes the values take effect. Bytes are stored as read and limited only when used.
 * Ranges and curve constants come from kdr_global_data, with built-in values while that is null.
 */
#include "Game/World/GlobalData/profile_settings.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "App/application.h"
#include "Core/startup_values.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/image_bytes.h"
#include "Game/frontend_link.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Render/device.h"
#include "Render/gamma_values.h"
#include "Sound/sound.h"
#include "Sound/sound_entity.h"

namespace {

// The frontend state in which the game screen runs: only then does the art filter reach the picture.
constexpr int32_t in_game_state = 7;

// A volume or brightness byte as the engine takes it: a damaged record could hold up to 255.
uint8_t percent(uint8_t byte) { return std::min<uint8_t>(byte, 100); }

void set_group_volume(platform::audio_channel_group_t* group, uint8_t byte) {
    if (group)
        group->set_volume(float(percent(byte)) * 0.01f);
}

} // namespace

// The reverse of GetMouseSensitivity. For a range of 1 to 5 with default 2, it computes 1 * 255 /
// 4 = 63.75 and stores 63, which reads back as about 1.99.
uint8_t default_mouse_sensitivity_byte() {
    if (!kdr_global_data)
        return 128;
    const sensitivity_range_t& r = kdr_global_data->mouse_sensitivity;
    const double lo = r.minimum, hi = r.maximum, d = r.default_value;
    // An empty or reversed range would divide by zero or flip the scale; the middle byte is used
    // instead.
    if (!std::isfinite(lo) || !std::isfinite(hi) || !std::isfinite(d) || !(hi > lo))
        return 128;
    return uint8_t((std::clamp(d, lo, hi) - lo) * 255.0 / (hi - lo));
}

void apply_gamma_value(int32_t index, uint8_t byte) {
    if (index < 0 || index > 1)
        return;
    const gamma_function_t f = kdr_global_data ? kdr_global_data->gamma_function : gamma_function_t{};
    // Byte 50 gives exponent 0 and so gamma 1. With base 4 and multiplier 1, byte 100 gives 0.5
    // and byte 0 gives 2.
    gamma_values[index] = std::pow(f.base, float(int32_t(percent(byte)) - 50) * f.exponent_multiplier / -100.0f);
}

int32_t art_filter_mode(uint32_t filter) {
    // The setting's order differs from the application's mode numbers: setting 1 is mode 4,
    // setting 2 is mode 1.
    static constexpr int32_t modes[4] = {0, 4, 1, 3};
    return modes[filter & 3];
}

void cProfileSettings::SetDefaults() {
    options = default_options;
    music_volume = sfx_volume = voice_volume = 60;
    brightness = brightness_3d = 50;
    mouse_sensitivity = default_mouse_sensitivity_byte();
    padding[0] = padding[1] = 0;
}

void cProfileSettings::ResetDisplay() {
    // Clears seven bits and sets five others; the remaining options and the mouse sensitivity stay
    // as the player left them.
    options = (options & ~0xE4580u) | 0x1B200u;
    music_volume = sfx_volume = voice_volume = 60;
    brightness = brightness_3d = 50;
}

float cProfileSettings::GetMouseSensitivity() const {
    const sensitivity_range_t range = kdr_global_data ? kdr_global_data->mouse_sensitivity : sensitivity_range_t{};
    return range.minimum + (range.maximum - range.minimum) * float(mouse_sensitivity) / 255.0f;
}

uint32_t cProfileSettings::GetField(uint32_t mask) const {
    // The shift follows the mask's lowest set bit: mask 0x30 on options 0x25 gives 2. A zero mask
    // would shift by 32, which is undefined.
    return mask ? (options & mask) >> std::countr_zero(mask) : 0;
}

void cProfileSettings::SetField(uint32_t mask, uint32_t value) {
    if (mask)
        options = (options & ~mask) | ((value << std::countr_zero(mask)) & mask);
}

void cProfileSettings::Apply(bool resolution) {
    // Done once, before ApplyResolution reads the field, and even when resolution is false.
    if (default_gfx_quality) {
        SetResolution(1);
        default_gfx_quality = 0;
    }
    set_group_volume(sound_groups.effect, sfx_volume);
    set_group_volume(sound_groups.music, music_volume);
    set_group_volume(sound_groups.voice, voice_volume);
    qorrender::set_two_view(IsOptionSet(two_view_bit) && qorrender::two_view().available);
    sound_voice_language_index = IsOptionSet(original_voice_bit) ? 0 : 1;
    if (resolution)
        ApplyResolution();
    ApplyGamma();
    qorrender::refresh_display_settings();
    if (application && frontend_get_state() == in_game_state)
        application->final_filter_mode = art_filter_mode(GetArtFilter());
}

void cProfileSettings::ApplyResolution() const {
    if (!application)
        return;
    // Without a back buffer (no device, or one lost or due for a reset) the width would read 0, which
    // releases the render targets: the size stays as it is.
    const int32_t w = qorrender::back_buffer_width();
    if (w <= 0)
        return;
    int32_t width = w;
    switch (GetResolution()) {
    // Multiplying first limits rounding to one division: 1920 gives 1280, and 1366 gives 910.
    case 0: width = 2 * w / 3; break;
    case 2: width = 2 * w; break;
    default: break;
    }
    application->set_resolution(width, IsOptionSet(cinematic_bit));
}

void cProfileSettings::ApplyGamma() const {
    apply_gamma_value(0, brightness);
    apply_gamma_value(1, brightness_3d);
}

// Needs 12 readable bytes. The padding is carried along so that a record is written back
// unchanged.
void cProfileSettings::ReadImage(const uint8_t* b) {
    options = image_load_u32(b);
    music_volume = b[4];
    sfx_volume = b[5];
    voice_volume = b[6];
    brightness = b[7];
    brightness_3d = b[8];
    mouse_sensitivity = b[9];
    padding[0] = b[10];
    padding[1] = b[11];
}

void cProfileSettings::WriteImage(uint8_t* b) const {
    // The offsets must mirror ReadImage, or saved records would load into the wrong fields.
    image_store_u32(b, options);
    b[4] = music_volume;
    b[5] = sfx_volume;
    b[6] = voice_volume;
    b[7] = brightness;
    b[8] = brightness_3d;
    b[9] = mouse_sensitivity;
    b[10] = padding[0];
    b[11] = padding[1];
}
