/*
 * Follows a render target through its life on the test device: creation as plain, multisampled and
 * depth targets, then resolve, release, loss and reset. The tests read the target's public fields
 * and surface descriptions, and check side effects through device-wide numbers. The running
 * stretch_rect count shows whether resolve copied anything, and the census of live objects shows
 * whether replaced ones are gone. A target can only be created while the device is up, so the
 * fixture starts it first, and the last test shuts it down again to see creation refused.
 */
#include <gtest/gtest.h>

#include "Render/render_target.h"
#include "render_fixture.h"

namespace {

namespace gpu = platform;
namespace fmt = platform::gpu_fmt;
constexpr uint32_t colour = gpu::gpu_usage::render_target;
constexpr uint32_t depth = gpu::gpu_usage::depth_stencil;

class RenderTarget : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        // A fatal failure here keeps the test body from running, so the tests may use gpu()
        // without checking it.
        ASSERT_TRUE(start());
    }
};

TEST_F(RenderTarget, APlainTargetIsAOneLevelTextureAndItsTopSurface) {
    qorrender::render_target_t target;
    ASSERT_TRUE(target.create(320, 180, fmt::a8r8g8b8, colour, 0, 42));
    EXPECT_EQ(target.width, 320);
    EXPECT_EQ(target.height, 180);
    EXPECT_EQ(target.format, fmt::a8r8g8b8);
    EXPECT_EQ(target.usage, colour);
    EXPECT_EQ(target.tag, 42u);
    ASSERT_NE(target.texture, nullptr);
    EXPECT_EQ(target.texture->get_level_count(), 1u);
    EXPECT_EQ(target.texture->pool(), gpu::gpu_pool::default_pool);
    EXPECT_EQ(target.texture->usage(), colour);
    EXPECT_EQ(target.surface, target.texture->level(0));
    EXPECT_EQ(target.surface->desc().width, 320u);

    // The counter keeps running over the life of the device, so the test compares it with a
    // snapshot and not with zero.
    const uint64_t copies = gpu().counters().stretch_rect;
    target.resolve(); // nothing to resolve
    EXPECT_EQ(gpu().counters().stretch_rect, copies);

    target.release();
    EXPECT_EQ(target.texture, nullptr);
    EXPECT_EQ(target.surface, nullptr);
    EXPECT_EQ(target.width, 0);
    EXPECT_EQ(target.format, 0u);
    EXPECT_EQ(target.tag, 0u);
    // Vertex and index buffers are taken out of the total, so the zero covers all other kinds of
    // objects, the target's texture and surface among them.
    EXPECT_EQ(gpu::gpu_census_total() - gpu::gpu_census(gpu::gpu_kind::vertex_buffer) -
                  gpu::gpu_census(gpu::gpu_kind::index_buffer),
              0u);
}

TEST_F(RenderTarget, AMultisampledColourTargetResolvesWholeIntoItsTexture) {
    qorrender::render_target_t target;
    ASSERT_TRUE(target.create(64, 32, fmt::a8r8g8b8, colour, 4, 0));
    ASSERT_NE(target.surface, nullptr);
    EXPECT_EQ(target.surface->desc().multisample_type, 4u);
    // No container means that the multisampled surface is not a level of the texture. The two are
    // separate objects, and the colour crosses over only through resolve.
    EXPECT_EQ(target.surface->container_texture(), nullptr);
    ASSERT_NE(target.texture, nullptr);
    EXPECT_EQ(target.texture->get_level_count(), 1u);
    EXPECT_EQ(target.texture->level(0)->desc().multisample_type, 0u);

    // Only the multisampled surface is filled, so finding this colour in the texture proves the
    // copy.
    ASSERT_EQ(gpu().color_fill(target.surface, nullptr, 0xFF336699u), gpu::gpu_ok);
    const uint64_t copies = gpu().counters().stretch_rect;
    target.resolve();
    EXPECT_EQ(gpu().counters().stretch_rect, copies + 1);
    // The first and the last pixel of 64 by 32 show that the copy covers the full area.
    EXPECT_EQ(target.texture->level(0)->pixel(0, 0), 0xFF336699u);
    EXPECT_EQ(target.texture->level(0)->pixel(63, 31), 0xFF336699u);
    EXPECT_EQ(target.texture->reference_count(), 1u); // the level's reference was given back
}

