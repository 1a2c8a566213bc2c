// The mix heard: an audio system started while the run's output is a WAV file writes what its state
// says, 800 frames each 60th of a second, and the file is read back. Known tones, encoded with LAME,
// come back at their level and frequency; pitches, pauses, mutes, loops and the end of a sound are
// heard where the state has them, for sounds decoded whole and for streamed ones alike.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Audio/audio_mix.h"
#include "Platform/Audio/audio_mixer.h"
#include "Platform/Audio/audio_output.h"
#include "Platform/Audio/audio_system.h"
#include "Platform/Audio/mp3_reader.h"
#include "Platform/System/clock.h"
#include "support/allocation_counter.h"
#include "support/wav_capture.h"

using namespace platform;

namespace {

constexpr uint32_t sound_mode = audio_mode_open_memory | audio_mode_create_compressed_sample | audio_mode_low_memory;
constexpr size_t update_frames = audio_frames_per_update;

class AudioMix : public testing::Test {
protected:
    void SetUp() override { reset_audio_config(); }
    void TearDown() override {
        if (system_)
            system_->release();
        reset_audio_config();
    }

    audio_system_t& started() {
        EXPECT_TRUE(capture_.opened());
        EXPECT_EQ(audio_system_create(&system_), audio_result::ok);
        EXPECT_EQ(system_->init(64, 0, nullptr), audio_result::ok);
        EXPECT_TRUE(system_->mixing());
        return *system_;
    }
    audio_sound_t sound(const std::vector<uint8_t>& bytes) {
        EXPECT_FALSE(bytes.empty());
        audio_create_info_t info;
        info.size = audio_create_info_size;
        info.length = uint32_t(bytes.size());
        audio_sound_t s;
        EXPECT_EQ(system_->create_sound(bytes.data(), sound_mode, &info, &s), audio_result::ok);
        return s;
    }
    audio_channel_t play(audio_sound_t s, audio_channel_group_t* group = nullptr, bool paused = false) {
        audio_channel_t c;
        EXPECT_EQ(system_->play_sound(s, group, paused, &c), audio_result::ok);
        return c;
    }
    // n game updates of a 60th of a second each, the clock moved as the program's update clock moves.
    void run(int n) {
        for (int i = 0; i < n; ++i) {
            ++updates_;
            clock_.set(updates_ * ticks_per_second / 60);
            ASSERT_EQ(system_->update(), audio_result::ok);
        }
    }
    static bool alive(audio_channel_t c) {
        bool playing = false;
        return c.is_playing(&playing) == audio_result::ok && playing;
    }
    // Frames of the updates [from, to).
    static size_t at(int update) { return size_t(update) * update_frames; }

