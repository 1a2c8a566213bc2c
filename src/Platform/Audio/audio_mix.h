#pragma once
// The pieces of the real mix behind the audio stand-in: where a moving play position lands with the
// channel's loop, the window of decoded frames a streamed sound plays from, and the resampling of one
// channel's stretch of sound into a stereo mix. The stand-in calls them from its update, with the
// state it tracks, so that what is heard is what the state says.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "Platform/Audio/audio_types.h"
#include "Platform/Audio/mp3_reader.h"

namespace platform {

// A channel's loop as the position moves: from `start` (a sample) to just before `after_end`, then
// back to `start`, `count` more times (-1: for ever). A channel that does not loop has none.
struct audio_loop_t {
    bool looping = false;
    double start = 0;
    double after_end = 0;
    int32_t count = 0;
};

// Where a position moved on to `moved` (counted as if the sound never wrapped) lands in the sound,
// and how many wraps that took (at most the loop's count).
double audio_wrap_position(const audio_loop_t& loop, double moved, int32_t* wraps);

// The decoded frames of a streamed sound: a window over its samples that moves forward as it plays
// and seeks where the position jumps (a loop's wrap, a new position). Made once and reused.
class audio_stream_t {
public:
    explicit audio_stream_t(uint32_t window_frames);

    // Starts on a sound's bytes (kept by the caller until stop) of that rate, channels and length.
    void start(const uint8_t* data, size_t size, uint32_t rate, uint32_t channels, uint64_t length);
    void stop();
    bool in_use() const { return in_use_; }
    uint32_t window() const { return window_; }
    // Frames [first, first + count) (count at most the window), silence past the sound's end or
    // where its data gives out; valid until the next call.
    const int16_t* frames(uint64_t first, uint32_t count);

private:
    mp3_decoder_t decoder_;
    std::unique_ptr<int16_t[]> buffer_;
    uint32_t window_ = 0;
    uint32_t channels_ = 1;
    uint64_t length_ = 0;
    uint64_t first_ = 0;  // the window's first frame
    uint32_t count_ = 0;  // frames held
    bool exhausted_ = false; // the decoder has nothing more until it seeks
    bool in_use_ = false;
};

// What one channel's sound is taken from: all of it decoded in memory, or a stream.
struct audio_source_t {
    const int16_t* pcm = nullptr; // frames x channels, or null when streamed
    audio_stream_t* stream = nullptr;
    uint32_t channels = 1;
    uint64_t length = 0; // frames
};

// Gains from the sound's inputs (at most two: MP3 has no more) to the left and right outputs.
struct audio_stereo_gains_t {
    float g[2][2] = {}; // [output][input]
    bool silent() const { return g[0][0] == 0 && g[0][1] == 0 && g[1][0] == 0 && g[1][1] == 0; }
};

// One channel's stretch of sound: from `position` on by `delta` source frames (its rate x pitches x
// the stretch's time), spread evenly over the output frames, with its loop; the gains move from
// `from` to `to` across the stretch so a change of volume does not click.
struct audio_segment_t {
    double position = 0;
    double delta = 0;
    audio_loop_t loop;
    audio_stereo_gains_t from, to;
};

// The state kept per loop start of a streamed sound: the frame after a loop's end is its start.
struct audio_loop_head_t {
    int64_t at = -1;
    int16_t frame[2] = {};
};

// Adds the segment into mix (frames x 2 floats, left and right) by linear interpolation between
// the source's frames, up to the sound's end. Returns false when the sound ended within it.
bool audio_mix_segment(const audio_segment_t& segment, audio_source_t& source, audio_loop_head_t& head, float* mix,
                       uint32_t frames);

// The output speakers of a gain matrix (rows) folded into left and right: front left and right as they
// are, the centre into both at -3 dB, the low frequencies left out, the rear and side speakers into their
// side at -3 dB.
audio_stereo_gains_t audio_fold_to_stereo(const float (*rows)[8], int32_t speakers, int32_t inputs);

// A positional sound heard from the listener: the roll-off (linear between the minimum and maximum
// distance, else inverse from the minimum distance and fixed beyond the maximum) and the left and
// right shares of a constant-power pan by where the sound is to the listener's right.
struct audio_placement_t {
    float attenuation = 1;
    float left = 0.70710678f;
    float right = 0.70710678f;
};
audio_placement_t audio_place(const audio_vector_t& sound, float min_distance, float max_distance, bool linear,
                              const audio_vector_t& listener, const audio_vector_t& forward, const audio_vector_t& up);

} // namespace platform
