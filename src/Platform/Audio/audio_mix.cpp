/*
 * Turns a channel's stretch of sound into stereo float samples and computes the gains it is heard
 * with. audio_mix_segment cuts the stretch into runs that cross neither a loop wrap nor the
 * sound's end, finds where each run starts with audio_wrap_position, and lets mix_run interpolate
 * it from memory or from an audio_stream_t's window. Samples are added to the mix, so channels sum
 * and the caller clears the block between writes. The fold and placement functions keep no state.
 */
#include "Platform/Audio/audio_mix.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace platform {

// Takes whole loop spans off in one step, however far the position ran. With start 100, after_end
// 300 and count -1, moved 750 gives floor(450 / 200) + 1 = 3 wraps and lands on 150. With count 1
// only one span comes off, leaving 550, past the loop's end, where the sound plays on. The
// division relies on after_end being above start.
double audio_wrap_position(const audio_loop_t& loop, double moved, int32_t* wraps) {
    int32_t taken = 0;
    if (loop.looping && loop.count != 0 && moved >= loop.after_end) {
        const double span = loop.after_end - loop.start;
        const double passes = std::floor((moved - loop.after_end) / span) + 1.0;
        const double done = loop.count < 0 ? passes : std::min(passes, double(loop.count));
        moved -= done * span;
        // Capped before the cast, since converting a double too large for int32_t is undefined.
        taken = int32_t(std::min(done, double(INT32_MAX)));
    }
    if (wraps)
        *wraps = taken;
    return moved;
}

// ---- streams

audio_stream_t::audio_stream_t(uint32_t window_frames)
    : buffer_(new int16_t[size_t(std::max(window_frames, 4u)) * 2]), window_(std::max(window_frames, 4u)) {}

void audio_stream_t::start(const uint8_t* data, size_t size, uint32_t rate, uint32_t channels, uint64_t length) {
    channels_ = channels == 2 ? 2 : 1;
    length_ = length;
    first_ = 0;
    count_ = 0;
    // A failed open is not reported here: with exhausted_ set, frames() decodes nothing and hands
    // out silence.
    exhausted_ = !decoder_.open(data, size, rate, channels_);
    in_use_ = true;
}

void audio_stream_t::stop() {
    decoder_.close();
    in_use_ = false;
}

const int16_t* audio_stream_t::frames(uint64_t first, uint32_t count) {
    count = std::min(count, window_);
    const uint64_t held_end = first_ + count_;
    if (first >= first_ && first + count <= held_end)
        return buffer_.get() + (first - first_) * channels_;
    if (first >= first_ && first <= held_end) {
        // Playing on: keep what is still ahead and decode after it.
        const uint32_t keep = uint32_t(held_end - first);
        // The decoder already stands at held_end, so no seek is needed. If frames 0 to 7 are held
        // and 6 is asked for, frames 6 and 7 move to the front and decoding goes on from 8. The
        // ranges can overlap, hence memmove.
        std::memmove(buffer_.get(), buffer_.get() + (first - first_) * channels_, size_t(keep) * channels_ * sizeof(int16_t));
        first_ = first;
        count_ = keep;
    } else {
        first_ = first;
        count_ = 0;
        // A jump backwards or past the held frames drops the window. Only a successful seek clears
        // exhausted_, so a start at or past the end, or a failed seek, yields silence.
        exhausted_ = !decoder_.is_open() || first >= length_ || !decoder_.seek(first);
    }
    // A read gives fewer than asked only once the decoder has ended, however few are asked for (the
    // window may have room for one frame); how many came is not what says so.
    while (count_ < window_ && !exhausted_) {
        count_ += decoder_.read(buffer_.get() + size_t(count_) * channels_, window_ - count_);
        exhausted_ = decoder_.ended();
    }
    if (count_ < count) {
        std::fill(buffer_.get() + size_t(count_) * channels_, buffer_.get() + size_t(count) * channels_, int16_t(0));
        // The silence counts as held, so asking for the same frames again returns early.
        count_ = count;
    }
    return buffer_.get();
}

// ---- mixing

