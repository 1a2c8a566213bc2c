#pragma once
// What a mode's run let the player hear: the sound it wrote (KELODRAV_AUDIO_WAV, 48 kHz stereo, 16-bit,
// 800 frames an update) read against the frontend report's states. Wherever the game is meant to be
// heard (a chapter card, a stage up to the first screen opened over it, the evaluation, the unlock
// notices) no stretch of more than two seconds is near silence: every sample of both sides below
// -50 dBFS.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Json/json_value.h"

namespace sound_checks {

// A run of frames [first, end).
struct stretch_t {
    uint64_t first = 0, end = 0;
};

// A span of the run, in updates, where something should be heard.
struct heard_span_t {
    std::string what;
    uint64_t from = 0, to = 0; // updates, `to` not included
};

// The frames of a 48 kHz stereo 16-bit WAV as the program writes it, left and right interleaved; false
// when it is not one.
bool read_wav(const std::filesystem::path& path, std::vector<int16_t>& frames);

// The stretches of at least `min_frames` frames in which both sides stay below `threshold` (a
// sample's magnitude, full scale 32768), in order.
std::vector<stretch_t> quiet_stretches(const std::vector<int16_t>& frames, int32_t threshold, uint64_t min_frames);

// The frontend report's spans to be heard: each chapter card (state 5), stage (7, up to the first
// screen opened over the game screen: a menu or dialog there holds the game's sound), evaluation (9)
// and unlock screen (11), from the update it was entered to the next state's (or `last_update`).
std::vector<heard_span_t> spans_to_be_heard(const json_object_t& frontend, uint64_t last_update);

// No span of spans_to_be_heard holds more than two seconds of one quiet stretch (-50 dBFS); each
// failure names the span and where its silence lies. `sound` is the WAV's path.
void expect_heard_throughout(const json_object_t& frontend, const std::filesystem::path& sound);

} // namespace sound_checks
