/*
 * Tests the platform audio system through its own calls: creating and initialising it, loading
 * sounds, playing channels, nesting groups, moving time on and closing. The fixture resets the
 * shared output settings, builds a system on request and drives it with a clock that moves when
 * told to, so playback positions are exact numbers rather than timings. A typical test calls
 * started(), makes a sound from generated silent MP3 frames, plays it to get a channel handle,
 * calls run() to advance and update, then reads the state back. Failures are brought on through
 * the switches in audio_faults(), which are shared state like the output settings.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "Platform/Audio/audio_system.h"
#include "Platform/Audio/mp3_writer.h"
#include "Platform/System/clock.h"
#include "support/scoped_env.h"

using namespace platform;

namespace {

// SetUp of a sound from memory needs all three bits. They combine to 0x08000A00, the value the
// sound information test expects back, so changing a flag here means changing that number too.
constexpr uint32_t sound_mode = audio_mode_open_memory | audio_mode_create_compressed_sample | audio_mode_low_memory;

// Sounds and channels are passed around by value as small handles, so helpers return them freely
// and a copy refers to the same underlying object. Value-returning helpers use EXPECT, because the
// ASSERT macros need a function returning void.
class AudioSystem : public testing::Test {
protected:
    void SetUp() override {
        reset_audio_config();
        // One default driver is enough for init to open an output. Tests that need other drivers,
        // or none, must replace this list before calling started() or init.
        audio_output_config().drivers = {audio_driver_t{}};
    }
    void TearDown() override {
        // A test that never creates a system through the fixture leaves this null, as the refused
        // creation test does.
        if (system_)
            system_->release();
        // Settings outlive the fixture, so they are put back after the system that used them has
        // gone.
        reset_audio_config();
    }

    // Creates and initialises in one step, so anything init depends on has to be configured before
    // this call. The returned reference is to system_, which TearDown releases; callers must not
    // release it themselves.
    audio_system_t& started(int32_t channels = 64) {
        EXPECT_EQ(audio_system_create(&system_), audio_result::ok);
        EXPECT_EQ(system_->init(channels, 0, nullptr), audio_result::ok);
        return *system_;
    }
    audio_sound_t sound(uint32_t frames = 10, uint32_t rate = 48000, uint32_t channels = 2) {
        // The byte buffer is destroyed when this helper returns, while tests go on playing the
        // sound. Loading must therefore take what it needs from the bytes during create_sound.
        // Each frame holds 1152 samples, so the default 10 frames at 48 kHz are 11520 samples, or
        // 0.24 s.
        const std::vector<uint8_t> bytes = mp3_write_silence(frames, rate, channels);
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
    // Expects a live handle. For one that may be stale use alive(), which answers false instead of
    // failing the test.
    audio_channel_info_t info(audio_channel_t c) {
        audio_channel_info_t i;
        EXPECT_TRUE(system_->channel_info(c, i));
        return i;
    }
    // Moves the clock on by seconds and updates.
    void run(double seconds) {
        // Adding 0.5 before the cast rounds a non-negative time to the nearest tick instead of
        // cutting it down. 20 samples at 48 kHz are 4166.67 ticks of 100 ns, which become 4167, or
        // 20.0016 samples.
        clock_.advance(int64_t(seconds * ticks_per_second + 0.5));
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(system_->update(), audio_result::ok);
    }
    // A stale handle, a failing query and a channel that is not playing all give false, so this
    // cannot tell them apart. Tests that care about the reason check the result code directly.
    bool alive(audio_channel_t c) {
        bool playing = false;
        return c.is_playing(&playing) == audio_result::ok && playing;
    }

    manual_clock clock_;
    // Must stay declared after clock_: members are built in order and destroyed in reverse, so the
    // clock exists for as long as this scope refers to it.
    scoped_clock clock_scope_{clock_};
    audio_system_t* system_ = nullptr;
};

TEST_F(AudioSystem, SetUpHappensBeforeInitAndAnOutputNeedsADriver) {
    audio_output_config().drivers.clear();
    audio_output_config().software_rate = 44100;
    ASSERT_EQ(audio_system_create(&system_), audio_result::ok);
    // The starting values differ from the expected answers, so a getter that writes nothing cannot
    // pass by luck.
    int32_t rate = 0, raw = -1, drivers = -1;
    audio_speaker_mode mode = audio_speaker_mode::stereo;
    system_->get_software_format(&rate, &mode, &raw);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(mode, audio_speaker_mode::unknown);
    EXPECT_EQ(raw, 0);
    system_->get_driver_count(&drivers);
    EXPECT_EQ(drivers, 0);
    EXPECT_EQ(system_->get_driver_info(0, nullptr, &mode, nullptr), audio_result::invalid_param);

    audio_advanced_settings_t advanced;
    // The structure carries its own size, and a size other than the expected one is rejected
    // before init just as a bad setting would be.
    advanced.size = 100;
    EXPECT_EQ(system_->set_advanced_settings(&advanced), audio_result::invalid_param);
    advanced.size = audio_advanced_settings_size;
    advanced.max_mpeg_codecs = 128;
    EXPECT_EQ(system_->set_advanced_settings(&advanced), audio_result::ok);
    // The channel count is checked before the device: with no driver present, 4096 is still an
    // invalid parameter, while the acceptable 4000 gets as far as being refused.
    EXPECT_EQ(system_->init(4096, 0, nullptr), audio_result::invalid_param);
    EXPECT_EQ(system_->init(4000, 0, nullptr), audio_result::refused); // no device to open
    // A refused init leaves the system in its set-up state, so the output can be changed and init
    // tried again. The no_sound output needs no driver.
    EXPECT_EQ(system_->set_output(audio_output::no_sound), audio_result::ok);
    EXPECT_EQ(system_->init(4000, 0, nullptr), audio_result::ok);

    EXPECT_EQ(system_->max_channels(), 4000);
    EXPECT_EQ(system_->advanced_settings().max_mpeg_codecs, 128);
    system_->get_software_format(nullptr, &mode, nullptr);
    EXPECT_EQ(mode, audio_speaker_mode::stereo); // nothing said otherwise
    // From here on the system is initialised, and set-up calls that worked earlier, init included,
    // report not_ready.
    EXPECT_EQ(system_->set_software_format(48000, audio_speaker_mode::five_one, 0), audio_result::not_ready);
    EXPECT_EQ(system_->set_output(audio_output::automatic), audio_result::not_ready);
    EXPECT_EQ(system_->set_advanced_settings(&advanced), audio_result::not_ready);
    EXPECT_EQ(system_->init(4000, 0, nullptr), audio_result::not_ready);
}

TEST_F(AudioSystem, AnUnknownSpeakerModeBecomesDriverZeros) {
    // Two drivers that differ in mode and speaker count show that the first one decides, not the
    // last or the widest common layout.
    audio_output_config().drivers = {{44100, audio_speaker_mode::seven_one, 8}, {48000, audio_speaker_mode::mono, 1}};
    audio_system_t& s = started();
    audio_speaker_mode mode{};
    s.get_software_format(nullptr, &mode, nullptr);
    EXPECT_EQ(mode, audio_speaker_mode::seven_one);
    EXPECT_EQ(s.speaker_count(), 8);
}

TEST_F(AudioSystem, RefusedCreationGivesNoSystem) {
    audio_faults().refuse_create = true;
    // A non-null starting value proves that a failed creation writes null itself. The local
    // pointer keeps system_ null, so TearDown has nothing to release.
    audio_system_t* s = reinterpret_cast<audio_system_t*>(1);
    EXPECT_EQ(audio_system_create(&s), audio_result::refused);
    EXPECT_EQ(s, nullptr);
}

TEST_F(AudioSystem, SoundsKeepTheirModeAndInformationAndRefuseWhatCannotBeRead) {
    audio_system_t& s = started();
    audio_sound_t a = sound(10, 44100, 1);
    audio_sound_info_t i;
    ASSERT_TRUE(s.sound_info(a, i));
    EXPECT_EQ(i.mode, 0x08000A00u);
    EXPECT_EQ(i.info_length, int32_t(10 * mp3_frame_size(44100)));
    EXPECT_EQ(i.bytes, 10 * mp3_frame_size(44100));
    EXPECT_EQ(i.rate, 44100u);
    EXPECT_EQ(i.channels, 1u);
    // 10 frames of 1152 samples make 11520. At 44100 Hz that is 261.2 ms, reported below as 261.
    EXPECT_EQ(i.length, 11520u);
    int32_t channels = 0, rate = 0;
    uint32_t length = 0;
    EXPECT_EQ(a.get_format(&channels, &rate), audio_result::ok);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(rate, 44100);
    a.get_length(&length, audio_time_unit::ms);
    EXPECT_EQ(length, 261u);
    EXPECT_EQ(s.sounds_alive(), 1u);

    // A single frame is not accepted as a readable stream, whereas the three frames used further
    // down are enough.
    const std::vector<uint8_t> lone = mp3_write_silence(1, 44100, 1);
    audio_create_info_t info;
    info.size = audio_create_info_size;
    info.length = uint32_t(lone.size());
    audio_sound_t none;
    EXPECT_EQ(s.create_sound(lone.data(), sound_mode, &info, &none), audio_result::bad_data);
    EXPECT_EQ(none, nullptr);
    info.size = 80;
    // The same lone frame now gives invalid_param instead of bad_data, so the structure's size is
    // judged before the data is.
    EXPECT_EQ(s.create_sound(lone.data(), sound_mode, &info, &none), audio_result::invalid_param);
    info.size = audio_create_info_size;
    EXPECT_EQ(s.create_sound(lone.data(), audio_mode_create_compressed_sample, &info, &none),
              audio_result::invalid_param); // from memory only
    audio_faults().refuse_sounds = true;
    // Readable data with a matching length leaves the fault switch as the sole cause of the
    // refusal. None of the failed attempts adds to sounds_created, which stays at 1.
    const std::vector<uint8_t> good = mp3_write_silence(3, 44100, 1);
    info.length = uint32_t(good.size());
    EXPECT_EQ(s.create_sound(good.data(), sound_mode, &info, &none), audio_result::refused);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(s.counters().sounds_created, 1u);
}

TEST_F(AudioSystem, HandlesGoStaleWhenTheirChannelStopsEndsOrItsSoundIsReleased) {
    audio_system_t& s = started();
    audio_sound_t a = sound(), b = sound();
    audio_channel_t stopped = play(a), ended = play(a), of_b = play(b);
    // A copy taken before the stop shows that staleness belongs to the channel: stopping through
    // one handle invalidates the other as well.
    audio_channel_t held = stopped;
    EXPECT_EQ(stopped.stop(), audio_result::ok);
    EXPECT_EQ(held.set_volume(0.5f), audio_result::invalid_handle);
    EXPECT_EQ(held.stop(), audio_result::invalid_handle);
    EXPECT_FALSE(alive(held));
    // The freed slot is taken again under a new generation; the old handle does not reach it.
    audio_channel_t again = play(b);
    // The slot number alone cannot identify a channel, since it is reused. Comparing handles must
    // include the generation, or held would pause the new channel started in its place.
    EXPECT_EQ(again.handle().slot, held.handle().slot);
    EXPECT_NE(again, held);
    EXPECT_EQ(held.set_paused(true), audio_result::invalid_handle);
    EXPECT_FALSE(info(again).paused);

    run(1.0); // 10 frames at 48 kHz last 0.24 s
    EXPECT_FALSE(alive(ended));
    EXPECT_FALSE(alive(of_b));
    EXPECT_EQ(s.channels_playing(), 0u);

    audio_channel_t c = play(a);
    // Releasing a sound also ends the channels playing it. The handle a keeps its old value, so
    // later uses must be recognised as stale, and sounds_alive then counts b alone.
    EXPECT_EQ(a.release(), audio_result::ok);
    EXPECT_FALSE(alive(c));
    EXPECT_EQ(a.release(), audio_result::invalid_handle);
    audio_channel_t none;
    EXPECT_EQ(s.play_sound(a, nullptr, false, &none), audio_result::invalid_handle);
    EXPECT_EQ(none, nullptr);
    int32_t channels = 0;
    EXPECT_EQ(a.get_format(&channels, nullptr), audio_result::invalid_handle);
    EXPECT_EQ(s.sounds_alive(), 1u);
    EXPECT_EQ(audio_channel_t().stop(), audio_result::invalid_handle);
}

TEST_F(AudioSystem, PlaysBeyondTheChannelCountAreRefused) {
    audio_system_t& s = started(2);
    audio_sound_t a = sound();
    audio_channel_t first = play(a);
    // Dropping the returned handle does not stop the channel. It goes on holding the second of the
    // two slots, which is why the next play is refused.
    play(a);
    audio_channel_t third;
    EXPECT_EQ(s.play_sound(a, nullptr, false, &third), audio_result::refused);
    EXPECT_EQ(third, nullptr);
    first.stop();
    play(a);
    audio_faults().refuse_play = true;
    audio_channel_t refused;
    // Frees a slot first, so the refusal that follows comes from the fault and not from a full
    // system. The totals are three started (two, then one after the stop) and two refused.
    s.live_channels().front().stop();
    EXPECT_EQ(s.play_sound(a, nullptr, false, &refused), audio_result::refused);
    EXPECT_EQ(s.counters().channels_started, 3u);
    EXPECT_EQ(s.counters().plays_refused, 2u);
}

TEST_F(AudioSystem, UpdateAdvancesUnpausedChannelsByRateAndEveryPitchUpTheTree) {
    audio_system_t& s = started();
    audio_channel_group_t *master = nullptr, *music = nullptr, *inner = nullptr;
    s.get_master_channel_group(&master);
    s.create_channel_group("music", &music);
    s.create_channel_group("inner", &inner);
    // Puts inner below music, so a channel in inner is affected by both groups as well as by its
    // own settings.
    music->add_group(inner);
    audio_sound_t long_sound = sound(200, 48000, 2); // 4.8 s
    audio_channel_t plain = play(long_sound), in_inner = play(long_sound, inner),
                    paused = play(long_sound, nullptr, true), under_paused = play(long_sound, music);
    music->set_pitch(2.0f);
    inner->set_pitch(1.5f);
    in_inner.set_pitch(0.5f);
    run(0.5);
    EXPECT_NEAR(info(plain).position_samples, 24000, 1e-3);
    EXPECT_NEAR(info(in_inner).position_samples, 36000, 1e-3); // 24000 x 2 x 1.5 x 0.5
    EXPECT_EQ(info(paused).position_samples, 0);
    // The music group is not paused yet, so this channel runs at its pitch: 24000 x 2 = 48000.
    EXPECT_NEAR(info(under_paused).position_samples, 48000, 1e-3);

    // Pausing a group freezes channels in groups below it too: in_inner stays at 36000 although
    // neither it nor inner is paused itself, while plain gains another 24000.
    music->set_paused(true);
    run(0.5);
    EXPECT_NEAR(info(plain).position_samples, 48000, 1e-3);
    EXPECT_NEAR(info(in_inner).position_samples, 36000, 1e-3);
    EXPECT_NEAR(info(under_paused).position_samples, 48000, 1e-3);
    uint32_t ms = 0;
    plain.get_position(&ms, audio_time_unit::ms);
    EXPECT_EQ(ms, 1000u);
    EXPECT_EQ(s.counters().updates, 2u);
}

// A clock of the caller's (a scripted run's updates) moves the channels in place of the platform's:
// time that passes on the platform clock plays nothing, and setting the clock starts it from its now.
int64_t given_ticks = 0;
// A plain function can carry no state of its own, so its reading is kept in the variable above and
// tests move time by changing that.
int64_t given_clock() { return given_ticks; }

TEST_F(AudioSystem, AGivenClockMovesTheChannelsInPlaceOfThePlatforms) {
    audio_system_t& s = started();
    audio_channel_t c = play(sound(200, 48000, 2)); // 4.8 s
    // The clock starts at 5 s, longer than the 4.8 s sound. If set_clock did not take this reading
    // as its starting point, the first update would play the sound right through.
    given_ticks = 5 * ticks_per_second;
    s.set_clock(given_clock);
    run(10.0); // the platform's clock only
    EXPECT_EQ(info(c).position_samples, 0);
    given_ticks += ticks_per_second / 2;
    ASSERT_EQ(s.update(), audio_result::ok);
    EXPECT_NEAR(info(c).position_samples, 24000, 1e-3);
    // Together with the half second already played this makes 5.5 s, past the sound's end.
    given_ticks += 5 * ticks_per_second;
    ASSERT_EQ(s.update(), audio_result::ok);
    EXPECT_FALSE(alive(c));

    // Back on the platform's clock, from its now.
    s.set_clock(nullptr);
    audio_channel_t d = play(sound(200, 48000, 2));
    run(0.5);
    EXPECT_NEAR(info(d).position_samples, 24000, 1e-3);
}

TEST_F(AudioSystem, LoopingWrapsFromLoopEndToStartAndOtherChannelsEndAtTheirLength) {
    started();
    audio_sound_t a = sound(20, 48000, 2); // 23040 samples
    audio_channel_t once = play(a), looped = play(a), counted = play(a);
    for (audio_channel_t c : {looped, counted}) {
        uint32_t mode = 0;
        c.get_mode(&mode);
        // The sound's mode names neither looping nor dimension, and the channel reports loop_off
        // and 2d filled in.
        EXPECT_EQ(mode, sound_mode | audio_mode_loop_off | audio_mode_2d);
        // loop_off has to be cleared as loop_normal is set, since the two contradict each other.
        // The loop variable is a copied handle, yet the change reaches the real channel.
        c.set_mode((mode & ~audio_mode_loop_off) | audio_mode_loop_normal);
        // Both loop points are part of the loop, so 1000 to 5000 is 4001 samples long, not 4000.
        EXPECT_EQ(c.set_loop_points(1000, audio_time_unit::pcm, 5000, audio_time_unit::pcm), audio_result::ok);
    }
    EXPECT_EQ(info(looped).loop_count, -1);
    // A count of 1 means one jump back and then playing on to the end; the initial -1 loops
    // without end.
    counted.set_loop_count(1);
    EXPECT_EQ(looped.set_loop_points(5000, audio_time_unit::pcm, 1000, audio_time_unit::pcm), audio_result::invalid_param);
    // Sample positions run from 0 to 23039, so 23040 is one too far. Rejected points leave the
    // earlier ones in force, as the wraps below show.
    EXPECT_EQ(looped.set_loop_points(0, audio_time_unit::pcm, 23040, audio_time_unit::pcm), audio_result::invalid_param);

    for (audio_channel_t c : {once, looped, counted})
        c.set_position(4990, audio_time_unit::pcm);
    // The clock counts 100-ns ticks, so a run lands within a hundredth of a sample.
    run(20.0 / 48000); // to 5010: 10 samples past the loop end's last sample 5000
    // Sample 5001 becomes 1000, so 5010 becomes 5010 - 4001 = 1009. The overshoot is carried into
    // the loop rather than dropped.
    EXPECT_NEAR(info(looped).position_samples, 1009, 0.01);
    EXPECT_NEAR(info(counted).position_samples, 1009, 0.01);
    EXPECT_NEAR(info(once).position_samples, 5010, 0.01);
    EXPECT_EQ(info(counted).loop_count, 0);
    run(4001.0 * 3 / 48000); // three more passes of the loop
    EXPECT_NEAR(info(looped).position_samples, 1009, 0.01);
    EXPECT_NEAR(info(counted).position_samples, 1009 + 3 * 4001, 0.01); // played on past the loop end
    EXPECT_NEAR(info(once).position_samples, 5010 + 3 * 4001, 0.01);
    // Another 14400 samples take once from 17013 and counted from 13012 past the 23040 they have,
    // so both end.
    run(0.3);
    EXPECT_FALSE(alive(once));
    EXPECT_FALSE(alive(counted));
    EXPECT_TRUE(alive(looped));
}

TEST_F(AudioSystem, GroupsFormATreeAndStopTheirOwnChannelsAndTheirChildrensOnly) {
    audio_system_t& s = started();
    audio_channel_group_t *master = nullptr, *effect = nullptr, *player = nullptr, *menu = nullptr;
    s.get_master_channel_group(&master);
    s.create_channel_group("effect", &effect);
    s.create_channel_group("player", &player);
    s.create_channel_group("menu", &menu);
    EXPECT_EQ(player->parent(), master); // new groups start below the master group
    EXPECT_EQ(effect->add_group(player, true), audio_result::ok);
    EXPECT_EQ(player->parent(), effect);
    EXPECT_TRUE(player->propagates_dsp_clock());
    // Moving player under effect also removed it from the master's children; a group has one
    // parent at a time.
    EXPECT_EQ(master->children(), (std::vector<audio_channel_group_t*>{effect, menu}));
    EXPECT_EQ(player->add_group(effect), audio_result::invalid_param); // no cycles
    EXPECT_EQ(player->add_group(player), audio_result::invalid_param);
    // Built directly rather than by the system, so it belongs to no tree and cannot be added to
    // one.
    audio_channel_group_t outside;
    EXPECT_EQ(effect->add_group(&outside), audio_result::invalid_param);
    EXPECT_EQ(s.find_group("player"), player);

    audio_sound_t a = sound();
    audio_channel_t in_effect = play(a, effect), in_player = play(a, player), in_menu = play(a, menu);
    // The stop reaches player's channel through the tree but leaves menu, a sibling, playing.
    effect->stop();
    EXPECT_FALSE(alive(in_effect));
    EXPECT_FALSE(alive(in_player));
    EXPECT_TRUE(alive(in_menu));
    audio_channel_group_t* group = nullptr;
    in_menu.get_channel_group(&group);
    EXPECT_EQ(group, menu);
    master->stop();
    EXPECT_EQ(s.channels_playing(), 0u);
    EXPECT_EQ(outside.stop(), audio_result::ok); // a group of no system has nothing to stop
    // Each group counts the stops asked of it, not those of the groups above it.
    EXPECT_EQ(effect->stop_count(), 1u);
    EXPECT_EQ(player->stop_count(), 0u);
    EXPECT_EQ(master->stop_count(), 1u);
    EXPECT_EQ(outside.stop_count(), 1u);
}

TEST_F(AudioSystem, GainsAreVolumesUpTheTreeTimesTheMatrixAndZeroWhenMutedAnywhere) {
    audio_output_config().drivers = {{48000, audio_speaker_mode::five_one, 6}};
    audio_system_t& s = started();
    audio_channel_group_t *master = nullptr, *voice = nullptr;
    s.get_master_channel_group(&master);
    s.create_channel_group("voice", &voice);
    audio_channel_t mono = play(sound(10, 48000, 1), voice), stereo = play(sound(10, 48000, 2));
    audio_gains_t g;
    ASSERT_TRUE(s.channel_gains(mono, g));
    // Gains are indexed by output speaker first and source channel second. The stereo source is
    // mapped straight across, left to left and right to right, with nothing crossing over.
    EXPECT_EQ(g.speakers, 6);
    EXPECT_EQ(g.inputs, 1);
    EXPECT_EQ(g.gain[0][0], 1.0f); // the default mix: a mono source on both front speakers
    EXPECT_EQ(g.gain[1][0], 1.0f);
    EXPECT_EQ(g.gain[2][0], 0.0f);
    ASSERT_TRUE(s.channel_gains(stereo, g));
    EXPECT_EQ(g.inputs, 2);
    EXPECT_EQ(g.gain[1][1], 1.0f);
    EXPECT_EQ(g.gain[1][0], 0.0f);

    // Six rows of one column, sending the mono source to output 2 alone. This replaces the default
    // mix, so the front speakers drop to 0.
    const float centre[6] = {0, 0, 1, 0, 0, 0};
    EXPECT_EQ(mono.set_mix_matrix(centre, 6, 1), audio_result::ok);
    mono.set_volume(0.5f);
    voice->set_volume(0.5f);
    master->set_volume(0.8f);
    ASSERT_TRUE(s.channel_gains(mono, g));
    // 0.5 for the channel, 0.5 for voice and 0.8 for master multiply to 0.2, times the matrix
    // entry of 1.
    EXPECT_FLOAT_EQ(g.gain[2][0], 0.2f);
    EXPECT_EQ(g.gain[0][0], 0.0f);
    master->set_mute(true);
    ASSERT_TRUE(s.channel_gains(mono, g));
    EXPECT_EQ(g.gain[2][0], 0.0f);
    master->set_mute(false);
    mono.set_mute(true);
    ASSERT_TRUE(s.channel_gains(mono, g));
    EXPECT_EQ(g.gain[2][0], 0.0f);

    // A row wider than its inputs, read back packed.
    const float wide[4] = {0.25f, 9, 0.75f, 9};
    EXPECT_EQ(stereo.set_mix_matrix(wide, 2, 1, 2), audio_result::ok);
    float back[2] = {};
    int32_t outputs = 0, inputs = 0;
    stereo.get_mix_matrix(back, &outputs, &inputs);
    EXPECT_EQ(outputs, 2);
    EXPECT_EQ(inputs, 1);
    EXPECT_EQ(back[0], 0.25f);
    EXPECT_EQ(back[1], 0.75f);
    EXPECT_EQ(stereo.set_mix_matrix(wide, 9, 1), audio_result::invalid_param);
    EXPECT_EQ(stereo.set_mix_matrix(nullptr, 0, 0), audio_result::ok); // back to the default
    EXPECT_FALSE(info(stereo).matrix_set);
}

TEST_F(AudioSystem, ChannelStateReadsBackAndFaultsAreInjected) {
    audio_system_t& s = started();
    audio_channel_t c = play(sound(), nullptr, true);
    const audio_vector_t at{1, 2, 3}, moving{0, 0, 4};
    c.set_3d_attributes(&at, &moving);
    // Null pointers mean leave as is, so the position and velocity set just before must survive
    // this call.
    c.set_3d_attributes(nullptr, nullptr);
    EXPECT_EQ(c.set_3d_min_max_distance(5, 50), audio_result::ok);
    // A minimum above the maximum is rejected without disturbing the stored 5 and 50; likewise the
    // bad priority is not kept.
    EXPECT_EQ(c.set_3d_min_max_distance(50, 5), audio_result::invalid_param);
    EXPECT_EQ(c.set_priority(257), audio_result::invalid_param);
    c.set_priority(12);
    audio_channel_info_t i = info(c);
    EXPECT_EQ(i.position, at);
    EXPECT_EQ(i.velocity, moving);
    EXPECT_EQ(i.min_distance, 5.0f);
    EXPECT_EQ(i.max_distance, 50.0f);
    EXPECT_EQ(i.priority, 12);
    EXPECT_TRUE(i.paused);

    bool flag = true;
    EXPECT_EQ(c.is_virtual(&flag), audio_result::ok);
    EXPECT_FALSE(flag);
    s.set_virtual(c, true);
    c.is_virtual(&flag);
    EXPECT_TRUE(flag);
    // The flag is still true from the virtual check, so reading false shows that a failing query
    // overwrites its output. The channel itself is unaffected and counts as playing once the fault
    // is off.
    audio_faults().fail_is_playing = true;
    EXPECT_EQ(c.is_playing(&flag), audio_result::refused);
    EXPECT_FALSE(flag);
    audio_faults().fail_is_playing = false;
    EXPECT_TRUE(alive(c));

    const audio_vector_t position{1, 2, 3}, forward{0, 0, 1}, up{0, 1, 0};
    EXPECT_EQ(s.set_3d_listener_attributes(1, &position, nullptr, nullptr, nullptr), audio_result::invalid_param);
    EXPECT_EQ(s.set_3d_listener_attributes(0, &position, nullptr, &forward, &up), audio_result::ok);
    EXPECT_TRUE(s.listener().set);
    EXPECT_EQ(s.listener().position, position);
}

TEST_F(AudioSystem, CloseWritesTheReportAndEmptiesTheSystem) {
    // The process id keeps test processes running side by side from sharing one report file.
    const std::filesystem::path report =
        std::filesystem::temp_directory_path() / ("kd_audio_report_" + std::to_string(getpid()) + ".json");
    scoped_env_t env;
    env.set("KELODRAV_AUDIO_REPORT", report.string());
    audio_system_t& s = started();
    audio_sound_t a = sound(), b = sound();
    play(a);
    // Three plays leave one channel running: this one is stopped at once and b's ends when b is
    // released. The report below must show those live counts, so it has to be taken before close
    // empties the system.
    play(a).stop();
    play(b);
    b.release();
    // Each group with its own volume, in the order made; a name is written as a JSON string.
    audio_channel_group_t* effect = nullptr;
    ASSERT_EQ(s.create_channel_group("effect \"sfx\"", &effect), audio_result::ok);
    effect->set_volume(0.25f);
    EXPECT_EQ(s.close(), audio_result::ok);
    std::ifstream f(report);
    std::stringstream text;
    text << f.rdbuf();
    EXPECT_EQ(text.str(), "{\"sounds_created\": 2, \"sounds_alive\": 1, \"channels_started\": 3, \"channels_playing\": 1, "
                          "\"groups\": [{\"name\": \"master\", \"volume\": 1.00}, "
                          "{\"name\": \"effect \\\"sfx\\\"\", \"volume\": 0.25}]}\n");
    std::filesystem::remove(report);

    // Closing leaves the system object usable, unlike release, so these queries and the new init
    // go through the same reference.
    EXPECT_FALSE(s.initialised());
    EXPECT_EQ(s.sounds_alive(), 0u);
    EXPECT_EQ(s.channels_playing(), 0u);
    EXPECT_TRUE(s.groups().empty());
    EXPECT_EQ(s.update(), audio_result::not_ready);
    EXPECT_EQ(s.close(), audio_result::not_ready);
    // Set up and started again.
    EXPECT_EQ(s.init(8, 0, nullptr), audio_result::ok);
    // Just the master group is back; the effect group made before closing is not carried over.
    EXPECT_EQ(s.groups().size(), 1u);
}

} // namespace
