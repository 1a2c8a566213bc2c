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
    if (!open_device(error)) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    started_ = true;
    dropped_.store(0, std::memory_order_release);
    losses_ = 0;
    told_underrun_ = told_loss_ = told_back_ = false;
    return true;
}

bool audio_device_output_t::open_device(std::string& error) {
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
        return false;
    }
    device_ = device;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void audio_device_output_t::close_device() {
    if (device_ == 0)
        return;
    // Closing waits for the device's thread to leave the callback; the ring is the writer's alone then.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    feed_.reset();
}

void audio_device_output_t::callback(void* self, uint8_t* stream, int bytes) {
    static_cast<audio_device_output_t*>(self)->feed_.fill(reinterpret_cast<int16_t*>(stream), uint32_t(bytes) / 4);
}

void audio_device_output_t::write(const int16_t* frames, uint32_t count) {
    if (!started_)
        return;
    // SDL stops a device that went away (and posts its removal); it plays nothing more.
    if (device_ != 0 && SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
        close_device();
        ++losses_;
        since_try_ = 0;
        if (!told_loss_) {
            told_loss_ = true;
            std::fprintf(stderr, "audio: the audio device went away; the run goes on unheard and plays again on the "
                                 "default device when one comes back\n");
        }
    }
    if (device_ == 0) {
        since_try_ += count;
        std::string why;
        if (since_try_ < reopen_frames || !open_device(why)) {
            if (since_try_ >= reopen_frames)
                since_try_ = 0;
            dropped_.fetch_add(count, std::memory_order_acq_rel);
            return;
        }
        if (!told_back_) {
            told_back_ = true;
            std::fprintf(stderr, "audio: a device came back; the sound plays again on the default device\n");
        }
    }
    const uint32_t pushed = feed_.push(frames, count);
    if (pushed < count)
        dropped_.fetch_add(count - pushed, std::memory_order_acq_rel);
    if (!told_underrun_ && feed_.underruns() > 0) {
        told_underrun_ = true;
        std::fprintf(stderr, "audio: the device ran out of sound to play (an underrun); the run goes on, and the "
                             "frame report counts them\n");
    }
}

void audio_device_output_t::finish() {
    if (!started_)
        return;
    close_device();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    started_ = false;
    const uint64_t dropped = frames_dropped();
    if (dropped > 0)
        std::fprintf(stderr,
                     "audio: %llu frames of sound (%.1f s) were not played: the game ran ahead of the device, or no "
                     "device played\n",
                     static_cast<unsigned long long>(dropped), double(dropped) / audio_output_rate);
}

} // namespace platform
