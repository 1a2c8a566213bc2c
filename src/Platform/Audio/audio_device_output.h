#pragma once
// The mix played on the machine's default audio device through SDL2's audio subsystem alone (no
// window needed): 48 kHz, stereo, 16 bits. Each update's mix is pushed into a ring a little ahead of
// the device; SDL's audio thread takes it from there (audio_feed_t). The first underrun is told once
// on standard error; the run goes on.
//
// A device can go away while it plays (a headset pulled, a sound server gone): SDL then stops it and
// posts its removal. The next write finds it stopped, says so once on standard error, closes it and
// from then on asks for the default device again once a second of sound, so the sound comes back when
// a device does. The tries run on a thread of their own, since an open can wait seconds on a sound
// server that does not answer: the writer (the mixer's thread, which the main thread waits for) never
// waits for one, and takes the device at its first write after a try opened it. What the mix makes
// while no device plays, or while the ring has no room (the game ran ahead of the device), is dropped
// and counted; the close tells how much. The close waits for a try still running two seconds at most;
// past that it says so and leaves the try to end on its own.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "Platform/Audio/audio_output.h"
#include "Platform/Audio/audio_ring.h"

namespace platform {

class audio_device_output_t final : public audio_output_t {
public:
    // About a sixth of a second of sound queued at most; the device starts playing once two of its
    // buffers' worth are there.
    static constexpr uint32_t ring_frames = 8192;
    static constexpr uint32_t device_frames = 1024;
    // A gap's edges fade over 2 ms: short enough to lose next to nothing of the sound, long enough that
    // no step of a faded wave is larger than the wave's own from about 175 Hz up (below, the fade adds
    // 1.6 % of full scale to a step at most), so the gap does not click.
    static constexpr uint32_t fade_frames = audio_output_rate / 500;
    // Frames written between two tries of the default device while none plays: a second of sound.
    static constexpr uint32_t reopen_frames = audio_output_rate;
    // The close's longest wait for a try of the default device still running.
    static constexpr int finish_wait_ms = 2000;

    audio_device_output_t();
    ~audio_device_output_t() override;

    // Starts SDL's audio subsystem and opens the default device; false with the reason.
    bool open(std::string& error);
    void write(const int16_t* frames, uint32_t count) override;
    bool live() const override { return true; }
    bool running_low() const override;
    uint64_t underruns() const override;
    uint64_t frames_dropped() const override { return dropped_.load(std::memory_order_acquire); }
    void set_fed(bool fed) override;
    void finish() override;

    // A device plays the mix now (none after a loss, until one opens again); on the writer's thread.
    bool playing() const { return device_ != 0; }
    // The times a device went away.
    uint64_t losses() const { return losses_; }
    // A try of the default device runs now; any thread.
    bool trying() const;

private:
    // What the output shares with the thread that tries the default device, which outlives it when a try
    // is still running at the close: the device reads the feed.
    struct shared_t;
    static void callback(void* feed, uint8_t* stream, int bytes);
    // Opens the default device (paused) onto the feed; 0 with the reason.
    static uint32_t open_default(audio_feed_t& feed, std::string& error);
    static void try_default_devices(std::shared_ptr<shared_t> shared);
    void close_device();
    // The writer's side of the tries: one asked for, and a device a try opened taken.
    void ask_to_try();
    void take_opened();
    // Ends the tries; true when one still runs past the wait and ends SDL's audio itself when it is done.
    bool stop_trying();

    std::shared_ptr<shared_t> shared_;
    std::thread tries_;
    uint32_t device_ = 0;
    std::atomic<bool> playing_{false}; // device_ is open, for other threads
    bool started_ = false; // SDL's audio subsystem is ours to quit
    std::atomic<uint64_t> dropped_{0};
    uint64_t losses_ = 0;
    uint64_t since_try_ = 0; // frames written since the last try of the default device was asked for
    bool told_underrun_ = false;
    bool told_loss_ = false;
    bool told_back_ = false;
    bool told_no_tries_ = false;
};

} // namespace platform
