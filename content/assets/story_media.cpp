// The story's media: the narrator's portrait beside the monologues, the music under the story texts
// and the voice-over of each monologue.
#include <algorithm>
#include <cmath>
#include <string>

#include "assets.h"
#include "image.h"
#include "synth.h"

namespace content {

namespace {

// A head and shoulders in silhouette against a gradient, warm or cool, framed by a light border.
uint32_t portrait(uint32_t x, uint32_t y, bool cool) {
    if (x < 2 || y < 2 || x > 125 || y > 125)
        return argb(0.85f, 0.8f, 0.65f);
    const float fx = (float(x) - 64.0f) / 64.0f, fy = (float(y) - 64.0f) / 64.0f;
    const bool head = fx * fx + (fy + 0.25f) * (fy + 0.25f) < 0.12f;
    const bool shoulders = fy > 0.35f && std::fabs(fx) < 0.75f - (1.0f - fy) * 0.4f;
    if (head || shoulders)
        return argb(0.1f, 0.1f, 0.15f);
    const float t = float(y) / 127.0f;
    if (cool)
        return argb(0.3f + 0.2f * t, 0.55f - 0.2f * t, 0.9f - 0.4f * t);
    return argb(0.9f - 0.4f * t, 0.55f - 0.2f * t, 0.3f + 0.2f * t);
}

// The music under the story texts: an eight-second loop of slow chords (D minor, B flat, F, C), two
// seconds each, with a bell at each change.
void make_narration(const stage_t& stage) {
    sound_buffer_t music(size_t(8 * sound_rate), 2, true);
    constexpr int chords[4][3] = {{-7, -4, 0}, {-11, -7, -4}, {-4, 0, 3}, {-9, -5, -2}};
    for (int c = 0; c < 4; ++c) {
        add_chord(music, {.start = c * 2.0, .length = 2.6, .wave = wave_t::triangle, .gain = 0.14f, .attack = 0.6,
                          .release = 0.7},
                  chords[c], -12, 0.5f);
        add_note(music, {.start = c * 2.0, .length = 1.8, .frequency = semitone(chords[c][2] + 12), .gain = 0.2f,
                         .pan = c % 2 ? 0.3f : -0.3f, .attack = 0.003, .release = 0.2, .decay = 2.5});
    }
    music.normalise(0.6f);
    write_sound(stage, "sounds/story/narration.mp3", music);
}

// A voice-over's stand-in: words of a few syllables, each a buzz at a speaking pitch whose harmonics
// are shaped by a vowel's two formants, with pauses between words; the seed picks the syllables, so
// each text sounds its own. 132,480 samples (three seconds), as long as the text waits.
void make_voice(const stage_t& stage, const std::string& path, uint32_t seed) {
    struct vowel_t {
        double f1, f2;
    };
    constexpr vowel_t vowels[5] = {{730, 1090}, {530, 1840}, {270, 2290}, {570, 840}, {300, 870}};
    sound_buffer_t voice(132480, 1, false);
    noise_t choice(seed * 7919u);
    const auto pick = [&choice](double low, double high) { return low + (high - low) * (choice.next() + 1.0) / 2.0; };
    const double pitch = pick(105, 150);
    double t = 0.15;
    while (t < 2.6) {
        const int syllables = 1 + int(pick(0, 3));
        for (int k = 0; k < syllables && t < 2.6; ++k) {
            const double length = pick(0.12, 0.26);
            const vowel_t& v = vowels[int(pick(0, 4.99))];
            const double f0 = pitch * pick(0.9, 1.15);
            const size_t first = size_t(t * sound_rate), count = size_t(length * sound_rate);
            double phase = 0;
            for (size_t i = 0; i < count; ++i) {
                const double s = double(i) / sound_rate;
                // The pitch falls a little through the syllable.
                const double f = f0 * (1.0 - 0.08 * s / length);
                phase += 6.283185307179586 * f / sound_rate;
                double value = 0;
                for (int h = 1; h * f < 3500; ++h) {
                    const double hf = h * f;
                    const double w = 1.0 / (1.0 + std::pow((hf - v.f1) / 90.0, 2)) +
                                     0.6 / (1.0 + std::pow((hf - v.f2) / 120.0, 2));
                    value += w * std::sin(h * phase) / h;
                }
                const double env = std::min(1.0, s / 0.02) * std::min(1.0, (length - s) / 0.04);
                voice.add(first + i, float(0.5 * env * value), 0.0f);
            }
            t += length + 0.02;
        }
        t += pick(0.08, 0.2);
    }
    voice.normalise(0.6f);
    write_sound(stage, path, voice);
}

} // namespace

void make_story_media(const stage_t& stage) {
    // The narrators: Argus Pytel, and Akyta Dryad for the alternative narration.
    stage.write(render_package, "textures/gui/portraits/argus_pytel.dds",
                image(128, 128, [](uint32_t x, uint32_t y) { return portrait(x, y, false); }));
    stage.write(render_package, "textures/gui/portraits/akyta_dryad.dds",
                image(128, 128, [](uint32_t x, uint32_t y) { return portrait(x, y, true); }));
    make_narration(stage);
    // A voice-over of about three seconds for each monologue and attract text; the text waits for its end.
    // The English one, and the original one the settings' "Original voice-over" chooses: other words.
    uint32_t seed = 1;
    for (const char* key : {"prologue_in", "prologue_out", "reef_in", "reef_out", "prologue_alt_in", "prologue_alt_out",
                            "reef_alt_in", "reef_alt_out", "attract_clock", "attract_reef"}) {
        make_voice(stage, std::string("sounds/voiceover_english/story/") + key + ".mp3", seed);
        make_voice(stage, std::string("sounds/voiceover/story/") + key + ".mp3", seed + 100);
        ++seed;
    }
}

} // namespace content
