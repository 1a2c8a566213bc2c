#pragma once
// A sound system started over a chosen output, on a clock the test moves, with sounds loaded from
// silent MP3 streams as package entries hand them over.
#include <gtest/gtest.h>

#include <vector>

#include "Core/binary_stream.h"
#include "Platform/Audio/audio_system.h"
#include "Platform/Audio/mp3_writer.h"
#include "Platform/System/clock.h"
#include "Sound/sound.h"

class SoundTest : public testing::Test {
protected:
    void SetUp() override { platform::reset_audio_config(); }
    void TearDown() override {
        sound_system_shutdown();
        platform::reset_audio_config();
    }

    // One driver of that mode, or none.
    void start(platform::audio_speaker_mode mode) {
        platform::audio_output_config().drivers.clear();
        if (mode != platform::audio_speaker_mode::unknown)
            platform::audio_output_config().drivers.push_back({48000, mode, 2});
        ASSERT_TRUE(sound_system_init(nullptr));
    }
    void start_stereo() { start(platform::audio_speaker_mode::stereo); }
    void start_51() { start(platform::audio_speaker_mode::five_one); }

    platform::audio_system_t& audio() { return *sound_audio_system(); }

    static void load_bytes(const char* name, const std::vector<uint8_t>& bytes, uint32_t level) {
        binary_stream_t stream;
        stream.open_memory(bytes.data(), uint32_t(bytes.size()));
        sound_load_from_package(stringhash(name), stream, level);
    }
    // A silent sound of frames x 1152 samples.
    static platform::audio_sound_t load(const char* name, uint32_t channels = 1, uint32_t frames = 20,
                                        uint32_t level = 1, uint32_t rate = 48000) {
        load_bytes(name, platform::mp3_write_silence(frames, rate, channels), level);
        return sound_find(name);
    }

    platform::audio_channel_info_t info(platform::audio_channel_t c) {
        platform::audio_channel_info_t i;
        EXPECT_TRUE(audio().channel_info(c, i));
        return i;
    }
    // Gain per speaker, summed over the inputs.
    std::vector<float> gains(platform::audio_channel_t c) {
        platform::audio_gains_t g;
        EXPECT_TRUE(audio().channel_gains(c, g));
        std::vector<float> out(size_t(g.speakers), 0.0f);
        for (int32_t s = 0; s < g.speakers; ++s)
            for (int32_t i = 0; i < g.inputs; ++i)
                out[size_t(s)] += g.gain[s][i];
        return out;
    }
    static bool alive(platform::audio_channel_t c) {
        bool playing = false;
        return c.is_playing(&playing) == platform::audio_result::ok && playing;
    }
    // Moves the clock on by seconds and runs the audio update.
    void run(double seconds) {
        clock_.advance(int64_t(seconds * platform::ticks_per_second + 0.5));
        sound_system_update();
    }

    platform::manual_clock clock_;
    platform::scoped_clock clock_scope_{clock_};
};
