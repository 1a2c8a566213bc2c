#pragma once
// The mix beside the frame: the audio system's update (the main thread) works out what each playing
// channel is heard as in each block of output (its stretch of sound, its loop, its gains) and moves the
// channels on, as before; the rendering of those stretches into samples (decoding, resampling, the
// sum), their conversion to 16 bits and the write into the run's output run on a thread of their own.
// The update hands them over as records in a ring, in order, so what is written is exactly what a
// mix done in the update would write, however the two threads run.
//
// One pusher (the main thread) and one mixer thread. The ring's positions and the mixer's waits are
// guarded by one mutex: the main thread publishes what it pushed at the end of an update. Waking a
// thread costs the waker a system call, a good share of a light frame, so the main thread wakes the
// mixer only when there is a block's worth to mix that nothing else will take soon: for a file, once a
// few updates wait; for a live output (a device), only when the device is about to run dry, since the
// mixer looks for work on its own a few times in each of the device's buffers and takes what was
// published then. It waits only when the ring is full, or when it must know the mixer is done with
// something (a sound's samples before they are freed, a stream before it starts on another sound, the
// output before it closes), and then only as far as the last record that holds it. Wakes are given
// after the lock is let go, so the woken thread does not wait for it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Audio/audio_mix.h"

namespace platform {

class audio_output_t;

// One step of the mix: a channel's stretch added into the block, or the block written out (and the
// next begun). The source's samples (and a stream's loop head) stay the main thread's to keep alive
// until the mixer has gone past the record.
struct audio_mix_record_t {
    enum class kind : uint8_t { segment, write };
    kind what = kind::segment;
    uint32_t frames = 0; // the block's output frames
    audio_source_t source;
    audio_loop_head_t* head = nullptr; // a stream's, else null
    audio_segment_t segment;
};

class audio_mixer_t {
public:
    // Starts the mixer thread over `out` (which must outlive it), with room for `capacity` records
    // and blocks of up to block_frames. Throws std::system_error when no thread can start.
    audio_mixer_t(audio_output_t& out, uint32_t capacity, uint32_t block_frames);
    // How often the mixer of a live output looks for published work unwoken.
    static constexpr int live_look_ms = 5;
    // Mixes what was pushed, then stops the thread.
    ~audio_mixer_t();
    audio_mixer_t(const audio_mixer_t&) = delete;
    audio_mixer_t& operator=(const audio_mixer_t&) = delete;

    // The main thread's side.
    // The next record to fill, then push() it; waits for room when the ring is full.
    audio_mix_record_t& next();
    void push() { ++head_; }
    // Publishes what was pushed at the end of an update. A file's mixer is woken once a few updates'
    // worth waits (or a quarter of the ring); a live output's when it is about to run dry (`urgent`),
    // else it takes the work at its next look.
    void submit(bool urgent);
    // The times the main thread asked for the mixer to be woken, a system call each time it waited
    // (for tests and benchmarks); the main thread's.
    uint64_t wakes() const { return wakes_; }
    // Waits until everything pushed is mixed and written.
    void drain();
    // Waits until the mixer has gone past `position` (a position() of before); at once when it has.
    void wait_past(uint64_t position);
    // Records pushed so far: a position the mixer goes past.
    uint64_t position() const { return head_; }

    // Any thread: the mixer thread's processor time so far, in the platform counter's ticks.
    int64_t mix_ticks() const { return mix_ticks_.load(std::memory_order_acquire); }

private:
    void run();
    void mix(uint64_t from, uint64_t to);
    // Publishes under the lock and asks for the mixer to be woken: true when it waits and must be
    // woken (after the lock is let go).
    bool publish_locked();
    void wake();

    audio_output_t& out_;
    std::vector<audio_mix_record_t> ring_;
    uint64_t mask_ = 0;
    // The main thread's.
    uint64_t head_ = 0;
    uint64_t known_tail_ = 0;
    uint32_t updates_unwoken_ = 0;
    uint64_t wakes_ = 0;
    const bool live_;
    // Guarded by mutex_.
    std::mutex mutex_;
    std::condition_variable work_; // the mixer waits for records
    std::condition_variable done_; // the main thread waits for the mixer to go past
    uint64_t published_ = 0;
    uint64_t tail_ = 0;
    bool mixer_waiting_ = false;
    bool main_waiting_ = false;
    bool stop_ = false;
    // The mixer thread's.
    std::vector<float> mix_;
    std::vector<int16_t> samples_;
    audio_loop_head_t no_head_;
    std::atomic<int64_t> mix_ticks_{0};
    std::thread thread_;
};

} // namespace platform
