#pragma once
// The hand-over of the mix from the mixer's thread to the audio device's thread: a ring of 16-bit stereo
// frames with one pusher and one puller. Each side owns its position; the pusher publishes frames
// with a release store of its position that the puller reads with acquire, and the puller gives room
// back the same way, so neither ever reads a frame the other is writing.
//
// The feed is the device's side: each time the device asks for frames it takes them from the ring.
// It starts playing once `prime` frames are queued, gives silence until then, and when the ring runs
// dry while it is fed (an underrun) it counts it, gives silence for the rest and waits to be primed
// again, so a late mixer costs one gap, not a crackle. The gap's edges are faded over `fade` frames:
// a wave cut to nothing, or started again at its full level, from one sample to the next clicks. To
// have something to fade out with, the feed keeps `fade` frames back: it runs dry when the ring holds
// less than the device asks for plus those, and then plays what is left, its last frames fading out;
// after the gap the sound fades in from its first frame.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class audio_ring_t {
public:
    // Room for capacity frames, rounded up to a power of two.
    explicit audio_ring_t(uint32_t capacity);

    // The pusher's side: copies what fits, returns how many frames.
    uint32_t push(const int16_t* frames, uint32_t count);
    // The puller's side: copies what is queued up to count, returns how many frames.
    uint32_t pull(int16_t* out, uint32_t count);
    // Frames queued, as either side sees it.
    uint32_t queued() const;
    // Forgets what is queued; the pusher's side, while nothing pulls.
    void clear();
    uint32_t capacity() const { return capacity_; }

private:
    std::unique_ptr<int16_t[]> data_;
    uint32_t capacity_ = 0;
    std::atomic<uint64_t> written_{0}; // frames ever pushed, stored by the pusher
    std::atomic<uint64_t> read_{0};    // frames ever pulled, stored by the puller
};

class audio_feed_t {
public:
    audio_feed_t(uint32_t capacity, uint32_t prime, uint32_t fade = 0);

    // The mixer's thread: frames into the ring; returns how many fitted.
    uint32_t push(const int16_t* frames, uint32_t count) { return ring_.push(frames, count); }
    // Whether running dry counts (an audio system mixes into it); any thread.
    void set_fed(bool fed) { fed_.store(fed, std::memory_order_release); }
    // The device's thread: frames for it to play, silence where there are none.
    void fill(int16_t* out, uint32_t frames);
    // Any thread.
    uint64_t underruns() const { return underruns_.load(std::memory_order_acquire); }
    uint32_t queued() const { return ring_.queued(); }
    // Empty and waiting to be primed, as new; the pusher, while no device pulls (its thread has
    // ended).
    void reset() {
        ring_.clear();
        primed_ = false;
    }

private:
    // The first frames since the last prime rise from nothing; the last `fading_out` of these fall to it.
    void shape(int16_t* out, uint32_t frames, uint32_t fading_out);

    audio_ring_t ring_;
    uint32_t prime_;
    std::vector<float> gains_; // the fade's gains, rising from nearly nothing to nearly full
    bool primed_ = false;      // the device's thread alone, as is the next one
    uint32_t faded_in_ = 0;    // frames played since the last prime, as far as the fade goes
    std::atomic<bool> fed_{false};
    std::atomic<uint64_t> underruns_{0};
};

} // namespace platform
