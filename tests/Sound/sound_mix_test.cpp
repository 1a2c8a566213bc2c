// A positional sound entity heard through the run's output (a WAV file read back): its loudness on
// each side follows where it is from the listener, as the camera sets the listener, with the linear
// roll-off between its minimum and maximum distances and a constant-power pan.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Core/scene_loader.h"
#include "Sound/sound_entity.h"
#include "sound_fixture.h"
#include "support/wav_capture.h"

using namespace platform;

namespace {

class SoundMix : public SoundTest {
protected:
    void TearDown() override {
        if (entity_)
            destroy_tree(entity_);
        SoundTest::TearDown();
    }
    // Frames of the updates [from, from + count).
    static size_t at(int update) { return size_t(update) * audio_frames_per_update; }

    wav_capture_t capture_{"sound_mix"};
    entity_t* entity_ = nullptr;
};

TEST_F(SoundMix, APositionalSoundsBalanceAndLevelFollowItsPlaceFromTheListener) {
    ASSERT_TRUE(capture_.opened());
    start(audio_speaker_mode::unknown); // no pretended driver: the WAV is the one output, in stereo
    ASSERT_TRUE(audio().mixing());
    EXPECT_EQ(sound_speaker_mode(), audio_speaker_mode::stereo);
    load_bytes("sounds/hum", tone_mp3(500, 2.0, 0.5f), 1);
    // Scale 100: heard whole within 20, not at all from 100 on.
    entity_ = create_from_text(R"({"sound_entity_t": {"sound_file": "sounds/hum", "loop": true, "s3d": true,
        "mindistanceratio": 0.2, "initial_local_matrix": {"p": [0, 0, 0], "r": [0, 0, 0], "s": [100, 100, 100]}}})");
    ASSERT_NE(entity_, nullptr);
    entity_->activate(true);
    auto* hum = static_cast<sound_entity_t*>(entity_);

    // The listener at the origin facing +z with +y up, and then turned round to face -z.
    float4x4 facing_back = float4x4::identity_matrix();
    facing_back.axis(0) = float3(-1, 0, 0);
    facing_back.axis(2) = float3(0, 0, -1);
    struct place_t {
        const char* what;
        float3 where;
        bool turned;
        double pan;         // -1 left .. 1 right
        double attenuation; // of the roll-off
    };
    const double d = std::sqrt(30.0 * 30.0 * 2);
    const place_t places[] = {
        {"ahead, near", float3(0, 0, 10), false, 0, 1},
        {"to the right", float3(10, 0, 0), false, 1, 1},
        {"to the left", float3(-10, 0, 0), false, -1, 1},
        {"ahead and right, further", float3(30, 0, 30), false, 30 / d, (100 - d) / 80},
        {"beyond the maximum distance", float3(0, 0, 150), false, 0, 0},
        {"to the right of a listener turned round: its left", float3(10, 0, 0), true, -1, 1},
    };
    constexpr int hold = 20;
    int update = 0;
    for (const place_t& p : places) {
        sound_set_listener(p.turned ? facing_back : float4x4::identity_matrix());
        entity_->set_world_position(p.where);
        if (update == 0)
            hum->play(p.where);
        for (int i = 0; i < hold; ++i, ++update) {
            entity_->update_tree();
            run(1.0 / 60);
        }
    }
    sound_system_shutdown();

    const std::vector<int16_t> wav = capture_.frames();
    ASSERT_EQ(wav.size(), at(update) * 2);
    // The tone's RMS at the channel's volume (an entity's 1.0 plays at 0.5).
    const double level = 0.5 / std::sqrt(2.0) * 0.5;
    for (size_t i = 0; i < std::size(places); ++i) {
        const place_t& p = places[i];
        const double angle = (p.pan + 1) * 3.14159265358979 / 4;
        const double left = level * p.attenuation * std::cos(angle), right = level * p.attenuation * std::sin(angle);
        // The first update of a place ramps to it.
        const size_t from = at(int(i) * hold + 1), count = at(hold - 2);
        EXPECT_NEAR(wav_rms(wav, 0, from, count), left, level * 0.01) << p.what;
        EXPECT_NEAR(wav_rms(wav, 1, from, count), right, level * 0.01) << p.what;
    }
}

} // namespace
