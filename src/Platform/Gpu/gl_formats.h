#pragma once
// The pixel formats of the graphics device as OpenGL stores them: for each, the GL internal format,
// the layout in which the device's memory uploads as it is (no copy), and a swizzle that gives the
// platform's sampled values (channels a format lacks read as 1; luminance repeats in red, green and
// blue; A8 reads black with its alpha). A few formats GL lacks are converted on upload; the rest are
// named unsupported and their textures read black.
#include <cstdint>
#include <vector>

#include "Platform/Gpu/gl_api.h"
#include "Platform/Gpu/gpu_types.h"

namespace platform {

enum class gl_format_kind : uint8_t {
    plain,      // uploads as stored
    compressed, // S3TC blocks, when the context offers them
    depth,      // depth (and stencil) surfaces and depth textures
    a4l4,       // converted to two bytes per texel
    dxt,        // S3TC blocks the context cannot take: decoded to 32-bit colour
    no_memory,  // a colour target without memory (NULL)
    unsupported,
};

struct gl_format_t {
    uint32_t format = 0; // the device's number
    gl_format_kind kind = gl_format_kind::unsupported;
    GLenum internal = 0, layout = 0, type = 0; // after conversion, for converted kinds
    GLint swizzle[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
    bool stencil = false; // a depth format with stencil (the GL surface always has it when it can)
    // A depth texture that a read compares with the coordinate's depth (0 or 1, filtered between texels
    // where the sampler filters linearly), as the platform's drivers read the plain depth formats; the
    // vendor formats (INTZ, DF24, RAWZ) read the depth itself.
    bool compare = false;
};

// The format's GL form; s3tc: the context takes S3TC blocks. Never null: an unknown format is
// unsupported.
const gl_format_t& gl_format(uint32_t format, bool s3tc);

// Whether a texture of the format compares when read (gl_format_t::compare), asked at every draw.
constexpr bool gl_format_compares(uint32_t format) {
    return format == gpu_fmt::d16 || format == gpu_fmt::d16_lockable || format == gpu_fmt::d24x8 ||
           format == gpu_fmt::d24s8 || format == gpu_fmt::d32 || format == gpu_fmt::d24fs8 ||
           format == gpu_fmt::d32f_lockable;
}

// A format without alpha that GL stores with an alpha channel (X8R8G8B8, X8B8G8R8, X1R5G5B5,
// X4R4G4B4): the channel keeps whatever is written, and blending must read the destination's alpha as
// 1 where the platform's has none. Formats GL stores without alpha read 1 by themselves.
bool gl_format_alpha_unkept(uint32_t format);

// The 16 texels of one S3TC block (DXT1 8 bytes; DXT2/3 and DXT4/5 16 bytes) as 0xAARRGGBB words, row
// by row. DXT1 blocks whose first colour is not above the second have the transparent black fourth
// colour.
void dxt_decode_block(const uint8_t* block, uint32_t format, uint32_t out[16]);

// A level's texels converted for upload (a4l4 and dxt kinds): rows of width texels, tightly packed.
// `pitch` is the device memory's row pitch (in bytes, rows of blocks for S3TC).
std::vector<uint8_t> gl_convert_level(const gl_format_t& f, const uint8_t* bits, uint32_t pitch, uint32_t width,
                                      uint32_t height);

} // namespace platform