namespace {

constexpr float sample_scale = 1.0f / 32768.0f;

// Frames [k, k + run) of a segment, all within one pass of the sound (no wrap inside), from data
// (frame `first` of the sound onwards); the frame after `last` is `after` when given.
template <int C>
void mix_run(const audio_segment_t& s, double step, double offset, uint32_t k, uint32_t run, uint32_t frames,
             const int16_t* data, uint64_t first, uint64_t last, const int16_t* after, float* mix) {
    float from[2][2], slope[2][2];
    for (int o = 0; o < 2; ++o)
        for (int i = 0; i < 2; ++i) {
            from[o][i] = s.from.g[o][i];
            // The slope is over the whole segment, not the run, so the gain ramp carries on
            // unbroken across wraps.
            slope[o][i] = (s.to.g[o][i] - s.from.g[o][i]) / float(frames);
        }
    for (uint32_t j = 0; j < run; ++j) {
        const uint32_t n = k + j;
        // Computed afresh from n rather than summed, so rounding does not build up. Subtracting
        // offset brings the unwrapped position into this pass; the clamps below catch rounding
        // that lands just outside first and last.
        const double at = s.position + double(n) * step - offset;
        uint64_t i = at <= double(first) ? first : uint64_t(at);
        i = std::min(i, last);
        const float f = std::clamp(float(at - double(i)), 0.0f, 1.0f);
        const int16_t* a = data + (i - first) * C;
        const int16_t* b = (i < last || !after) ? a + C : after;
        // Counting from 1 makes the last output frame reach `to` exactly: over 4 frames, a gain
        // going from 0 to 1 takes 0.25, 0.5, 0.75 and 1.
        const float t = float(n + 1);
        const float v0 = (float(a[0]) + (float(b[0]) - float(a[0])) * f) * sample_scale;
        float* out = mix + size_t(n) * 2;
        if constexpr (C == 1) {
            out[0] += (from[0][0] + slope[0][0] * t) * v0;
            out[1] += (from[1][0] + slope[1][0] * t) * v0;
        } else {
            const float v1 = (float(a[1]) + (float(b[1]) - float(a[1])) * f) * sample_scale;
            out[0] += (from[0][0] + slope[0][0] * t) * v0 + (from[0][1] + slope[0][1] * t) * v1;
            out[1] += (from[1][0] + slope[1][0] * t) * v0 + (from[1][1] + slope[1][1] * t) * v1;
        }
    }
}

} // namespace

bool audio_mix_segment(const audio_segment_t& s, audio_source_t& source, audio_loop_head_t& head, float* mix,
                       uint32_t frames) {
    if (frames == 0 || source.length == 0 || (!source.pcm && !source.stream))
        return true;
    const uint32_t channels = source.channels == 2 ? 2 : 1;
    const double step = s.delta / double(frames);
    const double length = double(source.length);
    uint32_t k = 0;
    // Each turn mixes one run. With a loop from 100 to 300, position 290 and step 2, the first run
    // is 5 frames (290 to 298); the next has moved at 300, so q is 100 and offset 200.
    while (k < frames) {
        const double moved = s.position + double(k) * step;
        int32_t wraps = 0;
        const double q = std::max(0.0, audio_wrap_position(s.loop, moved, &wraps));
        if (q >= length)
            return false;
        // This pass ends at the loop's end while wraps are left, else at the sound's end.
        const bool wraps_left = s.loop.looping && s.loop.count != 0 && (s.loop.count < 0 || wraps < s.loop.count);
        // Once the wraps are used up, or when the loop's end lies past the data, the pass runs to
        // the sound's end instead.
        const bool in_loop = wraps_left && q < s.loop.after_end && s.loop.after_end <= length;
        const double pass_end = in_loop ? s.loop.after_end : length;
        const double offset = moved - q;

        uint32_t run = frames - k;
        if (step > 0) {
            // Counts the output frames that start before pass_end: 1.5 source frames left at step
            // 0.5 give 3. At least one is taken so that k advances.
            const double fit = std::ceil((pass_end - q) / step);
            if (fit < double(run))
                run = std::max(1u, uint32_t(fit));
            // A stream holds the run's frames in its window.
            if (source.stream) {
                // The 3 spare frames cover the fractional start, the last frame itself and the one
                // interpolated towards. The window is at least 4 frames, so room is never below 1.
                const double room = double(source.stream->window() - 3);
                if (double(run - 1) * step > room)
                    run = uint32_t(room / step) + 1;
            }
        }
        const uint64_t pass_last = uint64_t(pass_end) - 1;
        const uint64_t first = std::min(uint64_t(q), pass_last);
        const uint64_t last = std::min(uint64_t(std::max(q, q + double(run - 1) * step)), pass_last);

        // The frame after the pass's last: the loop's start, or silence after the sound's end.
        int16_t after_frame[2] = {0, 0};
        const int16_t* after = nullptr;
        if (last == pass_last) {
            after = after_frame;
            if (in_loop) {
                const uint64_t start = uint64_t(s.loop.start);
                if (source.pcm) {
                    std::memcpy(after_frame, source.pcm + start * channels, channels * sizeof(int16_t));
                } else {
                    // Reading the loop's start from the stream moves its window away from the play
                    // position, so the frame is cached until the start changes. This must come
                    // before the run's own read, whose pointer another frames() call would
                    // invalidate.
                    if (head.at != int64_t(start)) {
                        std::memcpy(head.frame, source.stream->frames(start, 1), channels * sizeof(int16_t));
                        head.at = int64_t(start);
                    }
                    std::memcpy(after_frame, head.frame, channels * sizeof(int16_t));
                }
            }
        }
        // Without a substitute `after` frame, interpolation at last also needs the frame behind
        // it.
        const uint64_t read_to = after ? last : last + 1;
        const int16_t* data =
            source.pcm ? source.pcm + first * channels : source.stream->frames(first, uint32_t(read_to - first + 1));
        if (channels == 1)
            mix_run<1>(s, step, offset, k, run, frames, data, first, last, after, mix);
        else
            mix_run<2>(s, step, offset, k, run, frames, data, first, last, after, mix);
        k += run;
    }
    return true;
}

