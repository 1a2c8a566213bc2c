// The textures and sounds of the default stage: the model textures, the bullet atlas the stage's
// bullet pools draw from, the versus arenas' pictures and win badge, the stage's music loop and its
// effects.
#include <cmath>
#include <string>

#include "Platform/Audio/mp3_writer.h"
#include "assets.h"
#include "image.h"

namespace content {

namespace {

// Light panels with dark seams.
uint32_t plates(uint32_t x, uint32_t y, float r, float g, float b) {
    const bool seam = x % 16 == 0 || y % 16 == 0;
    const float f = seam ? 0.3f : 0.8f + 0.2f * float((x / 16 + y / 16) % 2);
    return argb(r * f, g * f, b * f);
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

    // 1152 samples a frame at 44.1 kHz: 2,297 frames are a minute of music; the effects are short.
    stage.write(data_package, "sounds/stage/theme.mp3", platform::mp3_write_silence(2297, 44100, 2));
    stage.write(data_package, "sounds/stage/explosion.mp3", platform::mp3_write_silence(30, 44100, 2));
    stage.write(data_package, "sounds/stage/alarm.mp3", platform::mp3_write_silence(60, 44100, 1));
}

} // namespace content
