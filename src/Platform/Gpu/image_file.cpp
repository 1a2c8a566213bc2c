/*
 * Builds 2D, cube and volume textures from a DDS image held in memory. Each creator parses the
 * header, compares the request with what the file holds, has the device make an object from the
 * file's own numbers, and then copies the pixels with one source pointer that moves forward
 * through the data. Nothing is converted, so the requested values serve only as checks. Past the
 * argument check the caller's output pointer is null until the last copy is done, so a failure
 * never hands out a half-filled texture.
 */
#include "Platform/Gpu/image_file.h"

#include <cstring>

#include "Platform/Gpu/dds_format.h"
#include "Platform/Gpu/gpu_formats.h"

namespace platform {

// The device's creation without clearing the memory the file fills at once.
struct gpu_image_access {
    // The new memory may hold stale bytes, so the creators below must write every row and its
    // padding before handing the object out.
    static gpu_result texture(gpu_device_t& d, const dds_info_t& i, gpu_texture_t** out) {
        return d.create_texture_filled(i.width, i.height, i.levels, 0, i.format, gpu_pool::managed, out, false);
    }
    static gpu_result cube(gpu_device_t& d, const dds_info_t& i, gpu_cube_texture_t** out) {
        // Cube faces are square, so the width alone gives the size.
        return d.create_cube_texture_filled(i.width, i.levels, 0, i.format, gpu_pool::managed, out, false);
    }
    static gpu_result volume(gpu_device_t& d, const dds_info_t& i, gpu_volume_texture_t** out) {
        return d.create_volume_texture_filled(i.width, i.height, i.depth, i.levels, 0, i.format, gpu_pool::managed,
                                              out, false);
    }
};

namespace {

// The values are matched to the fields of image_info_t by position; reordering that struct would
// mix them up.
image_info_t to_image_info(const dds_info_t& d) {
    return {d.width, d.height, d.depth, d.levels, d.format, d.resource_type, image_file_format_dds};
}

// Nothing is scaled, so a size passes only if it equals the file's or leaves the choice to the
// file. For a file 256 wide, 256, 0 and image_default pass, while 128 fails.
bool size_request_ok(uint32_t requested, uint32_t own) {
    return requested == own || requested == 0 || requested == image_default || requested == image_default_nonpow2 ||
           requested == image_from_file;
}

// What the caller asks must be what the file holds.
bool request_ok(const dds_info_t& d, uint32_t mip_levels, uint32_t usage, uint32_t format, uint32_t pool,
                uint32_t color_key, const void* palette) {
    // A mip_levels of 0 or image_default asks for a complete chain, and none is generated here, so
    // the file must already hold it. A 256x256 file with one level therefore refuses 0 but accepts
    // 1 or image_from_file.
    const bool full_chain = d.levels == gpu_full_chain_levels(d.width, d.height, d.depth);
    const bool levels_ok = mip_levels == d.levels || mip_levels == image_from_file ||
                           ((mip_levels == 0 || mip_levels == image_default) && full_chain);
    const bool format_ok = format == d.format || format == gpu_fmt::unknown || format == gpu_fmt::from_file;
    return levels_ok && format_ok && usage == 0 && pool == gpu_pool::managed && color_key == 0 && !palette;
}

// Copies packed rows of one slice into a surface's rows at its pitch; the padding is cleared.
void copy_rows(const uint8_t* src, uint64_t row_bytes, uint32_t rows, uint8_t* dst, uint32_t pitch) {
    // Without padding the rows lie back to back in both places, so one copy does.
    if (pitch == row_bytes) {
        std::memcpy(dst, src, size_t(row_bytes) * rows);
        return;
    }
    // The pitch must not be smaller than row_bytes, or the padding size would wrap. With 12-byte
    // rows and a pitch of 16, row 2 is read from byte 24, written at byte 32, and bytes 44 to 47
    // are cleared.
    for (uint32_t r = 0; r < rows; ++r) {
        std::memcpy(dst + size_t(r) * pitch, src + size_t(r) * row_bytes, size_t(row_bytes));
        std::memset(dst + size_t(r) * pitch + row_bytes, 0, size_t(pitch - row_bytes));
    }
}

// Copies one level or face of the file into a surface; returns where the next one starts.
const uint8_t* copy_surface(const uint8_t* src, const gpu_format_info_t& format, gpu_surface_t* surface) {
    // Sizes come from the surface's own description, so smaller mip levels need no extra
    // arithmetic. The source advances by packed rows, whatever the surface's pitch is.
    const uint64_t row = gpu_row_bytes(format, surface->desc().width);
    const uint32_t rows = gpu_row_count(format, surface->desc().height);
    copy_rows(src, row, rows, surface->bits(), surface->pitch());
    return src + row * rows;
}

// Reads the file's information, or says why not.
gpu_result read(const void* data, uint32_t size, dds_info_t& info) {
    // A null pointer is the caller's mistake, while contents the parser rejects count as damaged
    // data.
    if (!data)
        return gpu_err_invalid_call;
    return dds_read_info(data, size, info) ? gpu_ok : gpu_err_invalid_data;
}

} // namespace

// A null `out` is allowed and turns the call into a plain check of the file; on failure `out` is
// left untouched.
gpu_result get_image_info_from_file_in_memory(const void* data, uint32_t size, image_info_t* out) {
    dds_info_t info;
    const gpu_result r = read(data, size, info);
    if (gpu_succeeded(r) && out)
        *out = to_image_info(info);
    return r;
}

gpu_result create_texture_from_file_in_memory_ex(gpu_device_t* device, const void* data, uint32_t size,
                                                 uint32_t width, uint32_t height, uint32_t mip_levels, uint32_t usage,
                                                 uint32_t format, uint32_t pool, uint32_t, uint32_t, uint32_t color_key,
                                                 image_info_t* source_info, void* palette, gpu_texture_t** out) {
    if (!device || !out)
        return gpu_err_invalid_call;
    *out = nullptr;
    dds_info_t info;
    if (const gpu_result r = read(data, size, info); gpu_failed(r))
        return r;
    // The kind of texture is checked too: a cube or volume file fails here even if its sizes
    // match.
    if (info.resource_type != gpu_rtype::texture || !size_request_ok(width, info.width) ||
        !size_request_ok(height, info.height) || !request_ok(info, mip_levels, usage, format, pool, color_key, palette))
        return gpu_err_invalid_call;
    gpu_texture_t* t = nullptr;
    if (const gpu_result r = gpu_image_access::texture(*device, info, &t); gpu_failed(r))
        return r;
    // Every format that dds_read_info accepts must also be known to gpu_format_info, since the
    // result is dereferenced directly.
    const gpu_format_info_t& f = *gpu_format_info(info.format);
    const auto* src = static_cast<const uint8_t*>(data) + info.data_offset;
    // Levels are stored largest first with no gaps, so each copy begins where the previous one
    // ended and the order must stay.
    for (uint32_t level = 0; level < info.levels; ++level)
        src = copy_surface(src, f, t->level(level));
    // Filled only on success; an earlier return leaves the caller's struct as it was.
    if (source_info)
        *source_info = to_image_info(info);
    *out = t;
    return gpu_ok;
}

gpu_result create_cube_texture_from_file_in_memory_ex(gpu_device_t* device, const void* data, uint32_t size,
                                                      uint32_t edge, uint32_t mip_levels, uint32_t usage,
                                                      uint32_t format, uint32_t pool, uint32_t, uint32_t,
                                                      uint32_t color_key, image_info_t* source_info, void* palette,
                                                      gpu_cube_texture_t** out) {
    if (!device || !out)
        return gpu_err_invalid_call;
    *out = nullptr;
    dds_info_t info;
    if (const gpu_result r = read(data, size, info); gpu_failed(r))
        return r;
    // One edge length stands for both dimensions and is compared with the file's width.
    if (info.resource_type != gpu_rtype::cube_texture || !size_request_ok(edge, info.width) ||
        !request_ok(info, mip_levels, usage, format, pool, color_key, palette))
        return gpu_err_invalid_call;
    gpu_cube_texture_t* t = nullptr;
    if (const gpu_result r = gpu_image_access::cube(*device, info, &t); gpu_failed(r))
        return r;
    const gpu_format_info_t& f = *gpu_format_info(info.format);
    const auto* src = static_cast<const uint8_t*>(data) + info.data_offset;
    // A DDS cube stores the whole mip chain of one face before the next face, so the face loop
    // must be the outer one.
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < info.levels; ++level)
            src = copy_surface(src, f, t->face_level(face, level));
    if (source_info)
        *source_info = to_image_info(info);
    *out = t;
    return gpu_ok;
}