TEST_F(RenderTarget, AMultisampledDepthTargetIsASurfaceOnly) {
    qorrender::render_target_t target;
    ASSERT_TRUE(target.create(64, 32, fmt::d24s8, depth, 4, 0));
    ASSERT_NE(target.surface, nullptr);
    EXPECT_EQ(target.surface->desc().usage, depth);
    EXPECT_EQ(target.surface->desc().multisample_type, 4u);
    EXPECT_EQ(target.texture, nullptr);
    // With no texture there is nothing to resolve into, so the count must stand still.
    const uint64_t copies = gpu().counters().stretch_rect;
    target.resolve();
    EXPECT_EQ(gpu().counters().stretch_rect, copies);
}

TEST_F(RenderTarget, APlainDepthTargetIsADepthTexture) {
    qorrender::render_target_t target;
    ASSERT_TRUE(target.create(64, 32, fmt::intz, depth, 0, 0));
    ASSERT_NE(target.texture, nullptr);
    EXPECT_EQ(target.surface->desc().usage, depth);
}

TEST_F(RenderTarget, NegativeSizesBecomeZeroAndWhatCannotBeMadeIsFalse) {
    refusals_expected = true;
    qorrender::render_target_t target;
    EXPECT_FALSE(target.create(-5, 100, fmt::a8r8g8b8, colour, 0, 1));
    // Only the negative side is clamped, and both sizes are stored although creation fails.
    EXPECT_EQ(target.width, 0);
    EXPECT_EQ(target.height, 100);
    EXPECT_EQ(target.texture, nullptr);
    EXPECT_EQ(target.surface, nullptr);

    EXPECT_FALSE(target.create(64, 64, fmt::dxt1, colour, 0, 1)); // no block-compressed targets
    EXPECT_EQ(target.texture, nullptr);
    EXPECT_FALSE(target.create(64, 64, fmt::a8r8g8b8, colour, 3, 1)); // a type the adapter lacks
    EXPECT_EQ(target.texture, nullptr);
    EXPECT_FALSE(target.create(64, 64, 0, colour, 0, 1)); // no format: nothing is made
}

TEST_F(RenderTarget, CreatingAgainReplacesTheObjects) {
    qorrender::render_target_t target;
    ASSERT_TRUE(target.create(64, 64, fmt::a8r8g8b8, colour, 0, 0));
    // The new target owns one texture and one separate surface. A census of one each therefore
    // means that the first 64 by 64 texture was released.
    ASSERT_TRUE(target.create(32, 16, fmt::a8r8g8b8, colour, 4, 0));
    EXPECT_EQ(gpu::gpu_census(gpu::gpu_kind::texture), 1u);
    EXPECT_EQ(gpu::gpu_census(gpu::gpu_kind::render_target), 1u);
    EXPECT_EQ(target.surface->desc().width, 32u);
}

TEST_F(RenderTarget, LossReleasesAndResetRemakesWithTheSameSettings) {
    qorrender::render_target_t plain, multisampled;
    ASSERT_TRUE(plain.create(64, 64, fmt::a16b16g16r16f, colour, 0, 0));
    ASSERT_TRUE(multisampled.create(64, 64, fmt::a8r8g8b8, colour, 2, 0));
    // Unlike release, which zeroes the format, loss drops the objects and keeps the settings,
    // because on_reset builds from them.
    plain.on_lost();
    multisampled.on_lost();
    EXPECT_EQ(plain.texture, nullptr);
    EXPECT_EQ(multisampled.surface, nullptr);
    EXPECT_EQ(plain.format, fmt::a16b16g16r16f);
    plain.on_reset();
    multisampled.on_reset();
    ASSERT_NE(plain.surface, nullptr);
    EXPECT_EQ(plain.surface->desc().format, fmt::a16b16g16r16f);
    ASSERT_NE(multisampled.surface, nullptr);
    EXPECT_EQ(multisampled.surface->desc().multisample_type, 2u);
    EXPECT_NE(multisampled.texture, nullptr);
    // A reset without a loss before it does not leak.
    plain.on_reset();
    // Each of the two targets owns one texture. Had the repeated reset kept the old one, the
    // census would be 3.
    EXPECT_EQ(gpu::gpu_census(gpu::gpu_kind::texture), 2u);
}

TEST_F(RenderTarget, ATargetMadeWithoutDeviceStaysEmpty) {
    qorrender::device_shutdown();
    qorrender::render_target_t target;
    EXPECT_FALSE(target.create(64, 64, fmt::a8r8g8b8, colour, 0, 0));
    // The requested size is recorded even without a device, so a width alone does not prove that a
    // surface exists.
    EXPECT_EQ(target.width, 64);
    target.resolve();
}

} // namespace
