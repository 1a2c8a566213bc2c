#pragma once
// The numbers and small records of the audio stand-in. Mode bits, speaker modes, output types and
// time units keep the audio library's documented values, typed in here, so code written against
// the library keeps its meaning.
#include <cstdint>

namespace platform {

enum class audio_result : int32_t {
    ok = 0,
    invalid_handle,   // a stopped, ended or released channel or sound, or another system's
    invalid_param,    // a value out of range, a null pointer where one is needed
    not_ready,        // the system is not initialised (or already is, for set-up calls)
    refused,          // an injected fault, or no free channel
    bad_data,         // bytes the decoder cannot read
};
constexpr bool audio_ok(audio_result r) { return r == audio_result::ok; }

enum class audio_speaker_mode : int32_t {
    unknown = 0, // the library's "default": not chosen yet
    raw = 1,
    mono = 2,
    stereo = 3,
    quad = 4,
    surround = 5,
    five_one = 6,
    seven_one = 7,
};
// Output speakers of a mode; raw takes the raw speaker count given with it; unknown has none.
int32_t audio_speaker_count(audio_speaker_mode mode, int32_t raw_speakers);

enum class audio_output : int32_t {
    automatic = 0,
    unknown = 1,
    no_sound = 2,
};

// Mode bits of sounds and channels.
constexpr uint32_t audio_mode_loop_off = 0x00000001;
constexpr uint32_t audio_mode_loop_normal = 0x00000002;
constexpr uint32_t audio_mode_loop_bidi = 0x00000004;
constexpr uint32_t audio_mode_2d = 0x00000008;
constexpr uint32_t audio_mode_3d = 0x00000010;
constexpr uint32_t audio_mode_create_compressed_sample = 0x00000200;
constexpr uint32_t audio_mode_open_memory = 0x00000800;
constexpr uint32_t audio_mode_linear_rolloff = 0x00200000;
constexpr uint32_t audio_mode_low_memory = 0x08000000;
constexpr uint32_t audio_mode_loop_bits = audio_mode_loop_off | audio_mode_loop_normal | audio_mode_loop_bidi;

enum class audio_time_unit : uint32_t {
    ms = 1,
    pcm = 2,
};

// The most output speakers (7.1) and the most input channels a mix matrix takes.
constexpr int32_t audio_max_speakers = 8;
constexpr int32_t audio_max_inputs = 8;
// The most channels init takes.
constexpr int32_t audio_max_channels = 4095;

// The advanced settings: the record the library expects is 108 bytes long and says so in its size
// field; the stand-in keeps the fields it reads.
constexpr int32_t audio_advanced_settings_size = 108;
struct audio_advanced_settings_t {
    int32_t size = 0;
    int32_t max_mpeg_codecs = 0; // 0 leaves the library's default
    int32_t max_adpcm_codecs = 0;
    int32_t max_vorbis_codecs = 0;
    int32_t max_pcm_codecs = 0;
};

// The extended information of a sound created from memory: 148 bytes in the library, whose length
// field is the byte count of the data.
constexpr int32_t audio_create_info_size = 148;
struct audio_create_info_t {
    int32_t size = 0;
    uint32_t length = 0;
};

struct audio_vector_t {
    float x = 0, y = 0, z = 0;
    bool operator==(const audio_vector_t&) const = default;
};

} // namespace platform
