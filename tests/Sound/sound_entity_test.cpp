/*
 * Checks how a sound entity turns its document properties into playing channels, and when it
 * keeps, forgets or stops them. A test starts a stereo or 5.1 system, loads sounds, builds
 * entities from property text, then plays them and reads the channels back. The order matters: an
 * entity picks up its variants when it is made, so its sounds have to be loaded by then. Playback
 * moves on with `run`, the retrigger delay with entity updates. Random seed, voice language and
 * loop-section flag outlive a test, so the fixture resets them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Core/random.h"
#include "Core/scene_loader.h"
#include "Sound/sound_entity.h"
#include "sound_fixture.h"

using namespace platform;

namespace {

class SoundEntity : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        seed_ = random_seed.load();
    }
    void TearDown() override {
        // Some entities outlive their sound system: the premixed surround test shuts it down
        // itself after each pass, so destroying an entity has to work without one.
        for (entity_t* e : made_)
            destroy_tree(e);
        sound_voice_language_index = 1;
        sound_loop_section_active = false;
        random_seed.store(seed_);
        SoundTest::TearDown();
    }

    // A sound entity from its document properties, post-loaded and (unless asked) active.
    template <class T = sound_entity_t>
    T* make(const std::string& properties, bool active = true) {
        // The factory's class name becomes the document's only key, so the text creates the same
        // class that the cast at the end assumes.
        entity_t* e = create_from_text("{\"" + std::string(T::get_factory()->class_name) + "\": " + properties + "}");
        EXPECT_NE(e, nullptr) << properties;
        made_.push_back(e);
        if (active)
            e->activate(true);
        return static_cast<T*>(e);
    }
    // The live channel's sound.
    static audio_sound_t sound_of(audio_channel_t c) {
        audio_sound_t s;
        c.get_current_sound(&s);
        return s;
    }
    void updates(entity_t* e, int n) {
        for (int i = 0; i < n; ++i)
            e->update_tree();
    }
    // A running total, not the number still playing, so a refused play shows as an unchanged
    // count. It begins again at zero with a newly started system, as the surround test needs.
    uint64_t started() { return audio().counters().channels_started; }

    // Everything here is destroyed in `TearDown`. `make` adds its own entities; a clone has to be
    // pushed by hand.
    std::vector<entity_t*> made_;
    uint32_t seed_ = 1;
};

TEST_F(SoundEntity, PropertiesComeFromTheDocumentAndClonesCopyEveryField) {
    start_stereo();
    sound_entity_t* blank = make("{}", false);
    EXPECT_EQ(blank->volume, 1.0f);
    EXPECT_EQ(blank->priority, 128);
    EXPECT_EQ(blank->channel_group, 0);
    EXPECT_EQ(blank->variant_count, 0);

    const audio_sound_t a = load("sounds/a"), b = load("sounds/b"), c = load("sounds/c"), subst = load("sounds/st");
    // The extension is dropped before hashing, so "sounds/a.mp3" finds the sound loaded as
    // "sounds/a". Gaps close up: the main file, alt2 and alt5 are loaded and fill variants 0, 1
    // and 2, while alt1 names a sound that was not loaded.
    sound_entity_t* e = make(R"({"sound_file": "sounds/a.mp3", "sound_file_alt1": "sounds/missing.mp3",
        "sound_file_alt2": "sounds/b.mp3", "sound_file_alt5": "sounds/c.mp3", "sound_stereo_subst": "sounds/st.mp3",
        "volume": 0.25, "priority": 7, "autostart": false, "loop": true, "loop_start": 1000, "loop_end": 5000,
        "s3d": true, "mindistanceratio": 0.5, "delay_after_last_play": 0.75, "channel_group": 3, "set_3d_pos": true,
        "premixed51": true, "localised": true})",
                             false);
    EXPECT_EQ(e->sound_file, stringhash("sounds/a"));
    EXPECT_EQ(e->sound_file_alt5, stringhash("sounds/c"));
    EXPECT_EQ(e->volume, 0.25f);
    EXPECT_EQ(e->priority, 7);
    EXPECT_EQ(e->loop, 1);
    EXPECT_EQ(e->loop_start, 1000);
    EXPECT_EQ(e->loop_end, 5000);
    EXPECT_EQ(e->s3d, 1);
    EXPECT_EQ(e->mindistanceratio, 0.5f);
    EXPECT_EQ(e->delay_after_last_play, 0.75f);
    EXPECT_EQ(e->channel_group, 3);
    EXPECT_EQ(e->set_3d_pos, 1);
    EXPECT_EQ(e->premixed51, 1);
    EXPECT_EQ(e->localised, 1);
    // The loaded variants in property order, the missing one left out.
    ASSERT_EQ(e->variant_count, 3);
    EXPECT_EQ(e->variants[0], a);
    EXPECT_EQ(e->variants[1], b);
    EXPECT_EQ(e->variants[2], c);
    EXPECT_EQ(e->stereo_subst, subst);

    entity_t* copy = sound_entity_t::get_factory()->clone(*e);
    made_.push_back(copy);
    sound_entity_t* twin = static_cast<sound_entity_t*>(copy);
    EXPECT_EQ(twin->variant_count, 3);
    EXPECT_EQ(twin->variants[2], c);
    EXPECT_EQ(twin->loop_end, 5000);
    EXPECT_EQ(twin->volume, 0.25f);
}

TEST_F(SoundEntity, PlaysAreIgnoredDuringTheRetriggerDelayAndWhileInactive) {
    start_stereo();
    load("sounds/a");
    sound_entity_t* e = make(R"({"sound_file": "sounds/a", "delay_after_last_play": 0.5})");
    e->play(float3(0, 0, 0));
    // The delay of 0.5 runs from the accepted play: after 10 updates a play is dropped, after 30
    // it goes through.
    EXPECT_EQ(started(), 1u);
    updates(e, 10);
    e->play(float3(0, 0, 0));
    EXPECT_EQ(started(), 1u);
    updates(e, 20); // 30 since the first play
    e->play(float3(0, 0, 0));
    EXPECT_EQ(started(), 2u);

    sound_entity_t* idle = make(R"({"sound_file": "sounds/a"})", false);
    idle->play(float3(0, 0, 0));
    EXPECT_EQ(started(), 2u);
    EXPECT_EQ(idle->channels[0], nullptr);
}

TEST_F(SoundEntity, PlayUsesThePropertiesAndSetVolumeOnlyTheHeldChannels) {
    start_stereo();
    load("sounds/a");
    sound_entity_t* e = make(R"({"sound_file": "sounds/a", "volume": 0.8, "priority": 40, "channel_group": 2})");
    e->play(float3(0, 0, 0));
    audio_channel_info_t i = info(e->channels[0]);
    EXPECT_EQ(i.group, sound_groups.voice);
    // The channel gets half the entity's level: 0.8 * 0.5 = 0.4 here, and 0.5 * 0.5 = 0.25 after
    // `set_volume` below.
    EXPECT_FLOAT_EQ(i.volume, 0.4f);
    EXPECT_EQ(i.priority, 40);
    EXPECT_FALSE(i.paused);
    EXPECT_TRUE(i.mode & audio_mode_2d);
    EXPECT_EQ(e->channels[1], nullptr);

    // Reaches the held channel alone; the property stays 0.8, which is why the next play is back
    // at 0.4.
    e->set_volume(0.5f);
    EXPECT_FLOAT_EQ(info(e->channels[0]).volume, 0.25f);
    EXPECT_EQ(e->volume, 0.8f);
    e->play(float3(0, 0, 0));
    EXPECT_FLOAT_EQ(info(e->channels[0]).volume, 0.4f);

    // A category the table does not hold plays nothing.
    sound_entity_t* odd = make(R"({"sound_file": "sounds/a", "channel_group": 40})");
    odd->play(float3(0, 0, 0));
    EXPECT_EQ(odd->channels[0], nullptr);
    odd->update();
}

TEST_F(SoundEntity, ALoopingEntityStopsItsChannelBeforeReplayingAndLoopsItsSection) {
    start_stereo();
    load("sounds/a", 1, 20); // 23040 samples at 48 kHz
    sound_entity_t* e = make(R"({"sound_file": "sounds/a", "loop": true, "loop_start": 1000, "loop_end": 5000})");
    e->play(float3(0, 0, 0));
    const audio_channel_t first = e->channels[0];
    // A loop does not end by itself, so a replay that merely overwrote the slot would leave the
    // first channel sounding with nobody holding it.
    e->play(float3(0, 0, 0));
    EXPECT_FALSE(alive(first));
    const audio_channel_t section = e->channels[0];
    audio_channel_info_t i = info(section);
    EXPECT_EQ(i.loop_start, 1000u);
    EXPECT_EQ(i.loop_end, 5000u);
    EXPECT_EQ(i.loop_count, -1);
    EXPECT_TRUE(i.mode & audio_mode_loop_normal);
    // Both loop points are inclusive, so the section is 5000 - 1000 + 1 = 4001 samples long.
    // Playback begins at sample 0, ahead of the section, and after 5010 samples has wrapped once:
    // 5010 - 4001 = 1009.
    run(5010.0 / 48000); // 9 samples past the section's last sample
    EXPECT_NEAR(info(section).position_samples, 1009, 0.01);

    // Equal points loop the whole sound.
    sound_entity_t* whole = make(R"({"sound_file": "sounds/a", "loop": true, "loop_start": 300, "loop_end": 300})");
    whole->play(float3(0, 0, 0));
    i = info(whole->channels[0]);
    EXPECT_EQ(i.loop_start, 0u);
    EXPECT_EQ(i.loop_end, 23039u);
    // One full pass and 0.01 s more, which is 0.01 * 48000 = 480 samples into the second pass.
    run(23040.0 / 48000 + 0.01);
    EXPECT_TRUE(alive(whole->channels[0]));
    EXPECT_NEAR(info(whole->channels[0]).position_samples, 480, 0.01);
}

TEST_F(SoundEntity, EndLoopLetsALoopPlayOutAndLeavesAOneShotAlone) {
    start_stereo();
    load("sounds/a", 1, 20);
    sound_entity_t* looping = make(R"({"sound_file": "sounds/a", "loop": true})");
    sound_entity_t* once = make(R"({"sound_file": "sounds/a"})");
    looping->play(float3(0, 0, 0));
    once->play(float3(0, 0, 0));
    const audio_channel_t loop_channel = looping->channels[0], once_channel = once->channels[0];

    once->end_loop();
    EXPECT_EQ(once->channels[0], once_channel);
    // The entity lets go of the channel at once although it still sounds, so the remaining pass
    // plays on without being tracked in a slot.
    looping->end_loop();
    EXPECT_EQ(looping->channels[0], nullptr);
    ASSERT_TRUE(alive(loop_channel));
    const uint32_t mode = info(loop_channel).mode;
    EXPECT_TRUE(mode & audio_mode_loop_off);
    EXPECT_FALSE(mode & audio_mode_loop_normal);
    // The sound lasts 23040 / 48000 = 0.48 s, so it is still playing at 0.3 s and over by 0.6 s.
    run(0.3);
    EXPECT_TRUE(alive(loop_channel)); // finishing its pass
    run(0.3);
    EXPECT_FALSE(alive(loop_channel));
}

TEST_F(SoundEntity, PremixedSurroundPlaysTheStereoSubstituteOnStereoAndSixSpeakersOn51) {
    // Each pass starts its own system with the other speaker layout; the shutdown at the end of
    // the body makes room for the next start.
    for (const bool five_one : {false, true}) {
        SCOPED_TRACE(five_one ? "5.1" : "stereo");
        five_one ? start_51() : start_stereo();
        const char* names[] = {"sounds/l", "sounds/r", "sounds/c", "sounds/lfe", "sounds/bl", "sounds/br"};
        for (const char* n : names)
            load(n, 1);
        const audio_sound_t subst = load("sounds/stereo", 2);
        // The variants are listed in speaker order, because on 5.1 variant i feeds speaker i
        // alone. The volume of 2.0 cancels the halving and gives gains of exactly 1.
        sound_entity_t* e = make(R"({"sound_file": "sounds/l", "sound_file_alt1": "sounds/r", "sound_file_alt2":
            "sounds/c", "sound_file_alt3": "sounds/lfe", "sound_file_alt4": "sounds/bl", "sound_file_alt5": "sounds/br",
            "sound_stereo_subst": "sounds/stereo", "premixed51": true, "volume": 2.0})");
        e->play(float3(0, 0, 0));
        if (!five_one) {
            EXPECT_EQ(started(), 1u);
            EXPECT_EQ(sound_of(e->channels[0]), subst);
            EXPECT_EQ(gains(e->channels[0]), (std::vector<float>{1, 1})); // the category's own stereo mix
            EXPECT_EQ(e->channels[1], nullptr);
        } else {
            EXPECT_EQ(started(), 6u);
            for (int32_t i = 0; i < 6; ++i) {
                EXPECT_EQ(sound_of(e->channels[i]), sound_find(names[i]));
                EXPECT_EQ(info(e->channels[i]).group, sound_groups.effect_code_nonplayer);
                std::vector<float> expected(6, 0.0f);
                expected[size_t(i)] = 1.0f;
                EXPECT_EQ(gains(e->channels[i]), expected) << i;
            }
        }
        sound_system_shutdown();
    }
}

TEST_F(SoundEntity, PremixedSurroundWithoutSubstituteOrWithFewerVariantsPlaysWhatIsLoaded) {
    start_stereo();
    load("sounds/l");
    load("sounds/r");
    sound_entity_t* e =
        make(R"({"sound_file": "sounds/l", "sound_file_alt1": "sounds/r", "premixed51": true, "volume": 2.0})");
    // With no substitute named, the variants themselves play on stereo, the first on the left and
    // the second on the right. Only loaded variants get a channel: two start, and slot 2 stays
    // null.
    e->play(float3(0, 0, 0));
    EXPECT_EQ(started(), 2u);
    EXPECT_EQ(gains(e->channels[0]), (std::vector<float>{1, 0}));
    EXPECT_EQ(gains(e->channels[1]), (std::vector<float>{0, 1}));
    EXPECT_EQ(e->channels[2], nullptr);
}

TEST_F(SoundEntity, PositionalSoundsTakeTheWorldPositionAndScaleAndLoseThemInALoopSection) {
    start_stereo();
    load("sounds/a");
    sound_entity_t* e = make(R"({"sound_file": "sounds/a", "s3d": true, "mindistanceratio": 2.0, "set_3d_pos": true})");
    float4x4 scaled = float4x4::identity_matrix();
    // The scale of 50 becomes the maximum distance. A ratio of 2 would put the minimum at 100,
    // beyond that, so it is held just below: 50 * 0.9999 = 49.995.
    scaled.m[0][0] = scaled.m[1][1] = scaled.m[2][2] = 50.0f;
    e->set_world_matrix(scaled);
    // With `set_3d_pos` on, the point passed to `play` becomes the entity's own world position.
    e->play(float3(1, 2, 3));
    audio_channel_info_t i = info(e->channels[0]);
    EXPECT_EQ(i.mode & (audio_mode_3d | audio_mode_2d | audio_mode_linear_rolloff), 0x00200010u);
    EXPECT_EQ(i.position, (audio_vector_t{1, 2, 3})); // moved to the point first
    EXPECT_FLOAT_EQ(i.min_distance, 49.995f);
    EXPECT_FLOAT_EQ(i.max_distance, 50.0f);
    EXPECT_EQ(e->get_world_matrix().translation(), float3(1, 2, 3));

    // The update follows the entity.
    e->set_world_position(float3(4, 5, 6));
    e->update();
    EXPECT_EQ(info(e->channels[0]).position, (audio_vector_t{4, 5, 6}));

    // The flag takes 3D away from a sound that does not loop: the next play is 2D with a speaker
    // matrix, and the entity no longer counts as positional. The looping entity below stays 3D
    // under the same flag.
    sound_loop_section_active = true;
    e->play(float3(0, 0, 0));
    i = info(e->channels[0]);
    EXPECT_TRUE(i.mode & audio_mode_2d);
    EXPECT_FALSE(i.mode & audio_mode_3d);
    EXPECT_TRUE(i.matrix_set);
    EXPECT_FALSE(e->positional);

    sound_entity_t* looping = make(R"({"sound_file": "sounds/a", "s3d": true, "loop": true})");
    looping->play(float3(0, 0, 0));
    EXPECT_TRUE(info(looping->channels[0]).mode & audio_mode_3d);
}

TEST_F(SoundEntity, ASoundMixRewritesItsCategorysMatrices) {
    start_stereo();
    load("sounds/menu");
    // The matrices are stored flat, one output speaker after another. `stereo_to_stereo.right[0]`
    // is row 1, column 0 with two columns, so element 1 * 2 + 0 = 2; `front_left[1]` is in row 0,
    // so element 1.
    make<sound_mix_t>(R"({"channel_group": 3, "mono_to_stereo.left": 1, "mono_to_stereo.right": 0,
        "stereo_to_51.front_left[1]": 0.5, "stereo_to_stereo.right[0]": 0.25})");
    EXPECT_EQ(sound_category_mix[3].mono_to_stereo[1], 0.0f);
    EXPECT_EQ(sound_category_mix[3].stereo_to_51[1], 0.5f);
    EXPECT_EQ(sound_category_mix[3].stereo_to_stereo[2], 0.25f);
    EXPECT_EQ(sound_category_mix[3].mono_to_51[2], 1.0f); // defaults for what the document leaves
    sound_entity_t* e = make(R"({"sound_file": "sounds/menu", "channel_group": 3, "volume": 2.0})");
    e->play(float3(0, 0, 0));
    EXPECT_EQ(gains(e->channels[0]), (std::vector<float>{1, 0}));

    // A category outside the table writes nothing.
    const sound_mix_matrices_t before[2] = {sound_category_mix[0], sound_category_mix[11]};
    // Both ends of the table are compared, because a wrapped 12 would land on entry 0 and a
    // clamped one on entry 11.
    sound_mix_t* odd = make<sound_mix_t>(R"({"channel_group": 12, "mono_to_stereo.left": 0})");
    EXPECT_EQ(sound_category_mix[0].mono_to_stereo[0], before[0].mono_to_stereo[0]);
    EXPECT_EQ(sound_category_mix[11].mono_to_stereo[0], before[1].mono_to_stereo[0]);
    odd->deactivate();
    EXPECT_EQ(sound_category_mix[3].mono_to_stereo[1], 0.0f); // deactivation restores nothing
}

TEST_F(SoundEntity, TheFirstSlotDecidesWhenTheChannelsAreForgottenOrStopped) {
    start_51();
    const char* names[] = {"sounds/1", "sounds/2", "sounds/3", "sounds/4", "sounds/5", "sounds/6"};
    for (const char* n : names)
        load(n, 1, 20);
    const std::string six = R"({"sound_file": "sounds/1", "sound_file_alt1": "sounds/2", "sound_file_alt2":
        "sounds/3", "sound_file_alt3": "sounds/4", "sound_file_alt4": "sounds/5", "sound_file_alt5": "sounds/6",
        "premixed51": true})";
    sound_entity_t* e = make(six);

    // Ended: forgotten.
    e->play(float3(0, 0, 0));
    run(1.0);
    e->update();
    for (const audio_channel_t& c : e->channels)
        EXPECT_EQ(c, nullptr);

    // Asking fails: forgotten, not stopped.
    e->play(float3(0, 0, 0));
    const audio_channel_t last = e->channels[5];
    audio_faults().fail_is_playing = true;
    e->update();
    audio_faults().fail_is_playing = false;
    EXPECT_EQ(e->channels[5], nullptr);
    EXPECT_TRUE(alive(last));
    // The entity has forgotten these channels and cannot stop them any more. Left playing, they
    // would upset the count of zero expected further down.
    sound_stop_all();

    // Virtual: all six stopped.
    e->play(float3(0, 0, 0));
    const audio_channel_t second = e->channels[1];
    // Only the first channel is made virtual, yet the second is stopped as well: slot 0 speaks for
    // the whole group.
    audio().set_virtual(e->channels[0], true);
    e->update();
    EXPECT_EQ(e->channels[1], nullptr);
    EXPECT_FALSE(alive(second));
    EXPECT_EQ(audio().channels_playing(), 0u);

    // Still playing: kept.
    e->play(float3(0, 0, 0));
    e->update();
    EXPECT_NE(e->channels[5], nullptr);
}

TEST_F(SoundEntity, AVariantIsDrawnOncePerPlayOrTakenFromTheVoiceLanguage) {
    start_stereo();
    const audio_sound_t v[3] = {load("sounds/v0"), load("sounds/v1"), load("sounds/v2")};
    sound_entity_t* e =
        make(R"({"sound_file": "sounds/v0", "sound_file_alt1": "sounds/v1", "sound_file_alt2": "sounds/v2"})");
    for (uint32_t seed : {1u, 77u, 123456u, 2000000000u}) {
        // A known seed makes the pick predictable: one `random_step`, modulo the 3 variants.
        // Finding the seed exactly one step on also shows that nothing else was drawn during the
        // play.
        random_seed.store(seed);
        e->play(float3(0, 0, 0));
        EXPECT_EQ(random_seed.load(), random_step(seed)); // one draw
        EXPECT_EQ(sound_of(e->channels[0]), v[random_step(seed) % 3]) << seed;
    }

    sound_entity_t* voice = make(
        R"({"sound_file": "sounds/v0", "sound_file_alt1": "sounds/v1", "sound_file_alt2": "sounds/v2", "localised": true})");
    // An index from 0 to 2 picks the variant of that number. 3 is one past the end and -1 lies
    // below the start; both fall back to variant 0. The seed stays at 5 throughout, since a
    // localised play draws nothing.
    const struct {
        int32_t index;
        int expected;
    } cases[] = {{1, 1}, {0, 0}, {2, 2}, {3, 0}, {-1, 0}};
    for (const auto& c : cases) {
        sound_voice_language_index = c.index;
        random_seed.store(5);
        voice->play(float3(0, 0, 0));
        EXPECT_EQ(sound_of(voice->channels[0]), v[c.expected]) << c.index;
        EXPECT_EQ(random_seed.load(), 5u); // no draw
    }
}

TEST_F(SoundEntity, ActivationForgetsAndAutostartsDeactivationStops) {
    start_stereo();
    load("sounds/music", 2);
    sound_entity_t* e = make(R"({"sound_file": "sounds/music", "loop": true, "autostart": true,
        "delay_after_last_play": 5})",
                             false);
    EXPECT_EQ(started(), 0u);
    e->activate(true);
    EXPECT_EQ(started(), 1u);
    const audio_channel_t first = e->channels[0];
    ASSERT_TRUE(alive(first));
    e->deactivate();
    EXPECT_FALSE(alive(first));
    EXPECT_EQ(e->channels[0], nullptr);

    // Activation forgets what it held without stopping it and starts the delay afresh.
    e->autostart = 0;
    // With autostart off, activation starts nothing itself. No update has passed since the earlier
    // autostarted play, so the play below gets past the delay of 5 only because activation cleared
    // it.
    e->activate(true);
    e->play(float3(0, 0, 0));
    const audio_channel_t held = e->channels[0];
    // Called directly, because going through `deactivate` would stop the channel and hide that
    // activation merely drops it.
    e->on_activated();
    EXPECT_EQ(e->channels[0], nullptr);
    EXPECT_TRUE(alive(held));
    e->play(float3(0, 0, 0));
    EXPECT_NE(e->channels[0], nullptr);
}

// A copy of a playing entity starts inactive and holds none of the original's channels: stopping or
// turning down the copy leaves the original's sound alone, and the copy plays once it is activated.
TEST_F(SoundEntity, ACopyStartsInactiveWithoutTheOriginalsChannels) {
    start_stereo();
    load("sounds/engine", 2);
    sound_entity_t* e = make(R"({"sound_file": "sounds/engine", "loop": true, "autostart": true})");
    const audio_channel_t playing = e->channels[0];
    ASSERT_TRUE(alive(playing));
    // Cloned in mid-play: the active state and the channel slots start empty in the copy, while
    // the resolved variant is carried over so that it can play later.
    entity_t* copy = sound_entity_t::get_factory()->clone(*e);
    made_.push_back(copy);
    auto* twin = static_cast<sound_entity_t*>(copy);
    EXPECT_FALSE(twin->is_active());
    EXPECT_EQ(twin->channels[0], nullptr);
    EXPECT_EQ(twin->variant_count, 1);
    // Each of these three calls would reach the original's channel if the copy had taken over its
    // handle.
    twin->stop();
    twin->set_volume(0.0f);
    twin->end_loop();
    EXPECT_TRUE(alive(playing));
    EXPECT_EQ(e->channels[0], playing);

    twin->activate(true);
    EXPECT_TRUE(twin->is_active());
    ASSERT_NE(twin->channels[0], nullptr) << "its own autostart";
    EXPECT_NE(twin->channels[0], playing);
    twin->deactivate();
    EXPECT_TRUE(alive(playing));
}

TEST_F(SoundEntity, AReleasedSoundPlaysNothing) {
    start_stereo();
    load("sounds/scene", 1, 20, 1);
    sound_entity_t* e = make(R"({"sound_file": "sounds/scene"})");
    ASSERT_EQ(e->variant_count, 1);
    // The sound was loaded for level 1, the last argument of `load`, so it is released after the
    // entity has already resolved it as its one variant. The play then has to start nothing and
    // leave the slot null, and the update has to accept an empty slot.
    sound_release_levels(1);
    e->play(float3(0, 0, 0));
    EXPECT_EQ(e->channels[0], nullptr);
    EXPECT_EQ(started(), 0u);
    e->update();
}

} // namespace
