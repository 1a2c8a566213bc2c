#pragma once
// Images for the content's textures: 32-bit colour (A8R8G8B8) pixels computed per texel and written
// as a DDS file with one level.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_types.h"

namespace content {

// 0xAARRGGBB from components in 0..1 (clamped).
inline uint32_t argb(float r, float g, float b, float a = 1.0f) {
    auto byte = [](float v) { return uint32_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    return byte(a) << 24 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// A width x height texture whose texel (x, y) is pixel(x, y).
inline std::vector<uint8_t> image(uint32_t width, uint32_t height, const std::function<uint32_t(uint32_t, uint32_t)>& pixel) {
    platform::dds_image_t dds;
    dds.width = width;
    dds.height = height;
    dds.format = platform::gpu_fmt::a8r8g8b8; // each texel a little-endian 0xAARRGGBB
    dds.data.resize(size_t(width) * height * 4);
    uint8_t* out = dds.data.data();
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x, out += 4) {
            const uint32_t c = pixel(x, y);
            out[0] = uint8_t(c);
            out[1] = uint8_t(c >> 8);
            out[2] = uint8_t(c >> 16);
            out[3] = uint8_t(c >> 24);
        }
    return platform::dds_write(dds);
}

inline std::vector<uint8_t> solid(uint32_t width, uint32_t height, uint32_t color) {
    return image(width, height, [color](uint32_t, uint32_t) { return color; });
}

} // namespace content
