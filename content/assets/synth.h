#pragma once
// A small synthesiser for the default content's sounds: notes of a few wave shapes with envelopes,
// noise from a fixed seed, and the drums and effects built from them, mixed into a buffer and encoded
// as MP3 with LAME. Everything is computed from the notes alone, so the content build writes the same
// bytes each time.
#include <cstdint>
#include <string>
#include <vector>

#include "assets.h"

namespace content {

constexpr uint32_t sound_rate = 44100;

// A sound being made: frames x channels floats. A loop's notes that run past its end carry on at its
// start, so the loop joins without a gap; a one-shot's are cut at its end.
struct sound_buffer_t {
    uint32_t channels = 2;
    bool loops = false;
    std::vector<float> samples;

    sound_buffer_t(size_t frames, uint32_t channels, bool loops);
    size_t frames() const { return samples.size() / channels; }
    // Adds v at frame (seconds x rate), panned from -1 (left) to 1 (right) with constant power; a mono
    // sound takes it whole.
    void add(size_t frame, float v, float pan);
    // Scales to the peak given (the loudest sample's magnitude).
    void normalise(float peak);
};

// A note's wave: harmonics summed up to what the rate carries, so nothing aliases.
enum class wave_t { sine, triangle, square, saw };

struct note_t {
    double start = 0;    // seconds
    double length = 0.5; // seconds, release included
    double frequency = 440;
    wave_t wave = wave_t::sine;
    float gain = 0.2f;
    float pan = 0;
    double attack = 0.01;  // seconds to full
    double release = 0.05; // seconds back to nothing at the end
    double decay = 0;      // per second, exponential, from the start
    double glide = 0;      // the frequency moves by this factor over the note (0: not at all)
};

void add_note(sound_buffer_t& sound, const note_t& note);

// A three-note chord held together: each note is `voice` (its start, length, wave, gain and envelope)
// at `shift` semitones from the chord's note, panned -spread, 0 and spread in turn.
void add_chord(sound_buffer_t& sound, note_t voice, const int* chord, int shift, float spread);

// Uniform noise in -1..1 from a fixed seed: the same numbers every build.
class noise_t {
public:
    explicit noise_t(uint32_t seed) : state_(seed ? seed : 1) {}
    float next();

private:
    uint32_t state_;
};

// Drums: a kick (a falling sine), a snare (a short tone under filtered noise), a closed hi-hat.
void add_kick(sound_buffer_t& sound, double start, float gain);
void add_snare(sound_buffer_t& sound, double start, float gain, noise_t& noise);
void add_hat(sound_buffer_t& sound, double start, float gain, float pan, noise_t& noise);

// The frequency of a note counted in semitones from A4 (440 Hz).
double semitone(int from_a4);

// Encodes the sound as MP3 (128 kbit/s stereo, 96 mono) into the data package at path.
void write_sound(const stage_t& stage, const std::string& path, const sound_buffer_t& sound);

} // namespace content
