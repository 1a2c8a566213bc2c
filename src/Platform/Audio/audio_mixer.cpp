#include "Platform/Audio/audio_mixer.h"

#include <time.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>

#include "Platform/Audio/audio_output.h"
#include "Platform/System/clock.h"

namespace platform {
namespace {

// A file's mixer is woken once this many updates wait, or a quarter of the ring.
constexpr uint32_t file_batch_updates = 4;

// The calling thread's processor time in the platform counter's ticks (the mixer does not read the
// platform clock, which tests set and step).
int64_t thread_ticks() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * ticks_per_second + int64_t(t.tv_nsec) / (1'000'000'000 / ticks_per_second);
}

} // namespace

audio_mixer_t::audio_mixer_t(audio_output_t& out, uint32_t capacity, uint32_t block_frames)
    : out_(out), ring_(std::bit_ceil(std::max(capacity, 16u))), mask_(ring_.size() - 1), live_(out.live()),
      mix_(size_t(block_frames) * 2, 0.0f), samples_(size_t(block_frames) * 2, 0) {
    thread_ = std::thread([this] { run(); });
}

audio_mixer_t::~audio_mixer_t() {
    drain();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_one();
    thread_.join();
}

void audio_mixer_t::wake() { work_.notify_one(); }

audio_mix_record_t& audio_mixer_t::next() {
    if (head_ - known_tail_ == ring_.size()) {
        std::unique_lock<std::mutex> lock(mutex_);
        known_tail_ = tail_;
        if (head_ - known_tail_ == ring_.size()) {
            // Full: what is pushed goes to the mixer, and the main thread waits for room.
            if (publish_locked())
                wake(); // the wait below lets the lock go
            main_waiting_ = true;
            done_.wait(lock, [&] { return head_ - tail_ < ring_.size(); });
            main_waiting_ = false;
            known_tail_ = tail_;
        }
    }
    audio_mix_record_t& r = ring_[head_ & mask_];
    r = audio_mix_record_t();
    return r;
}

bool audio_mixer_t::publish_locked() {
    ++wakes_;
    published_ = head_;
    updates_unwoken_ = 0;
    return mixer_waiting_ && published_ != tail_;
}

void audio_mixer_t::submit(bool urgent) {
    bool waken = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        known_tail_ = tail_;
        const bool batch_full = !live_ && ++updates_unwoken_ >= file_batch_updates;
        if (urgent || batch_full || head_ - tail_ >= ring_.size() / 4)
            waken = publish_locked();
        else
            published_ = head_; // the mixer takes it when it looks again
    }
    if (waken)
        wake();
}

void audio_mixer_t::drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (publish_locked())
        wake(); // the wait below lets the lock go
    main_waiting_ = true;
    done_.wait(lock, [&] { return tail_ == head_; });
    main_waiting_ = false;
    known_tail_ = tail_;
}

void audio_mixer_t::wait_past(uint64_t position) {
    position = std::min(position, head_);
    if (position <= known_tail_)
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    known_tail_ = tail_;
    if (position <= tail_)
        return;
    if (publish_locked())
        wake(); // the wait below lets the lock go
    main_waiting_ = true;
    done_.wait(lock, [&] { return tail_ >= position; });
    main_waiting_ = false;
    known_tail_ = tail_;
}

void audio_mixer_t::run() {
    const int64_t started = thread_ticks();
    std::unique_lock<std::mutex> lock(mutex_);
    while (true) {
        while (published_ == tail_ && !stop_) {
            mixer_waiting_ = true;
            // A live output's mixer looks again on its own: the main thread does not wake it for each
            // update's work.
            if (live_)
                work_.wait_for(lock, std::chrono::milliseconds(live_look_ms));
            else
                work_.wait(lock);
            mixer_waiting_ = false;
        }
        if (published_ == tail_)
            break; // stopped, with nothing left
        const uint64_t from = tail_, to = published_;
        lock.unlock();
        mix(from, to);
        mix_ticks_.store(thread_ticks() - started, std::memory_order_release);
        lock.lock();
        tail_ = to;
        if (main_waiting_) {
            lock.unlock();
            done_.notify_one();
            lock.lock();
        }
    }
}

void audio_mixer_t::mix(uint64_t from, uint64_t to) {
    for (uint64_t at = from; at != to; ++at) {
        audio_mix_record_t& r = ring_[at & mask_];
        if (r.what == audio_mix_record_t::kind::segment) {
            audio_mix_segment(r.segment, r.source, r.head ? *r.head : no_head_, mix_.data(), r.frames);
            continue;
        }
        const size_t n = size_t(std::min<uint32_t>(r.frames, uint32_t(mix_.size() / 2))) * 2;
        for (size_t i = 0; i < n; ++i) {
            const float v = mix_[i];
            // A volume that is not a number is heard as nothing.
            samples_[i] = std::isnan(v) ? int16_t(0) : int16_t(std::lrint(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
        }
        out_.write(samples_.data(), uint32_t(n / 2));
        std::fill(mix_.begin(), mix_.begin() + std::ptrdiff_t(n), 0.0f);
    }
}

} // namespace platform
