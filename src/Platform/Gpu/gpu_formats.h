#pragma once
// What the stand-in knows of each pixel format: its size in memory, whether it is a depth or block
// format, and its name as the platform's documentation writes it (without prefix).
#include <cstddef>
#include <cstdint>

namespace platform {

struct gpu_format_info_t {
    uint32_t format = 0;
    const char* name = nullptr;
    uint32_t bits_per_pixel = 0; // 0 for block formats and formats without memory
    uint32_t block_bytes = 0;    // bytes per 4 x 4 block of a block format, else 0
    bool depth = false;          // usable only as a depth-stencil surface
    bool stencil = false;
};

// Null for a format the stand-in does not know.
const gpu_format_info_t* gpu_format_info(uint32_t format);
// "A8R8G8B8", "DXT1", "INTZ"; a four-character code of letters as its letters; else the number.
const char* gpu_format_name(uint32_t format, char (&scratch)[16]);

// A 32-bit colour format whose pixels the stand-in draws into: A8R8G8B8, X8R8G8B8, A8B8G8R8, X8B8G8R8.
bool gpu_format_is_color32(uint32_t format);

// Bytes of one row of pixels (one row of blocks for block formats) and the number of such rows.
uint64_t gpu_row_bytes(const gpu_format_info_t& info, uint32_t width);
uint32_t gpu_row_count(const gpu_format_info_t& info, uint32_t height);

// The size of the next mip level: halved, at least 1.
constexpr uint32_t gpu_mip_size(uint32_t size, uint32_t level) {
    const uint32_t s = level >= 32 ? 0 : size >> level;
    return s ? s : 1;
}
// Levels of a full chain down to 1 x 1 (x 1).
uint32_t gpu_full_chain_levels(uint32_t width, uint32_t height, uint32_t depth = 1);

} // namespace platform