    wav_capture_t capture_{"audio_mix"};
    manual_clock clock_;
    scoped_clock clock_scope_{clock_};
    audio_system_t* system_ = nullptr;
    int64_t updates_ = 0;
};

TEST_F(AudioMix, AKnownToneComesBackAtItsLevelOnBothSidesAndTheFileHoldsEveryUpdate) {
    audio_system_t& s = started();
    // A 1 kHz sine at half scale (RMS 0.3536), mono, at volume 0.8: 0.2828 on each side.
    const audio_sound_t tone = sound(tone_mp3(1000, 2.0, 0.5f));
    audio_channel_t c = play(tone);
    c.set_volume(0.8f);
    run(60);
    // A stereo sound keeps its sides: a tone on both at 0.25 peak, the right side's volume matrix 0.5.
    const audio_sound_t stereo = sound(tone_mp3(1000, 2.0, 0.25f, 2));
    c.stop();
    audio_channel_t d = play(stereo);
    const float halve_right[4] = {1, 0, 0, 0.5f};
    d.set_mix_matrix(halve_right, 2, 2);
    run(30);
    EXPECT_EQ(s.counters().frames_mixed, at(90));
    system_->close();

    const std::vector<int16_t> wav = capture_.frames();
    ASSERT_EQ(wav.size(), at(90) * 2);
    // The encoder's own error is far below the 1 % asked for.
    const double expected = 0.5 / std::sqrt(2.0) * 0.8;
    for (size_t side = 0; side < 2; ++side)
        EXPECT_NEAR(wav_rms(wav, side, at(5), at(50)), expected, expected * 0.01) << side;
    EXPECT_NEAR(wav_frequency(wav, 0, at(5), at(50)), 1000.0, 2.0);
    const double quarter = 0.25 / std::sqrt(2.0);
    EXPECT_NEAR(wav_rms(wav, 0, at(62), at(25)), quarter, quarter * 0.01);
    EXPECT_NEAR(wav_rms(wav, 1, at(62), at(25)), quarter / 2, quarter / 2 * 0.01);
}

TEST_F(AudioMix, PitchesUpTheTreeAndTheSoundsRateSetTheFrequencyHeard) {
    started();
    audio_channel_group_t *master = nullptr, *music = nullptr;
    system_->get_master_channel_group(&master);
    system_->create_channel_group("music", &music);
    struct row_t {
        const char* what;
        uint32_t rate;
        float channel_pitch, group_pitch, master_pitch;
        double heard;
    };
    const row_t rows[] = {
        {"as made", 48000, 1, 1, 1, 500},
        {"pitch 2 doubles it", 48000, 2, 1, 1, 1000},
        {"the group's pitch", 48000, 1, 2, 1, 1000},
        {"every pitch up the tree", 48000, 1.5f, 2, 0.5f, 750},
        {"a 32 kHz sound at its own rate", 32000, 1, 1, 1, 500},
        {"and at pitch 2", 32000, 2, 1, 1, 1000},
    };
    int update = 0;
    std::vector<int> starts;
    for (const row_t& r : rows) {
        audio_sound_t tone = sound(tone_mp3(500, 1.5, 0.5f, 1, r.rate));
        audio_channel_t c = play(tone, music);
        c.set_pitch(r.channel_pitch);
        music->set_pitch(r.group_pitch);
        master->set_pitch(r.master_pitch);
        starts.push_back(update);
        run(30);
        update += 30;
        c.stop();
        tone.release();
    }
    system_->close();
    const std::vector<int16_t> wav = capture_.frames();
    for (size_t i = 0; i < std::size(rows); ++i)
        EXPECT_NEAR(wav_frequency(wav, 1, at(starts[i] + 2), at(26)), rows[i].heard, rows[i].heard * 0.005) << rows[i].what;
}

TEST_F(AudioMix, APausedChannelAndAMutedOrPausedGroupAreSilentWhereTheStateSaysSo) {
    started();
    audio_channel_group_t *master = nullptr, *effects = nullptr;
    system_->get_master_channel_group(&master);
    system_->create_channel_group("effects", &effects);
    const audio_sound_t tone = sound(tone_mp3(1000, 4.0, 0.5f));
    audio_channel_t c = play(tone, effects);
    const auto position = [&] {
        uint32_t p = 0;
        c.get_position(&p, audio_time_unit::pcm);
        return p;
    };
    run(20); // 0..20 heard
    c.set_paused(true);
    const uint32_t held = position();
    run(20); // 20..40 paused: silent, not moving
    EXPECT_EQ(position(), held);
    c.set_paused(false);
    effects->set_mute(true);
    run(20); // 40..60 muted: silent, moving on
    EXPECT_NEAR(position(), held + 20 * update_frames, 1.0);
    effects->set_mute(false);
    run(20); // 60..80 heard
    master->set_paused(true);
    run(20); // 80..100 the master group paused
    master->set_paused(false);
    c.set_mute(true);
    run(20); // 100..120 the channel muted
    c.set_mute(false);
    run(20); // 120..140 heard
    system_->close();

    const std::vector<int16_t> wav = capture_.frames();
    const double heard = 0.5 / std::sqrt(2.0);
    // The first frames of a change ramp the level to its new value; the spans skip them.
    for (int span : {0, 60, 120})
        EXPECT_NEAR(wav_rms(wav, 0, at(span + 1), at(18)), heard, heard * 0.01) << span;
    for (int span : {20, 40, 80, 100})
        EXPECT_EQ(wav_rms(wav, 0, at(span + 1), at(18)), 0.0) << span;
}

// A sound whose first half is 500 Hz and second half 1000 Hz.
std::vector<uint8_t> two_tones(double seconds) {
    const size_t frames = size_t(seconds * 48000);
    std::vector<float> samples(frames);
    double phase = 0;
    for (size_t i = 0; i < frames; ++i) {
        phase += 6.283185307179586 * (i < frames / 2 ? 500.0 : 1000.0) / 48000;
        samples[i] = 0.5f * float(std::sin(phase));
    }
    return known_mp3(samples, 48000, 1);
}

TEST_F(AudioMix, LoopPointsAndTheEndOfASoundAreHeardForSoundsInMemoryAndStreamed) {
    started();
    struct played_t {
        double seconds;
        int half_updates, looped_from, once_from;
    };
    // Two seconds are decoded when made; seven are decoded as they play.
    std::vector<played_t> played;
    for (const double seconds : {2.0, 7.0}) {
        SCOPED_TRACE(seconds);
        audio_sound_t s = sound(two_tones(seconds));
        const uint32_t half = uint32_t(seconds * 48000 / 2);
        played_t p{seconds, int(seconds * 30), int(updates_), 0};
        // Looping within the first half (a whole number of the tone's periods, clear of where the
        // encoder blurs the change of tone): after the loop's end its start again, never the second
        // half, for three passes.
        audio_channel_t looped = play(s, nullptr, true);
        looped.set_mode(audio_mode_loop_normal | audio_mode_2d);
        ASSERT_EQ(looped.set_loop_points(96 * 50, audio_time_unit::pcm, half - 96 * 50 - 1, audio_time_unit::pcm),
                  audio_result::ok);
        looped.set_paused(false);
        run(3 * p.half_updates);
        EXPECT_TRUE(alive(looped));
        looped.stop();
        // Played once: the first half, the second, then nothing, and the channel ended with it.
        audio_channel_t once = play(s);
        p.once_from = int(updates_);
        run(2 * p.half_updates + 10);
        EXPECT_FALSE(alive(once));
        s.release();
        played.push_back(p);
    }
    EXPECT_EQ(system_->counters().streams_refused, 0u);
    system_->close();

    const std::vector<int16_t> wav = capture_.frames();
    for (const played_t& p : played) {
        SCOPED_TRACE(p.seconds);
        const int h = p.half_updates;
        const size_t start = at(p.looped_from), half = size_t(p.seconds * 24000), looped = at(3 * h);
        for (size_t w = 0; w < 6; ++w)
            EXPECT_NEAR(wav_frequency(wav, 0, start + w * looped / 6 + 100, looped / 6 - 200), 500.0, 2.5) << w;
        // No gap at the wraps: ten whole periods around each hold the tone's level.
        const size_t wrap = start + half - 4800;
        for (const size_t at_wrap : {wrap, wrap + half - 9600})
            EXPECT_NEAR(wav_rms(wav, 0, at_wrap - 480, 960), 0.5 / std::sqrt(2.0), 0.0035) << at_wrap;
        EXPECT_NEAR(wav_frequency(wav, 0, at(p.once_from + 2), at(h - 4)), 500.0, 2.5);
        EXPECT_NEAR(wav_frequency(wav, 0, at(p.once_from + h + 2), at(h - 4)), 1000.0, 5.0);
        EXPECT_EQ(wav_rms(wav, 0, at(p.once_from + 2 * h) + 1, at(9)), 0.0);
    }
}

// Once its sounds play, the mix allocates nothing, on either thread: a sound decoded whole and a streamed
// one, both looping (the stream seeking back at each wrap), one of them placed in space and moving,
// their volumes changing, mixed and written update after update.
TEST_F(AudioMix, ASteadyMixAllocatesNothing) {
    audio_system_t& s = started();
    const audio_sound_t whole = sound(tone_mp3(440, 1.0, 0.3f, 2));
    const audio_sound_t streamed = sound(two_tones(7.0));
    audio_channel_t a = play(whole, nullptr, true);
    a.set_mode(audio_mode_loop_normal | audio_mode_3d | audio_mode_linear_rolloff);
    a.set_3d_min_max_distance(1, 40);
    a.set_paused(false);
    audio_channel_t b = play(streamed, nullptr, true);
    b.set_mode(audio_mode_loop_normal | audio_mode_2d);
    ASSERT_EQ(b.set_loop_points(4800, audio_time_unit::pcm, 4800 * 11, audio_time_unit::pcm), audio_result::ok);
    b.set_paused(false);
    auto steer = [&](int i) {
        const audio_vector_t at{float(i % 20) - 10.0f, 0, 5};
        a.set_3d_attributes(&at, nullptr);
        b.set_volume(0.5f + 0.4f * float(i % 2));
    };
    for (int i = 0; i < 60; ++i) {
        steer(i);
        run(1);
    }
    s.wait_for_mix();
    const uint64_t mixed = s.counters().frames_mixed;
    {
        allocation_counter_t counted;
        for (int i = 0; i < 240; ++i) {
            steer(i);
            run(1);
        }
        s.wait_for_mix();
        EXPECT_EQ(counted.allocations(), 0u);
    }
    EXPECT_EQ(s.counters().frames_mixed - mixed, at(240));
    EXPECT_TRUE(alive(a) && alive(b));
    EXPECT_EQ(s.counters().streams_refused, 0u);
}

// A live output (a device) plays as time passes and its mixer looks for work on its own: the main
// thread's updates hand their work over without waking it (a system call each), unless the output is
// about to run dry; the work is mixed and written all the same, in order.
class live_output_t final : public audio_output_t {
public:
    void write(const int16_t* frames, uint32_t count) override {
        std::lock_guard<std::mutex> lock(mutex_);
        for (uint32_t i = 0; i < count * 2; ++i)
            sum_ += frames[i];
        written_ += count;
        changed_.notify_all();
    }
    bool live() const override { return true; }
    bool running_low() const override { return low_.load(); }
    // Waits for that many frames written, ten seconds at most (a bound for a broken mixer, not an order).
    uint64_t wait_written(uint64_t frames) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return written_ >= frames; });
        return written_;
    }
    int64_t sum() {
        std::lock_guard<std::mutex> lock(mutex_);
        return sum_;
    }
    std::atomic<bool> low_{false};

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    uint64_t written_ = 0;
    int64_t sum_ = 0;
};

