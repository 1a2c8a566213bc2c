/*
 * Checks what the device's clear, colour fill and stretch copy do to pixels, by making a call and
 * then reading single pixels, surface fields or counters. Each test borrows the fixture's device
 * with its 640 x 480 back buffer and binds or creates further surfaces. Viewport, scissor and
 * render targets are device state, so a later step in a test works under what an earlier one set.
 * Fills may be queued until a read, and one test measures that through the count of written bytes.
 * Surfaces that a test bound are unbound before it lets go of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "Platform/Gpu/gpu_test_fixture.h"

namespace {

using namespace platform;

// Writes an ARGB word into a pixel of a lockable 32-bit texture level.
void put(gpu_texture_t* t, uint32_t x, uint32_t y, uint32_t word) {
    // The offset uses the pitch the lock reports, since a row may be longer than width * 4 bytes.
    // y is widened to size_t before the multiplication. A failed ASSERT here only leaves this
    // helper, so the calling test runs on.
    gpu_locked_rect_t r;
    ASSERT_EQ(t->lock_rect(0, &r, nullptr, 0), gpu_ok);
    std::memcpy(static_cast<uint8_t*>(r.bits) + size_t(y) * r.pitch + x * 4, &word, 4);
    t->unlock_rect(0);
}

// Narrows the cleared area step by step with a new colour each time, so every pixel tells which
// clear reached it last. The order of the steps matters, because later expectations name colours
// left by earlier clears.
TEST_F(GpuTest, ClearFillsTheViewportOfEveryBoundTarget) {
    gpu_surface_t* back = device->back_buffer();
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target, 0xFF102030, 1.0f, 0), gpu_ok);
    EXPECT_EQ(back->pixel(0, 0), 0xFF102030u);
    EXPECT_EQ(back->pixel(639, 479), 0xFF102030u);

    // The viewport covers columns 100 to 299 and rows 50 to 149. Its far edges are exclusive: 100
    // + 200 = 300 is the first column left alone.
    const gpu_viewport_t v{100, 50, 200, 100, 0, 1};
    ASSERT_EQ(device->set_viewport(&v), gpu_ok);
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target, 0x00000001, 1.0f, 0), gpu_ok);
    EXPECT_EQ(back->pixel(100, 50), 1u);
    EXPECT_EQ(back->pixel(299, 149), 1u);
    EXPECT_EQ(back->pixel(300, 149), 0xFF102030u);
    EXPECT_EQ(back->pixel(99, 50), 0xFF102030u);

    // Rectangles and the scissor rectangle (while its test is on) cut the viewport further.
    const rect_t rects[2] = {{0, 0, 120, 60}, {290, 140, 640, 480}};
    // Cut by the viewport, the first rectangle leaves columns 100 to 119 of rows 50 to 59, the
    // second columns 290 to 299 of rows 140 to 149. Pixel (300, 140) lies in the second rectangle
    // but outside the viewport, so it keeps the very first colour.
    ASSERT_EQ(device->clear(2, rects, gpu_clear::target, 2, 1.0f, 0), gpu_ok);
    EXPECT_EQ(back->pixel(119, 59), 2u);
    EXPECT_EQ(back->pixel(120, 59), 1u);
    EXPECT_EQ(back->pixel(290, 140), 2u);
    EXPECT_EQ(back->pixel(300, 140), 0xFF102030u);
    // Columns 150 to 159 pass the scissor. It starts at row 0, yet row 49 stays untouched because
    // the viewport begins at row 50: both limits apply together.
    const rect_t scissor{150, 0, 160, 480};
    device->set_scissor_rect(&scissor);
    device->set_render_state(gpu_rs::scissortestenable, 1);
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target, 3, 1.0f, 0), gpu_ok);
    EXPECT_EQ(back->pixel(150, 50), 3u);
    EXPECT_EQ(back->pixel(160, 50), 1u);
    EXPECT_EQ(back->pixel(150, 49), 0xFF102030u);

    // A second target in the other channel order gets the same colour.
    device->set_render_state(gpu_rs::scissortestenable, 0);
    gpu_texture_t* t = target_texture(640, 480, gpu_fmt::a8b8g8r8);
    gpu_surface_t* level = nullptr;
    ASSERT_EQ(t->get_surface_level(0, &level), gpu_ok);
    ASSERT_EQ(device->set_render_target(1, level), gpu_ok);
    // The 200 x 100 viewport is still set, since binding target 1 does not reset it. That is why
    // (150, 60) is painted and (0, 0) stays zero. Red 0x11 and blue 0x33 change places in the
    // stored word, while alpha 0x80 stays on top.
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target, 0x80112233, 1.0f, 0), gpu_ok);
    EXPECT_EQ(level->pixel(150, 60), 0x80332211u);
    EXPECT_EQ(level->pixel(0, 0), 0u);
    device->set_render_target(1, nullptr);
    level->release();
    t->release();
    EXPECT_EQ(device->counters().clear, 5u);
}

TEST_F(GpuTest, DepthAndStencilClearsNeedTheirSurface) {
    // Exactly five calls are refused below: no depth surface bound, no flags at all, a rectangle
    // count of 1 with a null array, a stencil clear without stencil bits, and a depth of 1.5,
    // which is above 1.
    const uint64_t refused = device->counters().refused;
    EXPECT_EQ(device->clear(0, nullptr, gpu_clear::zbuffer, 0, 1.0f, 0), gpu_err_invalid_call);
    EXPECT_EQ(device->clear(0, nullptr, 0, 0, 1.0f, 0), gpu_err_invalid_call);
    EXPECT_EQ(device->clear(1, nullptr, gpu_clear::target, 0, 1.0f, 0), gpu_err_invalid_call);
    gpu_surface_t* depth = nullptr;
    ASSERT_EQ(device->create_depth_stencil_surface(640, 480, gpu_fmt::d24x8, 0, 0, 0, &depth), gpu_ok);
    device->set_depth_stencil_surface(depth);
    EXPECT_EQ(device->clear(0, nullptr, gpu_clear::stencil, 0, 1.0f, 5), gpu_err_invalid_call); // no stencil bits
    EXPECT_EQ(device->clear(0, nullptr, gpu_clear::zbuffer, 0, 1.5f, 0), gpu_err_invalid_call);
    EXPECT_EQ(device->counters().refused, refused + 5);
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::zbuffer, 0, 0.5f, 0), gpu_ok);
    EXPECT_EQ(depth->cleared_depth, 0.5f);
    EXPECT_EQ(device->back_buffer()->pixel(0, 0), 0u); // the colour was not asked for
    // Unbinding comes before the release, and the same pointer variable then receives the second
    // surface, so the first reference has to be given back here.
    device->set_depth_stencil_surface(nullptr);
    depth->release();

    ASSERT_EQ(device->create_depth_stencil_surface(640, 480, gpu_fmt::d24s8, 0, 0, 0, &depth), gpu_ok);
    device->set_depth_stencil_surface(depth);
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::zbuffer | gpu_clear::stencil, 0, 1.0f, 7), gpu_ok);
    EXPECT_EQ(depth->cleared_stencil, 7u);
    device->set_depth_stencil_surface(nullptr);
    depth->release();
}

TEST_F(GpuTest, ColorFillPaintsARectangleOfADefaultPoolTarget) {
    gpu_surface_t* back = device->back_buffer();
    const rect_t top{0, 0, 640, 60};
    // The white fill in the middle covers the whole surface, so the black band seen afterwards
    // must come from the third call. The band ends at row 59 because the bottom edge, 60, is
    // exclusive.
    ASSERT_EQ(device->color_fill(back, &top, 0xFF000000), gpu_ok);
    ASSERT_EQ(device->color_fill(back, nullptr, 0xFFFFFFFF), gpu_ok);
    ASSERT_EQ(device->color_fill(back, &top, 0xFF000000), gpu_ok);
    EXPECT_EQ(back->pixel(639, 59), 0xFF000000u);
    EXPECT_EQ(back->pixel(639, 60), 0xFFFFFFFFu);

    // Row 481 is one past the 480 rows. The rectangle is refused as a whole, not trimmed to fit,
    // and the refused calls do not add to color_fill, which stays at 3.
    const rect_t outside{0, 470, 640, 481};
    EXPECT_EQ(device->color_fill(back, &outside, 0), gpu_err_invalid_call);
    gpu_texture_t* managed = texture(4, 4);
    EXPECT_EQ(device->color_fill(managed->level(0), nullptr, 0), gpu_err_invalid_call);
    managed->release();
    EXPECT_EQ(device->counters().color_fill, 3u);
}

TEST_F(GpuTest, StretchRectScalesWithPointOrLinearFiltering) {
    // A 2 x 2 source: black, white / white, black (alpha 255).
    gpu_texture_t* src = texture(2, 2, 1, gpu_usage::dynamic, gpu_fmt::a8r8g8b8, gpu_pool::default_pool);
    put(src, 0, 0, 0xFF000000);
    put(src, 1, 0, 0xFFFFFFFF);
    put(src, 0, 1, 0xFFFFFFFF);
    put(src, 1, 1, 0xFF000000);
    gpu_surface_t* src_level = src->level(0);
    // A dynamic texture is no render target; only targets take a stretch.
    gpu_texture_t* dst = target_texture(8, 8);
    // Pointers from level() are used here without a release of their own and must not outlive the
    // texture, whereas a surface from get_surface_level is released by the tests that ask for it.
    gpu_surface_t* d = dst->level(0);

    // Four target pixels fall on each source texel. Pixel 3 has its centre at 3.5 * 2 / 8 = 0.875
    // and takes texel 0; pixel 4 has it at 1.125 and takes texel 1.
    ASSERT_EQ(device->stretch_rect(src_level, nullptr, d, nullptr, gpu_texf::point), gpu_ok);
    EXPECT_EQ(d->pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(d->pixel(3, 3), 0xFF000000u);
    EXPECT_EQ(d->pixel(4, 0), 0xFFFFFFFFu);
    EXPECT_EQ(d->pixel(7, 7), 0xFF000000u);

    ASSERT_EQ(device->stretch_rect(src_level, nullptr, d, nullptr, gpu_texf::linear), gpu_ok);
    EXPECT_EQ(d->pixel(0, 0), 0xFF000000u); // the edge clamps
    // Pixel 3 samples at 0.875 texels: between black and white, a quarter of the way along each axis.
    const uint32_t mid = d->pixel(3, 3) & 0xFF;
    // With texel centres at 0.5 and 1.5, position 0.875 is 0.375 of the way between them. White
    // then weighs 2 * 0.375 * 0.625 = 0.469, roughly 120 of 255, and the wide bounds leave room
    // for rounding.
    EXPECT_GT(mid, 0x40u);
    EXPECT_LT(mid, 0xC0u);
    EXPECT_EQ(d->pixel(3, 3) >> 24, 0xFFu);
    EXPECT_EQ(d->pixel(4, 4), d->pixel(3, 3)); // the pattern's symmetry survives the filter
    EXPECT_EQ(d->pixel(3, 4), d->pixel(4, 3));
    // Moving one row down swaps the weights of black and white, so the two grey values add up to
    // full white, about 120 + 135.
    EXPECT_EQ((d->pixel(3, 4) & 0xFF) + mid, 255u);

    // Into a rectangle, as the letterbox copy does; the rest stays.
    device->color_fill(d, nullptr, 0xFF0000FF);
    // The band is 8 wide and 4 high, so a texel becomes 4 x 2 pixels. Rows 2 and 5 are its first
    // and last; rows 1 and 6 must keep the blue fill.
    const rect_t band{0, 2, 8, 6};
    ASSERT_EQ(device->stretch_rect(src_level, nullptr, d, &band, gpu_texf::point), gpu_ok);
    EXPECT_EQ(d->pixel(0, 1), 0xFF0000FFu);
    EXPECT_EQ(d->pixel(0, 2), 0xFF000000u);
    EXPECT_EQ(d->pixel(7, 5), 0xFF000000u);
    EXPECT_EQ(d->pixel(0, 6), 0xFF0000FFu);

    // Downscaling a source rectangle.
    const rect_t one{1, 0, 2, 1};
    // The rectangle holds only the white texel at (1, 0). Pixel row 5 samples 5.5 / 8 = 0.6875
    // texels down, past that texel's centre, so pure white shows that the filter does not blend in
    // the black texel below the rectangle.
    ASSERT_EQ(device->stretch_rect(src_level, &one, d, nullptr, gpu_texf::linear), gpu_ok);
    EXPECT_EQ(d->pixel(5, 5), 0xFFFFFFFFu);

    // The four refusals are a rectangle larger than the 2 x 2 source, a surface copied onto
    // itself, a destination that is no render target, and a filter other than those accepted
    // above. The stretch_rect counter holds just the four copies that succeeded.
    const uint64_t refused = device->counters().refused;
    const rect_t bad{0, 0, 3, 3};
    EXPECT_EQ(device->stretch_rect(src_level, &bad, d, nullptr, gpu_texf::point), gpu_err_invalid_call);
    EXPECT_EQ(device->stretch_rect(d, nullptr, d, nullptr, gpu_texf::point), gpu_err_invalid_call);
    EXPECT_EQ(device->stretch_rect(d, nullptr, src_level, nullptr, gpu_texf::point), gpu_err_invalid_call);
    EXPECT_EQ(device->stretch_rect(src_level, nullptr, d, nullptr, gpu_texf::anisotropic), gpu_err_invalid_call);
    EXPECT_EQ(device->counters().refused, refused + 4);
    EXPECT_EQ(device->counters().stretch_rect, 4u);
    src->release();
    dst->release();
}

// Clears, fills and copies from a surface of one colour are put off until the pixels are read, and
// then done in the order they were asked: a frame that nobody reads writes no pixel.
TEST_F(GpuTest, PixelWorkWaitsUntilThePixelsAreRead) {
    constexpr uint64_t whole = 640 * 480 * 4;
    gpu_surface_t* back = device->back_buffer();
    gpu_texture_t* image = target_texture(640, 480);
    gpu_texture_t* swapped = target_texture(640, 480, gpu_fmt::a8b8g8r8);
    gpu_surface_t* level = image->level(0);
    // Bytes are compared with this starting value, so writes made before this point do not matter.
    const uint64_t before = device->counters().pixel_bytes;

    ASSERT_EQ(device->set_render_target(0, level), gpu_ok);
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target, 0xFF102030, 1.0f, 0), gpu_ok);
    const rect_t image_rect{0, 60, 640, 420}, top{0, 0, 640, 60}, bottom{0, 420, 640, 480};
    // The source has one colour at this moment, so the copy can be queued on the back buffer as a
    // fill of rows 60 to 419. With the two bars below it makes the three pending fills.
    ASSERT_EQ(device->stretch_rect(level, nullptr, back, &image_rect, gpu_texf::linear), gpu_ok);
    ASSERT_EQ(device->color_fill(back, &top, 0xFF000000), gpu_ok);
    ASSERT_EQ(device->color_fill(back, &bottom, 0xFF000000), gpu_ok);
    ASSERT_EQ(device->stretch_rect(level, nullptr, swapped->level(0), nullptr, gpu_texf::point), gpu_ok);
    // The source changes colour while copies of it are still pending. They must keep 0xFF102030,
    // the colour at the time of the call, or the back buffer and the swapped texture would show
    // the new one.
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target, 0xFF405060, 1.0f, 0), gpu_ok); // after the copies
    EXPECT_EQ(device->counters().pixel_bytes, before);
    EXPECT_EQ(back->pending_fills(), 3u);

    // Reading one pixel does that surface's work, exactly.
    EXPECT_EQ(back->pixel(0, 59), 0xFF000000u);
    // The three fills cover 60 + 360 + 60 rows without overlap, which is exactly one surface of
    // 1,228,800 bytes. The other two surfaces have not been written yet.
    EXPECT_EQ(device->counters().pixel_bytes, before + whole);
    EXPECT_EQ(back->pixel(320, 60), 0xFF102030u);
    EXPECT_EQ(back->pixel(639, 419), 0xFF102030u);
    EXPECT_EQ(back->pixel(0, 420), 0xFF000000u);
    EXPECT_EQ(swapped->level(0)->pixel(5, 5), 0xFF302010u); // stored in its own channel order
    EXPECT_EQ(level->pixel(639, 479), 0xFF405060u);
    // One surface's worth each for the back buffer, the swapped texture and the image. The image
    // was cleared twice but adds only one, because the second clear covers the first completely.
    EXPECT_EQ(device->counters().pixel_bytes, before + 3 * whole);
    EXPECT_EQ(back->pending_fills(), 0u);

    // A partial clear leaves the target of more than one colour: a copy from it is done at once.
    const gpu_viewport_t corner{0, 0, 10, 10, 0, 1};
    ASSERT_EQ(device->set_viewport(&corner), gpu_ok);
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target, 0xFFFFFFFF, 1.0f, 0), gpu_ok);
    EXPECT_FALSE(level->uniform());
    ASSERT_EQ(device->stretch_rect(level, nullptr, back, nullptr, gpu_texf::none), gpu_ok);
    // The corner clear writes 10 * 10 * 4 = 400 bytes into the source, and the copy then writes
    // the whole back buffer without waiting for a read.
    EXPECT_EQ(device->counters().pixel_bytes, before + 4 * whole + 10 * 10 * 4);
    EXPECT_EQ(back->pixel(9, 9), 0xFFFFFFFFu);
    EXPECT_EQ(back->pixel(10, 10), 0xFF405060u);

    // Surfaces of other formats start as zero bytes, and copy as zero bytes.
    gpu_texture_t* depth_a = target_texture(64, 64, gpu_fmt::r32f);
    gpu_texture_t* depth_b = target_texture(64, 64, gpu_fmt::r32f);
    const uint64_t settled = device->counters().pixel_bytes;
    ASSERT_EQ(device->stretch_rect(depth_a->level(0), nullptr, depth_b->level(0), nullptr, gpu_texf::none), gpu_ok);
    EXPECT_EQ(device->counters().pixel_bytes, settled);
    EXPECT_TRUE(depth_b->level(0)->uniform());
    const uint8_t* bytes = std::as_const(*depth_b->level(0)).bits();
    // A pixel of r32f takes 4 bytes, so 64 * 4 * 64 = 16384 bytes are counted, all of them zero.
    EXPECT_EQ(std::count(bytes, bytes + 64 * 4 * 64, uint8_t(0)), 64 * 4 * 64);

    device->set_render_target(0, back);
    depth_a->release();
    depth_b->release();
    swapped->release();
    image->release();
}

TEST_F(GpuTest, AMultisampledTargetResolvesIntoItsTexture) {
    gpu_surface_t* ms = nullptr;
    // Four samples per pixel are asked for. The stretch to a surface of the same size turns them
    // into one, and the last pixel, (63, 31), shows that the resolve reaches the far corner.
    ASSERT_EQ(device->create_render_target(64, 32, gpu_fmt::a8r8g8b8, 4, 0, 0, &ms), gpu_ok);
    gpu_texture_t* resolve = target_texture(64, 32);
    ASSERT_EQ(device->set_render_target(0, ms), gpu_ok);
    ASSERT_EQ(device->clear(0, nullptr, gpu_clear::target, 0xFF336699, 1.0f, 0), gpu_ok);
    gpu_surface_t* level = nullptr;
    ASSERT_EQ(resolve->get_surface_level(0, &level), gpu_ok);
    ASSERT_EQ(device->stretch_rect(ms, nullptr, level, nullptr, gpu_texf::linear), gpu_ok);
    EXPECT_EQ(level->pixel(63, 31), 0xFF336699u);
    level->release();

    // Depth surfaces copy whole and unfiltered only.
    gpu_surface_t *d1 = nullptr, *d2 = nullptr;
    ASSERT_EQ(device->create_depth_stencil_surface(64, 32, gpu_fmt::d24x8, 0, 0, 0, &d1), gpu_ok);
    ASSERT_EQ(device->create_depth_stencil_surface(64, 32, gpu_fmt::d24x8, 0, 0, 0, &d2), gpu_ok);
    EXPECT_EQ(device->stretch_rect(d1, nullptr, d2, nullptr, gpu_texf::none), gpu_ok);
    EXPECT_EQ(device->stretch_rect(d1, nullptr, d2, nullptr, gpu_texf::linear), gpu_err_invalid_call);
    // A depth surface cannot be copied into a colour target, even though the sizes agree and no
    // filter is used.
    EXPECT_EQ(device->stretch_rect(d1, nullptr, ms, nullptr, gpu_texf::none), gpu_err_invalid_call);
    d1->release();
    d2->release();
    // Target 0 must always hold a surface, so the back buffer takes the place of the multisampled
    // one before that is released.
    device->set_render_target(0, device->back_buffer());
    ms->release();
    resolve->release();
}

} // namespace
