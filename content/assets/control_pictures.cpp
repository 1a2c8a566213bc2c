// Pictures of the controls, which the prologue's instructions show beside their captions: a key cap for
// each key a preset may bind, a pad button for each of the pad's sixteen, a mouse with the bound button
// lit, and the pictures for moving (the arrow keys, the stick, the mouse) and for the clock and the
// pick-ups. Each is named after the code it shows ("textures/gui/controls/key_29" for the left Control
// key, "pad_13" for B, "mouse_1" for the right button), and its label is the name the game's texts give
// that one control (control_names.h: "Left Ctrl"), drawn from the menu's typeface. A pair of keys the game
// reads as one where an action takes either (the Controls, Shifts and Alts) has a cap of its own named
// after its first key, "key_pair_29", labelled with the pair's name ("Ctrl"). Beside them, the labels the
// ship shows as it takes a pick-up.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "Game/World/GlobalData/control_names.h"
#include "Json/utf8.h"
#include "assets.h"
#include "image.h"

namespace content {

namespace {

constexpr uint32_t picture_width = 128, picture_height = 64;

struct rgba_t {
    float r = 0, g = 0, b = 0, a = 0;
};

// A picture drawn in straight-alpha colour, each shape over what lies under it.
class canvas_t {
public:
    explicit canvas_t(uint32_t width = picture_width, uint32_t height = picture_height)
        : width_(width), height_(height), pixels_(size_t(width) * height) {}

    void blend(uint32_t x, uint32_t y, rgba_t c, float coverage) {
        if (x >= width_ || y >= height_ || coverage <= 0.0f)
            return;
        rgba_t& d = pixels_[size_t(y) * width_ + x];
        const float a = c.a * std::min(coverage, 1.0f);
        const float out = a + d.a * (1.0f - a);
        if (out <= 0.0f)
            return;
        d.r = (c.r * a + d.r * d.a * (1.0f - a)) / out;
        d.g = (c.g * a + d.g * d.a * (1.0f - a)) / out;
        d.b = (c.b * a + d.b * d.a * (1.0f - a)) / out;
        d.a = out;
    }
    // A rectangle with rounded corners of radius r, its edge smoothed over a pixel.
    void round_rect(float x0, float y0, float x1, float y1, float r, rgba_t c) {
        for (uint32_t y = 0; y < height_; ++y)
            for (uint32_t x = 0; x < width_; ++x) {
                const float px = float(x) + 0.5f, py = float(y) + 0.5f;
                const float dx = std::max({x0 + r - px, px - (x1 - r), 0.0f});
                const float dy = std::max({y0 + r - py, py - (y1 - r), 0.0f});
                const float outside = std::sqrt(dx * dx + dy * dy) - r;
                blend(x, y, c, 0.5f - outside);
            }
    }
    void circle(float cx, float cy, float radius, rgba_t c) { round_rect(cx - radius, cy - radius, cx + radius, cy + radius, radius, c); }
    // The text's glyphs centred on (cx, cy), at `pixels` per em.
    void text(FT_Face face, const std::string& words, float cx, float cy, uint32_t pixels, rgba_t c) {
        if (FT_Set_Pixel_Sizes(face, 0, pixels) != 0)
            throw std::runtime_error("the typeface cannot be set to " + std::to_string(pixels) + " pixels");
        std::vector<uint32_t> codes;
        for (const char* cursor = words.c_str(); *cursor;) {
            const uint16_t code = utf8_decode(cursor, false);
            if (code != utf8_invalid)
                codes.push_back(code);
        }
        float width = 0;
        for (uint32_t code : codes)
            if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) == 0)
                width += float(face->glyph->advance.x) / 64.0f;
        const float ascender = float(face->size->metrics.ascender) / 64.0f;
        const float descender = float(face->size->metrics.descender) / 64.0f;
        float pen = std::round(cx - width * 0.5f);
        const float baseline = std::round(cy + (ascender + descender) * 0.5f);
        for (uint32_t code : codes) {
            if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot g = face->glyph;
            for (uint32_t row = 0; row < g->bitmap.rows; ++row)
                for (uint32_t col = 0; col < g->bitmap.width; ++col) {
                    const float coverage = float(g->bitmap.buffer[row * uint32_t(g->bitmap.pitch) + col]) / 255.0f;
                    const int x = int(pen) + g->bitmap_left + int(col), y = int(baseline) - g->bitmap_top + int(row);
                    if (x >= 0 && y >= 0)
                        blend(uint32_t(x), uint32_t(y), c, coverage);
                }
            pen += float(g->advance.x) / 64.0f;
        }
    }
    std::vector<uint8_t> dds() const {
        return image(width_, height_, [this](uint32_t x, uint32_t y) {
            const rgba_t& p = pixels_[size_t(y) * width_ + x];
            return argb(p.r, p.g, p.b, p.a);
        });
    }

private:
    uint32_t width_, height_;
    std::vector<rgba_t> pixels_;
};