TEST(AudioMixWakes, ALiveOutputsMixerIsWokenOnlyWhenTheOutputRunsLow) {
    live_output_t out;
    std::vector<int16_t> pcm(4800, 16384); // a constant half level, mono
    audio_mixer_t mixer(out, 4096, 1024);
    auto update = [&] {
        audio_mix_record_t& r = mixer.next();
        r.what = audio_mix_record_t::kind::segment;
        r.frames = update_frames;
        r.source.pcm = pcm.data();
        r.source.length = pcm.size();
        r.segment.delta = double(update_frames) / 2;
        r.segment.from.g[0][0] = r.segment.to.g[0][0] = 1;
        r.segment.from.g[1][0] = r.segment.to.g[1][0] = 1;
        mixer.push();
        audio_mix_record_t& w = mixer.next();
        w.what = audio_mix_record_t::kind::write;
        w.frames = update_frames;
        mixer.push();
    };
    for (int i = 0; i < 120; ++i) {
        update();
        mixer.submit(out.running_low());
    }
    EXPECT_EQ(mixer.wakes(), 0u);
    EXPECT_EQ(out.wait_written(120 * update_frames), 120 * update_frames) << "taken at the mixer's own look";
    EXPECT_EQ(mixer.wakes(), 0u);
    // Running low: the update wakes it (when it waits), at most once an update.
    out.low_ = true;
    for (int i = 0; i < 10; ++i) {
        update();
        mixer.submit(out.running_low());
    }
    EXPECT_LE(mixer.wakes(), 10u);
    mixer.drain();
    EXPECT_EQ(out.wait_written(0), 130 * update_frames);
    EXPECT_EQ(out.sum(), int64_t(130 * update_frames) * 2 * 16384); // every frame at its level
}

