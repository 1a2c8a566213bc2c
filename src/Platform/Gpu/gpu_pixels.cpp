// The pixel operations: clear, colour fill and stretch on CPU pixels of 32-bit colour surfaces. Fills
// are put off until the pixels are read, and so are copies from a surface of one value; other copies
// read their source at once.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_formats.h"

namespace platform {
namespace {

// Carries out the device's clear, colour fill and stretch calls. Each entry point checks its
// arguments before it counts the call, hands it to the backend if there is one and applies it to
// the CPU pixels, so a refused call reaches none of these steps. Clear and colour fill end in
// fill; a stretch between surfaces without depth ends in stretch_pixels, which puts off a fill or
// copies and resamples rows. Rectangles leave out their right and bottom edges.
bool empty(const rect_t& r) { return r.left >= r.right || r.top >= r.bottom; }

// Rectangles that do not meet give an inverted result, which empty() reports: {0, 0, 10, 10} and
// {20, 0, 30, 10} give left 20 and right 10. Intersecting that again can only raise left and top
// and lower right and bottom, so it stays empty.
rect_t intersect(const rect_t& a, const rect_t& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

rect_t whole(const gpu_surface_t& s) { return {0, 0, int32_t(s.desc().width), int32_t(s.desc().height)}; }

// The order matters: a rectangle that is not empty and starts at 0 or later has positive right and
// bottom edges, so the casts to unsigned cannot turn a negative edge into a huge one.
bool inside(const rect_t& r, const gpu_surface_t& s) {
    return !empty(r) && r.left >= 0 && r.top >= 0 && uint32_t(r.right) <= s.desc().width &&
           uint32_t(r.bottom) <= s.desc().height;
}

// A colour word (alpha, red, green, blue from the top byte down) as a format stores it, and back.
bool red_blue_swapped(uint32_t format) { return format == gpu_fmt::a8b8g8r8 || format == gpu_fmt::x8b8g8r8; }

// Its own inverse, so it serves both directions: 0xFF112233 becomes 0xFF332211 and back, with
// alpha and green in place.
uint32_t swap_red_blue(uint32_t c) { return (c & 0xFF00FF00u) | (c >> 16 & 0xFF) | (c & 0xFF) << 16; }

uint32_t to_stored(uint32_t argb, uint32_t format) { return red_blue_swapped(format) ? swap_red_blue(argb) : argb; }
uint32_t to_argb(uint32_t stored, uint32_t format) { return red_blue_swapped(format) ? swap_red_blue(stored) : stored; }

// Put off until the pixels are read (gpu_surface_t::fill_later).
void fill(gpu_surface_t& s, const rect_t& r, uint32_t argb) {
    if (gpu_format_is_color32(s.desc().format) && !empty(r))
        s.fill_later(r, to_stored(argb, s.desc().format));
}

uint32_t read_argb(const gpu_surface_t& s, int32_t x, int32_t y) { return to_argb(s.pixel(uint32_t(x), uint32_t(y)), s.desc().format); }

// Bilinear blend of four colours, channel by channel, rounded.
uint32_t blend(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, float tx, float ty) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = float(c00 >> shift & 0xFF), b = float(c10 >> shift & 0xFF);
        const float c = float(c01 >> shift & 0xFF), d = float(c11 >> shift & 0xFF);
        // tx weighs the right column and ty the bottom row. With 0 on the left, 255 on the right
        // and tx 0.5, both rows give 127.5, which lround below takes to 128.
        const float top = a + (b - a) * tx, bottom = c + (d - c) * tx;
        const float v = top + (bottom - top) * ty;
        out |= uint32_t(std::lround(std::clamp(v, 0.0f, 255.0f))) << shift;
    }
    return out;
}

// Needs rectangles already checked to be non-empty and inside their surfaces: the scales divide by
// the destination size and the row copies do no bounds checks.
void stretch_pixels(const gpu_surface_t& src, const rect_t& sr, gpu_surface_t& dst, const rect_t& dr, uint32_t filter,
                    gpu_counters_t& counters) {
    const uint32_t sf = src.desc().format, df = dst.desc().format;
    if (!src.byte_pixels() && !gpu_format_is_color32(sf))
        return; // block formats and formats without memory copy nothing
    const int32_t sw = sr.right - sr.left, sh = sr.bottom - sr.top;
    const int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    const bool color = gpu_format_is_color32(sf) && gpu_format_is_color32(df);
    // Other formats: bytes are copied when nothing converts or scales.
    if (!color && (sf != df || sw != dw || sh != dh || !src.byte_pixels()))
        return;
    if (src.uniform()) {
        // One value everywhere: every filter gives it back (a blend of equal colours is that colour),
        // so the copy is a fill, put off like one.
        dst.fill_later(dr, color ? to_stored(to_argb(src.uniform_word(), sf), df) : 0);
        return;
    }
    // Both bits() calls carry out the fills put off so far. The destination needs this before it
    // is written, or an older fill would later overwrite the copy. Its non-const bits() also ends
    // its uniform state and raises the write generation of a containing texture; the const one
    // used for the source does neither.
    const uint8_t* from = src.bits();
    uint8_t* to = dst.bits();
    if (!from || !to)
        return;
    counters.pixel_bytes += size_t(dw) * size_t(dh) * (color ? 4 : src.byte_pixels());
    if (!color) {
        const size_t bpp = src.byte_pixels();
        for (int32_t y = 0; y < sh; ++y)
            std::memmove(to + size_t(dr.top + y) * dst.pitch() + size_t(dr.left) * bpp,
                         from + size_t(sr.top + y) * src.pitch() + size_t(sr.left) * bpp, size_t(sw) * bpp);
        return;
    }
    if (sw == dw && sh == dh && red_blue_swapped(sf) == red_blue_swapped(df)) {
        // Unscaled, every filter samples each pixel's own centre: the words copy as they are.
        for (int32_t y = 0; y < sh; ++y)
            std::memcpy(to + size_t(dr.top + y) * dst.pitch() + size_t(dr.left) * 4,
                        from + size_t(sr.top + y) * src.pitch() + size_t(sr.left) * 4, size_t(sw) * 4);
        return;
    }
    // Source pixels per destination pixel. Going from 4 wide to 2 gives 2.0, so destination pixel
    // 0 samples at 1.0: linear blends source pixels 0 and 1 half and half, and the other filters
    // take pixel 1.
    const float scale_x = float(sw) / float(dw), scale_y = float(sh) / float(dh);
    for (int32_t y = 0; y < dh; ++y) {
        uint8_t* row = to + size_t(dr.top + y) * dst.pitch();
        for (int32_t x = 0; x < dw; ++x) {
            // Sample at the destination pixel's centre mapped into the source rectangle.
            const float fx = (float(x) + 0.5f) * scale_x, fy = (float(y) + 0.5f) * scale_y;
            uint32_t argb;
            if (filter == gpu_texf::linear) {
                const float px = fx - 0.5f, py = fy - 0.5f;
                // floor, not a cast, because px can be negative: from 2 wide to 4, pixel 0 has px
                // -0.25, which gives x0f -1 and tx 0.75. A cast would give 0 and a negative
                // weight.
                const float x0f = std::floor(px), y0f = std::floor(py);
                const float tx = px - x0f, ty = py - y0f;
                // Clamping to the source rectangle, not the surface, keeps pixels beside it out of
                // the blend. In the example above both columns become 0, so the edge pixel is
                // repeated.
                const int32_t x0 = std::clamp(int32_t(x0f), 0, sw - 1), x1 = std::clamp(int32_t(x0f) + 1, 0, sw - 1);
                const int32_t y0 = std::clamp(int32_t(y0f), 0, sh - 1), y1 = std::clamp(int32_t(y0f) + 1, 0, sh - 1);
                argb = blend(read_argb(src, sr.left + x0, sr.top + y0), read_argb(src, sr.left + x1, sr.top + y0),
                             read_argb(src, sr.left + x0, sr.top + y1), read_argb(src, sr.left + x1, sr.top + y1), tx,
                             ty);
            } else {
                // fx is never negative, so the cast rounds down; min guards the last pixel against
                // float rounding up to the source size.
                const int32_t sx = std::min(int32_t(fx), sw - 1), sy = std::min(int32_t(fy), sh - 1);
                argb = read_argb(src, sr.left + sx, sr.top + sy);
            }
            const uint32_t word = to_stored(argb, df);
            std::memcpy(row + size_t(dr.left + x) * 4, &word, 4);
        }
    }
}

} // namespace

