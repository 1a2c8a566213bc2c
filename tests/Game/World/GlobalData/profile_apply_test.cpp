/*
 * Applies settings records to a started device, sound system and application, then reads back the
 * render width, group volumes, voice language, gamma values and filter mode, and in one case the
 * recorded sound itself. Apply writes into process-wide state, so the fixture sets known values
 * before each test and puts them back afterwards. Its argument says whether the resolution step is
 * taken too. The art filter also depends on the frontend's state, which reaches Apply through a
 * hook.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "App/application.h"
#include "Core/startup_values.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_settings.h"
#include "Game/frontend_link.h"
#include "Platform/Audio/audio_channel_group.h"
#include "Platform/Audio/audio_system.h"
#include "Render/gamma_values.h"
#include "Render/render_fixture.h"
#include "Render/resources.h"
#include "Sound/sound.h"
#include "Sound/sound_entity.h"
#include "Core/binary_stream.h"
#include "Platform/System/clock.h"
#include "support/wav_capture.h"

namespace {

// Outside the fixture because the get_state hook is a lambda without captures and cannot reach a
// member.
int32_t test_state = 0;

// A started device, the sound system with its groups, an application at the back buffer's width and
// the global game data; the frontend's state is what the test sets.
class ProfileApply : public RenderTest {
protected:
    // Each part is started after what it needs: the device before the resources and the back
    // buffer width, and the application before its resolution is set. TearDown takes them down in
    // the opposite order.
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(start());
        qor3d::resources_init("render");
        platform::reset_audio_config();
        ASSERT_TRUE(sound_system_init(nullptr));
        app_ = std::make_unique<application_t>();
        application = app_.get();
        w = qorrender::back_buffer_width();
        ASSERT_GT(w, 0);
        app_->set_resolution(w, false);
        // The base and the scale of the gamma formula: brightness b gives 2 to the power of (b -
        // 50) * 2.5 / -100, so 50 gives exactly 1.
        ensure_global_data().gamma_function = {2.0f, 2.5f};
        saved_hooks_ = frontend_hooks;
        test_state = 0;
        frontend_hooks.get_state = [] { return test_state; };
        // Neither of the two values Apply writes, 0 and 1, so a voice language that was not
        // applied shows up.
        sound_voice_language_index = -1;
        default_gfx_quality = 0;
        gamma_values[0] = gamma_values[1] = 1.0f;
    }
    void TearDown() override {
        frontend_hooks = saved_hooks_;
        default_gfx_quality = 0;
        sound_voice_language_index = 0;
        gamma_values[0] = gamma_values[1] = 1.0f;
        delete kdr_global_data;
        // Cleared after the delete so that the next ensure_global_data makes a new object.
        kdr_global_data = nullptr;
        app_.reset();
        sound_system_shutdown();
        platform::reset_audio_config();
        qor3d::resources_shutdown();
        RenderTest::TearDown();
    }

    // Gives -1 for a group that does not exist, a value no setting produces, so the comparison
    // fails instead of the test crashing.
    static float volume(platform::audio_channel_group_t* group) { return group ? group->volume() : -1.0f; }

    int32_t w = 0;
    std::unique_ptr<application_t> app_;

private:
    frontend_hooks_t saved_hooks_;
};

// Values 0, 1 and 2 give two thirds, one and two times the base width, and 3 gives the same as 1.
// The last row turns the shape bit off after a row that had it on, so the bit has to be cleared as
// well as set.
TEST_F(ProfileApply, ResolutionFollowsBits9To10AndTheShapeBit18) {
    const struct {
        uint32_t resolution;
        bool cinematic;
        int32_t width;
    } cases[] = {{0, false, 2 * w / 3}, {1, true, w}, {2, false, 2 * w}, {3, true, w}, {1, false, w}};
    for (const auto& c : cases) {
        cProfileSettings s;
        s.SetResolution(c.resolution);
        s.SetOption(cProfileSettings::cinematic_bit, c.cinematic);
        s.Apply(true);
        EXPECT_EQ(app_->render_width, c.width) << c.resolution;
        EXPECT_EQ(app_->cinematic, c.cinematic) << c.resolution;
    }
    // Without the resolution step the size stays.
    cProfileSettings s;
    // The loop left the width at w, and a value of 0 would make it two thirds of that if the step
    // were taken.
    s.SetResolution(0);
    s.Apply(false);
    EXPECT_EQ(app_->render_width, w);
}

TEST_F(ProfileApply, VolumesVoiceGammaAndTwoView) {
    cProfileSettings s;
    s.music_volume = 40;
    s.sfx_volume = 100;
    s.voice_volume = 0;
    s.brightness = 70;
    s.brightness_3d = 20;
    s.SetOption(cProfileSettings::two_view_bit | cProfileSettings::original_voice_bit, true);
    s.Apply(false);
    EXPECT_FLOAT_EQ(volume(sound_groups.music), 0.4f);
    EXPECT_FLOAT_EQ(volume(sound_groups.effect), 1.0f);
    EXPECT_FLOAT_EQ(volume(sound_groups.voice), 0.0f);
    EXPECT_EQ(sound_voice_language_index, 0);
    EXPECT_FALSE(qorrender::two_view().enabled) << "nothing offers two views here";
    // 70 lies 20 above the middle, so the exponent is -0.5 and the value about 0.71. The 3D
    // brightness of 20 lies 30 below, which gives 0.75 and about 1.68.
    EXPECT_FLOAT_EQ(gamma_values[0], std::pow(2.0f, 20.0f * 2.5f / -100.0f));
    EXPECT_FLOAT_EQ(gamma_values[1], std::pow(2.0f, -30.0f * 2.5f / -100.0f));

    s.SetOption(cProfileSettings::original_voice_bit, false);
    // A damaged record is held to full volume and to the brightest picture.
    s.music_volume = 255;
    // Held to 100, which is 50 above the middle: the exponent is -1.25, not the -3.75 that 200
    // would give.
    s.brightness = 200;
    s.Apply(false);
    EXPECT_EQ(sound_voice_language_index, 1);
    EXPECT_FLOAT_EQ(volume(sound_groups.music), 1.0f);
    EXPECT_FLOAT_EQ(gamma_values[0], std::pow(2.0f, 50.0f * 2.5f / -100.0f));

    apply_gamma_value(1, 50);
    EXPECT_FLOAT_EQ(gamma_values[1], 1.0f);
    apply_gamma_value(2, 0); // no third value
    apply_gamma_value(-1, 0);
    EXPECT_FLOAT_EQ(gamma_values[0], std::pow(2.0f, 50.0f * 2.5f / -100.0f));
}

// Heard through the run's output (a WAV file read back): a tone on the effects, the music and the
// voice categories comes out at the channel's half volume times the settings' volume of its family.
TEST_F(ProfileApply, TheEffectsMusicAndVoicesAreHeardAtTheSettingsVolumes) {
    // SetUp has already started the sound system, but the manual clock and the capture have to be
    // in place before it starts, so it is started again below.
    sound_system_shutdown();
    platform::manual_clock clock;
    platform::scoped_clock clock_scope(clock);
    wav_capture_t capture("profile_volumes");
    ASSERT_TRUE(capture.opened());
    ASSERT_TRUE(sound_system_init(nullptr));
    const std::vector<uint8_t> bytes = tone_mp3(1000, 1.0, 0.5f);
    binary_stream_t stream;
    stream.open_memory(bytes.data(), uint32_t(bytes.size()));
    sound_load_from_package(stringhash("sounds/tone"), stream, 1);
    const platform::audio_sound_t tone = sound_find(stringhash("sounds/tone"));
    ASSERT_TRUE(tone);

    struct row_t {
        int32_t category;
        uint8_t music, sfx, voice;
        double heard; // of the family's volume
    };
    // Category 1 follows the music volume, 0 and 4 the effects and 2 the voice. The three volumes
    // differ within each row, so a sound routed to the wrong family comes out at a wrong level.
    const row_t rows[] = {{1, 30, 80, 50, 0.3}, {0, 30, 80, 50, 0.8}, {2, 30, 80, 50, 0.5}, {1, 100, 0, 50, 1.0},
                          {0, 100, 0, 50, 0.0}, {4, 60, 45, 50, 0.45}};
    constexpr int hold = 20;
    // Runs on across the rows so that the clock never goes back. The time is worked out from the
    // total count, so rounding does not add up.
    int64_t updates = 0;
    for (const row_t& r : rows) {
        cProfileSettings s;
        s.music_volume = r.music;
        s.sfx_volume = r.sfx;
        s.voice_volume = r.voice;
        s.Apply(false);
        platform::audio_channel_t c = sound_play(r.category, tone, 1.0f, 128, true, false, false, sound_mix_own);
        for (int i = 0; i < hold; ++i) {
            clock.set(++updates * platform::ticks_per_second / 60);
            sound_system_update();
        }
        c.stop();
    }
    sound_system_shutdown();

    const std::vector<int16_t> wav = capture.frames();
    // The root mean square of a sine of amplitude 0.5, about 0.354, halved by the channel volume
    // of 128: about 0.177 at full settings volume.
    const double full = 0.5 / std::sqrt(2.0) * 0.5;
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Leaves out the first and last update of each row, where the sound starts or stops. Row 1
        // begins at update 20, so updates 21 to 38 are measured.
        const size_t from = (i * hold + 1) * platform::audio_frames_per_update, count = (hold - 2) * platform::audio_frames_per_update;
        for (size_t side = 0; side < 2; ++side)
            EXPECT_NEAR(wav_rms(wav, side, from, count), full * rows[i].heard, full * 0.01) << i << " side " << side;
    }
}

TEST_F(ProfileApply, TheArtFilterReachesThePictureOnlyInTheGameScreenState) {
    // Indexed by the art filter. The 9 put in before each check is none of these modes, so it
    // shows whether Apply wrote anything.
    const int32_t modes[4] = {0, 4, 1, 3};
    for (uint32_t filter = 0; filter < 4; ++filter) {
        cProfileSettings s;
        s.SetArtFilter(filter);
        app_->final_filter_mode = 9;
        test_state = 3;
        s.Apply(false);
        EXPECT_EQ(app_->final_filter_mode, 9) << filter;
        test_state = 7;
        s.Apply(false);
        EXPECT_EQ(app_->final_filter_mode, modes[filter]) << filter;
    }
    frontend_hooks.get_state = nullptr; // no frontend: no state
    cProfileSettings s;
    s.SetArtFilter(1);
    app_->final_filter_mode = 9;
    s.Apply(false);
    EXPECT_EQ(app_->final_filter_mode, 9);
}

// The switch wins over the record once: Apply writes resolution 1 into the record and sets the
// switch back to 0. The second Apply therefore follows the record's 2 and doubles the width.
TEST_F(ProfileApply, TheCommandLinesQualitySwitchSetsTheBaseWidthOnce) {
    cProfileSettings s;
    s.SetResolution(2);
    default_gfx_quality = 1;
    s.Apply(true);
    EXPECT_EQ(s.GetResolution(), 1u);
    EXPECT_EQ(default_gfx_quality, 0);
    EXPECT_EQ(app_->render_width, w);
    s.SetResolution(2);
    s.Apply(true);
    EXPECT_EQ(s.GetResolution(), 2u);
    EXPECT_EQ(app_->render_width, 2 * w);
}

} // namespace