// The mix is rendered and written on the mixer's thread, a few updates behind: what the updates hand
// it stays alive until it is done. A streamed sound's decoder taken over by another sound in the update
// its channel stopped, and sounds released right after they were heard (one decoded whole in the middle
// of its play), are heard where the state has them and not after.
TEST_F(AudioMix, SoundsReleasedAndDecodersTakenOverWhileTheMixerIsBehindAreHeardWhereTheStateSays) {
    started();
    audio_sound_t first = sound(tone_mp3(500, 6.0, 0.5f));  // streamed
    audio_sound_t second = sound(tone_mp3(1000, 6.0, 0.5f)); // streamed
    audio_sound_t short_one = sound(tone_mp3(1500, 2.0, 0.5f));
    audio_channel_t c = play(first);
    run(30);
    c.stop();
    c = play(second); // the decoder the first left
    run(30);
    c.stop();
    second.release();
    first.release();
    c = play(short_one);
    run(30);
    short_one.release(); // while it plays
    EXPECT_FALSE(alive(c));
    run(10);
    EXPECT_EQ(system_->counters().streams_refused, 0u);
    system_->close();

    const std::vector<int16_t> wav = capture_.frames();
    ASSERT_EQ(wav.size(), at(100) * 2);
    const double heard[3] = {500, 1000, 1500};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(wav_frequency(wav, 0, at(30 * i + 2), at(26)), heard[i], heard[i] * 0.005) << i;
        EXPECT_NEAR(wav_rms(wav, 0, at(30 * i + 2), at(26)), 0.5 / std::sqrt(2.0), 0.01) << i;
    }
    // The release ends the last one as a stop does: within 5 ms.
    EXPECT_EQ(wav_rms(wav, 0, at(90) + 240, at(10) - 240), 0.0);
}

