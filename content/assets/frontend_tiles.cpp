// The pictures of the play menu's carousels: for every stage, boss and challenge a small tile and a big
// picture, each also in the locked look, under textures/gui/frontend/ in the render package; and the
// icon of each platform achievement. An entry's
// picture is its family's colour, lighter towards its top, with one bar per entry number so that
// neighbours tell apart; the locked look is grey and crossed out.
#include <cmath>
#include <iterator>
#include <string>

#include "assets.h"
#include "image.h"

namespace content {

namespace {

struct rgb_t {
    float r, g, b;
};

// width x height, the entry's `number` (from 1) as bars along the bottom, crossed out when locked.
std::vector<uint8_t> entry_picture(uint32_t width, uint32_t height, rgb_t colour, uint32_t number, bool locked) {
    return image(width, height, [=](uint32_t x, uint32_t y) {
        const float fx = (float(x) + 0.5f) / float(width), fy = (float(y) + 0.5f) / float(height);
        if (x == 0 || y == 0 || x + 1 == width || y + 1 == height)
            return locked ? argb(0.4f, 0.4f, 0.4f) : argb(1, 1, 1);
        const float light = 1.0f - 0.5f * fy;
        float r = colour.r * light, g = colour.g * light, b = colour.b * light;
        // Bars in the lowest quarter: `number` of them, evenly spaced, each a twelfth wide at most.
        const float slot = 1.0f / float(number + 1);
        const float nearest = std::round(fx / slot) * slot;
        if (fy > 0.7f && fy < 0.9f && nearest > 0.0f && nearest < 1.0f && std::fabs(fx - nearest) < slot * 0.25f)
            r = g = b = 1.0f;
        if (!locked)
            return argb(r, g, b);
        const float grey = (r + g + b) / 3.0f * 0.4f;
        const bool cross = std::fabs(fx - fy) < 0.04f || std::fabs(fx + fy - 1.0f) < 0.04f;
        return cross ? argb(0.1f, 0.1f, 0.1f) : argb(grey, grey, grey);
    });
}

// prefix + name + "_small" and "_small_locked", then prefix + name + big and big + "_locked".
void entry_row(const stage_t& stage, const std::string& prefix, const char* name, const char* big, rgb_t colour,
               uint32_t number) {
    const std::string base = "textures/gui/frontend/" + prefix + name;
    for (const bool locked : {false, true}) {
        const char* suffix = locked ? "_locked.dds" : ".dds";
        stage.write(render_package, base + "_small" + suffix, entry_picture(32, 18, colour, number, locked));
        stage.write(render_package, base + big + suffix, entry_picture(128, 72, colour, number, locked));
    }
}

} // namespace

void make_frontend_tiles(const stage_t& stage) {
    static constexpr const char* stages[] = {"prologue", "moneta", "bokumono", "factory",
                                             "cardinal", "enkie",  "tira",     "siriad"};
    for (uint32_t i = 0; i < std::size(stages); ++i)
        entry_row(stage, "stage_", stages[i], "_big", {0.2f, 0.45f, 0.8f}, i + 1);

    static constexpr const char* bosses[] = {"kolobok",   "sub",     "melkor",  "matouschka", "tsuchigumo",
                                             "papacarlo", "libelle", "factory", "steropes",   "zepelin",
                                             "domus",     "palladion", "ophanim"};
    for (uint32_t i = 0; i < std::size(bosses); ++i)
        entry_row(stage, "boss_", bosses[i], "_big", {0.8f, 0.25f, 0.2f}, i + 1);

    // The achievement-unlocked overlay's icon of each of the twelve platform achievements.
    for (uint32_t i = 0; i < 12; ++i)
        stage.write(render_package, "textures/gui/frontend/achievement_" + std::to_string(i) + ".dds",
                    entry_picture(128, 72, {0.85f, 0.7f, 0.2f}, i + 1, false));

    // Five kinds of challenge, three of each, a colour per kind.
    static constexpr const char* kinds[] = {"aim", "evade", "maneuver", "manipulate", "survive"};
    static constexpr rgb_t kind_colours[] = {
        {0.9f, 0.55f, 0.1f}, {0.2f, 0.7f, 0.3f}, {0.25f, 0.5f, 0.9f}, {0.6f, 0.3f, 0.8f}, {0.85f, 0.8f, 0.2f}};
    for (uint32_t k = 0; k < std::size(kinds); ++k)
        for (uint32_t n = 1; n <= 3; ++n) {
            const std::string name = std::string(kinds[k]) + "_0" + std::to_string(n);
            entry_row(stage, "ch_", name.c_str(), "", kind_colours[k], n);
        }
}

} // namespace content
