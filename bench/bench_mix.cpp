// The audio mix behind the audio stand-in, written to a WAV output (/dev/null), on the game's update
// clock: 800 frames of 48 kHz stereo an update.
//
// The mix runs on the mixer's thread beside the updates: its cost is that thread's processor time
// (the audio counters' mix_time, read once everything handed over is mixed); "update_us" is what an
// update costs the main thread (working out the stretches and moving the channels on).
//
// BM_MixChannels/N: N channels playing sounds decoded whole (one-second tones, mono and stereo, at
// pitches 0.5 to 2, every fourth positional), one second of output (60 updates) an iteration.
// "per_channel_second" is the mix's cost per playing channel per second of sound (the time reported
// over N), "pct_of_realtime" the share of a second one channel's second takes.
//
// BM_MixStreamed/N: the same with N streamed channels (seven-second tones, decoded as they play), and
// the baseline in the same run: decoding the same seconds of the same bytes with libmpg123 alone
// ("decode_per_channel_second"); "x_decode" is the mix's cost over the decoder's.
//
// BM_ArcadeStageMix: the arcade's stage of the default content (the reef) flown from its start through
// its boss as the game-frame bench flies it (fire held, weaving), with its music, explosions and
// alarms mixed: "mix_ms" the time the mix took over the whole flight (on its thread), "audio_s" the
// sound it wrote, "mix_pct_of_length" the one over the other, "mix_pct_of_frames" the mix's time over
// the frames' (main thread) time, "channels_max" the most channels playing at once. Budget: the mix
// under 2 % of the sound's length.
//
// BM_ArcadeStageMainThread/0 and /1: the same flight without sound and with it mixed into a WAV
// (/0) or played on an audio device (/1: SDL's dummy driver unless SDL_AUDIODRIVER names another,
// which plays as time passes), in turns (three of each), side by side: "main_cpu_us_silent" and
// "main_cpu_us_mixed" the main thread's processor time per stage frame (the median frame of a flight;
// the lowest flight's of each), "x_silent" the one over the other (budget: 1.05, the mix costs the
// main thread no more than noise); "wakes_per_frame" the times a frame asked for the mixer to be woken
// (a system call each time it waited); "mix_ms_per_audio_s" the mix's own processor time per second of sound, on the mixer's thread.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"
#include "Platform/Audio/audio_output.h"
#include "Platform/Audio/audio_system.h"
#include "Platform/Audio/mp3_reader.h"
#include "Platform/Input/pads.h"
#include "Platform/System/clock.h"
#include "Program/main_loop.h"
#include "Program/scripted_clocks.h"
#include "Sound/sound.h"
#include "mp3_encoder/mp3_encoder.h"
#include "support/arcade_run.h"
#include "support/bench_report.h"
#include "support/default_content_engine.h"

