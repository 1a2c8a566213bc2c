// The textures: what the frame's passes and the mouse cursor look up in the render package, the GUI
// panel's, the model's and the particles', and the start-up logo in the logo package.
#include <cmath>

#include "assets.h"
#include "image.h"

namespace content {

namespace {

// 1 at the centre of a size x size texture, falling to 0 at its edge.
float radial(uint32_t x, uint32_t y, uint32_t size) {
    const float c = float(size) * 0.5f;
    const float dx = (float(x) + 0.5f - c) / c, dy = (float(y) + 0.5f - c) / c;
    return std::max(0.0f, 1.0f - std::sqrt(dx * dx + dy * dy));
}

// A repeatable value in 0..1 per texel.
float noise(uint32_t x, uint32_t y) {
    uint32_t h = x * 374761393u + y * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}

void frame_textures(const stage_t& stage) {
    stage.write(render_package, "black.dds", solid(4, 4, argb(0, 0, 0)));
    stage.write(render_package, "white.dds", solid(4, 4, argb(1, 1, 1)));
    stage.write(render_package, "spot.dds", image(64, 64, [](uint32_t x, uint32_t y) {
                    const float v = radial(x, y, 64);
                    return argb(v, v, v, v);
                }));
    stage.write(render_package, "foam.dds", image(64, 64, [](uint32_t x, uint32_t y) {
                    const float v = 0.6f + 0.4f * noise(x, y);
                    return argb(v, v, v, noise(y, x));
                }));
    // Wire grids: every eighth texel row and column lit, the second one finer.
    for (uint32_t spacing : {8u, 4u})
        stage.write(render_package, spacing == 8 ? "textures/texturewire.dds" : "textures/texturewire2.dds",
                    image(64, 64, [spacing](uint32_t x, uint32_t y) {
                        return x % spacing == 0 || y % spacing == 0 ? argb(0.3f, 1, 0.4f) : argb(0, 0, 0, 0);
                    }));
    // Two sixteen-colour palettes in a row.
    for (uint32_t bank : {0u, 1u})
        stage.write(render_package, bank ? "textures/c64_1.dds" : "textures/c64_0.dds",
                    image(16, 1, [bank](uint32_t x, uint32_t) {
                        const float f = float(x) / 15.0f;
                        return bank ? argb(f, f * 0.8f, 1 - f) : argb(1 - f, f, f * 0.5f);
                    }));
    // The ordered-dither thresholds of a 4 x 4 Bayer matrix.
    static constexpr uint8_t bayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    stage.write(render_package, "textures/dither4x4.dds", image(4, 4, [](uint32_t x, uint32_t y) {
                    const float v = (float(bayer[y * 4 + x]) + 0.5f) / 16.0f;
                    return argb(v, v, v, v);
                }));
}

// The cursor: eight 32 x 32 frames of an arrow (its tip at the top left) whose light pulses; the finger
// pointer: two frames of a ring.
void cursor_textures(const stage_t& stage) {
    stage.write(render_package, "textures/gui/mouse/cursor.dds", image(256, 32, [](uint32_t x, uint32_t y) {
                    const uint32_t frame = x / 32, u = x % 32;
                    if (u > y || u + y / 2 > 24)
                        return argb(0, 0, 0, 0);
                    const float glow = 0.7f + 0.3f * std::cos(float(frame) * 0.785f);
                    const bool edge = u == y || u + y / 2 == 24 || u == 0;
                    return edge ? argb(0, 0, 0) : argb(glow, glow, glow);
                }));
    stage.write(render_package, "textures/gui/mouse/finger_cursor.dds", image(64, 32, [](uint32_t x, uint32_t y) {
                    const float r = 1.0f - radial(x % 32, y, 32);
                    const float ring = std::max(0.0f, 1.0f - std::fabs(r - (x < 32 ? 0.55f : 0.75f)) * 8.0f);
                    return argb(1, 1, 1, ring);
                }));
}

void scene_textures(const stage_t& stage) {
    // The menu panel: dark blue, lighter towards its top, with a one-texel light border. The panel lets
    // the scene show through a little; a card is the same opaque, for screens stacked over others.
    for (const float inside_alpha : {0.85f, 1.0f})
        stage.write(render_package, inside_alpha < 1.0f ? "textures/gui/panel.dds" : "textures/gui/card.dds",
                    image(64, 64, [inside_alpha](uint32_t x, uint32_t y) {
                        if (x == 0 || y == 0 || x == 63 || y == 63)
                            return argb(0.6f, 0.75f, 1, 1);
                        const float f = 1.0f - float(y) / 63.0f;
                        return argb(0.05f + 0.1f * f, 0.08f + 0.12f * f, 0.2f + 0.2f * f, inside_alpha);
                    }));
    // The bar behind a menu's chosen entry: a lighter blue than the cards, with an amber edge at its left.
    stage.write(render_package, "textures/gui/bar.dds", image(64, 16, [](uint32_t x, uint32_t y) {
                    if (x < 2)
                        return argb(1, 0.8f, 0.3f, 1);
                    const float f = 1.0f - float(y) / 15.0f;
                    return argb(0.14f + 0.04f * f, 0.22f + 0.06f * f, 0.48f + 0.1f * f, 1);
                }));
    // Black: the start screen fades in by fading a cover of it out.
    stage.write(render_package, "textures/gui/black.dds", image(4, 4, [](uint32_t, uint32_t) { return argb(0, 0, 0, 1); }));
    // The model's checker.
    stage.write(render_package, "textures/models/cube.dds", image(128, 128, [](uint32_t x, uint32_t y) {
                    return ((x / 16) + (y / 16)) % 2 ? argb(0.9f, 0.55f, 0.1f) : argb(0.15f, 0.15f, 0.2f);
                }));
    // A soft spark.
    stage.write(render_package, "textures/particles/spark.dds", image(32, 32, [](uint32_t x, uint32_t y) {
                    const float v = radial(x, y, 32);
                    return argb(1, 0.6f + 0.4f * v, 0.3f * v, v * v);
                }));
}

// The start-up logo, 512 x 256: a light ring over a red sweep, on a slightly transparent card.
void logo_texture(const stage_t& stage) {
    stage.write(logo_package, "textures/gui/logos/studio.dds", image(512, 256, [](uint32_t x, uint32_t y) {
                    const float dx = (float(x) - 256.0f) / 128.0f, dy = (float(y) - 128.0f) / 128.0f;
                    const float d = std::sqrt(dx * dx + dy * dy);
                    if (d > 0.55f && d < 0.8f)
                        return argb(1, 1, 1);
                    return argb(0.6f + 0.3f * float(x) / 511.0f, 0.15f, 0.2f, 0.9f);
                }));
}

} // namespace

void make_textures(const stage_t& stage) {
    frame_textures(stage);
    cursor_textures(stage);
    scene_textures(stage);
    logo_texture(stage);
}

} // namespace content
