/*
 * Checks how camera triggers hand new values to the camera's blend channels, how two shakes
 * combine, and how sound triggers start, stop or release the entity they name. A test writes its
 * triggers as property text, builds a stage from it, then fires a trigger directly or steps
 * frames. Results are read back from the camera state, the sound entities' channels and the audio
 * counters. The sound tests put their own stage on top of the audio test base, so audio starts
 * before the stage is built and the stage goes first at the end.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Game/World/CameraTriggers/camera_sound_triggers.h"
#include "Game/World/CameraTriggers/camera_trigger.h"
#include "Sound/sound_entity.h"
#include "Sound/sound_fixture.h"
#include "trigger_stage.h"

namespace {

class CameraTrigger : public TriggerStage {};

TEST_F(CameraTrigger, DefaultsBlendEveryChannelOverOneSecond) {
    // Path time 5 lies inside the 4 to 6 step taken below, so the next update fires the trigger.
    // No value is given, which leaves the defaults to supply the targets.
    make(R"("camera_trigger_t": {"name": "c", "path_time": 5})");
    camera->state.speed = 40;
    camera->state.vertical_size_multiplier = 2;
    camera_step(4, 6);
    update();
    const float targets[4] = {100, 1, 1, 1};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(camera->state.blend_target[c], targets[c]) << c;
        EXPECT_EQ(camera->state.blend_duration[c], 1.0f) << c;
        EXPECT_EQ(camera->state.blend_timer[c], 0.0f) << c;
    }
    EXPECT_EQ(camera->state.blend_start[camera_speed], 40.0f);
    EXPECT_EQ(camera->state.blend_start[camera_vertical_size], 2.0f);
}

TEST_F(CameraTrigger, TimeZeroTakesTheValuesOnTheNextStepAndUnchangedChannelsStay) {
    make(R"("camera_trigger_t": {"name": "c", "time": 0, "vel": 250, "vertical_size_multiplier": -9998,
                                 "game_speed": 0.5})");
    // The camera's own update takes the blend steps.
    camera->activate_now(true);
    // Read before the fire, so the comparison shows that -9998 left this channel's target alone.
    const float vertical_target = camera->state.blend_target[camera_vertical_size];
    find<camera_trigger_t>("c")->fire();
    EXPECT_EQ(camera->state.blend_target[camera_vertical_size], vertical_target);
    update();
    EXPECT_EQ(camera->state.speed, 250.0f);
    EXPECT_EQ(camera->game_speed, 0.5f);
}

TEST_F(CameraTrigger, AShakeKeepsTheLongerTimeLeft) {
    // The second shake is shorter but brings its own amplitude and frequency: the time stays
    // max(3, 0.5) = 3 while the other two values come from the last fire.
    make(R"("kdr_camera_shake_trigger_t": {"name": "short", "shake_amp": 0.1, "shake_freq": 10, "shake_time": 0.5},
            "kdr_camera_shake_trigger_t": {"name": "long", "shake_time": 3})");
    find<kdr_camera_shake_trigger_t>("long")->fire();
    find<kdr_camera_shake_trigger_t>("short")->fire();
    EXPECT_EQ(camera->shake_time_left, 3.0f);
    EXPECT_EQ(camera->shake_amplitude, 0.1f);
    EXPECT_EQ(camera->shake_frequency, 10.0f);
    // Not while the stage rewinds.
    stage->rewinding = true;
    find<kdr_camera_shake_trigger_t>("long")->fire();
    EXPECT_EQ(camera->shake_amplitude, 0.1f);
}

// ---- sounds

class SoundTrigger : public SoundTest {
protected:
    // The stage is released by hand because members are destroyed only after TearDown has
    // returned, when the base's teardown would already have run.
    void TearDown() override {
        fixture.reset();
        SoundTest::TearDown();
    }
    // Both sound files are loaded before the stage whose entities name them. The raw pointers kept
    // here belong to the stage and end with it.
    void make(const std::string& triggers) {
        start_stereo();
        load("sounds/engine", 1, 20);
        load("sounds/hum", 1, 20);
        fixture = std::make_unique<stage_fixture_t>(
            R"("sound_entity_t": {"name": "engine", "sound_file": "sounds/engine", "loop": true, "set_3d_pos": true}, )" +
            stage_fixture_t::sound("hum", "sounds/hum") + ", " + triggers);
        fixture->activate();
        engine = fixture->find<sound_entity_t>("engine");
        hum = fixture->find<sound_entity_t>("hum");
    }
    kdr_sound_trigger_t* trigger(const char* name) { return fixture->find<kdr_sound_trigger_t>(name); }

    std::unique_ptr<stage_fixture_t> fixture;
    sound_entity_t* engine = nullptr;
    sound_entity_t* hum = nullptr;
};

TEST_F(SoundTrigger, TheActionWinsOverStart) {
    // The first four triggers cover the ways to reach an action: by default, through "start":
    // false, through an action that contradicts "start", and through action 2.
    make(R"("kdr_sound_trigger_t": {"name": "play", "sound_name": "engine",
                "initial_local_matrix": {"pos": [1, 2, 3], "rot": [0, 0, 0], "scale": [1, 1, 1]}},
            "kdr_sound_trigger_t": {"name": "stop", "sound_name": "engine", "start": false},
            "kdr_sound_trigger_t": {"name": "stop_anyway", "sound_name": "hum", "start": true, "action": 1},
            "kdr_sound_trigger_t": {"name": "release", "sound_name": "engine", "action": 2},
            "kdr_sound_trigger_t": {"name": "missing", "sound_name": "nothing"},
            "kdr_sound_trigger_t": {"name": "unnamed"})");
    EXPECT_EQ(trigger("play")->action, kdr_sound_trigger_t::start_sound);
    EXPECT_EQ(trigger("stop")->action, kdr_sound_trigger_t::stop_sound);
    EXPECT_EQ(trigger("stop_anyway")->action, kdr_sound_trigger_t::stop_sound);

    trigger("play")->fire();
    // The handle is copied because the entity may drop its own, as the release case below shows.
    const platform::audio_channel_t channel = engine->channels[0];
    ASSERT_TRUE(alive(channel));
    EXPECT_EQ(engine->get_world_matrix().translation(), float3(1, 2, 3));
    trigger("stop")->fire();
    EXPECT_FALSE(alive(channel));

    hum->play({0, 0, 0});
    const platform::audio_channel_t hum_channel = hum->channels[0];
    trigger("stop_anyway")->fire();
    EXPECT_FALSE(alive(hum_channel));

    trigger("play")->fire();
    const platform::audio_channel_t again = engine->channels[0];
    trigger("release")->fire();
    ASSERT_TRUE(alive(again));
    // A release lets the channel live on with looping turned off, while the entity forgets it at
    // once.
    EXPECT_TRUE(info(again).mode & platform::audio_mode_loop_off);
    EXPECT_EQ(engine->channels[0], nullptr);

    const uint64_t before = audio().counters().channels_started;
    trigger("missing")->fire();
    trigger("unnamed")->fire();
    EXPECT_EQ(audio().counters().channels_started, before);
}

TEST_F(SoundTrigger, PlayOnActivatePlaysOncePerActivationThenSwitchesOff) {
    make(R"("kdr_sound_trigger_t": {"name": "t", "sound_name": "hum", "play_sound_on_activate": true})");
    const uint64_t before = audio().counters().channels_started;
    EXPECT_EQ(audio().counters().channels_started, before);
    // The sound starts in the first update, which also deactivates the trigger; three further
    // updates therefore add no channel.
    fixture->update();
    EXPECT_EQ(audio().counters().channels_started, before + 1);
    EXPECT_FALSE(trigger("t")->is_active());
    fixture->update(3);
    EXPECT_EQ(audio().counters().channels_started, before + 1);
    // A new activation arms the trigger again, and two updates still start just one more channel.
    trigger("t")->activate_now(false);
    fixture->update(2);
    EXPECT_EQ(audio().counters().channels_started, before + 2);
}

TEST_F(SoundTrigger, TheStageFindsItsSoundsByNameUntilTheyAreGone) {
    make(R"("kdr_sound_trigger_t": {"name": "t", "sound_name": "hum"})");
    kelodrav_scene_t* stage = fixture->stage;
    ASSERT_EQ(stage->sound_entities.size(), 2u);
    EXPECT_EQ(stage->find_sound_entity(stringhash("hum")), hum);
    // The entity leaves the stage before it is destroyed, and the lookup must then give null, not
    // a stale pointer.
    stage->remove_child(hum);
    destroy_tree(hum);
    EXPECT_EQ(stage->find_sound_entity(stringhash("hum")), nullptr);
    trigger("t")->fire(); // the entity is gone: nothing
}

} // namespace
