#pragma once
// The audio stand-in: a deterministic mixer whose state lives on the main thread. A system is set up
// (software format, output, advanced settings) and initialised with a count of channels; it owns the
// channel-group tree, sounds made from MP3 bytes in memory (length, rate and channels read by the
// decoder) and channels that play them. update() moves every channel that neither it nor any of its
// groups pauses on by the platform clock's time since the last update, times the sound's rate and
// every pitch up the tree; a looping channel wraps at its loop end, any other ends at the sound's
// length. The state is there for tests to read.
//
// Headless by default: nothing is heard and nothing is decoded. When the run has opened an output
// (audio_output.h: the audio device or a WAV file) the system initialised then mixes into it what its
// state says: each update renders the time it moved on by (48 kHz frames, rounded over the run so
// none are lost), every playing channel's sound resampled by its rate times every pitch up the tree,
// at its volume times every group's up the tree through its mix matrix (positional ones placed from
// the listener instead), silent when it or a group above is muted. Sounds of up to five seconds are
// decoded whole when made; longer ones (music) are decoded as they play, from their compressed bytes.
// The update works out what each channel is heard as and moves it on; the rendering and the writing
// run beside it on the mixer's thread (audio_mixer.h), in the same order, to the same bytes. A channel
// stopped while it is heard (its own stop, its group's, its sound's release) is gone at once, as the
// state says, but its sound goes on from where it stopped for a few milliseconds more, its level
// falling to nothing, so that the stop does not click.
//
// Process-wide: the output the stand-in pretends to have (drivers, software format; no driver by
// default) and injected faults, both set by tests before a system is made.
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/Audio/audio_channel_group.h"
#include "Platform/Audio/audio_handles.h"
#include "Platform/Audio/audio_mix.h"
#include "Platform/Audio/audio_types.h"

namespace platform {

class audio_output_t;
class audio_mixer_t;

struct audio_driver_t {
    int32_t rate = 48000;
    audio_speaker_mode mode = audio_speaker_mode::stereo;
    int32_t speakers = 2;
};

struct audio_output_config_t {
    std::vector<audio_driver_t> drivers; // none: the machine has no audio output
    int32_t software_rate = 48000;
    audio_speaker_mode software_mode = audio_speaker_mode::unknown;
    int32_t raw_speakers = 0;
};

struct audio_faults_t {
    bool refuse_create = false;   // audio_system_create fails
    bool refuse_sounds = false;   // create_sound fails
    bool refuse_play = false;     // play_sound fails
    bool fail_is_playing = false; // is_playing answers with an error
};

audio_output_config_t& audio_output_config();
audio_faults_t& audio_faults();
// Back to no driver, the default software format and no faults. Live systems stay.
void reset_audio_config();

// A channel's state as a test reads it.
struct audio_channel_info_t {
    audio_channel_group_t* group = nullptr;
    audio_sound_t sound;
    bool paused = false;
    bool muted = false;
    float volume = 1.0f;
    float pitch = 1.0f;
    int32_t priority = 128;
    uint32_t mode = 0;
    int32_t matrix_outputs = 0; // the mix matrix's rows and columns
    int32_t matrix_inputs = 0;
    float matrix[audio_max_speakers][audio_max_inputs] = {};
    bool matrix_set = false; // false: the default mix
    audio_vector_t position, velocity;
    float min_distance = 1.0f;
    float max_distance = 10000.0f;
    uint32_t loop_start = 0;
    uint32_t loop_end = 0;
    int32_t loop_count = -1;
    double position_samples = 0;
    bool is_virtual = false;
};

// What each output speaker gets from each input channel: 0 when the channel or a group up the tree
// is muted, else the channel's volume x the group volumes up the tree x the matrix entry. A positional
// channel ignores its matrix: the front left and right speakers get that level x its roll-off x its
// pan from the listener (audio_place), shared evenly by its inputs.
struct audio_gains_t {
    int32_t speakers = 0;
    int32_t inputs = 0;
    float gain[audio_max_speakers][audio_max_inputs] = {};
};

struct audio_sound_info_t {
    uint32_t mode = 0;
    int32_t info_length = 0; // the extended information's length field
    uint32_t bytes = 0;      // the compressed data kept
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint32_t length = 0; // samples
};

struct audio_listener_t {
    audio_vector_t position, velocity, forward{0, 0, 1}, up{0, 1, 0};
    bool set = false;
};

struct audio_counters_t {
    uint64_t sounds_created = 0;
    uint64_t channels_started = 0;
    uint64_t plays_refused = 0;
    uint64_t updates = 0;
    uint64_t frames_mixed = 0;    // output frames handed to the mixer for the run's output
    uint64_t streams_refused = 0; // mixes of a streamed sound without a free decoder (heard as silence)
    int64_t mix_time = 0;         // the mixer thread's processor time, in the platform counter's ticks (a
                                  // measure of the machine; what is handed over but not yet mixed is not in it)
    uint64_t mixer_wakes = 0;     // the times the main thread asked for the mixer to be woken (a system
                                  // call each time it waited)
};

class audio_system_t {
public:
    audio_system_t(const audio_system_t&) = delete;
    audio_system_t& operator=(const audio_system_t&) = delete;