namespace {

namespace fs = std::filesystem;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::vector<uint8_t> tone(double seconds, uint32_t channels) {
    const size_t frames = size_t(seconds * 44100);
    std::vector<float> samples(frames * channels);
    for (size_t i = 0; i < frames; ++i)
        for (uint32_t c = 0; c < channels; ++c)
            samples[i * channels + c] = 0.4f * float(std::sin(6.283185307179586 * 330.0 * (c + 1) * double(i) / 44100));
    return encode_mp3(samples, 44100, channels);
}

// An audio system mixing into a WAV written to /dev/null, on a clock the bench moves an update at a
// time.
class mixer_t {
public:
    mixer_t() {
        platform::reset_audio_config();
        std::string error;
        ok_ = platform::audio_open_wav_output("/dev/null", error) &&
              platform::audio_system_create(&system_) == platform::audio_result::ok &&
              system_->init(4000, 0, nullptr) == platform::audio_result::ok && system_->mixing();
    }
    ~mixer_t() {
        if (system_)
            system_->release();
        platform::audio_close_output();
    }
    bool ok() const { return ok_; }
    platform::audio_system_t& system() { return *system_; }
    platform::audio_sound_t sound(const std::vector<uint8_t>& bytes) {
        platform::audio_create_info_t info;
        info.size = platform::audio_create_info_size;
        info.length = uint32_t(bytes.size());
        platform::audio_sound_t s;
        system_->create_sound(bytes.data(), platform::audio_mode_open_memory | platform::audio_mode_create_compressed_sample,
                              &info, &s);
        return s;
    }
    // Plays n channels of the sounds in turn, looping, at pitches 0.5 to 2 and every fourth positional.
    void play(const std::vector<platform::audio_sound_t>& sounds, int n) {
        for (int i = 0; i < n; ++i) {
            platform::audio_channel_t c;
            system_->play_sound(sounds[size_t(i) % sounds.size()], nullptr, true, &c);
            uint32_t mode = platform::audio_mode_loop_normal | platform::audio_mode_2d;
            if (i % 4 == 3) {
                mode = platform::audio_mode_loop_normal | platform::audio_mode_3d | platform::audio_mode_linear_rolloff;
                const platform::audio_vector_t at{float(i % 9) - 4.0f, 0, 5};
                c.set_3d_attributes(&at, nullptr);
                c.set_3d_min_max_distance(1, 40);
            }
            c.set_mode(mode);
            c.set_pitch(0.5f + float(i % 7) * 0.25f);
            c.set_volume(0.3f);
            c.set_paused(false);
        }
    }
    // The mixer thread's processor time so far, once it has mixed what it was handed.
    int64_t mixed_ticks() {
        system_->wait_for_mix();
        return system_->counters().mix_time;
    }
    // A second of sound: 60 updates.
    void second() {
        for (int i = 0; i < 60; ++i) {
            clock_.set(++updates_ * platform::ticks_per_second / 60);
            system_->update();
        }
    }

private:
    platform::manual_clock clock_;
    platform::scoped_clock scope_{clock_};
    platform::audio_system_t* system_ = nullptr;
    int64_t updates_ = 0;
    bool ok_ = false;
};

void BM_MixChannels(benchmark::State& state) {
    const int n = int(state.range(0));
    mixer_t mixer;
    if (!mixer.ok()) {
        state.SkipWithError("no mixing output");
        return;
    }
    mixer.play({mixer.sound(tone(1.0, 1)), mixer.sound(tone(1.0, 2))}, n);
    mixer.second(); // warmed
    double updating = 0, mixing = 0;
    for (auto _ : state) {
        const int64_t before = mixer.mixed_ticks();
        const auto start = std::chrono::steady_clock::now();
        mixer.second();
        updating += seconds_since(start);
        const double mixed = double(mixer.mixed_ticks() - before) / platform::ticks_per_second;
        state.SetIterationTime(mixed);
        mixing += mixed;
    }
    if (mixer.system().channels_playing() != uint32_t(n))
        state.SkipWithError("a channel stopped");
    const double per_channel_second = mixing / (double(n) * double(state.iterations()));
    state.counters["update_us"] = updating / (60.0 * double(state.iterations())) * 1e6;
    state.counters["channels"] = n;
    state.counters["per_channel_second"] = per_channel_second;
    state.counters["pct_of_realtime"] = 100 * per_channel_second;
}
BENCHMARK(BM_MixChannels)->Arg(1)->Arg(8)->Arg(32)->Arg(128)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_MixStreamed(benchmark::State& state) {
    const int n = int(state.range(0));
    mixer_t mixer;
    if (!mixer.ok()) {
        state.SkipWithError("no mixing output");
        return;
    }
    const std::vector<uint8_t> bytes = tone(7.0, 2);
    mixer.play({mixer.sound(bytes)}, n);
    mixer.second();
    double mixing = 0;
    for (auto _ : state) {
        const int64_t before = mixer.mixed_ticks();
        mixer.second();
        const double mixed = double(mixer.mixed_ticks() - before) / platform::ticks_per_second;
        state.SetIterationTime(mixed);
        mixing += mixed;
    }
    if (mixer.system().counters().streams_refused != 0)
        state.SkipWithError("a stream had no decoder");
    // The baseline: the same seconds decoded from the same bytes, a decoder a channel.
    const int seconds = int(state.iterations());
    std::vector<int16_t> out(44100 * 2);
    platform::mp3_decoder_t decoder;
    const auto start = std::chrono::steady_clock::now();
    for (int c = 0; c < n; ++c) {
        decoder.open(bytes.data(), bytes.size(), 44100, 2);
        for (int s = 0; s < seconds; ++s) {
            if (s % 7 == 0)
                decoder.seek(0);
            benchmark::DoNotOptimize(decoder.read(out.data(), 44100));
        }
    }
    const double decoding = seconds_since(start);
    state.counters["channels"] = n;
    state.counters["per_channel_second"] = mixing / (double(n) * seconds);
    state.counters["decode_per_channel_second"] = decoding / (double(n) * seconds);
    state.counters["x_decode"] = mixing / decoding;
}
BENCHMARK(BM_MixStreamed)->Arg(1)->Arg(8)->Arg(32)->UseManualTime()->Unit(benchmark::kMillisecond);

// The pilot of the stage test: fire held, the stick up and down two seconds each way.
void pilot(int frame) {
    platform::pad_gamepad_t& pad = platform::pad_source(0).gamepad;
    pad = {};
    pad.buttons = 1u << 12;
    pad.thumb_ly = int16_t(frame % 240 < 120 ? 12000 : -12000);
}

void BM_ArcadeStageMix(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() / ("kd_bench_mix_" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    std::string error;
    platform::reset_audio_config();
    if (!platform::audio_open_wav_output("/dev/null", error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        auto engine = std::make_unique<default_content_engine_t>(KELODRAV_CONTENT_DIR);
        engine->window->quit_after_frames = 0;
        // Game time, not the machine's, drives the mix, as in a run that writes its sound.
        use_update_clock_for_sound();
        active_user_pad = 0;
        platform::pad_source(0).connected = true;
        kdr_global_data->game_mode = 0;
        kdr_global_data->start_new_game(1, -1, -1);
        kdr_global_data->start_play();
        main_loop_state_t loop;
        pilot(0);
        bool running = main_loop_step(*engine->app, loop) && current_stage;
        if (!running || !sound_audio_system() || !sound_audio_system()->mixing()) {
            state.SkipWithError("the stage did not start with the mix");
            break;
        }
        uint32_t most = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int frame = 1; running && frame < 80 * 60 && current_stage; ++frame) {
            pilot(frame);
            running = main_loop_step(*engine->app, loop);
            most = std::max(most, sound_audio_system()->channels_playing());
        }
        const double frames_time = seconds_since(start);
        sound_audio_system()->wait_for_mix();
        const platform::audio_counters_t c = sound_audio_system()->counters();
        const double mix = double(c.mix_time) / platform::ticks_per_second;
        const double audio = double(c.frames_mixed) / platform::audio_output_rate;
        state.SetIterationTime(mix);
        state.counters["mix_ms"] = mix * 1000;
        state.counters["audio_s"] = audio;
        state.counters["mix_pct_of_length"] = 100 * mix / audio;
        state.counters["mix_pct_of_frames"] = 100 * mix / frames_time;
        state.counters["channels_max"] = most;
        sound_set_clock(nullptr);
    }
    platform::audio_close_output();
    fs::current_path(previous);
    fs::remove_all(folder);
}
BENCHMARK(BM_ArcadeStageMix)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The main thread's processor time per stage frame over one flight of the arcade's stage (its first
// 80 seconds, through its boss), with its sound mixed into a WAV output (/dev/null) on the game's
// update clock or without an output. The median frame's, and the mixed flight's audio counters.
struct flight_t {
    double main_cpu_us = 0;
    double mix_s = 0;   // the mix's own time over the flight, where it runs
    double audio_s = 0; // the sound it made
    double wakes_per_frame = 0;
};

enum class heard_t { silent, wav, device };

flight_t fly_arcade(heard_t heard) {
    flight_t f;
    const bool mixed = heard != heard_t::silent;
    platform::reset_audio_config();
    std::string error;
    if (heard == heard_t::wav && !platform::audio_open_wav_output("/dev/null", error))
        return f;
    if (heard == heard_t::device && !platform::audio_open_device_output(error))
        return f;
    {
        arcade_run_t run{"kd_bench_mix_main"};
        if (mixed)
            use_update_clock_for_sound();
        std::vector<double> frames;
        frames.reserve(80 * 60);
        bool running = run.ok();
        while (running && run.frames() < 80 * 60 && current_stage) {
            const uint64_t cpu = thread_cpu_ns();
            running = run.frame();
            frames.push_back(double(thread_cpu_ns() - cpu) / 1e3);
        }
        if (!frames.empty()) {
            std::nth_element(frames.begin(), frames.begin() + std::ptrdiff_t(frames.size() / 2), frames.end());
            f.main_cpu_us = frames[frames.size() / 2];
        }
        if (mixed && sound_audio_system()) {
            sound_audio_system()->wait_for_mix();
            const platform::audio_counters_t c = sound_audio_system()->counters();
            f.mix_s = double(c.mix_time) / platform::ticks_per_second;
            f.audio_s = double(c.frames_mixed) / platform::audio_output_rate;
            f.wakes_per_frame = frames.empty() ? 0 : double(c.mixer_wakes) / double(frames.size());
        }
        sound_set_clock(nullptr);
    }
    platform::audio_close_output();
    return f;
}

void BM_ArcadeStageMainThread(benchmark::State& state) {
    const heard_t heard = state.range(0) == 0 ? heard_t::wav : heard_t::device;
    if (heard == heard_t::device)
        setenv("SDL_AUDIODRIVER", "dummy", 0);
    for (auto _ : state) {
        double silent = 0, mixed = 0, mix_s = 0, audio_s = 0, wakes = 0;
        for (int turn = 0; turn < 3; ++turn) {
            const flight_t off = fly_arcade(heard_t::silent), on = fly_arcade(heard);
            if (off.main_cpu_us <= 0 || on.main_cpu_us <= 0 || on.audio_s <= 0) {
                state.SkipWithError("a flight did not play, or played unheard");
                return;
            }
            silent = turn == 0 ? off.main_cpu_us : std::min(silent, off.main_cpu_us);
            mixed = turn == 0 ? on.main_cpu_us : std::min(mixed, on.main_cpu_us);
            mix_s += on.mix_s;
            audio_s += on.audio_s;
            wakes += on.wakes_per_frame / 3;
        }
        state.SetIterationTime(mixed * 1e-6);
        state.counters["main_cpu_us_silent"] = silent;
        state.counters["main_cpu_us_mixed"] = mixed;
        state.counters["x_silent"] = mixed / silent;
        state.counters["mix_ms_per_audio_s"] = 1e3 * mix_s / audio_s;
        state.counters["wakes_per_frame"] = wakes;
    }
    state.SetLabel(heard == heard_t::wav ? "WAV" : "device");
}
BENCHMARK(BM_ArcadeStageMainThread)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