constexpr rgba_t ink{0.08f, 0.1f, 0.16f, 1}, cap{0.93f, 0.94f, 0.96f, 1}, edge{0.35f, 0.38f, 0.45f, 1},
    lit{1, 0.78f, 0.25f, 1}, white{1, 1, 1, 1};

// A key cap: a light cap on a darker rim, the key's name on it.
canvas_t key_cap(FT_Face face, const std::string& label) {
    canvas_t c;
    const float half = std::min(60.0f, 14.0f + 6.5f * float(label.size()));
    c.round_rect(64 - half, 6, 64 + half, 58, 9, edge);
    c.round_rect(64 - half + 3, 8, 64 + half - 3, 52, 7, cap);
    c.text(face, label, 64, 30, label.size() > 6 ? 16 : 22, ink);
    return c;
}

// A pad button: the face buttons as coloured discs, the shoulders and triggers as dark keys, the sticks
// and the d-pad as discs with their mark.
canvas_t pad_button(FT_Face face, int32_t button) {
    canvas_t c;
    const std::string label = pad_button_display_name(button);
    const rgba_t face_colours[4] = {{0.2f, 0.7f, 0.25f, 1}, {0.85f, 0.2f, 0.2f, 1}, {0.2f, 0.45f, 0.9f, 1}, {0.95f, 0.75f, 0.1f, 1}};
    if (button >= 12) {
        c.circle(64, 32, 28, edge);
        c.circle(64, 32, 25, face_colours[button - 12]);
        c.text(face, label, 64, 32, 26, white);
    } else if (button >= 8) {
        c.round_rect(26, 10, 102, 54, 12, edge);
        c.round_rect(29, 13, 99, 51, 10, {0.18f, 0.2f, 0.26f, 1});
        c.text(face, label, 64, 32, 22, white);
    } else if (button == 4 || button == 5) {
        c.round_rect(20, 16, 108, 48, 16, edge);
        c.round_rect(23, 19, 105, 45, 13, {0.18f, 0.2f, 0.26f, 1});
        c.text(face, label, 64, 32, 18, white);
    } else if (button == 6 || button == 7) {
        c.circle(64, 32, 28, edge);
        c.circle(64, 32, 24, {0.18f, 0.2f, 0.26f, 1});
        c.text(face, button == 6 ? "L" : "R", 64, 32, 24, white);
    } else {
        // The d-pad, the pressed arm lit.
        c.round_rect(52, 4, 76, 60, 4, edge);
        c.round_rect(36, 20, 92, 44, 4, edge);
        const float arm[4][4] = {{54, 6, 74, 26}, {54, 38, 74, 58}, {38, 22, 58, 42}, {70, 22, 90, 42}};
        c.round_rect(arm[button][0], arm[button][1], arm[button][2], arm[button][3], 3, lit);
    }
    return c;
}

// A mouse seen from above, button n lit (-1: none, the body moving instead).
canvas_t mouse(FT_Face face, int32_t button) {
    canvas_t c;
    c.round_rect(44, 4, 84, 60, 18, edge);
    c.round_rect(47, 7, 81, 57, 15, cap);
    if (button == 0)
        c.round_rect(48, 8, 63, 28, 6, lit);
    else if (button == 1)
        c.round_rect(65, 8, 80, 28, 6, lit);
    else if (button == 2)
        c.round_rect(61, 10, 67, 26, 3, lit);
    if (button < 0) {
        c.text(face, "\xe2\x86\x90", 22, 32, 26, ink);
        c.text(face, "\xe2\x86\x92", 106, 32, 26, ink);
    }
    return c;
}

