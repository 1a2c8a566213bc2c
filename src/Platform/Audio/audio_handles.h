#pragma once
// Sounds and channels of the headless mixer are handles: the system that made them, a slot and the
// slot's generation. A channel that was stopped or ended, or a sound that was released, leaves its
// handle stale: every call on it fails with invalid_handle and does nothing. The empty handle
// compares equal to nullptr.
#include <cstddef>
#include <cstdint>

#include "Platform/Audio/audio_types.h"

namespace platform {

class audio_channel_group_t;

struct audio_handle_t {
    uint32_t system = 0;
    uint32_t slot = 0;
    uint32_t generation = 0;
    bool operator==(const audio_handle_t&) const = default;
};

class audio_sound_t {
public:
    audio_sound_t() = default;
    explicit audio_sound_t(audio_handle_t h) : handle_(h) {}

    explicit operator bool() const { return handle_.slot != 0; }
    bool operator==(const audio_sound_t&) const = default;
    bool operator==(std::nullptr_t) const { return handle_.slot == 0; }
    const audio_handle_t& handle() const { return handle_; }

    // Stops the sound's channels and frees it.
    audio_result release();
    // The channel count and sample rate of the data.
    audio_result get_format(int32_t* channels, int32_t* rate) const;
    audio_result get_length(uint32_t* length, audio_time_unit unit) const;
    audio_result get_mode(uint32_t* mode) const;

private:
    audio_handle_t handle_;
};

class audio_channel_t {
public:
    audio_channel_t() = default;
    explicit audio_channel_t(audio_handle_t h) : handle_(h) {}

    explicit operator bool() const { return handle_.slot != 0; }
    bool operator==(const audio_channel_t&) const = default;
    bool operator==(std::nullptr_t) const { return handle_.slot == 0; }
    const audio_handle_t& handle() const { return handle_; }

    audio_result stop();
    audio_result is_playing(bool* playing) const;
    audio_result set_paused(bool paused);
    audio_result get_paused(bool* paused) const;
    audio_result set_volume(float volume);
    audio_result get_volume(float* volume) const;
    audio_result set_mute(bool mute);
    audio_result get_mute(bool* mute) const;
    audio_result set_pitch(float pitch);
    audio_result get_pitch(float* pitch) const;
    // 0 (most important) to 256.
    audio_result set_priority(int32_t priority);
    audio_result get_priority(int32_t* priority) const;
    audio_result set_mode(uint32_t mode);
    audio_result get_mode(uint32_t* mode) const;
    // Output speakers as rows, input channels as columns, row after row; a row holds in_hop floats
    // (0: as many as inputs). Null puts the default mix back.
    audio_result set_mix_matrix(const float* matrix, int32_t outputs, int32_t inputs, int32_t in_hop = 0);
    audio_result get_mix_matrix(float* matrix, int32_t* outputs, int32_t* inputs, int32_t in_hop = 0) const;
    // Null leaves that vector as it is.
    audio_result set_3d_attributes(const audio_vector_t* position, const audio_vector_t* velocity);
    audio_result get_3d_attributes(audio_vector_t* position, audio_vector_t* velocity) const;
    audio_result set_3d_min_max_distance(float minimum, float maximum);
    audio_result get_3d_min_max_distance(float* minimum, float* maximum) const;
    // The loop end is inclusive: after it comes the loop start.
    audio_result set_loop_points(uint32_t start, audio_time_unit start_unit, uint32_t end, audio_time_unit end_unit);
    audio_result get_loop_points(uint32_t* start, audio_time_unit start_unit, uint32_t* end,
                                 audio_time_unit end_unit) const;
    // -1 loops for ever, 0 plays on past the loop end, n wraps n more times.
    audio_result set_loop_count(int32_t count);
    audio_result get_loop_count(int32_t* count) const;
    audio_result set_position(uint32_t position, audio_time_unit unit);
    audio_result get_position(uint32_t* position, audio_time_unit unit) const;
    audio_result is_virtual(bool* is_virtual) const;
    audio_result get_channel_group(audio_channel_group_t** group) const;
    audio_result get_current_sound(audio_sound_t* sound) const;

private:
    audio_handle_t handle_;
};

} // namespace platform