gpu_result create_volume_texture_from_file_in_memory_ex(gpu_device_t* device, const void* data, uint32_t size,
                                                        uint32_t width, uint32_t height, uint32_t depth,
                                                        uint32_t mip_levels, uint32_t usage, uint32_t format,
                                                        uint32_t pool, uint32_t, uint32_t, uint32_t color_key,
                                                        image_info_t* source_info, void* palette,
                                                        gpu_volume_texture_t** out) {
    if (!device || !out)
        return gpu_err_invalid_call;
    *out = nullptr;
    dds_info_t info;
    if (const gpu_result r = read(data, size, info); gpu_failed(r))
        return r;
    if (info.resource_type != gpu_rtype::volume_texture || !size_request_ok(width, info.width) ||
        !size_request_ok(height, info.height) || !size_request_ok(depth, info.depth) ||
        !request_ok(info, mip_levels, usage, format, pool, color_key, palette))
        return gpu_err_invalid_call;
    gpu_volume_texture_t* t = nullptr;
    if (const gpu_result r = gpu_image_access::volume(*device, info, &t); gpu_failed(r))
        return r;
    const gpu_format_info_t& f = *gpu_format_info(info.format);
    const auto* src = static_cast<const uint8_t*>(data) + info.data_offset;
    // A DDS volume stores all slices of a level before the next, smaller level, so slices form the
    // inner loop.
    for (uint32_t level = 0; level < info.levels; ++level) {
        gpu_locked_box_t box;
        if (gpu_failed(t->lock_box(level, &box, nullptr, 0))) {
            // The texture was not handed out yet, so its only reference is dropped here and the
            // caller's pointer stays null.
            t->release();
            return gpu_err_invalid_call;
        }
        const gpu_volume_texture_t::level_t* v = t->level(level);
        const uint64_t row = gpu_row_bytes(f, v->desc.width);
        const uint32_t rows = gpu_row_count(f, v->desc.height);
        for (uint32_t slice = 0; slice < v->desc.depth; ++slice) {
            // The destination steps by the locked box's slice pitch, while the source steps by the
            // packed slice size, row * rows; the two may differ.
            copy_rows(src, row, rows, static_cast<uint8_t*>(box.bits) + size_t(slice) * box.slice_pitch,
                      uint32_t(box.row_pitch));
            src += row * rows;
        }
        t->unlock_box(level);
    }
    if (source_info)
        *source_info = to_image_info(info);
    *out = t;
    return gpu_ok;
}

} // namespace platform
