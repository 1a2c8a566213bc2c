#pragma once
// Reads a PNG picture (libpng) as 8-bit RGB rows, the top row first: what the tests compare pictures by.
#include <png.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct rgb_picture_t {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb; // width x height x 3

    // 0x00RRGGBB of a pixel.
    uint32_t at(uint32_t x, uint32_t y) const {
        const uint8_t* p = &rgb[(size_t(y) * width + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

// False when the file cannot be read as a PNG.
inline bool read_png_rgb(const std::string& path, rgb_picture_t& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGB;
    out.width = image.width;
    out.height = image.height;
    out.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}
