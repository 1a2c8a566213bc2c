/*
 * Writes 8-bit pixel rows to a PNG file through libpng's simplified API; both public functions
 * hand their format and channel count to one shared helper.
 */
#include "Platform/Gpu/png_file.h"

#include <png.h>

#include <cstring>

namespace platform {

namespace {

bool write_png(const std::string& path, uint32_t width, uint32_t height, const uint8_t* pixels, uint32_t format,
               uint32_t channels, std::string& error) {
    png_image image;
    // libpng expects the fields not set below, its opaque pointer among them, to be zero.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    // The stride is in bytes and leaves no row padding: 640 RGB pixels make 1920.
    if (!png_image_write_to_file(&image, path.c_str(), 0, pixels, png_int_32(width * channels), nullptr)) {
        // The message must be copied before the image is freed, with a fixed text if libpng left
        // none.
        error = image.message[0] ? image.message : "cannot be written";
        png_image_free(&image);
        return false;
    }
    return true;
}

} // namespace

bool write_png_rgb(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgb, std::string& error) {
    return write_png(path, width, height, rgb, PNG_FORMAT_RGB, 3, error);
}

bool write_png_rgba(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba, std::string& error) {
    return write_png(path, width, height, rgba, PNG_FORMAT_RGBA, 4, error);
}

} // namespace platform