// A sound stopped while it is heard (its channel's stop, its group's, its sound's release) is gone at
// once as the state says, and is heard falling to nothing over the next 5 ms: no sample steps by more
// than 0.05 of full scale where it stops, for sounds decoded whole and streamed alike. A 100 Hz tone at
// 0.8 stopped near its trough would step by about 0.7.
TEST_F(AudioMix, AStoppedSoundEndsWithoutAClickWhereTheStateStopsIt) {
    started();
    audio_channel_group_t* music = nullptr;
    system_->create_channel_group("music", &music);
    enum class how { channel, group, release };
    struct case_t {
        const char* what;
        double seconds; // two are decoded whole, seven streamed
        how stop;
    };
    const case_t cases[] = {{"whole, its channel stopped", 2, how::channel}, {"whole, its group stopped", 2, how::group},
                            {"whole, its sound released", 2, how::release}, {"streamed, its channel stopped", 7, how::channel},
                            {"streamed, its group stopped", 7, how::group}, {"streamed, its sound released", 7, how::release}};
    std::vector<int> stops;
    for (const case_t& k : cases) {
        audio_sound_t tone = sound(tone_mp3(100, k.seconds, 0.8f));
        audio_channel_t c = play(tone, music);
        run(10); // 8000 frames: 240 degrees into the tone's period, near its trough
        stops.push_back(int(updates_));
        if (k.stop == how::channel)
            c.stop();
        else if (k.stop == how::group)
            music->stop();
        else
            tone.release();
        EXPECT_FALSE(alive(c)) << k.what;
        run(10);
        tone.release();
    }
    system_->close();

    const std::vector<int16_t> wav = capture_.frames();
    ASSERT_EQ(wav.size(), at(int(updates_)) * 2);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const size_t stop = at(stops[i]);
        EXPECT_GT(std::abs(wav[(stop - 1) * 2]), 0.6 * 32768); // heard up to the stop
        int step = 0;
        for (size_t f = stop - 100; f < stop + 600; ++f)
            for (size_t side = 0; side < 2; ++side)
                step = std::max(step, std::abs(wav[f * 2 + side] - wav[(f - 1) * 2 + side]));
        EXPECT_LE(step, int(0.05 * 32768));
        EXPECT_EQ(wav_rms(wav, 0, stop + 240, at(10) - 240), 0.0); // gone 5 ms after its stop
    }
}

