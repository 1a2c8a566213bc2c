// The outputs a run's mix can go to: the WAV file (its header, a file that cannot be made), the
// device's ring and feed (priming, underruns, two threads), SDL's audio device on its dummy driver,
// and which audio system mixes into the one output.
#include <gtest/gtest.h>

#include <SDL.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "Platform/Audio/audio_device_output.h"
#include "Platform/Audio/audio_ring.h"
#include "Platform/Audio/audio_system.h"
#include "Platform/Audio/audio_wav_output.h"
#include "Platform/System/clock.h"
#include "support/scoped_env.h"
#include "support/wav_capture.h"

using namespace platform;

namespace {

std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// What SDL's disk driver wrote: raw 16-bit stereo frames.
std::vector<int16_t> read_raw_frames(const std::filesystem::path& path) {
    const std::vector<uint8_t> bytes = file_bytes(path);
    std::vector<int16_t> out(bytes.size() / 2);
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// A named pipe of the test's own, gone with it.
struct named_pipe_t {
    std::filesystem::path path;
    explicit named_pipe_t(const std::string& tag)
        : path(std::filesystem::temp_directory_path() / ("kd_" + tag + "_" + std::to_string(getpid()))) {
        std::filesystem::remove(path);
        made = mkfifo(path.c_str(), 0600) == 0;
    }
    ~named_pipe_t() { std::filesystem::remove(path); }
    bool made = false;
};

// The reading end of a named pipe, read on a thread of its own to the writer's close once let go. It
// waits for the let-go ten seconds at most, and notes when it had to stop waiting: something the test
// expects to go on without the pipe was held up by it. Opened at once (so a writer's open does not
// wait for it) or at the let-go (so a writer's open waits until then). It can watch for one sample.
class pipe_reader_t {
public:
    pipe_reader_t(const std::filesystem::path& path, bool open_now, int16_t watched = 0)
        : path_(path), watched_(watched) {
        if (open_now)
            fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        thread_ = std::thread([this] { run(); });
    }
    ~pipe_reader_t() {
        let_go();
        // A reader still waiting for a writer's open is let go by one that closes at once.
        const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    pipe_reader_t(const pipe_reader_t&) = delete;
    pipe_reader_t& operator=(const pipe_reader_t&) = delete;

    void let_go() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            go_ = true;
        }
        let_go_.notify_one();
    }
    bool waited_out() const { return waited_out_.load(); }
    bool seen() const { return seen_.load(); }
    // Everything read, once the writer has closed the pipe.
    std::vector<uint8_t> bytes() {
        thread_.join();
        return bytes_;
    }

private:
    void run() {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!let_go_.wait_for(lock, std::chrono::seconds(10), [&] { return go_; }))
                waited_out_ = true;
        }
        int fd = fd_;
        if (fd < 0)
            fd = ::open(path_.c_str(), O_RDONLY); // waits for a writer
        else
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        if (fd < 0)
            return;
        char chunk[4096];
        size_t looked = 0;
        for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) != 0;) {
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                break;
            bytes_.insert(bytes_.end(), chunk, chunk + n);
            for (; watched_ != 0 && looked + 2 <= bytes_.size(); looked += 2) {
                int16_t sample = 0;
                std::memcpy(&sample, bytes_.data() + looked, 2);
                if (sample == watched_)
                    seen_ = true;
            }
        }
        if (fd != fd_)
            ::close(fd);
    }

    std::filesystem::path path_;
    int16_t watched_ = 0;
    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable let_go_;
    bool go_ = false;
    std::atomic<bool> waited_out_{false}, seen_{false};
    std::vector<uint8_t> bytes_;
    std::thread thread_;
};

