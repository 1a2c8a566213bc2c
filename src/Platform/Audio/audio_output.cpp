/*
 * Holds the process's single audio output and the id of the one system allowed to mix into it.
 * Opening a WAV or device output first closes the current one; a system then claims it with
 * audio_take_output and lets go with audio_give_back_output. Both are plain globals with no lock
 * here.
 */
#include "Platform/Audio/audio_output.h"

#include <memory>

#include "Platform/Audio/audio_device_output.h"
#include "Platform/Audio/audio_system.h"
#include "Platform/Audio/audio_wav_output.h"

namespace platform {
namespace {

std::unique_ptr<audio_output_t> output;
uint32_t owner = 0; // the id of the system that mixes into it, 0 for none

} // namespace

bool audio_open_wav_output(const std::string& path, std::string& error) {
    audio_close_output();
    auto wav = std::make_unique<audio_wav_output_t>();
    // The old output is already closed, so a failed open leaves none at all.
    if (!wav->open(path, error))
        return false;
    output = std::move(wav);
    return true;
}

bool audio_open_device_output(std::string& error) {
    audio_close_output();
    auto device = std::make_unique<audio_device_output_t>();
    if (!device->open(error))
        return false;
    output = std::move(device);
    return true;
}

void audio_close_output() {
    // The system that mixes into it finishes what it handed to its mixer and stops first.
    if (owner != 0)
        if (audio_system_t* system = audio_system_by_id(owner))
            system->stop_mixing();
    // The order matters: the mixer thread writes through a reference to this output, so it must
    // stop before the output is finished and destroyed.
    if (output)
        output->finish();
    output.reset();
    owner = 0;
}

audio_output_t* audio_current_output() { return output.get(); }

uint64_t audio_output_underruns() { return output ? output->underruns() : 0; }

uint64_t audio_output_frames_dropped() { return output ? output->frames_dropped() : 0; }

audio_output_t* audio_take_output(uint32_t system) {
    // The current owner may take it again; another system gets null until it is given back.
    if (!output || system == 0 || (owner != 0 && owner != system))
        return nullptr;
    owner = system;
    output->set_fed(true);
    return output.get();
}

// Id 0 is ruled out because it would match an unowned output.
audio_output_t* audio_output_of(uint32_t system) { return owner == system && system != 0 ? output.get() : nullptr; }

void audio_give_back_output(uint32_t system) {
    if (owner != system || system == 0)
        return;
    owner = 0;
    if (output)
        output->set_fed(false);
}

} // namespace platform