gpu_result gpu_device_t::clear(uint32_t count, const rect_t* rects, uint32_t flags, uint32_t color, float z,
                               uint32_t stencil) {
    const uint32_t known = gpu_clear::target | gpu_clear::zbuffer | gpu_clear::stencil;
    if (flags == 0 || (flags & ~known) || (count > 0 && !rects))
        return refuse();
    gpu_surface_t* depth = state_.depth_stencil;
    const gpu_format_info_t* depth_info = depth ? gpu_format_info(depth->desc().format) : nullptr;
    if ((flags & (gpu_clear::zbuffer | gpu_clear::stencil)) && !depth)
        return refuse();
    if ((flags & gpu_clear::stencil) && !(depth_info && depth_info->stencil))
        return refuse();
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if ((flags & gpu_clear::zbuffer) && !(z >= 0.0f && z <= 1.0f))
        return refuse();
    ++counters_->clear;
    if (backend_)
        backend_->clear(*this, count, rects, flags, color, z, stencil);
    if (flags & gpu_clear::zbuffer)
        depth->cleared_depth = z;
    if (flags & gpu_clear::stencil)
        depth->cleared_stencil = stencil;
    if (!(flags & gpu_clear::target))
        return gpu_ok;
    const gpu_viewport_t& v = state_.viewport;
    rect_t area{int32_t(v.x), int32_t(v.y), int32_t(v.x + v.width), int32_t(v.y + v.height)};
    if (state_.render_states[gpu_rs::scissortestenable])
        area = intersect(area, state_.scissor);
    for (gpu_surface_t* target : state_.render_targets) {
        if (!target)
            continue;
        // Targets are clipped one by one because the area may reach past a target's edges: a
        // viewport of 800 by 600 at the origin leaves {0, 0, 256, 256} on a target of 256 by 256.
        const rect_t bounded = intersect(area, whole(*target));
        if (count == 0)
            fill(*target, bounded, color);
        for (uint32_t i = 0; i < count; ++i)
            fill(*target, intersect(bounded, rects[i]), color);
    }
    return gpu_ok;
}

