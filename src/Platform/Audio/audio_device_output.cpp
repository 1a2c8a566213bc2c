#include "Platform/Audio/audio_device_output.h"

#include <SDL.h>

#include <cstdio>

namespace platform {

audio_device_output_t::audio_device_output_t() : feed_(ring_frames, 2 * device_frames) {}

audio_device_output_t::~audio_device_output_t() { finish(); }

bool audio_device_output_t::open(std::string& error) {
    finish();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("SDL's audio cannot start: ") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = int(audio_output_rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = uint16_t(device_frames);
    want.callback = callback;
    want.userdata = this;
    // No change allowed: SDL converts to what the device takes.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        error = std::string("the audio device cannot open: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    device_ = device;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void audio_device_output_t::callback(void* self, uint8_t* stream, int bytes) {
    static_cast<audio_device_output_t*>(self)->feed_.fill(reinterpret_cast<int16_t*>(stream), uint32_t(bytes) / 4);
}

void audio_device_output_t::write(const int16_t* frames, uint32_t count) {
    dropped_ += count - feed_.push(frames, count);
    if (!told_ && feed_.underruns() > 0) {
        told_ = true;
        std::fprintf(stderr, "audio: the device ran out of sound to play (an underrun); the run goes on, and the "
                             "frame report counts them\n");
    }
}

void audio_device_output_t::finish() {
    if (device_ == 0)
        return;
    // Closing waits for the device's thread to leave the callback.
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    device_ = 0;
}

} // namespace platform
