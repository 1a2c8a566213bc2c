// The story's media: the narrator's portrait beside the monologues, the music under the story texts
// and the voice-over of each monologue.
#include <cmath>
#include <string>

#include "Platform/Audio/mp3_writer.h"
#include "assets.h"
#include "image.h"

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

} // namespace

void make_story_media(const stage_t& stage) {
    // The narrators: Argus Pytel, and Akyta Dryad for the alternative narration.
    stage.write(render_package, "textures/gui/portraits/argus_pytel.dds",
                image(128, 128, [](uint32_t x, uint32_t y) { return portrait(x, y, false); }));
    stage.write(render_package, "textures/gui/portraits/akyta_dryad.dds",
                image(128, 128, [](uint32_t x, uint32_t y) { return portrait(x, y, true); }));
    // 1152 samples a frame at 44.1 kHz: 192 frames are five seconds of looped music.
    stage.write(data_package, "sounds/story/narration.mp3", platform::mp3_write_silence(192, 44100, 2));
    // A voice-over of about three seconds for each monologue and attract text; the text waits for its end.
    for (const char* key : {"prologue_in", "prologue_out", "reef_in", "reef_out", "prologue_alt_in", "prologue_alt_out",
                            "reef_alt_in", "reef_alt_out", "attract_clock", "attract_reef"})
        stage.write(data_package, std::string("sounds/voiceover_english/story/") + key + ".mp3",
                    platform::mp3_write_silence(115, 44100, 1));
}

} // namespace content