gpu_result gpu_device_t::color_fill(gpu_surface_t* surface, const rect_t* rect, uint32_t color) {
    if (!surface || surface->desc().pool != gpu_pool::default_pool ||
        !(surface->desc().usage & gpu_usage::render_target))
        return refuse();
    const rect_t r = rect ? *rect : whole(*surface);
    // Unlike clear, which clips, a rectangle reaching outside the surface refuses the whole call.
    if (!inside(r, *surface))
        return refuse();
    ++counters_->color_fill;
    if (backend_)
        backend_->color_fill(*this, *surface, r, color);
    fill(*surface, r, color);
    return gpu_ok;
}

gpu_result gpu_device_t::stretch_rect(gpu_surface_t* source, const rect_t* source_rect, gpu_surface_t* dest,
                                      const rect_t* dest_rect, uint32_t filter) {
    if (!source || !dest || source == dest || filter > gpu_texf::linear ||
        source->desc().pool != gpu_pool::default_pool || dest->desc().pool != gpu_pool::default_pool)
        return refuse();
    const bool source_depth = source->desc().usage & gpu_usage::depth_stencil;
    const bool dest_depth = dest->desc().usage & gpu_usage::depth_stencil;
    if (source_depth || dest_depth) {
        // Depth surfaces copy whole, unscaled, unfiltered and unconverted, and hold no pixels here.
        if (!source_depth || !dest_depth || source_rect || dest_rect || filter != gpu_texf::none ||
            source->desc().width != dest->desc().width || source->desc().height != dest->desc().height ||
            source->desc().format != dest->desc().format)
            return refuse();
        ++counters_->stretch_rect;
        if (backend_) {
            const rect_t whole_surface = whole(*source);
            backend_->stretch_rect(*this, *source, whole_surface, *dest, whole_surface, filter);
        }
        return gpu_ok;
    }
    if (!(dest->desc().usage & gpu_usage::render_target))
        return refuse();
    const rect_t sr = source_rect ? *source_rect : whole(*source);
    const rect_t dr = dest_rect ? *dest_rect : whole(*dest);
    if (!inside(sr, *source) || !inside(dr, *dest))
        return refuse();
    ++counters_->stretch_rect;
    if (backend_)
        backend_->stretch_rect(*this, *source, sr, *dest, dr, filter);
    // Format pairs that stretch_pixels does not handle leave the destination's CPU pixels alone,
    // and the call still succeeds.
    stretch_pixels(*source, sr, *dest, dr, filter, *counters_);
    return gpu_ok;
}

} // namespace platform