uint32_t word(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(AudioWavOutput, TheHeaderTellsTheSizesOnceFinishedAndAFileThatCannotBeMadeSaysWhy) {
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("kd_wav_header_" + std::to_string(getpid()) + ".wav");
    std::string error;
    {
        audio_wav_output_t wav;
        ASSERT_TRUE(wav.open(path.string(), error)) << error;
        const int16_t frames[6] = {1, -1, 2, -2, 32767, -32768};
        wav.write(frames, 3);
        wav.write(frames, 1);
        EXPECT_EQ(wav.frames_written(), 4u);
        wav.finish();
    }
    const std::vector<uint8_t> b = file_bytes(path);
    ASSERT_EQ(b.size(), 44u + 16u);
    uint8_t expected[44];
    audio_wav_header(expected, 16);
    EXPECT_EQ(std::memcmp(b.data(), expected, 44), 0);
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    EXPECT_EQ(word(b, 4), 36u + 16u);
    EXPECT_EQ(word(b, 24), 48000u);
    EXPECT_EQ(word(b, 28), 48000u * 4);
    EXPECT_EQ(word(b, 40), 16u);
    const std::vector<int16_t> read = read_wav_frames(path);
    EXPECT_EQ(read, (std::vector<int16_t>{1, -1, 2, -2, 32767, -32768, 1, -1}));
    std::filesystem::remove(path);

    const std::string nowhere = (std::filesystem::temp_directory_path() / "kd_no_such_folder" / "x.wav").string();
    EXPECT_FALSE(audio_open_wav_output(nowhere, error));
    EXPECT_EQ(error, "cannot write the sound to " + nowhere + ": No such file or directory");
    EXPECT_EQ(audio_current_output(), nullptr);
}

TEST(AudioOutput, TheFirstSystemInitialisedTakesTheOutputAndReportsItAsItsDriver) {
    manual_clock clock;
    scoped_clock scope(clock);
    reset_audio_config();
    audio_system_t *first = nullptr, *second = nullptr, *silent = nullptr;
    {
        // Without an output a system finds no driver and cannot open a real one.
        audio_system_create(&first);
        int32_t drivers = -1;
        first->get_driver_count(&drivers);
        EXPECT_EQ(drivers, 0);
        EXPECT_EQ(first->init(8, 0, nullptr), audio_result::refused);
        first->release();
    }
    wav_capture_t capture("output_owner");
    ASSERT_TRUE(capture.opened());
    audio_system_create(&silent);
    silent->set_output(audio_output::no_sound);
    ASSERT_EQ(silent->init(8, 0, nullptr), audio_result::ok);
    EXPECT_FALSE(silent->mixing()); // the no-sound output mixes nothing
    audio_system_create(&first);
    int32_t drivers = 0, rate = 0, speakers = 0;
    audio_speaker_mode mode = audio_speaker_mode::unknown;
    first->get_driver_count(&drivers);
    first->get_driver_info(0, &rate, &mode, &speakers);
    EXPECT_EQ(drivers, 1);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(mode, audio_speaker_mode::stereo);
    EXPECT_EQ(speakers, 2);
    ASSERT_EQ(first->init(8, 0, nullptr), audio_result::ok);
    EXPECT_TRUE(first->mixing());
    audio_system_create(&second);
    ASSERT_EQ(second->init(8, 0, nullptr), audio_result::ok);
    EXPECT_FALSE(second->mixing()); // taken
    // Only the first writes: four updates of its time, nothing of the others'.
    for (int i = 1; i <= 4; ++i) {
        clock.set(i * ticks_per_second / 60);
        first->update();
        second->update();
        silent->update();
    }
    // Closed, it gives the output back for the next system to take.
    first->close();
    second->close();
    EXPECT_EQ(second->init(8, 0, nullptr), audio_result::ok);
    EXPECT_TRUE(second->mixing());
    second->release();
    first->release();
    silent->release();
    EXPECT_EQ(capture.frames().size(), 4u * audio_frames_per_update * 2);
}

// The mixer held up in its write (a WAV output into a pipe no one reads yet): a sound it never read is
// released at once, without waiting for it; the release of one it still reads waits until it is past
// it (the pipe read from then on), and the file holds every update, the tone played all along heard
// where it plays alone. Before, every release waited for the mixer to write all it was handed.
TEST(AudioOutput, AReleaseWaitsForTheMixerOnlyWhileItStillReadsThatSound) {
    manual_clock clock;
    scoped_clock scope(clock);
    reset_audio_config();
    named_pipe_t pipe("mixer_pipe");
    ASSERT_TRUE(pipe.made);
    pipe_reader_t reader(pipe.path, true);
    std::string error;
    ASSERT_TRUE(audio_open_wav_output(pipe.path.string(), error)) << error;
    audio_system_t* system = nullptr;
    audio_system_create(&system);
    ASSERT_EQ(system->init(8, 0, nullptr), audio_result::ok);
    ASSERT_TRUE(system->mixing());
    const auto sound = [&](const std::vector<uint8_t>& bytes) {
        audio_create_info_t info;
        info.size = audio_create_info_size;
        info.length = uint32_t(bytes.size());
        audio_sound_t s;
        const uint32_t mode = audio_mode_open_memory | audio_mode_create_compressed_sample | audio_mode_low_memory;
        EXPECT_EQ(system->create_sound(bytes.data(), mode, &info, &s), audio_result::ok);
        return s;
    };
    audio_sound_t along = sound(tone_mp3(1000, 2.0, 0.5f)), stopped = sound(tone_mp3(500, 2.0, 0.5f)),
                  never = sound(tone_mp3(1500, 1.0, 0.5f));
    audio_channel_t played, heard_first;
    ASSERT_EQ(system->play_sound(along, nullptr, false, &played), audio_result::ok);
    ASSERT_EQ(system->play_sound(stopped, nullptr, false, &heard_first), audio_result::ok);
    // A second of sound, 192 000 bytes: the pipe takes 64 KiB before the mixer's write waits.
    for (int i = 1; i <= 60; ++i) {
        clock.set(i * ticks_per_second / 60);
        if (i == 30)
            heard_first.stop();
        ASSERT_EQ(system->update(), audio_result::ok);
    }
    EXPECT_EQ(never.release(), audio_result::ok);
    EXPECT_FALSE(reader.waited_out()) << "the release of a sound the mixer never read waited for it";
    reader.let_go();
    EXPECT_EQ(stopped.release(), audio_result::ok);
    EXPECT_EQ(along.release(), audio_result::ok);
    system->release();
    audio_close_output();
    const std::vector<uint8_t> bytes = reader.bytes();
    ASSERT_EQ(bytes.size(), 44u + 60u * audio_frames_per_update * 4);
    std::vector<int16_t> wav((bytes.size() - 44) / 2);
    std::memcpy(wav.data(), bytes.data() + 44, wav.size() * 2);
    const size_t update = audio_frames_per_update;
    EXPECT_NEAR(wav_frequency(wav, 0, 32 * update, 26 * update), 1000.0, 5.0);
    EXPECT_NEAR(wav_rms(wav, 0, 32 * update, 26 * update), 0.5 / std::sqrt(2.0), 0.01);
}

std::vector<int16_t> counting(uint32_t first, uint32_t frames) {
    std::vector<int16_t> out(size_t(frames) * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        out[i * 2] = int16_t(first + i);
        out[i * 2 + 1] = int16_t(~(first + i));
    }
    return out;
}

TEST(AudioRing, FramesComeOutInOrderAcrossTheWrapAndOnlyWhatFitsGoesIn) {
    audio_ring_t ring(5); // rounded up to 8
    EXPECT_EQ(ring.capacity(), 8u);
    std::vector<int16_t> out(16);
    EXPECT_EQ(ring.push(counting(0, 6).data(), 6), 6u);
    EXPECT_EQ(ring.pull(out.data(), 4), 4u);
    EXPECT_EQ(ring.push(counting(6, 10).data(), 10), 6u); // two left, six of room
    EXPECT_EQ(ring.queued(), 8u);
    EXPECT_EQ(ring.pull(out.data(), 8), 8u);
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.end()), counting(4, 8));
    EXPECT_EQ(ring.pull(out.data(), 8), 0u);
}

