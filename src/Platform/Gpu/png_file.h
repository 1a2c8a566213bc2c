#pragma once
// Pictures as PNG files (libpng): 8-bit RGB or RGBA rows, the top row first.
#include <cstdint>
#include <string>

namespace platform {

// False, with the reason in `error`, when the file cannot be written.
bool write_png_rgb(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgb, std::string& error);
// The same with an alpha channel (not premultiplied).
bool write_png_rgba(const std::string& path, uint32_t width, uint32_t height, const uint8_t* rgba, std::string& error);

} // namespace platform
