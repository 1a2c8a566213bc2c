// Sound: one frame's sound work with the mixer full.
//
// BM_SoundFrame: the sound system started on the no-sound output in 5.1 with 4,000 live channels:
// 3,500 looping channels played straight through the sound system (mono and stereo, on every
// category) and 500 active looping sound entities (every other one positional) under one scene root.
// Each frame 100 of the entities play again (a looping entity stops its channel first, so the count
// stays at 4,000), the root's tree update runs the 500 entities (retrigger timer, first-slot watch,
// 3D placement of the positional ones), the listener is set from a camera matrix and the audio
// system's update moves the 4,000 channels on by 1/60 s on the stand-in's clock. "pct_of_frame" is one
// frame's work over a 16.7 ms frame (budget: under 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/scene.h"
#include "Platform/Audio/audio_system.h"
#include "Platform/Audio/mp3_writer.h"
#include "Platform/System/clock.h"
#include "Sound/sound.h"
#include "Sound/sound_entity.h"

namespace {

constexpr double frame_seconds = 1.0 / 60.0;
constexpr int background_channels = 3500;
constexpr int entity_count = 500;
constexpr int plays_per_frame = 100;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void load(const char* name, uint32_t channels) {
    // 100 frames at 48 kHz: 2.4 s.
    const std::vector<uint8_t> bytes = platform::mp3_write_silence(100, 48000, channels);
    binary_stream_t stream;
    stream.open_memory(bytes.data(), uint32_t(bytes.size()));
    sound_load_from_package(stringhash(name), stream, 1);
}

void BM_SoundFrame(benchmark::State& state) {
    platform::manual_clock clock;
    platform::scoped_clock clock_scope(clock);
    platform::reset_audio_config();
    sound_system_init(nullptr);
    load("sounds/mono", 1);
    load("sounds/stereo", 2);
    const platform::audio_sound_t mono = sound_find("sounds/mono"), stereo = sound_find("sounds/stereo");
    if (!mono || !stereo) {
        state.SkipWithError("the sounds did not load");
        sound_system_shutdown();
        return;
    }
    for (int i = 0; i < background_channels; ++i)
        sound_play(i % 12, i % 2 ? stereo : mono, 0.8f, 128, true, i % 3 == 0, false, sound_mix_own);

    auto root = std::make_unique<scene_t>();
    std::vector<sound_entity_t*> entities;
    for (int i = 0; i < entity_count; ++i) {
        auto* e = new sound_entity_t();
        e->sound_file = stringhash(i % 2 ? "sounds/stereo" : "sounds/mono");
        e->sound_file_alt1 = stringhash("sounds/mono");
        e->loop = 1;
        e->s3d = uint8_t(i % 2);
        e->mindistanceratio = 0.1f;
        e->channel_group = i % 5;
        e->post_load();
        root->add_child(e);
        entities.push_back(e);
    }
    root->activate(true);
    for (sound_entity_t* e : entities)
        e->play(float3(float(entities.size()), 0, 0));
    platform::audio_system_t& audio = *sound_audio_system();
    if (audio.channels_playing() != uint32_t(background_channels + entity_count)) {
        state.SkipWithError("the mixer is not full");
        root->deactivate();
        root.release()->destroy_tree();
        sound_system_shutdown();
        return;
    }

    float4x4 camera = float4x4::identity_matrix();
    size_t next = 0;
    const uint64_t started_before = audio.counters().channels_started;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int p = 0; p < plays_per_frame; ++p) {
            entities[next]->play(float3(float(next), 1, 2));
            next = (next + 1) % entities.size();
        }
        root->update_tree();
        camera.translation().x += 0.1f;
        sound_set_listener(camera);
        clock.advance(int64_t(frame_seconds * platform::ticks_per_second));
        sound_system_update();
        benchmark::DoNotOptimize(audio.channels_playing());
    }
    const double per_frame = seconds_since(start) / double(state.iterations());
    state.counters["live_channels"] = double(audio.channels_playing());
    state.counters["plays_per_frame"] =
        double(audio.counters().channels_started - started_before) / double(state.iterations());
    state.counters["pct_of_frame"] = per_frame / frame_seconds * 100.0;

    root->deactivate();
    root.release()->destroy_tree();
    sound_system_shutdown();
}

} // namespace

BENCHMARK(BM_SoundFrame)->Unit(benchmark::kMicrosecond);