TEST(AudioRing, TheFeedPlaysOncePrimedAndCountsARunDryOnlyWhileFed) {
    audio_feed_t feed(64, 16);
    std::vector<int16_t> out(20);
    // Not primed: silence, and nothing taken.
    feed.push(counting(1, 8).data(), 8);
    feed.fill(out.data(), 10);
    EXPECT_EQ(out, std::vector<int16_t>(20, 0));
    EXPECT_EQ(feed.queued(), 8u);
    // Primed: frames, then a run dry that is not counted while no system feeds it.
    feed.push(counting(9, 12).data(), 12);
    feed.fill(out.data(), 10);
    EXPECT_EQ(out, counting(1, 10));
    feed.fill(out.data(), 10);
    feed.fill(out.data(), 10); // the last ten went in the one before; this one ran dry
    EXPECT_EQ(feed.underruns(), 0u);
    feed.set_fed(true);
    feed.push(counting(100, 16).data(), 16);
    feed.fill(out.data(), 10);
    feed.fill(out.data(), 10); // six, then silence: one underrun
    EXPECT_EQ(std::vector<int16_t>(out.begin(), out.begin() + 12), counting(110, 6));
    EXPECT_EQ(std::vector<int16_t>(out.begin() + 12, out.end()), std::vector<int16_t>(8, 0));
    EXPECT_EQ(feed.underruns(), 1u);
    // Waiting to be primed again counts nothing more.
    feed.fill(out.data(), 10);
    feed.fill(out.data(), 10);
    EXPECT_EQ(feed.underruns(), 1u);
}

