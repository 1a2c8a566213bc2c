// The frontend's sounds: the menu's music, an eight-second loop (four bars at 120 beats a minute: a pad,
// an arpeggio and a bass over A minor, F, C and G), the move, confirm and refusal blips, the six
// speakers of the start-game swell (centre, left, low frequencies, left surround, right, right
// surround), each a mono sound the frontend sends to its own speaker, and the results' music, the
// evaluation's tick and grade and the unlock notice's chime.
#include <cmath>
#include <string>

#include "assets.h"
#include "synth.h"

namespace content {

namespace {

constexpr double beat = 0.5;

// Semitones from A4 of each bar's chord, root first.
constexpr int chords[4][3] = {{-12, -9, -5}, {-16, -12, -9}, {-9, -5, -2}, {-14, -10, -7}};

void make_menu_theme(const stage_t& stage) {
    sound_buffer_t music(size_t(16 * beat * sound_rate), 2, true);
    for (int bar = 0; bar < 4; ++bar) {
        const double at = bar * 4 * beat;
        const int* chord = chords[bar];
        add_chord(music, {.start = at, .length = 4 * beat + 0.3, .wave = wave_t::saw, .gain = 0.05f, .attack = 0.4,
                          .release = 0.5},
                  chord, -12, 0.35f);
        // Eighth notes up and down the chord over two octaves.
        constexpr int order[8] = {0, 1, 2, 3, 4, 5, 4, 2};
        for (int step = 0; step < 8; ++step) {
            const int k = order[step];
            add_note(music, {.start = at + step * beat / 2, .length = beat * 0.9,
                             .frequency = semitone(chord[k % 3] + 12 * (k / 3)), .wave = wave_t::triangle,
                             .gain = 0.16f, .pan = step % 2 ? 0.45f : -0.45f, .attack = 0.005, .release = 0.08,
                             .decay = 5});
        }
        for (int b = 0; b < 4; ++b)
            add_note(music, {.start = at + b * beat, .length = beat * 0.95, .frequency = semitone(chord[0] - 24),
                             .wave = wave_t::triangle, .gain = 0.3f, .attack = 0.01, .release = 0.1, .decay = 2});
    }
    music.normalise(0.7f);
    write_sound(stage, "sounds/menu_theme.mp3", music);
}

// A blip: a short tone that dies away.
void blip(sound_buffer_t& sound, double start, double frequency, double length, float gain, wave_t wave) {
    add_note(sound, {.start = start, .length = length, .frequency = frequency, .wave = wave, .gain = gain,
                     .attack = 0.002, .release = 0.01, .decay = 4.0 / length});
}

void make_menu_sounds(const stage_t& stage) {
    sound_buffer_t move(size_t(0.06 * sound_rate), 1, false);
    blip(move, 0, 1760, 0.06, 0.5f, wave_t::sine);
    write_sound(stage, "sounds/menu_click.mp3", move);

    sound_buffer_t confirm(size_t(0.2 * sound_rate), 1, false);
    blip(confirm, 0, 660, 0.09, 0.45f, wave_t::triangle);
    blip(confirm, 0.08, 990, 0.12, 0.45f, wave_t::triangle);
    write_sound(stage, "sounds/menu_click_2.mp3", confirm);

    sound_buffer_t refused(size_t(0.32 * sound_rate), 1, false);
    blip(refused, 0, 110, 0.14, 0.4f, wave_t::square);
    blip(refused, 0.16, 98, 0.16, 0.4f, wave_t::square);
    write_sound(stage, "sounds/menu_access_denied.mp3", refused);

    // The start-game swell, a speaker a sound: a rising tone in the centre, a whoosh of noise on the
    // fronts and, softer and later, the surrounds, a thump below.
    const double length = 1.2;
    const size_t frames = size_t(length * sound_rate);
    const struct {
        const char* speaker;
        float noise; // the whoosh's share
        double delay;
        uint32_t seed;
    } speakers[] = {{"l", 0.5f, 0.0, 11}, {"r", 0.5f, 0.03, 23}, {"ls", 0.3f, 0.12, 37}, {"rs", 0.3f, 0.15, 41}};
    for (const auto& s : speakers) {
        sound_buffer_t sound(frames, 1, false);
        noise_t noise(s.seed);
        float low = 0;
        for (size_t i = 0; i < frames; ++i) {
            const double t = double(i) / sound_rate;
            // A swell that peaks at two thirds, its noise brighter as it grows.
            const double rise = t < s.delay ? 0.0 : std::sin(3.14159265 * std::min(1.0, (t - s.delay) / (length - s.delay)));
            low += float(0.05 + 0.4 * rise) * (noise.next() - low);
            sound.add(i, s.noise * float(rise) * low, 0.0f);
        }
        write_sound(stage, std::string("sounds/menu_start_game_surround_") + s.speaker + ".mp3", sound);
    }
    sound_buffer_t centre(frames, 1, false);
    add_note(centre, {.length = length, .frequency = 300, .wave = wave_t::triangle, .gain = 0.35f, .attack = 0.3,
                      .release = 0.4, .glide = 3});
    write_sound(stage, "sounds/menu_start_game_surround_c.mp3", centre);
    sound_buffer_t low(frames, 1, false);
    add_kick(low, 0.0, 0.8f);
    add_kick(low, 0.6, 0.6f);
    write_sound(stage, "sounds/menu_start_game_surround_lfe.mp3", low);
}

// The results' music under the evaluation: an eight-second loop at 90 beats a minute, four bars of
// seventh chords (C major, A minor, F major, G), a soft pad, a bell on each chord's notes and a walking
// bass.
void make_results_theme(const stage_t& stage) {
    sound_buffer_t music(size_t(8 * sound_rate), 2, true);
    constexpr double bar_length = 2.0;
    constexpr int chords[4][4] = {{-9, -5, -2, 2}, {-12, -9, -5, -2}, {-16, -12, -9, -5}, {-14, -10, -7, -4}};
    for (int bar = 0; bar < 4; ++bar) {
        const double at = bar * bar_length;
        const int* chord = chords[bar];
        for (int i = 0; i < 4; ++i) {
            add_note(music, {.start = at, .length = bar_length + 0.3, .frequency = semitone(chord[i]),
                             .wave = wave_t::triangle, .gain = 0.07f, .pan = float(i) * 0.3f - 0.45f, .attack = 0.3,
                             .release = 0.4});
            add_note(music, {.start = at + i * bar_length / 4, .length = 0.9,
                             .frequency = semitone(chord[(i * 3) % 4] + 12), .gain = 0.13f,
                             .pan = i % 2 ? 0.35f : -0.35f, .attack = 0.003, .release = 0.1, .decay = 4});
        }
        for (int b = 0; b < 4; ++b)
            add_note(music, {.start = at + b * bar_length / 4, .length = bar_length / 4 * 0.9,
                             .frequency = semitone(chord[b % 3] - 24), .wave = wave_t::triangle, .gain = 0.25f,
                             .attack = 0.01, .release = 0.08, .decay = 1.5});
    }
    music.normalise(0.6f);
    write_sound(stage, "sounds/results_theme.mp3", music);
}

// The evaluation's count-up tick and its grade (a chord struck over a thump), and the unlock notice's
// chime: bells climbing a C major chord, then the chord ringing out for three seconds, about as long as
// a notice shows.
void make_results_sounds(const stage_t& stage) {
    sound_buffer_t tick(size_t(0.05 * sound_rate), 1, false);
    blip(tick, 0, 2350, 0.05, 0.3f, wave_t::sine);
    write_sound(stage, "sounds/count_up.mp3", tick);

    sound_buffer_t grade(size_t(1.1 * sound_rate), 2, false);
    add_kick(grade, 0.0, 0.7f);
    for (int interval : {0, 4, 7, 12})
        add_note(grade, {.length = 1.1, .frequency = semitone(interval - 9), .wave = wave_t::square, .gain = 0.12f,
                         .pan = float(interval) / 12.0f - 0.5f, .attack = 0.004, .release = 0.2, .decay = 3});
    grade.normalise(0.8f);
    write_sound(stage, "sounds/grade.mp3", grade);

    sound_buffer_t chime(size_t(3.3 * sound_rate), 2, false);
    constexpr int climb[5] = {3, 7, 10, 15, 19};
    for (int i = 0; i < 5; ++i) {
        const note_t bell = {.start = i * 0.09, .length = 3.3 - i * 0.09, .frequency = semitone(climb[i]), .gain = 0.2f,
                             .pan = float(i) * 0.2f - 0.4f, .attack = 0.003, .release = 0.3, .decay = 0.8};
        add_note(chime, bell);
        note_t shine = bell;
        shine.frequency *= 2.0;
        shine.gain = 0.06f;
        shine.decay = 2.0;
        add_note(chime, shine);
    }
    chime.normalise(0.9f);
    write_sound(stage, "sounds/unlock.mp3", chime);
}

} // namespace

void make_sound(const stage_t& stage) {
    make_menu_theme(stage);
    make_menu_sounds(stage);
    make_results_theme(stage);
    make_results_sounds(stage);
}

} // namespace content