canvas_t clock_picture() {
    canvas_t c;
    c.circle(64, 32, 28, edge);
    c.circle(64, 32, 25, cap);
    c.round_rect(62, 12, 66, 34, 2, ink);
    c.round_rect(62, 30, 80, 34, 2, ink);
    return c;
}

canvas_t pickup_picture(FT_Face face) {
    canvas_t c;
    c.circle(64, 32, 26, {0.2f, 0.7f, 0.3f, 1});
    c.text(face, "+", 64, 30, 40, white);
    return c;
}

// A pick-up's label, which the ship shows as it takes one: its words in white across the middle of a
// square (a particle is square), added to the picture as particles are.
canvas_t label_picture(FT_Face face, const std::string& words) {
    canvas_t c(128, 128);
    c.text(face, words, 64, 64, words.size() > 10 ? 15 : 18, white);
    return c;
}

struct face_deleter {
    void operator()(FT_Face f) const { FT_Done_Face(f); }
};
struct library_deleter {
    void operator()(FT_Library l) const { FT_Done_FreeType(l); }
};

// The keys a picture is made for: every letter, the keys the presets and the menus use.
constexpr int32_t picture_keys[] = {1,  14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 28, 29, 30, 31, 32,
                                    33, 34, 35, 36, 37, 38, 42, 44, 45, 46, 47, 48, 49, 50, 56, 57};
// The pairs, by their first key.
constexpr int32_t picture_pairs[] = {29, 42, 56};

} // namespace

void make_control_pictures(const stage_t& stage) {
    FT_Library raw_library = nullptr;
    if (FT_Init_FreeType(&raw_library) != 0)
        throw std::runtime_error("FreeType cannot start");
    const std::unique_ptr<std::remove_pointer_t<FT_Library>, library_deleter> library(raw_library);
    FT_Face raw_face = nullptr;
    if (FT_New_Face(library.get(), KD_CONTENT_FONT, 0, &raw_face) != 0)
        throw std::runtime_error(std::string(KD_CONTENT_FONT) + ": not a typeface FreeType can read");
    const std::unique_ptr<std::remove_pointer_t<FT_Face>, face_deleter> face(raw_face);

    const std::string folder = "textures/gui/controls/";
    for (int32_t key : picture_keys)
        stage.write(render_package, folder + "key_" + std::to_string(key) + ".dds", key_cap(face.get(), key_display_name(key)).dds());
    for (int32_t key : picture_pairs)
        stage.write(render_package, folder + "key_pair_" + std::to_string(key) + ".dds",
                    key_cap(face.get(), key_pair_display_name(key)).dds());
    stage.write(render_package, folder + "key_arrows.dds", key_cap(face.get(), "\xe2\x86\x90 \xe2\x86\x91 \xe2\x86\x93 \xe2\x86\x92").dds());
    for (int32_t button = 0; button < 16; ++button)
        stage.write(render_package, folder + "pad_" + std::to_string(button) + ".dds", pad_button(face.get(), button).dds());
    stage.write(render_package, folder + "pad_stick.dds", pad_button(face.get(), 6).dds());
    for (int32_t button = 0; button < 3; ++button)
        stage.write(render_package, folder + "mouse_" + std::to_string(button) + ".dds", mouse(face.get(), button).dds());
    stage.write(render_package, folder + "mouse_move.dds", mouse(face.get(), -1).dds());
    stage.write(render_package, folder + "clock.dds", clock_picture().dds());
    stage.write(render_package, folder + "pickups.dds", pickup_picture(face.get()).dds());
    const struct {
        const char* kind;
        const char* words;
    } labels[] = {{"primary", "Firepower up"}, {"secondary", "Bomb"},         {"gunner", "Gunner"},
                  {"time", "Time"},            {"invulnerability", "Shield"}, {"extend", "Time extend"},
                  {"piano", "Piano"}};
    for (const auto& l : labels)
        stage.write(render_package, std::string("textures/particles/label_") + l.kind + ".dds",
                    label_picture(face.get(), l.words).dds());
}

} // namespace content
