#pragma once
// Image information and texture creation from an image file in memory (DDS). Textures are made in
// the managed pool with the file's own size, levels and format, and the file's pixels; requests for
// anything else (scaling, another format or pool, a colour key, another kind of texture) fail with
// invalid-call, and damaged files with invalid-data. Success leaves one reference with the caller.
#include <cstdint>

#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_types.h"

namespace platform {

constexpr uint32_t image_default = 0xFFFFFFFF;         // a size or level count taken from the file
constexpr uint32_t image_default_nonpow2 = 0xFFFFFFFE; // the same, without rounding to a power of two
constexpr uint32_t image_from_file = 0xFFFFFFFD;       // exactly the file's
constexpr uint32_t image_file_format_dds = 4;

namespace image_filter {
constexpr uint32_t none = 1, point = 2, linear = 3, triangle = 4, box = 5;
}

struct image_info_t {
    uint32_t width = 0, height = 0, depth = 0;
    uint32_t mip_levels = 0;
    uint32_t format = 0;
    uint32_t resource_type = 0; // 3 texture, 4 volume texture, 5 cube texture
    uint32_t image_file_format = 0;
};

gpu_result get_image_info_from_file_in_memory(const void* data, uint32_t size, image_info_t* out);

// Filters are accepted and unused: nothing is scaled. The palette must be null.
gpu_result create_texture_from_file_in_memory_ex(gpu_device_t* device, const void* data, uint32_t size,
                                                 uint32_t width, uint32_t height, uint32_t mip_levels, uint32_t usage,
                                                 uint32_t format, uint32_t pool, uint32_t filter, uint32_t mip_filter,
                                                 uint32_t color_key, image_info_t* source_info, void* palette,
                                                 gpu_texture_t** out);
gpu_result create_cube_texture_from_file_in_memory_ex(gpu_device_t* device, const void* data, uint32_t size,
                                                      uint32_t edge, uint32_t mip_levels, uint32_t usage,
                                                      uint32_t format, uint32_t pool, uint32_t filter,
                                                      uint32_t mip_filter, uint32_t color_key,
                                                      image_info_t* source_info, void* palette,
                                                      gpu_cube_texture_t** out);
gpu_result create_volume_texture_from_file_in_memory_ex(gpu_device_t* device, const void* data, uint32_t size,
                                                        uint32_t width, uint32_t height, uint32_t depth,
                                                        uint32_t mip_levels, uint32_t usage, uint32_t format,
                                                        uint32_t pool, uint32_t filter, uint32_t mip_filter,
                                                        uint32_t color_key, image_info_t* source_info, void* palette,
                                                        gpu_volume_texture_t** out);

} // namespace platform
