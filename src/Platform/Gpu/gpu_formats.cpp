/*
 * Answers what memory a pixel format takes and what it is called, from one constant table scanned
 * in order. The row helpers take a table entry rather than a format number, so a caller looks the
 * format up first and must deal with a null result before measuring. Row bytes times row count
 * then gives the size of one tightly packed level. Nothing here keeps mutable state.
 */
#include "Platform/Gpu/gpu_formats.h"

#include <cctype>
#include <cstdio>

#include "Platform/Gpu/gpu_types.h"

namespace platform {
namespace {

// Either the bits per pixel or the block bytes are nonzero in each entry, except NULL, which has
// neither, so its rows measure 0 bytes. A nonzero block size is what switches the row helpers to 4
// x 4 block arithmetic. Entries with stencil are marked as depth too.
const gpu_format_info_t formats[] = {
    {gpu_fmt::r8g8b8, "R8G8B8", 24, 0, false, false},
    {gpu_fmt::a8r8g8b8, "A8R8G8B8", 32, 0, false, false},
    {gpu_fmt::x8r8g8b8, "X8R8G8B8", 32, 0, false, false},
    {gpu_fmt::r5g6b5, "R5G6B5", 16, 0, false, false},
    {gpu_fmt::x1r5g5b5, "X1R5G5B5", 16, 0, false, false},
    {gpu_fmt::a1r5g5b5, "A1R5G5B5", 16, 0, false, false},
    {gpu_fmt::a4r4g4b4, "A4R4G4B4", 16, 0, false, false},
    {gpu_fmt::r3g3b2, "R3G3B2", 8, 0, false, false},
    {gpu_fmt::a8, "A8", 8, 0, false, false},
    {gpu_fmt::a8r3g3b2, "A8R3G3B2", 16, 0, false, false},
    {gpu_fmt::x4r4g4b4, "X4R4G4B4", 16, 0, false, false},
    {gpu_fmt::a2b10g10r10, "A2B10G10R10", 32, 0, false, false},
    {gpu_fmt::a8b8g8r8, "A8B8G8R8", 32, 0, false, false},
    {gpu_fmt::x8b8g8r8, "X8B8G8R8", 32, 0, false, false},
    {gpu_fmt::g16r16, "G16R16", 32, 0, false, false},
    {gpu_fmt::a2r10g10b10, "A2R10G10B10", 32, 0, false, false},
    {gpu_fmt::a16b16g16r16, "A16B16G16R16", 64, 0, false, false},
    {gpu_fmt::a8p8, "A8P8", 16, 0, false, false},
    {gpu_fmt::p8, "P8", 8, 0, false, false},
    {gpu_fmt::l8, "L8", 8, 0, false, false},
    {gpu_fmt::a8l8, "A8L8", 16, 0, false, false},
    {gpu_fmt::a4l4, "A4L4", 8, 0, false, false},
    {gpu_fmt::v8u8, "V8U8", 16, 0, false, false},
    {gpu_fmt::l6v5u5, "L6V5U5", 16, 0, false, false},
    {gpu_fmt::x8l8v8u8, "X8L8V8U8", 32, 0, false, false},
    {gpu_fmt::q8w8v8u8, "Q8W8V8U8", 32, 0, false, false},
    {gpu_fmt::v16u16, "V16U16", 32, 0, false, false},
    {gpu_fmt::a2w10v10u10, "A2W10V10U10", 32, 0, false, false},
    {gpu_fmt::d16_lockable, "D16_LOCKABLE", 16, 0, true, false},
    {gpu_fmt::d32, "D32", 32, 0, true, false},
    {gpu_fmt::d15s1, "D15S1", 16, 0, true, true},
    {gpu_fmt::d24s8, "D24S8", 32, 0, true, true},
    {gpu_fmt::d24x8, "D24X8", 32, 0, true, false},
    {gpu_fmt::d24x4s4, "D24X4S4", 32, 0, true, true},
    {gpu_fmt::d16, "D16", 16, 0, true, false},
    {gpu_fmt::l16, "L16", 16, 0, false, false},
    {gpu_fmt::d32f_lockable, "D32F_LOCKABLE", 32, 0, true, false},
    {gpu_fmt::d24fs8, "D24FS8", 32, 0, true, true},
    {gpu_fmt::q16w16v16u16, "Q16W16V16U16", 64, 0, false, false},
    {gpu_fmt::r16f, "R16F", 16, 0, false, false},
    {gpu_fmt::g16r16f, "G16R16F", 32, 0, false, false},
    {gpu_fmt::a16b16g16r16f, "A16B16G16R16F", 64, 0, false, false},
    {gpu_fmt::r32f, "R32F", 32, 0, false, false},
    {gpu_fmt::g32r32f, "G32R32F", 64, 0, false, false},
    {gpu_fmt::a32b32g32r32f, "A32B32G32R32F", 128, 0, false, false},
    {gpu_fmt::cxv8u8, "CxV8U8", 16, 0, false, false},
    {gpu_fmt::dxt1, "DXT1", 0, 8, false, false},
    {gpu_fmt::dxt2, "DXT2", 0, 16, false, false},
    {gpu_fmt::dxt3, "DXT3", 0, 16, false, false},
    {gpu_fmt::dxt4, "DXT4", 0, 16, false, false},
    {gpu_fmt::dxt5, "DXT5", 0, 16, false, false},
    // Vendor formats: depth textures the shaders can sample, and a colour target without memory.
    {gpu_fmt::intz, "INTZ", 32, 0, true, true},
    {gpu_fmt::df24, "DF24", 32, 0, true, false},
    {gpu_fmt::rawz, "RAWZ", 32, 0, true, false},
    {gpu_fmt::null_target, "NULL", 0, 0, false, false},
};

} // namespace

const gpu_format_info_t* gpu_format_info(uint32_t format) {
    for (const gpu_format_info_t& f : formats)
        if (f.format == format)
            return &f;
    return nullptr;
}

// The result points either at the table's own string or into scratch, so it must not outlive the
// caller's buffer. Scratch is written only for a format the table lacks.
const char* gpu_format_name(uint32_t format, char (&scratch)[16]) {
    if (const gpu_format_info_t* f = gpu_format_info(format))
        return f->name;
    bool letters = true;
    // The lowest byte is the first character: 0x34333231 reads as "1234". Digits pass as well as
    // letters, while a small number such as 7 fails on its zero bytes and is printed in decimal.
    // The mask keeps the argument in the range isalnum accepts.
    for (int i = 0; i < 4; ++i)
        letters = letters && std::isalnum(int((format >> (8 * i)) & 0xFF));
    if (letters)
        std::snprintf(scratch, sizeof scratch, "%c%c%c%c", char(format), char(format >> 8), char(format >> 16),
                      char(format >> 24));
    else
        std::snprintf(scratch, sizeof scratch, "%u", format);
    return scratch;
}

// Bit depth alone would not do as the test: A2R10G10B10 and D24S8 also take 32 bits but do not
// have four 8-bit channels.
bool gpu_format_is_color32(uint32_t format) {
    return format == gpu_fmt::a8r8g8b8 || format == gpu_fmt::x8r8g8b8 || format == gpu_fmt::a8b8g8r8 ||
           format == gpu_fmt::x8b8g8r8;
}

uint64_t gpu_row_bytes(const gpu_format_info_t& info, uint32_t width) {
    if (info.block_bytes) {
        // Partial blocks count whole: a DXT1 row 5 pixels wide takes (5 + 3) / 4 = 2 blocks, 16
        // bytes. Widening before the addition keeps a huge width from wrapping.
        const uint64_t blocks = (uint64_t(width) + 3) / 4;
        // A width of 0 still takes one block.
        return (blocks ? blocks : 1) * info.block_bytes;
    }
    // Rounded up to whole bytes, with no padding between rows: 3 pixels of R8G8B8 take 9 bytes.
    return (uint64_t(width) * info.bits_per_pixel + 7) / 8;
}

uint32_t gpu_row_count(const gpu_format_info_t& info, uint32_t height) {
    if (info.block_bytes)
        return height ? (height + 3) / 4 : 1;
    return height;
}

uint32_t gpu_full_chain_levels(uint32_t width, uint32_t height, uint32_t depth) {
    // The largest dimension decides the length, as the smaller ones stay at 1 once they reach it.
    // 256 x 64 halves eight times, giving 9 levels; 5 goes to 2 and 1, giving 3. Sizes of 0 give
    // one level.
    uint32_t largest = width > height ? width : height;
    largest = largest > depth ? largest : depth;
    uint32_t levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

} // namespace platform