// An update longer than the mixer's ring holds (sixty channels over two seconds in blocks of 1024
// frames): the update waits for room and every frame is written, at the level of the sixty together.
TEST_F(AudioMix, AnUpdateLongerThanTheMixersRingWaitsForRoomAndLosesNothing) {
    audio_system_t& s = started();
    const audio_sound_t tone = sound(tone_mp3(1000, 1.0, 0.5f));
    for (int i = 0; i < 60; ++i) {
        audio_channel_t c = play(tone, nullptr, true);
        c.set_mode(audio_mode_loop_normal | audio_mode_2d);
        c.set_volume(0.01f);
        c.set_paused(false);
    }
    updates_ += 120;
    clock_.set(updates_ * ticks_per_second / 60);
    ASSERT_EQ(s.update(), audio_result::ok);
    EXPECT_EQ(s.counters().frames_mixed, at(120));
    run(1);
    system_->close();

    const std::vector<int16_t> wav = capture_.frames();
    ASSERT_EQ(wav.size(), at(121) * 2);
    const double expected = 0.5 * 0.01 * 60 / std::sqrt(2.0);
    for (int second = 0; second < 2; ++second)
        EXPECT_NEAR(wav_rms(wav, 1, at(60 * second + 5), at(50)), expected, expected * 0.01) << second;
}

// A streamed sound's window moving on a frame at a time (a sound played very slowly) refills with one
// frame each time; the frames it holds are the whole decode's, to the sound's end, also in a stream
// that changes format and holds a stretch of zeros (where a one-frame read came back empty and the
// window took it for the end, leaving the rest of the sound silent).
TEST(AudioStream, AWindowRefilledAFrameAtATimeHoldsTheWholeDecode) {
    const std::vector<uint8_t> bytes = encode_mp3_with_a_gap();
    mp3_info_t info;
    ASSERT_TRUE(mp3_read_info(bytes.data(), bytes.size(), info));
    std::vector<int16_t> whole(size_t(info.length) * info.channels);
    ASSERT_TRUE(mp3_decode_all(bytes.data(), bytes.size(), info.rate, info.channels, info.length, whole.data()));

    constexpr uint32_t window = 64, span = window; // each step asks for the whole window
    audio_stream_t stream(window);
    stream.start(bytes.data(), bytes.size(), info.rate, info.channels, info.length);
    size_t differing = 0, first_differing = SIZE_MAX;
    for (uint64_t first = 0; first < info.length; ++first) {
        const uint32_t count = uint32_t(std::min<uint64_t>(span, info.length - first));
        const int16_t* frames = stream.frames(first, count);
        for (size_t i = 0; i < size_t(count) * info.channels; ++i)
            if (frames[i] != whole[first * info.channels + i]) {
                first_differing = std::min<size_t>(first_differing, first);
                ++differing;
            }
    }
    EXPECT_EQ(differing, 0u) << "from frame " << first_differing << " of " << info.length;
}

} // namespace