    // Set-up, before init.
    audio_result get_software_format(int32_t* rate, audio_speaker_mode* mode, int32_t* raw_speakers) const;
    audio_result set_software_format(int32_t rate, audio_speaker_mode mode, int32_t raw_speakers);
    audio_result get_driver_count(int32_t* count) const;
    audio_result get_driver_info(int32_t driver, int32_t* rate, audio_speaker_mode* mode, int32_t* speakers) const;
    audio_result set_output(audio_output output);
    audio_result get_output(audio_output* output) const;
    // The record's size field must be audio_advanced_settings_size.
    audio_result set_advanced_settings(const audio_advanced_settings_t* settings);
    // max_channels: 1 to 4095 channels alive at once. An unknown speaker mode becomes driver 0's, or
    // stereo. Makes the master group.
    audio_result init(int32_t max_channels, uint32_t flags, void* extra);

    audio_result get_master_channel_group(audio_channel_group_t** group);
    audio_result create_channel_group(const char* name, audio_channel_group_t** group);
    // From memory only (audio_mode_open_memory, the byte count in info->length); the data is copied.
    // Bytes the decoder cannot read give bad_data and an empty handle.
    audio_result create_sound(const void* data, uint32_t mode, const audio_create_info_t* info, audio_sound_t* sound);
    // Into group (null: the master group). Refused when init's count of channels are alive.
    audio_result play_sound(audio_sound_t sound, audio_channel_group_t* group, bool paused, audio_channel_t* channel);
    // Listener 0 only; null leaves that vector.
    audio_result set_3d_listener_attributes(int32_t listener, const audio_vector_t* position,
                                            const audio_vector_t* velocity, const audio_vector_t* forward,
                                            const audio_vector_t* up);
    audio_result get_3d_listener_attributes(int32_t listener, audio_vector_t* position, audio_vector_t* velocity,
                                            audio_vector_t* forward, audio_vector_t* up) const;
    audio_result update();
    // Waits until everything the updates handed to the mixer is mixed and written.
    void wait_for_mix();
    // The run's output is about to close: what was handed over is mixed, the mixer stops, and the
    // system mixes nothing more (its channels move on as a headless system's do).
    void stop_mixing();
    // The clock update() reads, in the platform counter's ticks; null (the default) is the platform
    // counter. A headless run that replays a script sets one that counts its updates, so its channels
    // end at the same update however fast the machine runs. The next update counts from now.
    void set_clock(int64_t (*now)());
    // Writes the report (KELODRAV_AUDIO_REPORT: the sounds made and alive, the channels started and
    // playing, and each group's name and own volume), stops every channel, frees every sound and
    // group; the system can be set up and initialised again.
    audio_result close();
    // Closes when needed and destroys the system.
    audio_result release();

    // What a test reads.
    bool initialised() const { return initialised_; }
    // Mixes into the run's output (one was open and free when it was initialised).
    bool mixing() const { return mixing_; }
    int32_t max_channels() const { return max_channels_; }
    uint32_t init_flags() const { return init_flags_; }
    int32_t speaker_count() const;
    const audio_advanced_settings_t& advanced_settings() const { return advanced_; }
    const audio_listener_t& listener() const { return listener_; }
    audio_counters_t counters() const;
    uint32_t channels_playing() const { return live_channels_; }
    uint32_t sounds_alive() const { return live_sounds_; }
    // Groups the system made, in creation order (the master group first).
    std::vector<audio_channel_group_t*> groups() const;
    audio_channel_group_t* find_group(const char* name) const;
    std::vector<audio_channel_t> live_channels() const;
    bool channel_info(audio_channel_t channel, audio_channel_info_t& info) const;
    bool channel_gains(audio_channel_t channel, audio_gains_t& gains) const;
    bool sound_info(audio_sound_t sound, audio_sound_info_t& info) const;
    uint32_t id() const { return id_; }

    // Fault injection: marks a live channel virtual (as when the mixer drops it for lack of voices).
    audio_result set_virtual(audio_channel_t channel, bool is_virtual);

private:
    friend audio_result audio_system_create(audio_system_t** system);
    friend class audio_sound_t;
    friend class audio_channel_t;
    friend class audio_channel_group_t;