// The device's feed as the device output sets it up, fed ten seconds of a sine at half scale (440 Hz on
// the left, 1 kHz on the right) by a mixer that stalls for 30 to 150 ms every half second, so that the
// ring runs dry again and again. Each gap fades out and back in: no step of what the device plays is
// larger than the wave's own (give or take the rounding of a faded sample), where a cut was a step of
// up to half of full scale; and what is played is the wave itself, at its own level outside the fades.
TEST(AudioRing, AGapFadesOutAndBackInSoNoStepIsLargerThanTheWavesOwn) {
    using out_t = audio_device_output_t;
    audio_feed_t feed(out_t::ring_frames, 2 * out_t::device_frames, out_t::fade_frames);
    feed.set_fed(true);
    constexpr uint32_t total = 10 * audio_output_rate;
    std::vector<int16_t> wave(size_t(total) * 2);
    const double hertz[2] = {440.0, 1000.0};
    int own_step[2] = {0, 0};
    for (uint32_t n = 0; n < total; ++n)
        for (int c = 0; c < 2; ++c) {
            const double phase = 2.0 * std::numbers::pi * hertz[c] * double(n) / audio_output_rate;
            wave[size_t(n) * 2 + c] = int16_t(std::lrint(16384.0 * std::sin(phase)));
            if (n > 0)
                own_step[c] = std::max(own_step[c], std::abs(wave[size_t(n) * 2 + c] - wave[size_t(n - 1) * 2 + c]));
        }

    // Device time in frames: the device asks for its buffer's worth, the mixer pushes an update's
    // worth, each at its own pace, and the mixer stalls every half second.
    const uint32_t stall_ms[] = {30, 150, 60, 90, 40, 120, 75, 35, 100, 50};
    std::vector<int16_t> played;
    std::vector<int64_t> source; // the pushed frame each played one is; -1 for silence
    std::vector<int16_t> buffer(size_t(out_t::device_frames) * 2);
    uint64_t pushed = 0, next_push = 0, next_fill = 0;
    while (pushed < total || next_fill < next_push + audio_output_rate) {
        if (next_push <= next_fill && pushed < total) {
            const uint64_t half_seconds = next_push / (audio_output_rate / 2);
            const uint64_t stall_end = half_seconds * (audio_output_rate / 2) +
                                       stall_ms[half_seconds % std::size(stall_ms)] * (audio_output_rate / 1000);
            if (half_seconds > 0 && next_push < stall_end) {
                next_push = stall_end;
                continue;
            }
            const uint32_t n = std::min<uint32_t>(audio_frames_per_update, uint32_t(total - pushed));
            ASSERT_EQ(feed.push(wave.data() + pushed * 2, n), n);
            pushed += n;
            next_push += audio_frames_per_update;
            continue;
        }
        const uint64_t pulled_before = pushed - feed.queued();
        feed.fill(buffer.data(), out_t::device_frames);
        const uint64_t got = pushed - feed.queued() - pulled_before;
        played.insert(played.end(), buffer.begin(), buffer.end());
        for (uint64_t i = 0; i < out_t::device_frames; ++i)
            source.push_back(i < got ? int64_t(pulled_before + i) : -1);
        next_fill += out_t::device_frames;
    }
    const uint64_t gaps = feed.underruns();
    EXPECT_GE(gaps, 8u);

    int step[2] = {0, 0};
    for (size_t f = 1; f < source.size(); ++f)
        for (int c = 0; c < 2; ++c)
            step[c] = std::max(step[c], std::abs(played[f * 2 + c] - played[(f - 1) * 2 + c]));
    for (int c = 0; c < 2; ++c)
        EXPECT_LE(step[c], own_step[c] + 2) << hertz[c] << " Hz: the wave's own step is " << own_step[c];

    // Every frame played is the wave's own, in order, faded at most; all but those in the fades in full.
    size_t sounding = 0, whole = 0;
    int64_t last = -1;
    for (size_t f = 0; f < source.size(); ++f) {
        if (source[f] < 0)
            continue;
        ASSERT_EQ(source[f], last + 1);
        last = source[f];
        ++sounding;
        bool same = true;
        for (int c = 0; c < 2; ++c) {
            const int in = wave[size_t(source[f]) * 2 + c], out = played[f * 2 + c];
            EXPECT_TRUE(out == 0 || (out > 0) == (in > 0)) << "frame " << source[f];
            EXPECT_LE(std::abs(out), std::abs(in));
            same = same && out == in;
        }
        whole += same;
    }
    EXPECT_GE(sounding, total - 2 * out_t::device_frames);
    EXPECT_GE(whole, sounding - 2 * out_t::fade_frames * (gaps + 1));
    EXPECT_LT(whole, sounding);
}

