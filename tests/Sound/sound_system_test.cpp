/*
 * Checks the sound system through its public calls, against pretended drivers and a clock that
 * run() moves. A test chooses the output, starts the system, loads silent sounds by name, plays
 * them into a category and reads the channel, group and gain state back from the audio system.
 * Sounds have to be loaded after the start, because a load before it registers nothing. The
 * groups, the banks and the audio system are global, so tests that try several outputs shut down
 * between them, and the fixture shuts down again after each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Sound/sound_master_group.h"
#include "sound_fixture.h"

using namespace platform;

namespace {

using SoundSystem = SoundTest;

// One start-up: the speaker mode the driver reports, and the mode and output the system should
// settle on.
struct startup_case_t {
    const char* what;
    audio_speaker_mode driver; // unknown: no driver
    audio_speaker_mode expected;
    audio_output output;
};

// The listed drivers all end in stereo or 5.1: 7.1 comes down to 5.1, and the other layouts except
// 5.1 itself go to stereo. With no driver the system still starts, in 5.1 on the silent output.
TEST_F(SoundSystem, StartUpFitsTheOutputToTheDriversSpeakers) {
    const startup_case_t cases[] = {
        {"stereo", audio_speaker_mode::stereo, audio_speaker_mode::stereo, audio_output::automatic},
        {"quad", audio_speaker_mode::quad, audio_speaker_mode::stereo, audio_output::automatic},
        {"mono", audio_speaker_mode::mono, audio_speaker_mode::stereo, audio_output::automatic},
        {"raw", audio_speaker_mode::raw, audio_speaker_mode::stereo, audio_output::automatic},
        {"surround", audio_speaker_mode::surround, audio_speaker_mode::stereo, audio_output::automatic},
        {"5.1", audio_speaker_mode::five_one, audio_speaker_mode::five_one, audio_output::automatic},
        {"7.1", audio_speaker_mode::seven_one, audio_speaker_mode::five_one, audio_output::automatic},
        {"no driver", audio_speaker_mode::unknown, audio_speaker_mode::five_one, audio_output::no_sound},
    };
    for (const startup_case_t& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.driver);
        // A failed ASSERT inside start() returns only from start(), so the pointer is checked
        // again before audio() dereferences it.
        ASSERT_NE(sound_audio_system(), nullptr);
        audio_system_t& s = audio();
        EXPECT_TRUE(s.initialised());
        EXPECT_EQ(sound_speaker_mode(), c.expected);
        audio_output output{};
        s.get_output(&output);
        EXPECT_EQ(output, c.output);
        EXPECT_EQ(s.advanced_settings().size, 108);
        EXPECT_EQ(s.advanced_settings().max_mpeg_codecs, 128);
        EXPECT_EQ(s.max_channels(), 4000);
        EXPECT_EQ(s.init_flags(), 0u);
        int32_t rate = 0;
        s.get_software_format(&rate, nullptr, nullptr);
        EXPECT_EQ(rate, 48000);
        sound_system_shutdown();
        EXPECT_EQ(sound_audio_system(), nullptr);
    }
}

// A mode and rate already set in the config win over the driver. The 7.1 driver alone would give
// 5.1 at 48000; the configured quad is fitted to stereo instead, and its 44100 is kept.
TEST_F(SoundSystem, AKnownSoftwareModeIsKeptWithoutAskingTheDriver) {
    audio_output_config().software_mode = audio_speaker_mode::quad;
    audio_output_config().software_rate = 44100;
    start(audio_speaker_mode::seven_one);
    EXPECT_EQ(sound_speaker_mode(), audio_speaker_mode::stereo);
    int32_t rate = 0;
    audio().get_software_format(&rate, nullptr, nullptr);
    EXPECT_EQ(rate, 44100);
}

TEST_F(SoundSystem, TheGroupTreeAndTheCategoryTable) {
    start_stereo();
    const sound_channel_groups_t& g = sound_groups;
    audio_channel_group_t* master = nullptr;
    audio().get_master_channel_group(&master);
    EXPECT_EQ(g.master, master);
    EXPECT_EQ(sound_master_group, master);
    const struct {
        audio_channel_group_t* group;
        const char* name;
        audio_channel_group_t* parent;
    } tree[] = {
        {g.music, "music", g.master},
        {g.music_code, "music_code", g.music},
        {g.local_music, "local_music", g.music_code},
        {g.voice_code, "voice_code", g.master},
        {g.voice, "voice", g.voice_code},
        {g.effect, "effect", g.master},
        {g.effect_code_nonplayer, "effect_code_nonplayer", g.effect},
        {g.effect_code_player, "effect_code_player", g.effect},
        {g.menusound, "menusound", g.master},
    };
    for (const auto& t : tree) {
        SCOPED_TRACE(t.name);
        ASSERT_NE(t.group, nullptr);
        EXPECT_EQ(t.group->name(), t.name);
        EXPECT_EQ(t.group->parent(), t.parent);
        EXPECT_TRUE(t.group->propagates_dsp_clock());
        EXPECT_EQ(audio().find_group(t.name), t.group);
    }
    // The nine rows above and the master: a group made outside the table would show up here.
    EXPECT_EQ(audio().groups().size(), 10u);

    // Indexed by category, 0 to 5.
    audio_channel_group_t* const categories[] = {g.effect_code_nonplayer, g.local_music, g.voice, g.menusound,
                                                 g.effect_code_player, g.master};
    for (int32_t c = 0; c < 6; ++c)
        EXPECT_EQ(sound_category_group(c), categories[c]) << c;
    // Categories 6 to 11 exist only as mixes and have no group of their own, while 12 and -1 are
    // out of range; both kinds give null. sound_play still accepts 6 to 11 and plays them into the
    // master group.
    for (int32_t c : {6, 11, 12, -1})
        EXPECT_EQ(sound_category_group(c), nullptr) << c;

    // Categories 6 to 11: one speaker each.
    for (int32_t c = 6; c < 12; ++c) {
        for (int32_t s = 0; s < 6; ++s)
            EXPECT_EQ(sound_category_mix[c].mono_to_51[s], s == c - 6 ? 1.0f : 0.0f) << c << " " << s;
        // Stereo has only the first two speakers, so categories 8 to 11 are silent there.
        EXPECT_EQ(sound_category_mix[c].mono_to_stereo[0], c == 6 ? 1.0f : 0.0f);
        EXPECT_EQ(sound_category_mix[c].mono_to_stereo[1], c == 7 ? 1.0f : 0.0f);
    }
    // The first six categories keep the default matrices, compared byte for byte.
    const sound_mix_matrices_t defaults;
    for (int32_t c = 0; c < 6; ++c)
        EXPECT_EQ(std::memcmp(&sound_category_mix[c], &defaults, sizeof defaults), 0) << c;
}

TEST_F(SoundSystem, ListenerFollowsTheCameraRows) {
    start_stereo();
    float4x4 camera = float4x4::identity_matrix();
    // A quarter turn about y, so that rows and columns differ: forward is row 2, (1, 0, 0), where
    // reading column 2 by mistake would give (-1, 0, 0). Up comes from row 1 and the position from
    // row 3.
    camera.row(0) = float4(0, 0, -1, 0);
    camera.row(1) = float4(0, 1, 0, 0);
    camera.row(2) = float4(1, 0, 0, 0);
    camera.row(3) = float4(10, 20, 30, 1);
    sound_set_listener(camera);
    const audio_listener_t& l = audio().listener();
    EXPECT_TRUE(l.set);
    EXPECT_EQ(l.position, (audio_vector_t{10, 20, 30}));
    EXPECT_EQ(l.forward, (audio_vector_t{1, 0, 0}));
    EXPECT_EQ(l.up, (audio_vector_t{0, 1, 0}));
    EXPECT_EQ(l.velocity, (audio_vector_t{0, 0, 0}));
}

// Releasing a level drops the sounds of that level and of every higher one, so level 0 lasts until
// release 0 or shutdown.
TEST_F(SoundSystem, BanksKeepTheFirstSoundOfANameAndReleaseByLevel) {
    // Loaded before the sound system starts (the render package): nothing is made, nothing registered.
    EXPECT_EQ(load("sounds/shot", 1, 20, 2), nullptr);
    start_stereo();
    const audio_sound_t first = load("sounds/shot", 1, 20, 2);
    ASSERT_NE(first, nullptr);
    load("sounds/shot", 2, 30, 0); // the same name at another level: ignored
    EXPECT_EQ(sound_find("sounds/shot"), first);
    int32_t channels = 0;
    // One channel proves that the mono original is still there and was not replaced by the stereo
    // entry.
    first.get_format(&channels, nullptr);
    EXPECT_EQ(channels, 1);

    audio_sound_info_t i;
    ASSERT_TRUE(audio().sound_info(first, i));
    EXPECT_EQ(i.mode, 0x08000A00u);
    // The info length is in bytes of MP3 data, the length below in samples: 20 x 1152 = 23040.
    EXPECT_EQ(i.info_length, int32_t(20 * mp3_frame_size(48000)));
    EXPECT_EQ(i.length, 20u * 1152u);

    // Refused bytes register nothing: a later entry of the name still makes its sound.
    load_bytes("sounds/broken", {'n', 'o', 'n', 'e'}, 1);
    EXPECT_EQ(sound_find("sounds/broken"), nullptr);
    load_bytes("sounds/empty", {}, 1);
    EXPECT_EQ(sound_find("sounds/empty"), nullptr);
    // Neither the ignored duplicate nor the two refused streams left a sound behind.
    EXPECT_EQ(audio().sounds_alive(), 1u);
    EXPECT_NE(load("sounds/broken", 1, 20, 3), nullptr);
    // Drops the level 3 sound just made and spares the shot at level 2.
    sound_release_levels(3);
    EXPECT_EQ(audio().sounds_alive(), 1u);

    const audio_sound_t kept = load("sounds/menu", 2, 20, 0);
    const audio_sound_t scene = load("sounds/ambience", 2, 20, 1);
    EXPECT_EQ(audio().sounds_alive(), 3u);
    audio_channel_t playing = sound_play(0, first, 1.0f, 128, false, false, false, sound_mix_own);
    // Takes the shot (level 2) and the ambience (level 1) but not the menu sound (level 0). Had
    // the ignored duplicate changed the shot's level to 0, the shot would survive here.
    sound_release_levels(1);
    EXPECT_EQ(sound_find("sounds/shot"), nullptr);
    EXPECT_EQ(sound_find("sounds/ambience"), nullptr);
    EXPECT_EQ(sound_find("sounds/menu"), kept);
    EXPECT_FALSE(alive(playing)); // releasing a sound stops its channels
    // A handle kept past the release is reported as invalid, so holders can find out that their
    // sound is gone.
    EXPECT_EQ(scene.get_format(&channels, nullptr), audio_result::invalid_handle);
    EXPECT_EQ(audio().sounds_alive(), 1u);
    sound_release_levels(4);
    EXPECT_EQ(sound_find("sounds/menu"), kept);
    // A name released may load again.
    EXPECT_NE(load("sounds/shot", 1, 20, 3), nullptr);
    sound_release_levels(0);
    EXPECT_EQ(sound_find("sounds/menu"), nullptr);
    EXPECT_EQ(audio().sounds_alive(), 0u);
}

// One sound played on one output. The mix is either sound_mix_own, for the category's own matrix,
// or the number of another category whose matrix is used instead.
struct play_case_t {
    const char* what;
    bool five_one;
    uint32_t channels;
    int32_t category;
    int32_t mix;
    std::vector<float> gains; // per speaker, summed over the inputs
};

// The matrix depends on the mix category, the sound's channel count and the output: a mono effect
// in 5.1 goes to the centre speaker, a stereo one to the front pair.
TEST_F(SoundSystem, PlayAppliesTheMatrixOfTheMixCategoryForTheOutput) {
    const play_case_t cases[] = {
        {"mono menu sound, stereo", false, 1, 3, sound_mix_own, {1, 1}},
        {"stereo menu sound, stereo", false, 2, 3, sound_mix_own, {1, 1}},
        {"mono on the centre speaker, stereo", false, 1, 0, 8, {0, 0}},
        {"mono on the left speaker, stereo", false, 1, 0, 6, {1, 0}},
        {"mono on the right speaker, stereo", false, 1, 0, 7, {0, 1}},
        {"mono on the centre speaker, 5.1", true, 1, 0, 8, {0, 0, 1, 0, 0, 0}},
        {"mono on the back right speaker, 5.1", true, 1, 2, 11, {0, 0, 0, 0, 0, 1}},
        {"mono effect, 5.1", true, 1, 0, sound_mix_own, {0, 0, 1, 0, 0, 0}},
        {"stereo effect, 5.1", true, 2, 0, sound_mix_own, {1, 1, 0, 0, 0, 0}},
    };
    for (const play_case_t& c : cases) {
        SCOPED_TRACE(c.what);
        c.five_one ? start_51() : start_stereo();
        const audio_sound_t s = load("sounds/case", c.channels);
        // Volume 2 plays at 1: every channel plays at half the volume asked for.
        audio_channel_t ch = sound_play(c.category, s, 2.0f, 128, false, false, false, c.mix);
        ASSERT_NE(ch, nullptr);
        const audio_channel_info_t i = info(ch);
        EXPECT_TRUE(i.matrix_set);
        EXPECT_EQ(i.matrix_inputs, int32_t(c.channels));
        // The vectors must agree in length too, so this also checks for two speakers in stereo and
        // six in 5.1.
        EXPECT_EQ(gains(ch), c.gains);
        // Without this the next case could not change the output, and its sound, under the same
        // name, would be ignored as a duplicate.
        sound_system_shutdown();
    }
}

TEST_F(SoundSystem, PlaySetsModeVolumePriorityAndPauseAndPlaysIntoTheCategorysGroup) {
    start_stereo();
    const audio_sound_t s = load("sounds/a");
    // The three flags after the priority are loop, positional and start paused.
    audio_channel_t plain = sound_play(4, s, 1.0f, 77, false, false, false, sound_mix_own);
    audio_channel_info_t i = info(plain);
    EXPECT_EQ(i.volume, 0.5f);
    EXPECT_EQ(i.priority, 77);
    EXPECT_FALSE(i.paused);
    EXPECT_EQ(i.group, sound_groups.effect_code_player);
    EXPECT_EQ(i.mode, 0x08000A00u | audio_mode_loop_off | audio_mode_2d);

    audio_channel_t looped = sound_play(1, s, 0.5f, 128, true, false, true, sound_mix_own);
    i = info(looped);
    EXPECT_EQ(i.volume, 0.25f);
    EXPECT_TRUE(i.paused);
    EXPECT_EQ(i.group, sound_groups.local_music);
    EXPECT_TRUE(i.mode & audio_mode_loop_normal);
    EXPECT_FALSE(i.mode & audio_mode_loop_off);

    // Mix 8 is a valid category, yet it must have no effect here because the sound is positional.
    audio_channel_t positional = sound_play(0, s, 1.0f, 128, false, true, false, 8);
    i = info(positional);
    EXPECT_FALSE(i.matrix_set); // no matrix for a positional sound
    EXPECT_EQ(i.mode & (audio_mode_3d | audio_mode_2d | audio_mode_linear_rolloff), 0x00200010u);

    // These categories have no group in the category table, so their channels go straight into the
    // master.
    for (int32_t premix = 6; premix < 12; ++premix)
        EXPECT_EQ(info(sound_play(premix, s, 1.0f, 128, false, false, false, sound_mix_own)).group,
                  sound_groups.master);

    run(0.1);
    // 0.1 s at 48000 samples a second is 4800; the tolerance allows for the clock's whole ticks.
    EXPECT_NEAR(info(plain).position_samples, 4800, 0.01);
    EXPECT_EQ(info(looped).position_samples, 0); // paused until its caller says
}

TEST_F(SoundSystem, OutOfRangeCategoriesAndAnEmptySoundPlayNothing) {
    start_stereo();
    const audio_sound_t s = load("sounds/a");
    const struct {
        // Each row has one bad value beside a valid one, so the bad one alone must cause the
        // refusal.
        int32_t category, mix;
    } cases[] = {{12, sound_mix_own}, {-1, sound_mix_own}, {0, 13}, {0, -1}, {1000, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(sound_play(c.category, s, 1.0f, 128, false, false, false, c.mix), nullptr)
            << c.category << " " << c.mix;
    EXPECT_EQ(sound_play(0, audio_sound_t(), 1.0f, 128, false, false, false, sound_mix_own), nullptr);
    // A null result could also come from a channel started and then dropped; the counter rules
    // that out.
    EXPECT_EQ(audio().counters().channels_started, 0u);
}

TEST_F(SoundSystem, StopAllStopsEveryChannelAndUpdateEndsOneShots) {
    start_51();
    const audio_sound_t s = load("sounds/a");
    std::vector<audio_channel_t> channels;
    // Looped, so that none of them can end by itself and only the stop accounts for the silence.
    for (int32_t category = 0; category < 12; ++category)
        channels.push_back(sound_play(category, s, 1.0f, 128, true, false, false, sound_mix_own));
    // Category 11 plays directly in the master group, outside the groups below it, so stopping
    // only those would miss this channel.
    audio_channel_t outside = channels.back();
    EXPECT_EQ(audio().channels_playing(), 12u);
    sound_stop_all();
    EXPECT_EQ(audio().channels_playing(), 0u);
    EXPECT_FALSE(alive(outside));

    audio_channel_t once = sound_play(0, s, 1.0f, 128, false, false, false, sound_mix_own);
    audio_channel_t looping = sound_play(0, s, 1.0f, 128, true, false, false, sound_mix_own);
    run(1.0); // 20 frames at 48 kHz: 0.48 s
    EXPECT_FALSE(alive(once));
    EXPECT_TRUE(alive(looping));
}

// When the audio system cannot be created, start-up still reports success and the global pointers
// stay null. The calls without an expectation only have to return.
TEST_F(SoundSystem, WithoutAnAudioSystemEverythingRunsSilently) {
    audio_faults().refuse_create = true;
    EXPECT_TRUE(sound_system_init(nullptr));
    EXPECT_EQ(sound_audio_system(), nullptr);
    EXPECT_EQ(sound_master_group, nullptr);
    EXPECT_EQ(sound_groups.menusound, nullptr);
    EXPECT_EQ(load("sounds/a"), nullptr);
    EXPECT_EQ(sound_play(0, audio_sound_t(), 1.0f, 128, false, false, false, sound_mix_own), nullptr);
    sound_set_listener(float4x4::identity_matrix());
    sound_system_update();
    sound_stop_all();
    sound_release_levels(0);
    sound_system_shutdown();
}

TEST_F(SoundSystem, ShutDownReleasesEverySoundAndClosesTheSystem) {
    start_stereo();
    load("sounds/a", 1, 20, 0);
    // Left looping on purpose: the shutdown has to cope with a channel still playing.
    sound_play(0, sound_find("sounds/a"), 1.0f, 128, true, false, false, sound_mix_own);
    sound_system_shutdown();
    EXPECT_EQ(sound_audio_system(), nullptr);
    EXPECT_EQ(sound_master_group, nullptr);
    EXPECT_EQ(sound_groups.voice, nullptr);
    EXPECT_EQ(sound_find("sounds/a"), nullptr);
    // And starts again.
    start_stereo();
    EXPECT_NE(load("sounds/a", 1, 20, 0), nullptr);
}

} // namespace
