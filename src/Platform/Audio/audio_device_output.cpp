/*
 * Plays pushed frames on the default device with up to three threads. The writer pushes into the
 * feed's ring, SDL's audio thread drains it through callback, and after a loss a third thread
 * opens devices and hands them over in shared_t under the mutex. playing_ and dropped_ are atomic
 * for readers on other threads. open has to succeed before write does anything, and finish ends
 * the tries, then the device, then SDL's audio, in that order.
 */
#include "Platform/Audio/audio_device_output.h"

#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>

namespace platform {

// Owned jointly by the output and the tries' thread, so a detached thread keeps it alive. The feed
// lives here because an opened device holds a plain pointer to it. The mutex guards the flags and
// opened, not the feed.
struct audio_device_output_t::shared_t {
    audio_feed_t feed{ring_frames, 2 * device_frames, fade_frames};
    std::mutex mutex;
    std::condition_variable wake;  // the tries' thread waits for a try asked for, or the end
    std::condition_variable tried; // the close waits for a try to end
    bool asked = false, trying = false, quit = false;
    bool quits_audio = false; // the close gave up waiting: the tries' thread ends SDL's audio when done
    uint32_t opened = 0;      // a device a try opened (paused), for the writer to take
};

// Made here as well as in open, so that running_low, underruns and set_fed have a feed to reach
// before the first open.
audio_device_output_t::audio_device_output_t() : shared_(std::make_shared<shared_t>()) {}

audio_device_output_t::~audio_device_output_t() { finish(); }

bool audio_device_output_t::open(std::string& error) {
    finish();
    // A fresh state each time: the old one may have quit set for good and may still be in use by a
    // detached thread.
    shared_ = std::make_shared<shared_t>();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("SDL's audio cannot start: ") + SDL_GetError();
        return false;
    }
    device_ = open_default(shared_->feed, error);
    if (device_ == 0) {
        // started_ is still false, so finish would not undo the init; it is undone here.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    playing_.store(true, std::memory_order_release);
    started_ = true;
    dropped_.store(0, std::memory_order_release);
    losses_ = 0;
    since_try_ = 0;
    told_underrun_ = told_loss_ = told_back_ = told_no_tries_ = false;
    return true;
}

uint32_t audio_device_output_t::open_default(audio_feed_t& feed, std::string& error) {
    SDL_AudioSpec want{}, have{};
    want.freq = int(audio_output_rate);
    // 16 bits by 2 channels make 4 bytes a frame, which callback divides by: 4096 bytes are 1024
    // frames.
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = uint16_t(device_frames);
    want.callback = callback;
    want.userdata = &feed;
    // No change allowed: SDL converts to what the device takes.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0)
        error = std::string("the audio device cannot open: ") + SDL_GetError();
    return device;
}

void audio_device_output_t::close_device() {
    if (device_ == 0)
        return;
    // Closing waits for the device's thread to leave the callback; the ring is the writer's alone then.
    playing_.store(false, std::memory_order_release);
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    shared_->feed.reset();
}

void audio_device_output_t::callback(void* feed, uint8_t* stream, int bytes) {
    static_cast<audio_feed_t*>(feed)->fill(reinterpret_cast<int16_t*>(stream), uint32_t(bytes) / 4);
}

// The tries' thread: each try asked for opens the default device and leaves it for the writer, or
// closes it when the output ended meanwhile.
void audio_device_output_t::try_default_devices(std::shared_ptr<shared_t> shared) {
    shared_t& s = *shared;
    std::unique_lock<std::mutex> lock(s.mutex);
    while (true) {
        s.wake.wait(lock, [&] { return s.asked || s.quit; });
        if (s.quit)
            break;
        s.asked = false;
        s.trying = true;
        // The open runs unlocked, so the writer can take the mutex without waiting for a slow
        // device.
        lock.unlock();
        std::string why;
        const uint32_t device = open_default(s.feed, why);
        lock.lock();
        s.trying = false;
        s.tried.notify_all();
        // The close has begun, so nobody will take this device. The lock is taken again afterwards
        // because quits_audio is read under it below.
        if (s.quit) {
            lock.unlock();
            if (device != 0)
                SDL_CloseAudioDevice(device);
            lock.lock();
            break;
        }
        s.opened = device;
    }
    const bool quits_audio = s.quits_audio;
    lock.unlock();
    if (quits_audio)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool audio_device_output_t::running_low() const {
    return playing_.load(std::memory_order_acquire) && shared_->feed.queued() < audio_frames_per_update;
}

uint64_t audio_device_output_t::underruns() const { return shared_->feed.underruns(); }

void audio_device_output_t::set_fed(bool fed) { shared_->feed.set_fed(fed); }

bool audio_device_output_t::trying() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->trying;
}

void audio_device_output_t::ask_to_try() {
    // The thread starts at the first ask, so a run that loses no device has none. If it cannot
    // start, a later ask tries again, but the message comes once.
    if (!tries_.joinable()) {
        try {
            tries_ = std::thread(try_default_devices, shared_);
        } catch (const std::system_error& e) {
            if (!told_no_tries_) {
                told_no_tries_ = true;
                std::fprintf(stderr, "audio: the default device cannot be tried again (no thread: %s); the run goes "
                                     "on unheard\n",
                             e.what());
            }
            return;
        }
    }
    shared_t& s = *shared_;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // With a try running or a device not yet taken, another ask is dropped: a second open
        // would overwrite opened and lose the first device.
        if (s.trying || s.opened != 0)
            return;
        s.asked = true;
    }
    s.wake.notify_one();
}

