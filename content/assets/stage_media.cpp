// The textures and sounds of the default stage: the model textures, the bullet atlas the stage's
// bullet pools draw from, the versus arenas' pictures and win badge, the stage's music loop, the boss's
// music, the fanfare once it is down, the sea's surf and the effects.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "assets.h"
#include "image.h"
#include "synth.h"

namespace content {

namespace {

// Light panels with dark seams.
uint32_t plates(uint32_t x, uint32_t y, float r, float g, float b) {
    const bool seam = x % 16 == 0 || y % 16 == 0;
    const float f = seam ? 0.3f : 0.8f + 0.2f * float((x / 16 + y / 16) % 2);
    return argb(r * f, g * f, b * f);
}

// The stages' music: an eight-bar loop at 150 beats a minute in E minor (E minor, E minor, C, D; E
// minor, E minor, C, B): four on the floor, a snare on two and four, hats between, a pulsing bass and a
// lead over the pentatonic scale.
void make_stage_theme(const stage_t& stage) {
    constexpr double beat = 0.4;
    sound_buffer_t music(size_t(32 * beat * sound_rate), 2, true);
    noise_t noise(7);
    constexpr int roots[8] = {-17, -17, -21, -19, -17, -17, -21, -22};
    // The lead: a pentatonic degree per eighth, -1 for a rest; each bar's line is taken by its index.
    constexpr int pentatonic[6] = {-5, -2, 0, 2, 5, 7};
    constexpr int lines[4][8] = {{0, -1, 1, 2, -1, 2, 3, 2}, {4, -1, 3, 2, 1, -1, 2, -1},
                                 {0, 1, 2, -1, 3, 4, 5, 4}, {3, -1, 2, 1, 0, -1, -1, -1}};
    for (int bar = 0; bar < 8; ++bar) {
        const double at = bar * 4 * beat;
        for (int b = 0; b < 4; ++b) {
            add_kick(music, at + b * beat, 0.55f);
            if (b % 2)
                add_snare(music, at + b * beat, 0.3f, noise);
            add_hat(music, at + (b + 0.5) * beat, 0.18f, b % 2 ? 0.3f : -0.3f, noise);
        }
        for (int e = 0; e < 8; ++e) {
            const double start = at + e * beat / 2;
            add_note(music, {.start = start, .length = beat * 0.45, .frequency = semitone(roots[bar] - 12),
                             .wave = wave_t::saw, .gain = 0.2f, .attack = 0.004, .release = 0.03, .decay = 6});
            const int degree = lines[(bar % 4 + bar / 4) % 4][e];
            if (degree >= 0)
                add_note(music, {.start = start, .length = beat * 0.48,
                                 .frequency = semitone(pentatonic[degree] + (bar >= 4 ? 12 : 0)),
                                 .wave = wave_t::square, .gain = 0.09f, .pan = 0.2f, .attack = 0.01, .release = 0.05,
                                 .decay = 2});
        }
    }
    music.normalise(0.75f);
    write_sound(stage, "sounds/stage/theme.mp3", music);
}

// The alarm's two tones in turn: `count` square tones `spacing` seconds apart from the tone's start,
// each of its length, gain and release.
void add_alarm_tones(sound_buffer_t& sound, note_t tone, double spacing, int count) {
    const double start = tone.start;
    tone.wave = wave_t::square;
    tone.attack = 0.005;
    for (int i = 0; i < count; ++i) {
        tone.start = start + i * spacing;
        tone.frequency = i % 2 ? 660 : 880;
        add_note(sound, tone);
    }
}

// The explosion (stereo, 0.78 s): noise whose brightness and loudness fall away over a low thump, each
// side its own noise; the alarm (mono, 1.57 s): two tones in turn, five times.
void make_stage_effects(const stage_t& stage) {
    sound_buffer_t boom(34560, 2, false);
    add_kick(boom, 0.0, 0.6f);
    for (uint32_t side = 0; side < 2; ++side) {
        noise_t noise(101 + side);
        float low = 0;
        for (size_t i = 0; i < boom.frames(); ++i) {
            const double t = double(i) / sound_rate;
            low += float(0.02 + 0.6 * std::exp(-6.0 * t)) * (noise.next() - low);
            boom.samples[i * 2 + side] += float(0.9 * std::exp(-4.5 * t) * std::min(1.0, t / 0.004)) * low;
        }
    }
    boom.normalise(0.9f);
    write_sound(stage, "sounds/stage/explosion.mp3", boom);

    sound_buffer_t alarm(69120, 1, false);
    add_alarm_tones(alarm, {.start = 0, .length = 0.13, .gain = 0.45f, .release = 0.01}, 0.155, 10);
    write_sound(stage, "sounds/stage/alarm.mp3", alarm);
}

// The boss's music: eight bars at 160 beats a minute in D minor (D minor, D minor, B flat, C; D minor,
// D minor, B flat, A), its first bar the alarm's two tones over the drums: a kick on every beat, a snare
// on two and four with a roll into each fourth bar, sixteenth hats, a sixteenth bass ostinato, stabs on
// the off-beats and, from the fifth bar, a lead in long notes.
void make_boss_theme(const stage_t& stage) {
    constexpr double beat = 0.375;
    sound_buffer_t music(size_t(32 * beat * sound_rate), 2, true);
    noise_t noise(13);
    constexpr int roots[8] = {-19, -19, -23, -21, -19, -19, -23, -24};
    constexpr int minor[8] = {1, 1, 0, 0, 1, 1, 0, 0}; // B flat and C major, A major at the turn
    constexpr int lead[8] = {-7, -7, -10, -9, -2, -4, -5, -8};
    for (int bar = 0; bar < 8; ++bar) {
        const double at = bar * 4 * beat;
        for (int b = 0; b < 4; ++b) {
            add_kick(music, at + b * beat, 0.6f);
            if (b % 2)
                add_snare(music, at + b * beat, 0.32f, noise);
            for (int s = 0; s < 4; ++s)
                add_hat(music, at + (b + s * 0.25) * beat, s == 2 ? 0.16f : 0.09f, s % 2 ? 0.35f : -0.35f, noise);
        }
        if (bar % 4 == 3)
            for (int s = 0; s < 4; ++s)
                add_snare(music, at + (3 + s * 0.25) * beat, 0.12f + 0.05f * float(s), noise);
        constexpr int ostinato[4] = {0, 0, 12, 0};
        for (int s = 0; s < 16; ++s)
            add_note(music, {.start = at + s * beat / 4, .length = beat * 0.22,
                             .frequency = semitone(roots[bar] - 12 + ostinato[s % 4]), .wave = wave_t::saw,
                             .gain = 0.17f, .attack = 0.003, .release = 0.02, .decay = 10});
        const int third = minor[bar] ? 3 : 4;
        for (int b = 0; b < 4; ++b)
            for (int interval : {0, third, 7})
                add_note(music, {.start = at + (b + 0.5) * beat, .length = beat * 0.3,
                                 .frequency = semitone(roots[bar] + 12 + interval), .wave = wave_t::square,
                                 .gain = 0.04f, .pan = -0.25f, .attack = 0.003, .release = 0.03, .decay = 8});
        if (bar == 0) // the alarm's two tones, as the warning ends
            add_alarm_tones(music, {.start = at, .length = beat * 0.4, .gain = 0.07f, .release = 0.02}, beat / 2, 8);
        else if (bar >= 4)
            add_note(music, {.start = at, .length = 4 * beat, .frequency = semitone(lead[bar] + 12),
                             .wave = wave_t::saw, .gain = 0.08f, .pan = 0.25f, .attack = 0.08, .release = 0.15});
    }
    music.normalise(0.75f);
    write_sound(stage, "sounds/stage/boss.mp3", music);
}

// The stage's end once the boss is down: a fanfare of four bars at 120 beats a minute (C, F, G, C),
// the chords' notes climbing in triplets over a held chord and a bass on each beat, then the last
// chord ringing out; played in a loop until the results come.
void make_stage_clear(const stage_t& stage) {
    constexpr double beat = 0.5;
    sound_buffer_t music(size_t(16 * beat * sound_rate), 2, true);
    noise_t noise(29);
    constexpr int chords[4][3] = {{-9, -5, -2}, {-4, 0, 3}, {-2, 2, 5}, {-9, -5, -2}};
    for (int bar = 0; bar < 4; ++bar) {
        const double at = bar * 4 * beat;
        const int* chord = chords[bar];
        add_chord(music, {.start = at, .length = 4 * beat + 0.2, .wave = wave_t::saw, .gain = 0.045f, .attack = 0.05,
                          .release = 0.3},
                  chord, 0, 0.4f);
        if (bar < 3)
            for (int step = 0; step < 6; ++step)
                add_note(music, {.start = at + step * beat / 3, .length = beat / 3 * 0.9,
                                 .frequency = semitone(chord[step % 3] + 12 * (1 + step / 3)), .wave = wave_t::square,
                                 .gain = 0.1f, .pan = 0.2f, .attack = 0.004, .release = 0.03, .decay = 3});
        add_note(music, {.start = at + 2 * beat, .length = bar < 3 ? 2 * beat : 4 * beat,
                         .frequency = semitone(chord[2] + 12), .wave = wave_t::square, .gain = 0.1f, .pan = 0.2f,
                         .attack = 0.01, .release = 0.2, .decay = 0.5});
        for (int b = 0; b < 4; ++b) {
            add_note(music, {.start = at + b * beat, .length = beat * 0.9, .frequency = semitone(chord[0] - 24),
                             .wave = wave_t::triangle, .gain = 0.3f, .attack = 0.005, .release = 0.05, .decay = 2});
            add_kick(music, at + b * beat, bar == 3 && b > 0 ? 0.2f : 0.45f);
            add_hat(music, at + (b + 0.5) * beat, 0.12f, b % 2 ? 0.3f : -0.3f, noise);
        }
    }
    music.normalise(0.7f);
    write_sound(stage, "sounds/stage/clear.mp3", music);
}

// The sea under the stage and its chapter card: surf, low noise swelling and falling away in long
// breaths, a different breath on each side, with a brighter wash at each crest. Twelve seconds that
// loop: every swell's period divides the loop, and the end is faded into the beginning.
void make_surf(const stage_t& stage) {
    constexpr double length = 12.0, overlap = 0.5;
    const size_t frames = size_t(length * sound_rate), extra = size_t(overlap * sound_rate);
    sound_buffer_t surf(frames, 2, true);
    std::vector<float> side(frames + extra);
    for (uint32_t channel = 0; channel < 2; ++channel) {
        noise_t noise(211 + channel);
        float low = 0, lower = 0, previous = 0;
        for (size_t i = 0; i < side.size(); ++i) {
            const double t = double(i) / sound_rate;
            const double breath = 0.5 - 0.5 * std::cos(6.283185307179586 * (t / (channel ? 4.0 : 6.0) + 0.3 * channel));
            const double slow = 0.5 - 0.5 * std::cos(6.283185307179586 * t / length);
            const double swell = 0.25 + 0.55 * breath + 0.2 * slow;
            const float x = noise.next();
            low += 0.08f * (x - low);
            lower += 0.02f * (low - lower);
            const float wash = (x - previous) * 0.5f;
            previous = x;
            side[i] = float(swell) * (2.5f * lower + 0.6f * low) + float(breath * breath * 0.12) * wash;
        }
        for (size_t i = 0; i < frames; ++i) {
            float v = side[i];
            if (i < extra) {
                const float k = float(i) / float(extra);
                v = v * k + side[frames + i] * (1.0f - k);
            }
            surf.samples[i * 2 + channel] = v;
        }
    }
    surf.normalise(0.5f);
    write_sound(stage, "sounds/stage/surf.mp3", surf);
}

} // namespace

void make_stage_media(const stage_t& stage) {
    stage.write(render_package, "textures/stage/hull.dds",
                image(64, 64, [](uint32_t x, uint32_t y) { return plates(x, y, 0.7f, 0.8f, 0.95f); }));
    stage.write(render_package, "textures/stage/enemy.dds",
                image(64, 64, [](uint32_t x, uint32_t y) { return plates(x, y, 0.9f, 0.35f, 0.2f); }));
    stage.write(render_package, "textures/stage/rock.dds", image(64, 64, [](uint32_t x, uint32_t y) {
                    const float v = 0.35f + 0.15f * std::sin(float(x) * 0.4f) * std::cos(float(y) * 0.3f);
                    return argb(v, v * 0.9f, v * 0.8f);
                }));
    // The bullet sprites: 32 x 32 tiles in a 512 x 512 atlas (the descriptors give tiles in pixels of
    // an atlas that wide); row 0 round enemy shots in four colours, row 1 the player's long shots.
    stage.write(render_package, "textures/bullet_atlas.dds", image(512, 512, [](uint32_t x, uint32_t y) {
                    const uint32_t tile = x / 32, row = y / 32;
                    const float u = (float(x % 32) + 0.5f) / 16.0f - 1.0f, v = (float(y % 32) + 0.5f) / 16.0f - 1.0f;
                    if (row == 0) {
                        const float d = std::sqrt(u * u + v * v);
                        const float a = d < 1.0f ? 1.0f - d * d : 0.0f;
                        const float hue = float(tile % 4) / 4.0f;
                        return argb(1.0f, 0.4f + 0.6f * hue, 1.0f - hue, a);
                    }
                    if (row == 1) {
                        const float a = std::fabs(v) < 0.3f ? 1.0f - std::fabs(u) * 0.5f : 0.0f;
                        return argb(0.5f, 0.9f, 1.0f, a);
                    }
                    return argb(0, 0, 0, 0);
                }));

    // The versus carousel's arena pictures, a tile and a big picture each, and the win badge of the
    // result screen (white: the screen tints it with the winner's colour).
    for (int arena = 1; arena <= 3; ++arena) {
        const float hue = float(arena - 1) / 3.0f;
        const auto picture = [hue](uint32_t x, uint32_t y) {
            const float sky = 0.3f + 0.5f * float(y) / 64.0f;
            const bool floor = y > 44 + (x / 8) % 3;
            return floor ? argb(0.35f, 0.3f, 0.25f) : argb(sky * (0.4f + hue), sky * 0.6f, sky * (1.0f - hue * 0.5f));
        };
        const std::string name = "textures/gui/frontend/ch_versus_" + std::to_string(arena);
        stage.write(render_package, name + "_small.dds", image(64, 64, picture));
        stage.write(render_package, name + ".dds", image(64, 64, picture));
    }
    stage.write(render_package, "textures/gui/frontend/versus_badge.dds", image(32, 32, [](uint32_t x, uint32_t y) {
                    const float u = (float(x) + 0.5f) / 16.0f - 1.0f, v = (float(y) + 0.5f) / 16.0f - 1.0f;
                    return argb(1, 1, 1, std::fabs(u) + std::fabs(v) < 0.9f ? 1.0f : 0.0f);
                }));

    make_stage_theme(stage);
    make_boss_theme(stage);
    make_stage_clear(stage);
    make_surf(stage);
    make_stage_effects(stage);
}

} // namespace content
