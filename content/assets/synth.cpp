/*
 * Turns notes, chords and drum hits into samples and encodes the mix as MP3. Chords and kicks are
 * built from add_note, while the noise drums compute their own samples; both reach the buffer
 * through sound_buffer_t::add, which handles panning and the loop's wrap. Sounds are summed with
 * no limit on the level, so normalise belongs after the last one and before write_sound. The noise
 * drums advance the caller's noise_t, so the order of calls changes the samples.
 */
#include "synth.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "mp3_encoder/mp3_encoder.h"

namespace content {

namespace {

constexpr double two_pi = 6.283185307179586;

// The wave's harmonics at phase x (radians), those under the rate's limit only.
float wave_value(wave_t wave, double x, double frequency) {
    if (wave == wave_t::sine)
        return float(std::sin(x));
    // At 2,000 Hz this gives 9 harmonics, at 440 Hz the cap of 24; the fundamental is kept however
    // high the note.
    const int limit = std::clamp(int(sound_rate * 0.45 / frequency), 1, 24);
    double v = 0;
    for (int k = 1; k <= limit; ++k) {
        switch (wave) {
        case wave_t::saw:
            v += std::sin(k * x) / k;
            break;
        case wave_t::square:
            if (k % 2)
                v += std::sin(k * x) / k;
            break;
        case wave_t::triangle:
            // Odd harmonics alternate in sign: k = 1 adds, 3 subtracts, 5 adds.
            if (k % 2)
                v += ((k / 2) % 2 ? -1.0 : 1.0) * std::sin(k * x) / (double(k) * k);
            break;
        default:
            break;
        }
    }
    // Near full scale at the peak.
    const double scale = wave == wave_t::triangle ? 0.81 : wave == wave_t::square ? 1.15 : 0.6;
    return float(v * scale);
}

} // namespace

sound_buffer_t::sound_buffer_t(size_t frames, uint32_t channels_, bool loops_)
    : channels(channels_), loops(loops_), samples(frames * channels_, 0.0f) {}

void sound_buffer_t::add(size_t frame, float v, float pan) {
    const size_t n = frames();
    // Also keeps the modulo below from dividing by zero.
    if (n == 0)
        return;
    if (frame >= n) {
        if (!loops)
            return;
        // A note from 6 s to 8.6 s in an 8 s loop puts its last 0.6 s over the loop's start.
        frame %= n;
    }
    if (channels == 1) {
        samples[frame] += v;
        return;
    }
    // Maps -1..1 to 0..pi/2, so the squared gains sum to 1; the centre gives each side about 0.71.
    const double angle = (double(std::clamp(pan, -1.0f, 1.0f)) + 1.0) * two_pi / 8.0;
    samples[frame * 2] += v * float(std::cos(angle));
    samples[frame * 2 + 1] += v * float(std::sin(angle));
}

void sound_buffer_t::normalise(float peak) {
    float most = 0;
    for (const float s : samples)
        most = std::max(most, std::fabs(s));
    // A silent buffer stays as it is, which avoids dividing by zero. One factor for both channels
    // keeps the stereo balance.
    if (most > 0)
        for (float& s : samples)
            s *= peak / most;
}

void add_note(sound_buffer_t& sound, const note_t& n) {
    const size_t first = size_t(std::llround(n.start * sound_rate));
    const size_t count = size_t(std::llround(n.length * sound_rate));
    double phase = 0;
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i) / sound_rate;
        const double f = n.frequency * (n.glide != 0 ? std::pow(n.glide, t / n.length) : 1.0);
        // Summing the phase step by step keeps the wave continuous while the frequency glides.
        phase += two_pi * f / sound_rate;
        // The floor of 1e-4 allows an attack or release of zero.
        double env = std::min(1.0, t / std::max(n.attack, 1e-4));
        env *= std::min(1.0, (n.length - t) / std::max(n.release, 1e-4));
        if (n.decay > 0)
            env *= std::exp(-n.decay * t);
        sound.add(first + i, float(env) * n.gain * wave_value(n.wave, phase, f), n.pan);
    }
}

void add_chord(sound_buffer_t& sound, note_t voice, const int* chord, int shift, float spread) {
    for (int i = 0; i < 3; ++i) {
        voice.frequency = semitone(chord[i] + shift);
        voice.pan = float(i - 1) * spread;
        add_note(sound, voice);
    }
}

float noise_t::next() {
    // Relies on unsigned wrap-around at 32 bits; reading the state as signed gives the range
    // -1..1.
    state_ = state_ * 1664525u + 1013904223u;
    return float(int32_t(state_)) / 2147483648.0f;
}

void add_kick(sound_buffer_t& sound, double start, float gain) {
    note_t kick;
    kick.start = start;
    kick.length = 0.3;
    kick.frequency = 110;
    // Falls from 110 Hz towards 38.5 Hz over the note.
    kick.glide = 0.35;
    kick.gain = gain;
    kick.attack = 0.002;
    kick.decay = 9;
    add_note(sound, kick);
}

void add_snare(sound_buffer_t& sound, double start, float gain, noise_t& noise) {
    note_t body;
    body.start = start;
    body.length = 0.12;
    body.frequency = 190;
    body.gain = gain * 0.5f;
    body.attack = 0.001;
    body.decay = 25;
    add_note(sound, body);
    const size_t first = size_t(std::llround(start * sound_rate));
    const size_t count = size_t(0.18 * sound_rate);
    float low = 0;
    for (size_t i = 0; i < count; ++i) {
        const float x = noise.next();
        // A one-pole low-pass: moving halfway to each new sample dulls the noise.
        low += 0.5f * (x - low);
        sound.add(first + i, gain * float(std::exp(-22.0 * double(i) / sound_rate)) * low, 0.0f);
    }
}

void add_hat(sound_buffer_t& sound, double start, float gain, float pan, noise_t& noise) {
    const size_t first = size_t(std::llround(start * sound_rate));
    const size_t count = size_t(0.05 * sound_rate);
    float previous = 0;
    for (size_t i = 0; i < count; ++i) {
        // The difference of two noise samples keeps the highs.
        const float x = noise.next();
        // Halved because two samples in -1..1 can differ by 2.
        sound.add(first + i, gain * float(std::exp(-70.0 * double(i) / sound_rate)) * (x - previous) * 0.5f, pan);
        previous = x;
    }
}

// Twelve steps double the frequency: 12 gives 880 Hz, -12 gives 220 Hz.
double semitone(int from_a4) { return 440.0 * std::pow(2.0, from_a4 / 12.0); }

void write_sound(const stage_t& stage, const std::string& path, const sound_buffer_t& sound) {
    const std::vector<uint8_t> bytes = encode_mp3(sound.samples, sound_rate, sound.channels, sound.channels == 2 ? 128 : 96);
    // Throwing before the write keeps an empty file out of the package.
    if (bytes.empty())
        throw std::runtime_error(path + ": the MP3 encoder refused it");
    stage.write(data_package, path, bytes);
}

} // namespace content
