#pragma once
// The mix played on the machine's default audio device through SDL2's audio subsystem alone (no
// window needed): 48 kHz, stereo, 16 bits. The main thread pushes each update's mix into a ring a
// little ahead of the device; SDL's audio thread takes it from there (audio_feed_t). The first
// underrun is told once on standard error; the run goes on.
#include <cstdint>
#include <string>

#include "Platform/Audio/audio_output.h"
#include "Platform/Audio/audio_ring.h"

namespace platform {

class audio_device_output_t final : public audio_output_t {
public:
    // About a sixth of a second of sound queued at most; the device starts playing once two of its
    // buffers' worth are there.
    static constexpr uint32_t ring_frames = 8192;
    static constexpr uint32_t device_frames = 1024;

    audio_device_output_t();
    ~audio_device_output_t() override;

    // Starts SDL's audio subsystem and opens the default device; false with the reason.
    bool open(std::string& error);
    void write(const int16_t* frames, uint32_t count) override;
    bool live() const override { return true; }
    uint64_t underruns() const override { return feed_.underruns(); }
    void set_fed(bool fed) override { feed_.set_fed(fed); }
    void finish() override;

    // Frames that found no room in the ring (the main thread ran ahead of the device).
    uint64_t frames_dropped() const { return dropped_; }

private:
    static void callback(void* self, uint8_t* stream, int bytes);

    audio_feed_t feed_;
    uint32_t device_ = 0;
    uint64_t dropped_ = 0;
    bool told_ = false;
};

} // namespace platform