void audio_device_output_t::take_opened() {
    shared_t& s = *shared_;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        device_ = s.opened;
        s.opened = 0;
    }
    if (device_ == 0)
        return;
    SDL_PauseAudioDevice(device_, 0);
    playing_.store(true, std::memory_order_release);
    if (!told_back_) {
        told_back_ = true;
        std::fprintf(stderr, "audio: a device came back; the sound plays again on the default device\n");
    }
}

void audio_device_output_t::write(const int16_t* frames, uint32_t count) {
    if (!started_)
        return;
    if (device_ == 0 && tries_.joinable())
        take_opened();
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
        // With 800 frames a write, the 60th write reaches 48000 and asks.
        since_try_ += count;
        if (since_try_ >= reopen_frames) {
            since_try_ = 0;
            ask_to_try();
        }
        dropped_.fetch_add(count, std::memory_order_acq_rel);
        return;
    }
    // The feed may take fewer frames than offered: if 192 of 800 go in, 608 are counted as
    // dropped.
    const uint32_t pushed = shared_->feed.push(frames, count);
    if (pushed < count)
        dropped_.fetch_add(count - pushed, std::memory_order_acq_rel);
    if (!told_underrun_ && shared_->feed.underruns() > 0) {
        told_underrun_ = true;
        std::fprintf(stderr, "audio: the device ran out of sound to play (an underrun); the run goes on, and the "
                             "frame report counts them\n");
    }
}

bool audio_device_output_t::stop_trying() {
    if (!tries_.joinable())
        return false;
    shared_t& s = *shared_;
    std::unique_lock<std::mutex> lock(s.mutex);
    // Set under the mutex, so the thread cannot miss it between testing its condition and going to
    // sleep.
    s.quit = true;
    s.wake.notify_one();
    // Waits only while a try runs; an idle thread passes at once.
    if (!s.tried.wait_for(lock, std::chrono::milliseconds(finish_wait_ms), [&] { return !s.trying; })) {
        // The try waits on the device still: it closes what it opens and ends SDL's audio itself.
        s.quits_audio = true;
        lock.unlock();
        tries_.detach();
        std::fprintf(stderr,
                     "audio: the default device did not answer a try in %d seconds; the run ends without waiting "
                     "for it\n",
                     finish_wait_ms / 1000);
        return true;
    }
    // A device that a finished try left untaken is still to be closed here. The lock is let go
    // before the join because the thread needs it to leave its loop.
    const uint32_t opened = s.opened;
    s.opened = 0;
    lock.unlock();
    tries_.join();
    if (opened != 0)
        SDL_CloseAudioDevice(opened);
    return false;
}

void audio_device_output_t::finish() {
    if (!started_)
        return;
    // The tries end first, so no new device can be handed over behind close_device. When one still
    // runs, quitting SDL's audio is left to its thread, which may be inside an SDL call.
    const bool handed_over = stop_trying();
    close_device();
    if (!handed_over)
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
