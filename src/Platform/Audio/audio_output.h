#pragma once
// Where the audio stand-in's mix goes when a run asks to hear it: the machine's audio device (through
// SDL2's audio subsystem) or a WAV file. The process has one output at a time, opened at start before
// any audio system exists. An audio system initialised while it is open reports it as its one driver
// (48 kHz stereo), takes it, and from then on each update mixes the time it moved on by into it; a
// system that finds none, or finds it taken, stays headless and mixes nothing.
#include <cstdint>
#include <string>

namespace platform {

constexpr uint32_t audio_output_rate = 48000;
// One game update's worth of output, at 60 updates a second.
constexpr uint32_t audio_frames_per_update = audio_output_rate / 60;

class audio_output_t {
public:
    virtual ~audio_output_t() = default;
    // 16-bit stereo frames, left and right interleaved; on the mixer's thread (audio_mixer.h), one
    // writer at a time.
    virtual void write(const int16_t* frames, uint32_t count) = 0;
    // Plays as time passes (a device): what it falls behind by is not made up later.
    virtual bool live() const = 0;
    // A live output that plays now and has less than an update's sound left to play: the mixer must
    // not wait for its next look. Any thread.
    virtual bool running_low() const { return false; }
    // The times it ran out of sound to play.
    virtual uint64_t underruns() const { return 0; }
    // Frames written that it could not play (no room, or no device); any thread.
    virtual uint64_t frames_dropped() const { return 0; }
    // Whether an audio system mixes into it now: running dry counts as an underrun only then.
    virtual void set_fed(bool) {}
    // Ends the output: the file's header written, the device closed. Called once before it goes.
    virtual void finish() {}
};

// Opens FILE for the mix (48 kHz, stereo, 16 bits), replacing what was there; false with the reason
// when it cannot be created. The header's sizes are written when the output closes.
bool audio_open_wav_output(const std::string& path, std::string& error);
// Opens the machine's default audio device; false with the reason when it cannot (a run then goes on
// without sound).
bool audio_open_device_output(std::string& error);
// Finishes and closes the output, if any; an audio system that had it mixes what it handed over to its
// mixer, then nothing from then on.
void audio_close_output();
// The open output, null when none is.
audio_output_t* audio_current_output();
// The output's underruns so far (0 without one).
uint64_t audio_output_underruns();
// The frames it could not play so far (0 without one).
uint64_t audio_output_frames_dropped();

// The open output for the audio system of that id when it is free or already that system's; the
// first to ask takes it. Null otherwise.
audio_output_t* audio_take_output(uint32_t system);
// The output as the system of that id holds it: null when it is not that system's (or gone).
audio_output_t* audio_output_of(uint32_t system);
// The system lets it go (its close).
void audio_give_back_output(uint32_t system);

} // namespace platform
