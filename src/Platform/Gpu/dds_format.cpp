/*
 * Reads and checks DDS headers, and writes whole DDS files. Both directions share the two format
 * tables, so a format added to a table is known to the reader and the writer alike. The reader
 * checks the header fields first, then walks faces, levels and slices to prove that the data is
 * all there; it copies no pixels. The writer sizes the image with the same dds_slice_size, fills a
 * zeroed header, then appends the pixel data.
 */
#include "Platform/Gpu/dds_format.h"

#include <cstring>

#include "Platform/Gpu/gpu_formats.h"
#include "Platform/Gpu/gpu_types.h"

namespace platform {
namespace {

namespace pf {
// Flag bits of the pixel format word at header offset 80.
constexpr uint32_t alpha_pixels = 0x1;
constexpr uint32_t alpha = 0x2;
constexpr uint32_t fourcc = 0x4;
constexpr uint32_t rgb = 0x40;
constexpr uint32_t luminance = 0x20000;
constexpr uint32_t bump = 0x80000;
} // namespace pf

// Formats described by bit count and masks.
struct mask_format_t {
    uint32_t format, kind, bits, r, g, b, a;
};
// The kind matters as much as the masks: a8b8g8r8 and q8w8v8u8 have the same bits and masks, as do
// g16r16 and v16u16, and only the kind tells them apart.
constexpr mask_format_t mask_formats[] = {
    {gpu_fmt::a8r8g8b8, pf::rgb, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
    {gpu_fmt::x8r8g8b8, pf::rgb, 32, 0xFF0000, 0xFF00, 0xFF, 0},
    {gpu_fmt::a8b8g8r8, pf::rgb, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {gpu_fmt::x8b8g8r8, pf::rgb, 32, 0xFF, 0xFF00, 0xFF0000, 0},
    {gpu_fmt::r8g8b8, pf::rgb, 24, 0xFF0000, 0xFF00, 0xFF, 0},
    {gpu_fmt::r5g6b5, pf::rgb, 16, 0xF800, 0x7E0, 0x1F, 0},
    {gpu_fmt::a1r5g5b5, pf::rgb, 16, 0x7C00, 0x3E0, 0x1F, 0x8000},
    {gpu_fmt::x1r5g5b5, pf::rgb, 16, 0x7C00, 0x3E0, 0x1F, 0},
    {gpu_fmt::a4r4g4b4, pf::rgb, 16, 0xF00, 0xF0, 0xF, 0xF000},
    {gpu_fmt::x4r4g4b4, pf::rgb, 16, 0xF00, 0xF0, 0xF, 0},
    {gpu_fmt::r3g3b2, pf::rgb, 8, 0xE0, 0x1C, 0x3, 0},
    {gpu_fmt::a8r3g3b2, pf::rgb, 16, 0xE0, 0x1C, 0x3, 0xFF00},
    {gpu_fmt::a2b10g10r10, pf::rgb, 32, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000},
    {gpu_fmt::a2r10g10b10, pf::rgb, 32, 0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000},
    {gpu_fmt::g16r16, pf::rgb, 32, 0xFFFF, 0xFFFF0000, 0, 0},
    {gpu_fmt::l8, pf::luminance, 8, 0xFF, 0, 0, 0},
    {gpu_fmt::a8l8, pf::luminance, 16, 0xFF, 0, 0, 0xFF00},
    {gpu_fmt::a4l4, pf::luminance, 8, 0xF, 0, 0, 0xF0},
    {gpu_fmt::l16, pf::luminance, 16, 0xFFFF, 0, 0, 0},
    {gpu_fmt::a8, pf::alpha, 8, 0, 0, 0, 0xFF},
    {gpu_fmt::v8u8, pf::bump, 16, 0xFF, 0xFF00, 0, 0},
    {gpu_fmt::q8w8v8u8, pf::bump, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000},
    {gpu_fmt::v16u16, pf::bump, 32, 0xFFFF, 0xFFFF0000, 0, 0},
};

// Formats the four-character code names, by code or by the platform's number.
constexpr uint32_t fourcc_formats[] = {
    gpu_fmt::dxt1,    gpu_fmt::dxt2,   gpu_fmt::dxt3,    gpu_fmt::dxt4,          gpu_fmt::dxt5,
    gpu_fmt::a16b16g16r16, gpu_fmt::q16w16v16u16, gpu_fmt::r16f, gpu_fmt::g16r16f, gpu_fmt::a16b16g16r16f,
    gpu_fmt::r32f,    gpu_fmt::g32r32f, gpu_fmt::a32b32g32r32f, gpu_fmt::cxv8u8,
};

// Copied rather than read through a cast pointer, as the caller's bytes may have any alignment.
uint32_t u32_at(const uint8_t* p, size_t at) {
    uint32_t v;
    std::memcpy(&v, p + at, 4);
    return v;
}

bool fail(dds_read_error_t* error, size_t offset, std::string reason) {
    if (error) {
        error->offset = offset;
        error->reason = std::move(reason);
    }
    return false;
}

// A four-character code decides alone when its flag is set, and the masks are then not looked at.
// Otherwise the kind, bit count and all four masks must match a table row exactly.
bool format_from_header(const uint8_t* h, uint32_t& format) {
    const uint32_t flags = u32_at(h, 80);
    if (flags & pf::fourcc) {
        const uint32_t code = u32_at(h, dds_offset_fourcc);
        for (uint32_t f : fourcc_formats)
            if (f == code) {
                format = f;
                return true;
            }
        return false;
    }
    const uint32_t bits = u32_at(h, 88), r = u32_at(h, 92), g = u32_at(h, 96), b = u32_at(h, 100);
    // The alpha mask counts only when a flag says it is there: a 32-bit header with a8r8g8b8 masks
    // but no alpha flag reads as x8r8g8b8.
    const uint32_t a = (flags & (pf::alpha_pixels | pf::alpha)) ? u32_at(h, 104) : 0;
    for (const mask_format_t& m : mask_formats)
        if ((flags & m.kind) && m.bits == bits && m.r == r && m.g == g && m.b == b && m.a == a) {
            format = m.format;
            return true;
        }
    return false;
}

void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) { std::memcpy(out.data() + at, &v, 4); }

} // namespace

uint64_t dds_slice_size(uint32_t format, uint32_t width, uint32_t height) {
    const gpu_format_info_t* info = gpu_format_info(format);
    // Depth formats, and formats with neither a pixel nor a block size, have no slice size here.
    if (!info || info->depth || !(info->bits_per_pixel || info->block_bytes))
        return 0;
    return gpu_row_bytes(*info, width) * gpu_row_count(*info, height);
}

bool dds_read_info(const void* data, size_t size, dds_info_t& out, dds_read_error_t* error) {
    // Cleared first and filled along the way, so after a failure it may hold some of the fields
    // and must not be used.
    out = {};
    const auto* h = static_cast<const uint8_t*>(data);
    if (!h || size < dds_header_size)
        return fail(error, size, "the header is cut short");
    if (u32_at(h, 0) != dds_magic)
        return fail(error, 0, "not a DDS file");
    out.height = u32_at(h, dds_offset_height);
    out.width = u32_at(h, dds_offset_width);
    if (out.height == 0 || out.height > dds_max_extent)
        return fail(error, dds_offset_height, "height of 0 or over 16384");
    if (out.width == 0 || out.width > dds_max_extent)
        return fail(error, dds_offset_width, "width of 0 or over 16384");
    const uint32_t caps2 = u32_at(h, dds_offset_caps2);
    const bool cube = caps2 & dds_caps2::cubemap, volume = caps2 & dds_caps2::volume;
    if (cube && volume)
        return fail(error, dds_offset_caps2, "both a cube and a volume");
    if (cube) {
        // A cube that names no faces at all is taken as having all six; naming only some is
        // refused.
        const uint32_t faces = caps2 & dds_caps2::all_faces;
        if (faces != 0 && faces != dds_caps2::all_faces)
            return fail(error, dds_offset_caps2, "a cube without all six faces");
        if (out.width != out.height)
            return fail(error, dds_offset_width, "a cube face that is not square");
        out.faces = 6;
        out.resource_type = gpu_rtype::cube_texture;
    } else if (volume) {
        out.depth = u32_at(h, dds_offset_depth);
        if (out.depth == 0 || out.depth > dds_max_extent)
            return fail(error, dds_offset_depth, "depth of 0 or over 16384");
        out.resource_type = gpu_rtype::volume_texture;
    } else {
        out.resource_type = gpu_rtype::texture;
    }
    const uint32_t mips = u32_at(h, dds_offset_mip_count);
    // A count of 0 means the top level alone.
    out.levels = mips ? mips : 1;
    // Depth is still 1 here for anything but a volume, so it adds no levels.
    if (out.levels > gpu_full_chain_levels(out.width, out.height, out.depth))
        return fail(error, dds_offset_mip_count, "more mip levels than the size allows");
    // Tested ahead of the format lookup so that this header gets a reason of its own.
    if ((u32_at(h, 80) & pf::fourcc) && u32_at(h, dds_offset_fourcc) == make_fourcc('D', 'X', '1', '0'))
        return fail(error, dds_offset_fourcc, "a DX10 header is not supported");
    if (!format_from_header(h, out.format))
        return fail(error, (u32_at(h, 80) & pf::fourcc) ? dds_offset_fourcc : dds_offset_pixel_format,
                    "pixel format not supported");

    // The data must hold every face, level and slice.
    uint64_t at = dds_header_size;
    for (uint32_t face = 0; face < out.faces; ++face)
        for (uint32_t level = 0; level < out.levels; ++level) {
            const uint64_t slice = dds_slice_size(out.format, gpu_mip_size(out.width, level), gpu_mip_size(out.height, level));
            const uint32_t slices = gpu_mip_size(out.depth, level);
            // at never passes size, so the subtraction below cannot wrap, and a slice of 0 bytes
            // cannot get to the division. The extent limit keeps the 64-bit product from
            // overflowing.
            if (at + slice * slices > size) {
                // Whole slices that still fit, which places the error at the first one cut short.
                // With 100-byte slices, 4 of them, at = 128 and size = 400, 272 bytes are left:
                // whole is 2 and the offset is 328.
                const uint64_t whole = (size - at) / slice;
                std::string where = "level " + std::to_string(level);
                if (out.faces > 1)
                    where += " of face " + std::to_string(face);
                if (slices > 1)
                    where = "slice " + std::to_string(whole) + " of " + where;
                return fail(error, size_t(at + whole * slice), "the data is short of " + where);
            }
            at += slice * slices;
        }
    // Only what the image needs; bytes after it in the input are accepted and not counted.
    out.data_size = at - dds_header_size;
    return true;
}

// ---- writer

uint64_t dds_data_size(const dds_image_t& image) {
    // Faces and depth follow the resource type, so a depth set on a texture or cube is ignored.
    // Depth shrinks with each level too: a 4x4x4 volume of 32-bit pixels with 2 levels takes 4
    // slices of 64 bytes and 2 of 16, 288 in all.
    const uint32_t faces = image.resource_type == gpu_rtype::cube_texture ? 6 : 1;
    const uint32_t depth = image.resource_type == gpu_rtype::volume_texture ? image.depth : 1;
    uint64_t total = 0;
    for (uint32_t level = 0; level < image.levels; ++level)
        total += dds_slice_size(image.format, gpu_mip_size(image.width, level), gpu_mip_size(image.height, level)) *
                 gpu_mip_size(depth, level);
    return total * faces;
}

std::vector<uint8_t> dds_write(const dds_image_t& image) {
    const uint64_t data_size = dds_data_size(image);
    // No levels, or a format without a slice size, ends here.
    if (data_size == 0)
        return {};
    std::vector<uint8_t> out(dds_header_size, 0);
    put32(out, 0, dds_magic);
    // The header's own size, without the 4-byte magic.
    put32(out, 4, 124);
    uint32_t flags = 0x1 | 0x2 | 0x4 | 0x1000; // caps, height, width, pixel format
    if (image.levels > 1)
        flags |= 0x20000; // mip count
    if (image.resource_type == gpu_rtype::volume_texture)
        flags |= 0x800000; // depth
    put32(out, 8, flags);
    put32(out, dds_offset_height, image.height);
    put32(out, dds_offset_width, image.width);
    put32(out, 20, uint32_t(dds_slice_size(image.format, image.width, image.height))); // linear size
    put32(out, dds_offset_depth, image.resource_type == gpu_rtype::volume_texture ? image.depth : 0);
    put32(out, dds_offset_mip_count, image.levels);
    put32(out, dds_offset_pixel_format, 32);
    bool written = false;
    for (const mask_format_t& m : mask_formats)
        if (m.format == image.format) {
            // Sets the alpha flag whenever there is an alpha mask, since the reader ignores the
            // mask without it: a1r5g5b5 gets 0x40 | 0x1 = 0x41. The alpha-only kind already has a
            // flag the reader accepts.
            put32(out, 80, m.kind | (m.a && m.kind != pf::alpha ? pf::alpha_pixels : 0));
            put32(out, 88, m.bits);
            put32(out, 92, m.r);
            put32(out, 96, m.g);
            put32(out, 100, m.b);
            put32(out, 104, m.a);
            written = true;
        }
    for (uint32_t f : fourcc_formats)
        if (f == image.format) {
            put32(out, 80, pf::fourcc);
            put32(out, dds_offset_fourcc, f);
            written = true;
        }
    // A format can have a slice size and still be in neither table.
    if (!written)
        return {};
    uint32_t caps = 0x1000; // texture
    if (image.levels > 1)
        caps |= 0x8 | 0x400000; // complex, mip map
    uint32_t caps2 = 0;
    if (image.resource_type == gpu_rtype::cube_texture) {
        // Cubes and volumes are marked complex even with a single level.
        caps |= 0x8;
        caps2 = dds_caps2::cubemap | dds_caps2::all_faces;
    } else if (image.resource_type == gpu_rtype::volume_texture) {
        caps |= 0x8;
        caps2 = dds_caps2::volume;
    }
    put32(out, 108, caps);
    put32(out, dds_offset_caps2, caps2);
    // Given data goes in as it is, so it must already be in file order and dds_data_size bytes
    // long for the reader to find every slice.
    if (image.data.empty()) {
        out.resize(size_t(dds_header_size + data_size));
        // i counts from the start of the file. i * 7 alone would repeat every 256 bytes; i / 251
        // shifts it, so offset 128 holds 128 and offset 384 holds 129.
        for (size_t i = dds_header_size; i < out.size(); ++i)
            out[i] = uint8_t(i * 7 + i / 251);
    } else {
        out.insert(out.end(), image.data.begin(), image.data.end());
    }
    return out;
}

} // namespace platform
