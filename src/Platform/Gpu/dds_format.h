#pragma once
// The DDS image file: a 4-byte magic, a 124-byte header (sizes, mip count, pixel format, caps) and
// the pixel data, face by face (cubes) and level by level, each level's slices one after another
// (volumes), rows packed. The reader is bounded by the bytes given: a short header, a DX10 header,
// a size of 0 or over 16384, more levels than the size allows, or data short of a level, face or
// slice is refused with the byte offset where it was found, before anything is allocated.
// The writer beside it makes such files for fixtures.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

constexpr uint32_t dds_magic = 0x20534444; // "DDS "
constexpr size_t dds_header_size = 128;     // the magic and the header
constexpr uint32_t dds_max_extent = 16384;

// Header offsets.
constexpr size_t dds_offset_height = 12, dds_offset_width = 16, dds_offset_depth = 24, dds_offset_mip_count = 28,
                 dds_offset_pixel_format = 76, dds_offset_fourcc = 84, dds_offset_caps2 = 112;

namespace dds_caps2 {
constexpr uint32_t cubemap = 0x200;
constexpr uint32_t all_faces = 0xFC00; // +X, -X, +Y, -Y, +Z, -Z
constexpr uint32_t volume = 0x200000;
} // namespace dds_caps2

struct dds_read_error_t {
    size_t offset = 0;
    std::string reason;
};

struct dds_info_t {
    uint32_t width = 0, height = 0, depth = 1;
    uint32_t levels = 1;
    uint32_t format = 0;        // the platform's format number (DXT1..DXT5 as their codes)
    uint32_t resource_type = 0; // 3 texture, 4 volume texture, 5 cube texture
    uint32_t faces = 1;
    size_t data_offset = dds_header_size;
    uint64_t data_size = 0; // the bytes every face, level and slice take
};

bool dds_read_info(const void* data, size_t size, dds_info_t& out, dds_read_error_t* error = nullptr);

// Bytes of one slice of a level, rows packed; 0 for a format the file cannot hold.
uint64_t dds_slice_size(uint32_t format, uint32_t width, uint32_t height);

// ---- writer

struct dds_image_t {
    uint32_t width = 1, height = 1, depth = 1; // depth: volumes only
    uint32_t levels = 1;
    uint32_t format = 21;        // A8R8G8B8
    uint32_t resource_type = 3;  // 3 texture, 4 volume texture, 5 cube texture
    std::vector<uint8_t> data;   // every face, level and slice; empty: a pattern is generated
};

// The bytes every face, level and slice of the image take.
uint64_t dds_data_size(const dds_image_t& image);
// Null-free: an image the writer cannot express (unknown format) gives an empty vector.
std::vector<uint8_t> dds_write(const dds_image_t& image);

} // namespace platform
