#include "Platform/Gpu/png_file.h"

#include <png.h>

#include <cstring>

namespace platform {

bool write_png_rgb(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgb, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgb, png_int_32(width * 3), nullptr)) {
        error = image.message[0] ? image.message : "cannot be written";
        png_image_free(&image);
        return false;
    }
    return true;
}

} // namespace platform
