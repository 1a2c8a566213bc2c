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
        for (int i = 0; i < 3; ++i) {
            note_t pad;
            pad.start = at;
            pad.length = 4 * beat + 0.3;
            pad.frequency = semitone(chord[i] - 12);
            pad.wave = wave_t::saw;
            pad.gain = 0.05f;
            pad.pan = float(i - 1) * 0.35f;
            pad.attack = 0.4;
            pad.release = 0.5;
            add_note(music, pad);
        }
        // Eighth notes up and down the chord over two octaves.
        constexpr int order[8] = {0, 1, 2, 3, 4, 5, 4, 2};
        for (int step = 0; step < 8; ++step) {
            const int k = order[step];
            note_t arp;
            arp.start = at + step * beat / 2;
            arp.length = beat * 0.9;
            arp.frequency = semitone(chord[k % 3] + 12 * (k / 3));
            arp.wave = wave_t::triangle;
            arp.gain = 0.16f;
            arp.pan = step % 2 ? 0.45f : -0.45f;
            arp.attack = 0.005;
            arp.decay = 5;
            arp.release = 0.08;
            add_note(music, arp);
        }
        for (int b = 0; b < 4; ++b) {
            note_t bass;
            bass.start = at + b * beat;
            bass.length = beat * 0.95;
            bass.frequency = semitone(chord[0] - 24);
            bass.wave = wave_t::triangle;
            bass.gain = 0.3f;
            bass.attack = 0.01;
            bass.decay = 2;
            bass.release = 0.1;
            add_note(music, bass);
        }
    }
    music.normalise(0.7f);
    write_sound(stage, "sounds/menu_theme.mp3", music);
}

// A blip: a short tone that dies away.
void blip(sound_buffer_t& sound, double start, double frequency, double length, float gain, wave_t wave) {
    note_t n;
    n.start = start;
    n.length = length;
    n.frequency = frequency;
    n.wave = wave;
    n.gain = gain;
    n.attack = 0.002;
    n.decay = 4.0 / length;
    n.release = 0.01;
    add_note(sound, n);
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
    note_t sweep;
    sweep.length = length;
    sweep.frequency = 300;
    sweep.glide = 3;
    sweep.wave = wave_t::triangle;
    sweep.gain = 0.35f;
    sweep.attack = 0.3;
    sweep.release = 0.4;
    add_note(centre, sweep);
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
            note_t pad;
            pad.start = at;
            pad.length = bar_length + 0.3;
            pad.frequency = semitone(chord[i]);
            pad.wave = wave_t::triangle;
            pad.gain = 0.07f;
            pad.pan = float(i) * 0.3f - 0.45f;
            pad.attack = 0.3;
            pad.release = 0.4;
            add_note(music, pad);
            note_t bell;
            bell.start = at + i * bar_length / 4;
            bell.length = 0.9;
            bell.frequency = semitone(chord[(i * 3) % 4] + 12);
            bell.gain = 0.13f;
            bell.pan = i % 2 ? 0.35f : -0.35f;
            bell.attack = 0.003;
            bell.decay = 4;
            bell.release = 0.1;
            add_note(music, bell);
        }
        for (int b = 0; b < 4; ++b) {
            note_t bass;
            bass.start = at + b * bar_length / 4;
            bass.length = bar_length / 4 * 0.9;
            bass.frequency = semitone(chord[b % 3] - 24);
            bass.wave = wave_t::triangle;
            bass.gain = 0.25f;
            bass.attack = 0.01;
            bass.decay = 1.5;
            bass.release = 0.08;
            add_note(music, bass);
        }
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
    for (int interval : {0, 4, 7, 12}) {
        note_t hit;
        hit.length = 1.1;
        hit.frequency = semitone(interval - 9);
        hit.wave = wave_t::square;
        hit.gain = 0.12f;
        hit.pan = float(interval) / 12.0f - 0.5f;
        hit.attack = 0.004;
        hit.decay = 3;
        hit.release = 0.2;
        add_note(grade, hit);
    }
    grade.normalise(0.8f);
    write_sound(stage, "sounds/grade.mp3", grade);

    sound_buffer_t chime(size_t(3.3 * sound_rate), 2, false);
    constexpr int climb[5] = {3, 7, 10, 15, 19};
    for (int i = 0; i < 5; ++i) {
        note_t bell;
        bell.start = i * 0.09;
        bell.length = 3.3 - i * 0.09;
        bell.frequency = semitone(climb[i]);
        bell.gain = 0.2f;
        bell.pan = float(i) * 0.2f - 0.4f;
        bell.attack = 0.003;
        bell.decay = 0.8;
        bell.release = 0.3;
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