    struct sound_slot_t {
        uint32_t generation = 1;
        bool live = false;
        audio_sound_info_t info;
        std::unique_ptr<uint8_t[]> bytes;
        std::vector<int16_t> pcm; // decoded whole while mixing, when short
        bool streamed = false;    // decoded as it plays while mixing
        uint64_t mixed_until = 0; // the mixer's position past which no record reads its samples
    };
    // What the mix keeps of a channel between updates.
    struct channel_mix_t {
        audio_stereo_gains_t heard;  // the gains its last update ended on
        audio_stereo_gains_t target; // this update's
        bool fresh = true;           // not heard yet: starts at its gains, without a ramp
        int32_t stream = -1;         // its decoder in streams_ for a streamed sound
    };
    // The sound of a channel stopped while it was heard, going on from where it stopped for the stop's
    // ramp, its level falling from what was heard to nothing.
    struct kept_sound_t {
        std::unique_ptr<uint8_t[]> bytes;
        std::vector<int16_t> pcm;
    };
    struct tail_t {
        uint32_t sound = 0; // its sound's slot, 0 once the sound was released (its samples kept below)
        audio_source_t source;
        int32_t stream = -1; // the decoder it keeps, for a streamed sound
        double position = 0;
        double rate = 0; // source frames a second
        audio_loop_t loop;
        audio_stereo_gains_t gains;
        uint32_t done = 0; // output frames of the ramp mixed
        std::shared_ptr<kept_sound_t> kept;
        uint64_t mixed_until = 0; // the mixer's position past which no record reads the kept samples
    };
    // A decoder for streamed sounds; the mixer reads it while the records that name it wait.
    struct stream_slot_t {
        std::unique_ptr<audio_stream_t> stream;
        audio_loop_head_t head;
        bool held = false;    // a channel plays from it
        uint64_t free_at = 0; // the mixer's position past which it no longer reads it
    };
    struct channel_slot_t {
        uint32_t generation = 1;
        bool live = false;
        uint32_t sound = 0; // its sound's slot
        audio_channel_info_t state;
        channel_mix_t mix;
    };

    audio_system_t();
    ~audio_system_t();

    sound_slot_t* sound_at(const audio_handle_t& h);
    channel_slot_t* channel_at(const audio_handle_t& h);
    // `ramp`: a stop (not the sound's end, nor the system's close): a heard channel leaves a tail.
    void free_channel(uint32_t slot, bool ramp = false);
    void release_stream(int32_t stream);
    void mix_tails(uint32_t frames);
    void end_tails(bool all);
    void free_sound(uint32_t slot);
    void stop_group(const audio_channel_group_t* group);
    void default_matrix(channel_slot_t& c) const;
    void compute_gains(const channel_slot_t& c, audio_gains_t& gains) const;
    double movement(const channel_slot_t& c, double seconds) const;
    void advance(channel_slot_t& c, double seconds);
    void move(channel_slot_t& c, double delta);
    void mix_update(audio_output_t& out, double seconds, uint64_t frames);
    stream_slot_t* stream_of(channel_slot_t& c);
    void write_report() const;

    uint32_t id_ = 0;
    bool initialised_ = false;
    audio_output output_ = audio_output::automatic;
    int32_t software_rate_ = 48000;
    audio_speaker_mode software_mode_ = audio_speaker_mode::unknown;
    int32_t raw_speakers_ = 0;
    audio_advanced_settings_t advanced_;
    int32_t max_channels_ = 0;
    uint32_t init_flags_ = 0;
    int64_t last_update_ = 0;
    int64_t (*clock_)() = nullptr;
    // The mix: the clock's ticks and the output frames since init, so rounding loses no frame.
    bool mixing_ = false;
    uint64_t mix_ticks_ = 0;
    uint64_t mix_frames_ = 0;
    std::unique_ptr<audio_mixer_t> mixer_;
    int64_t mix_ticks_before_ = 0; // the processor time of mixers that have stopped
    uint64_t mixer_wakes_before_ = 0;
    std::vector<stream_slot_t> streams_; // made up to max_streams, never moved (the records point in)
    std::vector<tail_t> tails_;          // reserved once: a stop beyond it cuts as it is
    audio_listener_t listener_;
    audio_counters_t counters_;

    std::vector<std::unique_ptr<audio_channel_group_t>> groups_;
    std::vector<sound_slot_t> sounds_{1};     // slot 0 is the empty handle
    std::vector<uint32_t> free_sounds_;
    std::vector<channel_slot_t> channels_{1}; // slot 0 is the empty handle
    std::vector<uint32_t> free_channels_;
    uint32_t live_channels_ = 0;
    uint32_t live_sounds_ = 0;
};

audio_result audio_system_create(audio_system_t** system);

// The system a handle belongs to while it lives, or null.
audio_system_t* audio_system_by_id(uint32_t id);

} // namespace platform