// The main thread's pushes and the device thread's pulls at once: every frame arrives, once, in order.
TEST(AudioRing, APusherAndAPullerOnTwoThreadsHandOverEveryFrameInOrder) {
    audio_ring_t ring(256);
    constexpr uint32_t total = 200000;
    std::atomic<bool> in_order{true};
    std::thread puller([&] {
        std::vector<int16_t> out(2 * 97);
        uint32_t next = 0;
        while (next < total) {
            const uint32_t n = ring.pull(out.data(), 97);
            for (uint32_t i = 0; i < n; ++i, ++next)
                if (out[i * 2] != int16_t(next) || out[i * 2 + 1] != int16_t(~next))
                    in_order = false;
            if (n == 0)
                std::this_thread::yield();
        }
    });
    uint32_t sent = 0;
    while (sent < total) {
        const uint32_t n = std::min(total - sent, 61u);
        const std::vector<int16_t> frames = counting(sent, n);
        const uint32_t taken = ring.push(frames.data(), n);
        sent += taken;
        if (taken == 0)
            std::this_thread::yield();
    }
    puller.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(ring.queued(), 0u);
}

// SDL's audio subsystem alone, on its dummy driver (no sound card needed): the device opens and a
// system mixes into it; a driver SDL does not have cannot open, and says why.
TEST(AudioDeviceOutput, OpensOnSdlsDummyDriverAndAnUnknownDriverSaysWhyItCannot) {
    scoped_env_t env;
    env.set("SDL_AUDIODRIVER", "no_such_driver");
    std::string error;
    EXPECT_FALSE(audio_open_device_output(error));
    EXPECT_NE(error.find("no_such_driver"), std::string::npos) << error;
    EXPECT_EQ(audio_current_output(), nullptr);

    env.set("SDL_AUDIODRIVER", "dummy");
    ASSERT_TRUE(audio_open_device_output(error)) << error;
    ASSERT_NE(audio_current_output(), nullptr);
    EXPECT_TRUE(audio_current_output()->live());
    reset_audio_config();
    manual_clock clock;
    scoped_clock scope(clock);
    audio_system_t* system = nullptr;
    audio_system_create(&system);
    ASSERT_EQ(system->init(8, 0, nullptr), audio_result::ok);
    EXPECT_TRUE(system->mixing());
    for (int i = 1; i <= 30; ++i) {
        clock.set(i * ticks_per_second / 60);
        system->update();
    }
    EXPECT_EQ(system->counters().frames_mixed, 30u * audio_frames_per_update);
    system->release();
    audio_close_output();
    EXPECT_EQ(audio_current_output(), nullptr);
    EXPECT_EQ(audio_output_underruns(), 0u);
}

