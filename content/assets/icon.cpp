// The program's icon for the desktop, drawn at each size the desktop's icon theme uses from one
// picture: a clock's ring on a night-blue disk, lit for the time left and dim for the time spent, and
// the player's ship, orange with a blue flame behind it, flying right across it. Each pixel averages 8 x 8 samples of
// the picture, so the small sizes keep their shapes; outside the disk the icon is transparent.
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "Platform/Gpu/png_file.h"
#include "assets.h"

namespace content {
namespace {

struct rgba_t {
    float r = 0, g = 0, b = 0, a = 0;
};

constexpr float pi = 3.14159265f;

// Whether (x, y) lies inside the polygon (even-odd rule).
template <size_t n>
bool inside(const float (&points)[n][2], float x, float y) {
    bool in = false;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = points[i][0], yi = points[i][1], xj = points[j][0], yj = points[j][1];
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

// The ship seen from above, nose to the right: swept wings and a notched tail.
constexpr float ship[][2] = {{0.80f, 0.50f}, {0.46f, 0.40f}, {0.30f, 0.25f}, {0.36f, 0.43f}, {0.24f, 0.45f},
                             {0.24f, 0.55f}, {0.36f, 0.57f}, {0.30f, 0.75f}, {0.46f, 0.60f}};
// Its engine's flame behind it.
constexpr float flame[][2] = {{0.23f, 0.46f}, {0.23f, 0.54f}, {0.12f, 0.50f}};

// The picture at (x, y), both 0..1 across the icon, y down.
rgba_t picture(float x, float y) {
    const float dx = x - 0.5f, dy = y - 0.5f;
    const float r = std::sqrt(dx * dx + dy * dy);
    if (r > 0.48f)
        return {};
    if (inside(ship, x, y))
        return {0.98f, 0.66f - 0.3f * (x - 0.24f), 0.12f, 1};
    if (inside(flame, x, y))
        return {0.45f, 0.85f, 1.0f, 1};
    // The clock's ring: from twelve o'clock clockwise, two thirds lit (the time left), the rest spent.
    if (r > 0.35f && r < 0.44f) {
        const float clockwise = std::fmod(std::atan2(dx, -dy) + 2 * pi, 2 * pi);
        return clockwise < 2 * pi * 2 / 3 ? rgba_t{0.96f, 0.96f, 1.0f, 1} : rgba_t{0.85f, 0.18f, 0.25f, 1};
    }
    // The disk, lighter towards its top.
    return {0.06f + 0.08f * (1 - y), 0.09f + 0.14f * (1 - y), 0.22f + 0.22f * (1 - y), 1};
}

// The picture at size x size, each pixel the mean of 8 x 8 samples (colour weighted by coverage).
std::vector<uint8_t> draw(uint32_t size) {
    constexpr uint32_t samples = 8;
    std::vector<uint8_t> rgba(size_t(size) * size * 4);
    for (uint32_t py = 0; py < size; ++py)
        for (uint32_t px = 0; px < size; ++px) {
            rgba_t sum;
            for (uint32_t sy = 0; sy < samples; ++sy)
                for (uint32_t sx = 0; sx < samples; ++sx) {
                    const rgba_t c = picture((float(px) + (float(sx) + 0.5f) / samples) / float(size),
                                             (float(py) + (float(sy) + 0.5f) / samples) / float(size));
                    sum.r += c.r * c.a;
                    sum.g += c.g * c.a;
                    sum.b += c.b * c.a;
                    sum.a += c.a;
                }
            uint8_t* out = &rgba[(size_t(py) * size + px) * 4];
            const auto byte = [](float v) { return uint8_t(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f)); };
            const float n = float(samples * samples);
            out[0] = byte(sum.a > 0 ? sum.r / sum.a : 0);
            out[1] = byte(sum.a > 0 ? sum.g / sum.a : 0);
            out[2] = byte(sum.a > 0 ? sum.b / sum.a : 0);
            out[3] = byte(sum.a / n);
        }
    return rgba;
}

} // namespace

void make_icons(const std::filesystem::path& folder, const std::string& name) {
    for (uint32_t size : icon_sizes) {
        const std::string side = std::to_string(size);
        const std::filesystem::path path = folder / "hicolor" / (side + "x" + side) / "apps" / (name + ".png");
        std::filesystem::create_directories(path.parent_path());
        std::string error;
        const std::vector<uint8_t> rgba = draw(size);
        if (!platform::write_png_rgba(path.string(), size, size, rgba.data(), error))
            throw std::runtime_error(path.string() + ": " + error);
    }
}

} // namespace content
