// The outputs a run's mix can go to: the WAV file (its header, a file that cannot be made), the
// device's ring and feed (priming, underruns, two threads), SDL's audio device on its dummy driver,
// and which audio system mixes into the one output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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
        // device opens, on a file now.
        env.set("SDL_DISKAUDIOFILE", file.string());
        env.unset("SDL_DISKAUDIODELAY");
        const uint32_t updates_a_second = audio_device_output_t::reopen_frames / audio_frames_per_update;
        for (uint32_t i = 2; i < updates_a_second; ++i)
            out.write(frames.data(), audio_frames_per_update);
        EXPECT_FALSE(out.playing());
        EXPECT_EQ(out.frames_dropped(), dropped + (updates_a_second - 2) * audio_frames_per_update);
        out.write(frames.data(), audio_frames_per_update);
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

} // namespace
