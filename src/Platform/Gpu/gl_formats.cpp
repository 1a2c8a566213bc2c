/*
 * Maps a device pixel format number to its OpenGL description and rewrites texels for the formats
 * that cannot upload as stored. A lookup tries one static table first, then the colour target
 * without memory, then the S3TC formats, whose entries are filled on first request in a compressed
 * and a decoded variant. The kind in the entry decides what gl_convert_level does: it expands a4l4
 * bytes itself, passes each dxt block through dxt_decode_block, and returns an empty vector for
 * the other kinds.
 */
#include "Platform/Gpu/gl_formats.h"

#include <cstring>

#include "Platform/Gpu/gpu_types.h"

namespace platform {
namespace {

constexpr GLint R = GL_RED, G = GL_GREEN, B = GL_BLUE, A = GL_ALPHA, ONE = GL_ONE, ZERO = GL_ZERO;

// The swizzle arguments say what a shader reads in red, green, blue and alpha, in that order. Left
// out, they pass the stored channels through; stencil and compare keep their false defaults.
gl_format_t plain(uint32_t format, GLenum internal, GLenum layout, GLenum type, GLint r = R, GLint g = G, GLint b = B,
                  GLint a = A) {
    gl_format_t f;
    f.format = format;
    f.kind = gl_format_kind::plain;
    f.internal = internal;
    f.layout = layout;
    f.type = type;
    f.swizzle[0] = r;
    f.swizzle[1] = g;
    f.swizzle[2] = b;
    f.swizzle[3] = a;
    return f;
}

gl_format_t with_kind(gl_format_t f, gl_format_kind kind) {
    f.kind = kind;
    return f;
}

// Compare defaults to true, so a row must pass false to have the stored depth itself read, as the
// last three rows of the table do.
gl_format_t depth(uint32_t format, GLenum internal, GLenum layout, GLenum type, bool stencil, bool compare = true) {
    gl_format_t f = plain(format, internal, layout, type, R, R, R, R); // a sampled depth repeats in every channel
    f.kind = gl_format_kind::depth;
    f.stencil = stencil;
    f.compare = compare;
    return f;
}

// Every format the device knows, in the platform's numbers.
const gl_format_t* table(uint32_t format) {
    // Static because callers keep pointers and references to the entries. Layout and type describe
    // the bytes in device memory, internal what GL keeps, and the swizzle bridges the two: a8 is
    // stored in red and read back as alpha, while a8l8 keeps luminance in red and alpha in green.
    static const gl_format_t formats[] = {
        plain(gpu_fmt::a8r8g8b8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV),
        plain(gpu_fmt::x8r8g8b8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, R, G, B, ONE),
        plain(gpu_fmt::a8b8g8r8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE),
        plain(gpu_fmt::x8b8g8r8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, R, G, B, ONE),
        plain(gpu_fmt::r8g8b8, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE),
        plain(gpu_fmt::r5g6b5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5),
        plain(gpu_fmt::x1r5g5b5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, R, G, B, ONE),
        plain(gpu_fmt::a1r5g5b5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV),
        plain(gpu_fmt::a4r4g4b4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV),
        plain(gpu_fmt::x4r4g4b4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, R, G, B, ONE),
        plain(gpu_fmt::a8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, ZERO, ZERO, ZERO, R),
        plain(gpu_fmt::a2b10g10r10, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV),
        plain(gpu_fmt::a2r10g10b10, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV),
        plain(gpu_fmt::g16r16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, R, G, ONE, ONE),
        plain(gpu_fmt::a16b16g16r16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT),
        plain(gpu_fmt::l8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, R, R, R, ONE),
        plain(gpu_fmt::a8l8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, R, R, R, G),
        with_kind(plain(gpu_fmt::a4l4, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, R, R, R, G), gl_format_kind::a4l4),
        plain(gpu_fmt::l16, GL_R16, GL_RED, GL_UNSIGNED_SHORT, R, R, R, ONE),
        plain(gpu_fmt::v8u8, GL_RG8_SNORM, GL_RG, GL_BYTE, R, G, ONE, ONE),
        plain(gpu_fmt::q8w8v8u8, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE),
        plain(gpu_fmt::v16u16, GL_RG16_SNORM, GL_RG, GL_SHORT, R, G, ONE, ONE),
        plain(gpu_fmt::q16w16v16u16, GL_RGBA16_SNORM, GL_RGBA, GL_SHORT),
        plain(gpu_fmt::r16f, GL_R16F, GL_RED, GL_HALF_FLOAT, R, ONE, ONE, ONE),
        plain(gpu_fmt::g16r16f, GL_RG16F, GL_RG, GL_HALF_FLOAT, R, G, ONE, ONE),
        plain(gpu_fmt::a16b16g16r16f, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT),
        plain(gpu_fmt::r32f, GL_R32F, GL_RED, GL_FLOAT, R, ONE, ONE, ONE),
        plain(gpu_fmt::g32r32f, GL_RG32F, GL_RG, GL_FLOAT, R, G, ONE, ONE),
        plain(gpu_fmt::a32b32g32r32f, GL_RGBA32F, GL_RGBA, GL_FLOAT),
        depth(gpu_fmt::d16, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false),
        depth(gpu_fmt::d16_lockable, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, false),
        depth(gpu_fmt::d32, GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false),
        depth(gpu_fmt::d32f_lockable, GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, false),
        depth(gpu_fmt::d24x8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false),
        depth(gpu_fmt::d24s8, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, true),
        depth(gpu_fmt::d24x4s4, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, true),
        depth(gpu_fmt::d15s1, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, true),
        // A float depth, kept as GL's float depth (wider than the platform's 24 bits, never coarser).
        depth(gpu_fmt::d24fs8, GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, true),
        depth(gpu_fmt::intz, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, true, false),
        depth(gpu_fmt::df24, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, false),
        depth(gpu_fmt::rawz, GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, false, false),
    };
    // A linear search; the first row with the number wins, and null tells gl_format to try the
    // formats outside the table.
    for (const gl_format_t& f : formats)
        if (f.format == format)
            return &f;
    return nullptr;
}

uint16_t u16_at(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// A 5:6:5 colour widened to 8 bits a channel, as 0x00RRGGBB.
uint32_t rgb565(uint16_t c) {
    // The top bits of each channel are repeated below it, so that full scale stays full scale: 31
    // gives 248 | 7 = 255, and 16 gives 128 | 4 = 132. A plain shift would stop at 248.
    const uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

// The weighted mean of two colours, channel by channel, rounded down. Weights 2 and 1 over 3 turn
// 255 and 0 into 170. The loop stops before bit 24, so the top byte comes out zero and the caller
// must set alpha.
uint32_t mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t d) {
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= (((a >> shift & 0xFF) * wa + (b >> shift & 0xFF) * wb) / d) << shift;
    return out;
}

} // namespace

const gl_format_t& gl_format(uint32_t format, bool s3tc) {
    static const gl_format_t unsupported{};
    static const gl_format_t null_target = with_kind(gl_format_t{}, gl_format_kind::no_memory);
    if (const gl_format_t* f = table(format))
        return *f;
    if (format == gpu_fmt::null_target)
        return null_target;
    const bool dxt1 = format == gpu_fmt::dxt1, dxt3 = format == gpu_fmt::dxt2 || format == gpu_fmt::dxt3,
               dxt5 = format == gpu_fmt::dxt4 || format == gpu_fmt::dxt5;
    if (!dxt1 && !dxt3 && !dxt5)
        return unsupported;
    // One slot for each block layout, since dxt2 shares its layout with dxt3 and dxt4 with dxt5.
    // The slot's format is the number that was asked for first; decoding treats both numbers of a
    // pair alike.
    static gl_format_t compressed[3], decoded[3];
    const int i = dxt1 ? 0 : dxt3 ? 1 : 2;
    // A zero format marks a slot not filled yet. Both variants are filled together, so a later
    // call with the other s3tc value finds its entry ready.
    if (!compressed[i].format) {
        static const GLenum internals[3] = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
                                            GL_COMPRESSED_RGBA_S3TC_DXT5_EXT};
        compressed[i] = plain(format, internals[i], GL_RGBA, GL_UNSIGNED_BYTE);
        compressed[i].kind = gl_format_kind::compressed;
        // The layout matches the 0xAARRGGBB words that dxt_decode_block writes, so the two must
        // change together.
        decoded[i] = plain(format, GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV);
        decoded[i].kind = gl_format_kind::dxt;
    }
    return s3tc ? compressed[i] : decoded[i];
}

// These are the table's rows that pair an internal format holding alpha with a swizzle of ONE for
// alpha. The swizzle only affects sampling, which is why blending needs this separate answer; a
// new row of that sort belongs here too.
bool gl_format_alpha_unkept(uint32_t format) {
    return format == gpu_fmt::x8r8g8b8 || format == gpu_fmt::x8b8g8r8 || format == gpu_fmt::x1r5g5b5 ||
           format == gpu_fmt::x4r4g4b4;
}

void dxt_decode_block(const uint8_t* block, uint32_t format, uint32_t out[16]) {
    const bool dxt1 = format == gpu_fmt::dxt1;
    // In the 16-byte layouts the first 8 bytes hold alpha and the colour part follows.
    const uint8_t* colour = dxt1 ? block : block + 8;
    const uint16_t c0 = u16_at(colour), c1 = u16_at(colour + 2);
    const uint32_t a = rgb565(c0), b = rgb565(c1);
    uint32_t palette[4] = {a | 0xFF000000u, b | 0xFF000000u, 0, 0};
    // The order of the packed 16-bit endpoints selects the palette, so they are compared before
    // widening. Only DXT1 has the three-colour form; with the other formats the order means
    // nothing and four colours are used.
    if (!dxt1 || c0 > c1) {
        palette[2] = mix(a, b, 2, 1, 3) | 0xFF000000u;
        palette[3] = mix(a, b, 1, 2, 3) | 0xFF000000u;
    } else {
        palette[2] = mix(a, b, 1, 1, 2) | 0xFF000000u;
        palette[3] = 0; // transparent black
    }
    uint32_t indices;
    std::memcpy(&indices, colour + 4, 4);
    // Two bits a texel, lowest first: texel 5 takes bits 10 and 11.
    for (int t = 0; t < 16; ++t)
        out[t] = palette[(indices >> (2 * t)) & 3];
    if (dxt1)
        return;
    // Explicit alpha, four bits a texel with the low nibble first: texel 5 is the high nibble of
    // byte 2. Multiplying by 17 spreads 0 to 15 over 0 to 255 exactly.
    if (format == gpu_fmt::dxt2 || format == gpu_fmt::dxt3) {
        for (int t = 0; t < 16; ++t) {
            const uint32_t nibble = (block[t / 2] >> ((t % 2) * 4)) & 0xF;
            out[t] = (out[t] & 0x00FFFFFFu) | (nibble * 17) << 24;
        }
        return;
    }
    const uint32_t a0 = block[0], a1 = block[1];
    uint32_t alphas[8] = {a0, a1};
    // The endpoints' order picks the ramp. With a0 = 200 and a1 = 60 six steps lie between them,
    // the first (6 * 200 + 60) / 7 = 180. Otherwise, equal endpoints included, four steps fill
    // entries 2 to 5, and the last two are fixed at 0 and 255.
    if (a0 > a1) {
        for (uint32_t k = 1; k < 7; ++k)
            alphas[k + 1] = ((7 - k) * a0 + k * a1) / 7;
    } else {
        for (uint32_t k = 1; k < 5; ++k)
            alphas[k + 1] = ((5 - k) * a0 + k * a1) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
    // Sixteen 3-bit indices fill 48 bits, and some straddle a byte boundary, so the six bytes are
    // joined before any index is taken. Texel 15 uses bits 45 to 47.
    uint64_t bits = 0;
    for (int k = 0; k < 6; ++k)
        bits |= uint64_t(block[2 + k]) << (8 * k);
    for (int t = 0; t < 16; ++t)
        out[t] = (out[t] & 0x00FFFFFFu) | alphas[(bits >> (3 * t)) & 7] << 24;
}

std::vector<uint8_t> gl_convert_level(const gl_format_t& f, const uint8_t* bits, uint32_t pitch, uint32_t width,
                                      uint32_t height) {
    std::vector<uint8_t> out;
    if (f.kind == gl_format_kind::a4l4) {
        out.resize(size_t(width) * height * 2);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                // Rows are read at the device's pitch but written without padding. The byte 0xA5
                // becomes luminance 5 * 17 = 85 in red and alpha 10 * 17 = 170 in green, the order
                // the format's swizzle expects.
                const uint8_t v = bits[size_t(y) * pitch + x];
                out[(size_t(y) * width + x) * 2] = uint8_t((v & 0xF) * 17);
                out[(size_t(y) * width + x) * 2 + 1] = uint8_t((v >> 4) * 17);
            }
    } else if (f.kind == gl_format_kind::dxt) {
        const uint32_t block_bytes = f.format == gpu_fmt::dxt1 ? 8 : 16;
        out.resize(size_t(width) * height * 4);
        // Block counts round up, so a 5 by 2 level reads two blocks in one row. Here pitch steps
        // over a whole row of blocks, not a row of texels.
        for (uint32_t by = 0; by < (height + 3) / 4; ++by)
            for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
                uint32_t texels[16];
                dxt_decode_block(bits + size_t(by) * pitch + size_t(bx) * block_bytes, f.format, texels);
                for (uint32_t t = 0; t < 16; ++t) {
                    const uint32_t x = bx * 4 + t % 4, y = by * 4 + t / 4;
                    // A block at the right or bottom edge can reach past the level; those texels
                    // are dropped, since writing them would land in the next row or beyond the
                    // buffer.
                    if (x < width && y < height)
                        std::memcpy(&out[(size_t(y) * width + x) * 4], &texels[t], 4);
                }
            }
    }
    return out;
}

} // namespace platform