// A device that goes away as SDL has it go: its disk driver writing into /dev/full fails its first
// write, and SDL stops the device and posts its removal. The next writes find it gone: it is told
// once, what the mix makes meanwhile is dropped and counted, and a second of sound later the default
// device opens again (the disk driver now writing into a file), plays what comes, and says so once.
TEST(AudioDeviceOutput, ADeviceThatGoesAwayIsToldOnceAndTheDefaultDeviceOpensAgainASecondLater) {
    scoped_env_t env;
    env.set("SDL_AUDIODRIVER", "disk");
    env.set("SDL_DISKAUDIOFILE", "/dev/full");
    env.set("SDL_DISKAUDIODELAY", "0");
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("kd_disk_audio_" + std::to_string(getpid()) + ".raw");
    std::vector<int16_t> frames(size_t(audio_frames_per_update) * 2);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = int16_t(1000 + i % 7);
    // SDL's thread stops the device on its own time: a bound, not an order.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);

    testing::internal::CaptureStderr();
    {
        audio_device_output_t out;
        std::string error;
        ASSERT_TRUE(out.open(error)) << error;
        EXPECT_TRUE(out.playing());
        while (out.losses() == 0 && std::chrono::steady_clock::now() < deadline) {
            out.write(frames.data(), audio_frames_per_update);
            std::this_thread::yield();
        }
        ASSERT_EQ(out.losses(), 1u);
        EXPECT_FALSE(out.playing());
        const uint64_t dropped = out.frames_dropped();

        // Within a second of sound from the write that found it gone nothing is tried; then the default
        // device is tried, on a file now, and the first write after the try opened it takes it.
        env.set("SDL_DISKAUDIOFILE", file.string());
        env.unset("SDL_DISKAUDIODELAY");
        const uint32_t updates_a_second = audio_device_output_t::reopen_frames / audio_frames_per_update;
        for (uint32_t i = 2; i < updates_a_second; ++i)
            out.write(frames.data(), audio_frames_per_update);
        EXPECT_FALSE(out.playing());
        EXPECT_EQ(out.frames_dropped(), dropped + (updates_a_second - 2) * audio_frames_per_update);
        out.write(frames.data(), audio_frames_per_update);
        while (!out.playing() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
            out.write(frames.data(), audio_frames_per_update);
        }
        EXPECT_TRUE(out.playing());
        EXPECT_EQ(out.losses(), 1u);
        for (int i = 0; i < 3; ++i)
            out.write(frames.data(), audio_frames_per_update);
        // What was written after it came back is played: the file receives the frames.
        std::vector<int16_t> heard;
        while (std::chrono::steady_clock::now() < deadline) {
            heard = read_raw_frames(file);
            if (std::find(heard.begin(), heard.end(), int16_t(1003)) != heard.end())
                break;
            std::this_thread::yield();
        }
        EXPECT_NE(std::find(heard.begin(), heard.end(), int16_t(1003)), heard.end());
        EXPECT_EQ(out.losses(), 1u);
        out.finish();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    std::filesystem::remove(file);
    const std::string lost = "audio: the audio device went away; the run goes on unheard and plays again on the "
                             "default device when one comes back\n";
    const std::string back = "audio: a device came back; the sound plays again on the default device\n";
    EXPECT_NE(err.find(lost), std::string::npos) << err;
    EXPECT_EQ(err.find(lost), err.rfind(lost)) << err;
    EXPECT_NE(err.find(back), std::string::npos) << err;
    EXPECT_EQ(err.find(back), err.rfind(back)) << err;
    EXPECT_NE(err.find(" frames of sound ("), std::string::npos) << err;
    EXPECT_NE(err.find(" s) were not played: the game ran ahead of the device, or no device played\n"), std::string::npos)
        << err;
}

// A device that goes away as SDL has it go (its disk driver writing into /dev/full), then tries of the
// default device that open a named pipe of its own (`pipe_tag`) with SDL's disk driver: the open waits
// until the pipe is read, as an open waits on a sound server that does not answer.
class device_tries_t {
    scoped_env_t env_; // put back last, once the output is closed
    std::vector<int16_t> frames_;
    bool opened_ = false;

public:
    explicit device_tries_t(const std::string& pipe_tag)
        : frames_(size_t(audio_frames_per_update) * 2), pipe(pipe_tag) {
        EXPECT_TRUE(pipe.made);
        for (size_t i = 0; i < frames_.size(); ++i)
            frames_[i] = int16_t(1000 + i % 7);
        env_.set("SDL_AUDIODRIVER", "disk");
        env_.set("SDL_DISKAUDIOFILE", "/dev/full");
        env_.set("SDL_DISKAUDIODELAY", "0");
        std::string error;
        opened_ = out.open(error);
        EXPECT_TRUE(opened_) << error;
        if (opened_)
            write_until([this] { return out.losses() != 0; });
        EXPECT_EQ(out.losses(), 1u);
        env_.set("SDL_DISKAUDIOFILE", pipe.path.string());
        env_.unset("SDL_DISKAUDIODELAY");
    }
    bool lost() const { return pipe.made && opened_ && out.losses() == 1; }
    void write() {
        out.write(frames_.data(), audio_frames_per_update);
        std::this_thread::yield();
    }
    // Writes until `done` holds or the deadline passes.
    void write_until(const std::function<bool()>& done) {
        while (!done() && std::chrono::steady_clock::now() < deadline)
            write();
    }

    named_pipe_t pipe;
    // SDL's threads stop and play on their own time: a bound, not an order.
    const std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    audio_device_output_t out;
};

// The writes (the mixer's thread, which the main thread waits for) go on while a try of the default
// device waits on it, dropping what they are given; the first write after the try opened the device
// takes it, and what is written then is played. Before, the write that tried waited as long as the
// open did.
TEST(AudioDeviceOutput, ATryOfTheDefaultDeviceThatWaitsHoldsUpNoWrite) {
    testing::internal::CaptureStderr();
    {
        device_tries_t tries("device_pipe");
        ASSERT_TRUE(tries.lost());
        pipe_reader_t reader(tries.pipe.path, false, int16_t(1003));
        const uint64_t dropped = tries.out.frames_dropped();
        // Two seconds of sound: the try is asked for after the first, and waits for the pipe.
        for (uint32_t i = 0; i < 2 * audio_device_output_t::reopen_frames / audio_frames_per_update; ++i)
            tries.write();
        EXPECT_FALSE(reader.waited_out()) << "a write waited for the try of the default device";
        EXPECT_FALSE(tries.out.playing());
        EXPECT_EQ(tries.out.frames_dropped(), dropped + 2 * audio_device_output_t::reopen_frames);
        reader.let_go();
        tries.write_until([&] { return tries.out.playing(); });
        EXPECT_TRUE(tries.out.playing());
        tries.write_until([&] { return !tries.out.playing() || reader.seen(); });
        EXPECT_TRUE(reader.seen()) << "what was written after the try opened the device was not played";
        EXPECT_EQ(tries.out.losses(), 1u);
        tries.out.finish();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string back = "audio: a device came back; the sound plays again on the default device\n";
    EXPECT_NE(err.find(back), std::string::npos) << err;
    EXPECT_EQ(err.find(back), err.rfind(back)) << err;
}

// The close waits for a try that does not answer two seconds at most, says so, and leaves the try to
// end on its own: once the open returns the try closes what it opened and ends SDL's audio.
TEST(AudioDeviceOutput, TheCloseWaitsForATryThatDoesNotAnswerTwoSecondsAtMost) {
    testing::internal::CaptureStderr();
    {
        device_tries_t tries("device_pipe_close");
        ASSERT_TRUE(tries.lost());
        pipe_reader_t reader(tries.pipe.path, false);
        tries.write_until([&] { return tries.out.trying(); });
        ASSERT_TRUE(tries.out.trying());
        tries.out.finish();
        reader.let_go();
        reader.bytes(); // to the try's close of the device it opened
        while (SDL_WasInit(SDL_INIT_AUDIO) != 0 && std::chrono::steady_clock::now() < tries.deadline)
            std::this_thread::yield();
        EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("audio: the default device did not answer a try in 2 seconds; the run ends without waiting "
                       "for it\n"),
              std::string::npos)
        << err;
}

} // namespace