audio_stereo_gains_t audio_fold_to_stereo(const float (*rows)[8], int32_t speakers, int32_t inputs) {
    constexpr float h = 0.70710678f;
    // Each speaker's share of left and right, by the layouts the speaker modes name: mono; stereo;
    // three fronts; quad (fronts, backs); surround (fronts, centre, backs); 5.1 (fronts, centre, low
    // frequencies, backs); the same with a side pair; 7.1.
    static const float layouts[9][8][2] = {
        {},
        {{1, 1}},
        {{1, 0}, {0, 1}},
        {{1, 0}, {0, 1}, {h, h}},
        {{1, 0}, {0, 1}, {h, 0}, {0, h}},
        {{1, 0}, {0, 1}, {h, h}, {h, 0}, {0, h}},
        {{1, 0}, {0, 1}, {h, h}, {0, 0}, {h, 0}, {0, h}},
        {{1, 0}, {0, 1}, {h, h}, {0, 0}, {h, 0}, {0, h}, {h, h}},
        {{1, 0}, {0, 1}, {h, h}, {0, 0}, {h, 0}, {0, h}, {h, 0}, {0, h}},
    };
    audio_stereo_gains_t out;
    // The clamps keep the indices inside the table; zero speakers or inputs give silent gains.
    speakers = std::clamp(speakers, 0, 8);
    inputs = std::clamp(inputs, 0, 2);
    for (int32_t r = 0; r < speakers; ++r)
        for (int32_t i = 0; i < inputs; ++i)
            for (int o = 0; o < 2; ++o)
                out.g[o][i] += layouts[speakers][r][o] * rows[r][i];
    return out;
}

audio_placement_t audio_place(const audio_vector_t& sound, float min_distance, float max_distance, bool linear,
                              const audio_vector_t& listener, const audio_vector_t& forward, const audio_vector_t& up) {
    audio_placement_t p;
    const double dx = double(sound.x) - listener.x, dy = double(sound.y) - listener.y, dz = double(sound.z) - listener.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!std::isfinite(d)) {
        p.attenuation = 0;
        return p;
    }
    // Checking the minimum first also means the linear division is reached only when max_distance
    // is above min_distance. With distances 1 and 11, a sound at 6 gets 0.5 linearly and 1/6
    // inversely.
    if (d <= min_distance)
        p.attenuation = 1;
    else if (linear)
        p.attenuation = d >= max_distance ? 0.0f : float((max_distance - d) / (double(max_distance) - min_distance));
    else
        p.attenuation = float(min_distance / std::min(d, double(max_distance)));

    // The listener's right: up x forward.
    const double rx = double(up.y) * forward.z - double(up.z) * forward.y;
    const double ry = double(up.z) * forward.x - double(up.x) * forward.z;
    const double rz = double(up.x) * forward.y - double(up.y) * forward.x;
    const double rl = std::sqrt(rx * rx + ry * ry + rz * rz);
    double pan = 0;
    // Pan is the cosine of the angle between the sound and the listener's right. It stays centred
    // when the sound is at the listener or when up and forward are parallel, where there is no
    // direction to divide by.
    if (d > 1e-9 && rl > 1e-9 && std::isfinite(rl))
        pan = std::clamp((dx * rx + dy * ry + dz * rz) / (d * rl), -1.0, 1.0);
    // Maps pan -1 to 1 onto 0 to a quarter turn, so the squares of left and right add up to 1:
    // centre gives about 0.707 each, fully right gives 0 and 1.
    const double angle = (pan + 1.0) * 0.78539816339744831;
    p.left = float(std::cos(angle));
    p.right = float(std::sin(angle));
    return p;
}

} // namespace platform
