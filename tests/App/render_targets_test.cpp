/*
 * Exercises application_t::set_resolution, which makes, replaces and releases the set of render
 * targets and ocean textures for a width and a shape. A test first adjusts the adapter's limits,
 * formats or multisample masks, then calls start(), then set_resolution. Results are read from the
 * application's fields and its target array, and from the platform layer's object log and census,
 * which show what was really created or released. Parameter tables cover sizes, format fallbacks
 * and multisample types, while single tests cover release order, device loss and the forced
 * startup values.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "App/application.h"
#include "Core/startup_values.h"
#include "Render/render_fixture.h"
#include "Render/render_targets.h"

namespace {

namespace gpu = platform;
namespace fmt = platform::gpu_fmt;
namespace role = render_target_role;

// The objects of a target in the order they are made: a multisampled target's surface, then its
// texture; a plain target's texture (its surface is the texture's level).
std::vector<uint64_t> made_ids(const qorrender::render_target_t& t) {
    std::vector<uint64_t> ids;
    // An empty target adds nothing, so callers can pass any role without checking it first.
    if (t.multisample_type != 0 && t.surface)
        ids.push_back(t.surface->id());
    if (t.texture)
        ids.push_back(t.texture->id());
    return ids;
}

void append(std::vector<uint64_t>& to, const std::vector<uint64_t>& more) { to.insert(to.end(), more.begin(), more.end()); }

class RenderTargets : public RenderTest {
protected:
    void TearDown() override {
        // The application holds device objects, so it has to go before the base class takes its
        // own state down.
        app.reset();
        RenderTest::TearDown();
    }

    // Supported multisample types for both the colour and the depth format, before start().
    static void offer_multisampling(uint32_t mask) {
        // Bit t of the mask stands for type t, as types() builds it.
        gpu::gpu_adapter_config().multisample_masks[fmt::a8r8g8b8] = mask;
        gpu::gpu_adapter_config().multisample_masks[fmt::d24x8] = mask;
    }

    // Ids of the log's creations (or final releases) from `mark` on.
    static std::vector<uint64_t> logged(size_t mark, bool created) {
        std::vector<uint64_t> ids;
        const auto& log = gpu::gpu_object_log();
        // `mark` is the log's size at an earlier moment, so starting there leaves out all that
        // came before. The order of the log is kept, which lets callers compare sequences and not
        // just sets.
        for (size_t i = mark; i < log.size(); ++i) {
            if (log[i].created == created)
                ids.push_back(log[i].id);
        }
        return ids;
    }

    qorrender::render_target_t& target(uint32_t r) { return app->render_targets[r]; }

    static uint32_t target_objects() {
        // Summed over three kinds because a target may be a texture, a separate colour surface or
        // a depth surface; zero means that none of them is left.
        return gpu::gpu_census(gpu::gpu_kind::texture) + gpu::gpu_census(gpu::gpu_kind::render_target) +
               gpu::gpu_census(gpu::gpu_kind::depth_stencil);
    }

    // Exists from the fixture's construction, before start(). Tests call set_resolution on it only
    // once the device has started.
    std::unique_ptr<application_t> app = std::make_unique<application_t>();
};

struct size_case {
    const char* name;
    // Used for both the width and the height limit of the adapter.
    uint32_t largest_texture;
    int32_t width;
    bool cinematic;
    // Expected results. The height is width * 720 / 1280, or width * 544 / 1280 for the cinematic
    // shape, with the fraction dropped: 1920 gives 1080 or 816. The halves are integer halves of
    // these.
    int32_t height, half_width, half_height, shadow;
};

class RenderTargetSizes : public RenderTargets, public testing::WithParamInterface<size_case> {};

TEST_P(RenderTargetSizes, FollowTheWidthAndShape) {
    const size_case& c = GetParam();
    // The limits are set before start(), so that the device comes up with them.
    gpu::gpu_adapter_config().caps.max_texture_width = c.largest_texture;
    gpu::gpu_adapter_config().caps.max_texture_height = c.largest_texture;
    ASSERT_TRUE(start());
    app->set_resolution(c.width, c.cinematic);

    EXPECT_EQ(app->render_width, c.width);
    EXPECT_EQ(app->render_height, c.height);
    EXPECT_EQ(app->cinematic, c.cinematic);
    EXPECT_EQ(app->render_size, (float2{float(c.width), float(c.height)}));
    EXPECT_EQ(app->half_size, (float2{float(c.half_width), float(c.half_height)}));
    EXPECT_EQ(app->shadow_map_size, c.shadow);
    // The GUI works in a fixed width of 1280 units whatever the picture's width; only the shape
    // changes its height.
    EXPECT_EQ(app->gui_width, 1280.0f);
    EXPECT_EQ(app->gui_height, c.cinematic ? 544.0f : 720.0f);
    EXPECT_EQ(app->gui_aspect, 1280.0f / app->gui_height);

    // One row for each target that must exist. Only the two main targets are multisampled, with
    // the type 4 that the application begins with.
    const struct {
        uint32_t role;
        int32_t width, height;
        uint32_t format, usage, multisample;
    } expected[] = {
        {role::final_image, c.width, c.height, fmt::a8r8g8b8, gpu::gpu_usage::render_target, 0},
        {role::depth_dummy, c.width, c.height, fmt::null_target, gpu::gpu_usage::render_target, 0},
        {role::depth_texture, c.width, c.height, fmt::intz, gpu::gpu_usage::depth_stencil, 0},
        {role::shadow_map, c.shadow, c.shadow, fmt::d16, gpu::gpu_usage::depth_stencil, 0},
        {role::shadow_dummy, c.shadow, c.shadow, fmt::null_target, gpu::gpu_usage::render_target, 0},
        {role::half_depth, c.half_width, c.half_height, fmt::intz, gpu::gpu_usage::depth_stencil, 0},
        {role::reflection, c.half_width, c.half_height, fmt::a8r8g8b8, gpu::gpu_usage::render_target, 0},
        {role::soft, c.half_width, c.half_height, fmt::a8r8g8b8, gpu::gpu_usage::render_target, 0},
        {role::main_depth, c.width, c.height, fmt::d24x8, gpu::gpu_usage::depth_stencil, 4},
        {role::main_colour, c.width, c.height, fmt::a8r8g8b8, gpu::gpu_usage::render_target, 4},
        {role::half_linear_depth, c.half_width, c.half_height, fmt::g16r16f, gpu::gpu_usage::render_target, 0},
    };
    // Collects the roles that were checked, so that the loop below can demand that the remaining
    // ones are empty. A newly made target therefore fails the test until it gets a row above.
    std::set<uint32_t> made;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.role);
        const qorrender::render_target_t& t = target(e.role);
        ASSERT_NE(t.surface, nullptr);
        EXPECT_EQ(t.width, e.width);
        EXPECT_EQ(t.height, e.height);
        EXPECT_EQ(t.format, e.format);
        EXPECT_EQ(t.usage, e.usage);
        EXPECT_EQ(t.surface->desc().width, uint32_t(e.width));
        EXPECT_EQ(t.surface->desc().height, uint32_t(e.height));
        EXPECT_EQ(t.surface->desc().format, e.format);
        EXPECT_EQ(t.surface->desc().multisample_type, e.multisample);
        made.insert(e.role);
    }
    // The spares are never made.
    for (uint32_t r = 0; r < role::count; ++r) {
        if (!made.count(r)) {
            EXPECT_EQ(target(r).surface, nullptr) << r;
            EXPECT_EQ(target(r).format, 0u) << r;
        }
    }
    // The ocean textures are 64 by 64 with one level for every picture size. Their managed pool is
    // what lets them outlive a device loss.
    for (uint32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(app->ocean_height_textures[i], nullptr);
        ASSERT_NE(app->ocean_normal_textures[i], nullptr);
        for (gpu::gpu_texture_t* t : {app->ocean_height_textures[i], app->ocean_normal_textures[i]}) {
            EXPECT_EQ(t->get_level_count(), 1u);
            EXPECT_EQ(t->pool(), gpu::gpu_pool::managed);
            EXPECT_EQ(t->usage(), 0u);
            EXPECT_EQ(t->level(0)->desc().width, 64u);
            EXPECT_EQ(t->level(0)->desc().height, 64u);
        }
        EXPECT_EQ(app->ocean_height_textures[i]->format(), fmt::r32f);
        EXPECT_EQ(app->ocean_normal_textures[i]->format(), fmt::a8r8g8b8);
    }
}

// The second row has the same picture as the first, but the limit cuts the shadow map from 4096 to
// 2048. Width 1281 gives 720.56, stored as 720, and a half width of 640.
INSTANTIATE_TEST_SUITE_P(
    Table, RenderTargetSizes,
    testing::Values(size_case{"w1920_16_9", 8192, 1920, false, 1080, 960, 540, 4096},
                    size_case{"w1920_16_9_under_a_2048_limit", 2048, 1920, false, 1080, 960, 540, 2048},
                    size_case{"w1920_7_3", 8192, 1920, true, 816, 960, 408, 4096},
                    size_case{"w1281_truncates", 8192, 1281, false, 720, 640, 360, 2048},
                    size_case{"w1280_7_3", 8192, 1280, true, 544, 640, 272, 2048}),
    [](const testing::TestParamInfo<size_case>& info) { return std::string(info.param.name); });

TEST_F(RenderTargets, AreMadeAndReleasedInTheirOrderAndLeaveNothingBehind) {
    ASSERT_TRUE(start());
    // Taken after start(), so objects made while starting don't count.
    size_t mark = gpu::gpu_object_log().size();
    app->set_resolution(640, false);

    // The expected creation order: the ocean pairs come first, then the targets in the order of
    // the list below, which isn't the order of their roles.
    std::vector<uint64_t> order;
    for (uint32_t i = 0; i < 3; ++i) {
        order.push_back(app->ocean_height_textures[i]->id());
        order.push_back(app->ocean_normal_textures[i]->id());
    }
    for (uint32_t r : {role::main_colour, role::main_depth, role::shadow_dummy, role::half_linear_depth,
                       role::shadow_map, role::half_depth, role::reflection, role::soft, role::final_image,
                       role::depth_dummy, role::depth_texture})
        append(order, made_ids(target(r)));
    EXPECT_EQ(logged(mark, true), order);
    EXPECT_EQ(order.size(), 6u + 11u + 1u); // the multisampled colour target has two objects

    // The ids are gathered while the objects still exist, since the targets are empty after the
    // release. The release order is a separate sequence, not the creation order reversed.
    std::vector<uint64_t> releases;
    for (uint32_t r : {role::final_image, role::depth_dummy, role::depth_texture, role::shadow_map, role::shadow_dummy})
        append(releases, made_ids(target(r)));
    for (uint32_t i = 0; i < 3; ++i) {
        // Roles are consecutive here: index 0 is the main target and the next two are spares. The
        // spares are empty and add no ids, but the ocean pairs are released between them, one per
        // step.
        append(releases, made_ids(target(role::main_depth + i)));
        append(releases, made_ids(target(role::main_colour + i)));
        releases.push_back(app->ocean_height_textures[i]->id());
        releases.push_back(app->ocean_normal_textures[i]->id());
    }
    for (uint32_t r : {role::half_depth, role::reflection, role::soft, role::half_linear_depth})
        append(releases, made_ids(target(r)));

    // Something bound as a further target is let go first.
    ASSERT_EQ(gpu().set_render_target(2, target(role::soft).surface), gpu::gpu_ok);
    // Moved forward so that the creations above are left out of the comparison.
    mark = gpu::gpu_object_log().size();
    // Width 0 releases the whole set and makes no new one.
    app->set_resolution(0, false);
    EXPECT_EQ(logged(mark, false), releases);
    EXPECT_TRUE(logged(mark, true).empty());
    EXPECT_EQ(gpu().state().render_targets[2], nullptr);
    EXPECT_EQ(target_objects(), 0u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(app->ocean_height_textures[i], nullptr);
        EXPECT_EQ(app->ocean_normal_textures[i], nullptr);
    }
    for (uint32_t r = 0; r < role::count; ++r)
        EXPECT_EQ(target(r).surface, nullptr) << r;

    // Width 0 keeps the GUI size of the last set.
    EXPECT_EQ(app->render_width, 0);
    EXPECT_FALSE(app->cinematic);
    EXPECT_EQ(app->gui_height, 720.0f);
    EXPECT_EQ(app->gui_width, 1280.0f);
}

TEST_F(RenderTargets, TheApplicationReleasesWhatItHoldsWhenDestroyed) {
    ASSERT_TRUE(start());
    app->set_resolution(320, true);
    EXPECT_GT(target_objects(), 0u);
    // No set_resolution(0) comes first: destroying the application has to release a live set by
    // itself.
    app.reset();
    EXPECT_EQ(target_objects(), 0u);
}

struct fallback_case {
    const char* name;
    // Changes to the adapter's format list, applied before the device starts.
    std::vector<uint32_t> removed, added;
    uint32_t depth_texture, half_depth, shadow_dummy, depth_dummy, half_linear_depth; // 0: empty
};

class RenderTargetFallbacks : public RenderTargets, public testing::WithParamInterface<fallback_case> {};

TEST_P(RenderTargetFallbacks, TakeTheFirstFormatTheDeviceMakes) {
    const fallback_case& c = GetParam();
    // Removing formats makes the device refuse some creations, and here that is intended.
    refusals_expected = true;
    for (uint32_t f : c.removed)
        gpu::gpu_adapter_config().formats.erase(f);
    for (uint32_t f : c.added)
        gpu::gpu_adapter_config().formats.insert(f);
    ASSERT_TRUE(start());
    app->set_resolution(256, false);

    const struct {
        uint32_t role, format;
    } expected[] = {{role::depth_texture, c.depth_texture},
                    {role::half_depth, c.half_depth},
                    {role::shadow_dummy, c.shadow_dummy},
                    {role::depth_dummy, c.depth_dummy},
                    {role::half_linear_depth, c.half_linear_depth}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.role);
        const qorrender::render_target_t& t = target(e.role);
        EXPECT_EQ(t.format, e.format);
        // Format 0 marks a target for which no candidate worked; neither object may be left half
        // made.
        if (e.format == 0) {
            EXPECT_EQ(t.surface, nullptr);
            EXPECT_EQ(t.texture, nullptr);
        } else {
            ASSERT_NE(t.surface, nullptr);
            EXPECT_EQ(t.surface->desc().format, e.format);
        }
    }

    // After a loss and reset each target comes back as it was; an empty one stays empty.
    ASSERT_TRUE(qorrender::begin_frame());
    gpu().schedule_loss(0, 1);
    // The scheduled loss takes effect with this frame. The next begin_frame notices it and the one
    // after that resets the device, both returning false; the third can draw again.
    qorrender::end_frame(true);
    EXPECT_FALSE(qorrender::begin_frame());
    // Read between the loss and the reset. If it's unchanged afterwards, the targets were made
    // again directly in the format found earlier, without trying the refused candidates or the
    // empty targets anew.
    const uint64_t refused = gpu().counters().refused;
    EXPECT_FALSE(qorrender::begin_frame());
    ASSERT_TRUE(qorrender::begin_frame());
    qorrender::end_frame(true);
    EXPECT_EQ(gpu().counters().refused, refused);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.role);
        EXPECT_EQ(target(e.role).format, e.format);
        EXPECT_EQ(target(e.role).surface != nullptr, e.format != 0);
    }
}

// Short names that keep the rows of the table readable.
constexpr uint32_t intz = fmt::intz, df24 = fmt::df24, rawz = fmt::rawz, null = fmt::null_target;
// The rows fix the order of the candidates. Readable depth tries intz, then df24, then rawz: with
// intz gone and both others present, df24 wins. The shadow dummy falls back from the null format
// to a8b8g8r8 and the depth dummy to a8r8g8b8, so removing a8b8g8r8 as well empties only the
// shadow dummy. Linear depth goes from g16r16f to a16b16g16r16f.
INSTANTIATE_TEST_SUITE_P(
    Table, RenderTargetFallbacks,
    testing::Values(
        fallback_case{"every_first_choice", {}, {}, intz, intz, null, null, fmt::g16r16f},
        fallback_case{"df24_without_intz", {intz}, {df24, rawz}, df24, df24, null, null, fmt::g16r16f},
        fallback_case{"rawz_last", {intz}, {rawz}, rawz, rawz, null, null, fmt::g16r16f},
        fallback_case{"no_readable_depth", {intz}, {}, 0, 0, null, null, fmt::g16r16f},
        fallback_case{"no_null_target", {null}, {}, intz, intz, fmt::a8b8g8r8, fmt::a8r8g8b8, fmt::g16r16f},
        fallback_case{"no_null_nor_a8b8g8r8", {null, fmt::a8b8g8r8}, {}, intz, intz, 0, fmt::a8r8g8b8, fmt::g16r16f},
        fallback_case{"wide_linear_depth", {fmt::g16r16f}, {}, intz, intz, null, null, fmt::a16b16g16r16f},
        fallback_case{"no_float_target", {fmt::g16r16f, fmt::a16b16g16r16f}, {}, intz, intz, null, null, 0}),
    [](const testing::TestParamInfo<fallback_case>& info) { return std::string(info.param.name); });

TEST_F(RenderTargets, ComeBackAfterADeviceLossWithTheirSettings) {
    ASSERT_TRUE(start());
    app->set_resolution(480, true);
    // Kept to show that the very same texture object survives, not one made again in its place.
    gpu::gpu_texture_t* ocean = app->ocean_height_textures[1];

    ASSERT_TRUE(qorrender::begin_frame());
    gpu().schedule_loss(0, 1);
    qorrender::end_frame(true);
    EXPECT_FALSE(qorrender::begin_frame()); // lost: the default-pool objects go
    EXPECT_EQ(target(role::main_colour).surface, nullptr);
    EXPECT_EQ(gpu::gpu_census_in_pool(gpu::gpu_pool::default_pool), 0u);
    EXPECT_EQ(app->ocean_height_textures[1], ocean); // managed: kept
    EXPECT_FALSE(qorrender::begin_frame()); // reset
    ASSERT_TRUE(qorrender::begin_frame());
    qorrender::end_frame(true);

    const qorrender::render_target_t& colour = target(role::main_colour);
    ASSERT_NE(colour.surface, nullptr);
    // The set returns with the width, shape and type in force before the loss: 480 in the
    // cinematic shape is 204 high, with halves of 102.
    EXPECT_EQ(colour.surface->desc().width, 480u);
    EXPECT_EQ(colour.surface->desc().height, 204u);
    EXPECT_EQ(colour.surface->desc().multisample_type, 4u);
    ASSERT_NE(target(role::shadow_map).surface, nullptr);
    EXPECT_EQ(target(role::shadow_map).surface->desc().width, 1024u);
    ASSERT_NE(target(role::half_depth).surface, nullptr);
    EXPECT_EQ(target(role::half_depth).surface->desc().height, 102u);
}

// A device that offers no multisampling (a software rasteriser's) gets the main targets single-sampled:
// they exist, and the frame draws into them and samples the colour target itself.
TEST_F(RenderTargets, WithoutMultisamplingTheMainTargetsAreSingleSampled) {
    offer_multisampling(0);
    ASSERT_TRUE(start());
    // The application's field holds the wanted type and stays 4; what was really made is read from
    // the target and its surface.
    EXPECT_EQ(app->multisample_type, 4);
    app->set_resolution(640, false);
    for (uint32_t r : {role::main_colour, role::main_depth}) {
        const qorrender::render_target_t& t = target(r);
        ASSERT_NE(t.surface, nullptr) << r;
        EXPECT_EQ(t.surface->desc().multisample_type, 0u) << r;
        EXPECT_EQ(t.multisample_type, 0u) << r;
    }
    ASSERT_NE(target(role::main_colour).texture, nullptr);
    // A single-sampled surface is a level of the target's own texture, whereas a multisampled one
    // is a separate object.
    EXPECT_EQ(target(role::main_colour).surface->container_texture(), target(role::main_colour).texture);
}

TEST_F(RenderTargets, ASecondCallWithTheSameSetMakesNothingYetTakesTheForcedValues) {
    ASSERT_TRUE(start());
    app->set_resolution(640, false);
    qorrender::render_target_t& shadow = target(role::shadow_map);
    gpu::gpu_surface_t* colour = target(role::main_colour).surface;
    EXPECT_EQ(app->shadow_map_size, 1024);

    // Set after the first call, so only a later set_resolution can pick them up.
    startup_values.force_aa = 8;
    startup_values.force_shadow = 512;
    const size_t mark = gpu::gpu_object_log().size();
    // Width -1 stands for the current width, so both passes ask for the set that exists already.
    // The first pass takes the 8 and clears force_aa; the second finds 0 there and must leave the
    // type at 8.
    for (int32_t width : {640, -1}) {
        SCOPED_TRACE(width);
        app->set_resolution(width, false);
        // An unchanged log length proves that nothing was created or released.
        EXPECT_EQ(gpu::gpu_object_log().size(), mark);
        EXPECT_EQ(target(role::main_colour).surface, colour);
        EXPECT_EQ(app->shadow_map_size, 512);
        EXPECT_EQ(shadow.width, 1024); // the map keeps its size until the set is made again
        EXPECT_EQ(app->multisample_type, 8);
        EXPECT_EQ(startup_values.force_aa, 0);
    }

    // A new shape makes it all again with the new type and size.
    app->set_resolution(-1, true);
    EXPECT_EQ(app->render_width, 640);
    EXPECT_EQ(app->render_height, 272);
    EXPECT_EQ(target(role::main_colour).surface->desc().multisample_type, 8u);
    EXPECT_EQ(target(role::main_depth).surface->desc().multisample_type, 8u);
    EXPECT_EQ(shadow.width, 512);
}

TEST_F(RenderTargets, TheShadowSizeOfWidthMinusOneFollowsTheCurrentWidth) {
    ASSERT_TRUE(start());
    app->set_resolution(-1, false); // nothing yet: the current width is 0
    EXPECT_EQ(app->render_width, 0);
    EXPECT_EQ(app->shadow_map_size, 1);
    app->set_resolution(1000, false);
    // The size is worked out from the stored 1000, not from the -1 passed in.
    app->set_resolution(-1, false);
    EXPECT_EQ(app->shadow_map_size, 2048);
}

TEST_F(RenderTargets, ForcedWidthAndShadowSizeAreClampedToTheLargestTexture) {
    gpu::gpu_adapter_config().caps.max_texture_width = 1024;
    gpu::gpu_adapter_config().caps.max_texture_height = 1024;
    startup_values.videomode = 1; // a window small enough for the limit
    ASSERT_TRUE(start());
    // Overrides the 320 asked for below, then is cut to the limit of 1024, which gives a height of
    // 1024 * 9 / 16 = 576.
    startup_values.force_width = 5000;
    app->set_resolution(320, false);
    EXPECT_EQ(app->render_width, 1024);
    EXPECT_EQ(app->render_height, 576);
    EXPECT_EQ(app->shadow_map_size, 1024); // 2048 clamped
    EXPECT_EQ(target(role::final_image).width, 1024);

    startup_values.force_shadow = 3000;
    // Each of these two calls flips the shape, so the set is made again and the new shadow size
    // reaches the map itself.
    app->set_resolution(-1, true);
    EXPECT_EQ(app->shadow_map_size, 1024);
    startup_values.force_shadow = 300;
    app->set_resolution(-1, false);
    // A forced size within the limit is used as it is, without rounding to a power of two.
    EXPECT_EQ(app->shadow_map_size, 300);
    EXPECT_EQ(target(role::shadow_map).width, 300);

    // Width 0 still lets the whole set go.
    app->set_resolution(0, false);
    EXPECT_EQ(app->render_width, 0);
    EXPECT_EQ(target_objects(), 0u);
}

TEST_F(RenderTargets, AForcedWidthBelowOneBecomesOne) {
    refusals_expected = true; // a 1 x 0 picture makes no targets
    ASSERT_TRUE(start());
    // Raised to 1, whose 16:9 height of 0.5625 is cut to 0.
    startup_values.force_width = -7;
    app->set_resolution(1280, false);
    EXPECT_EQ(app->render_width, 1);
    EXPECT_EQ(app->render_height, 0);
    EXPECT_EQ(target(role::final_image).surface, nullptr);
}

struct multisample_case {
    const char* name;
    // Mask of the types the adapter offers for both the colour and the depth format.
    uint32_t supported;
    // The forced value that goes in, and the type the application should hold afterwards.
    int32_t force_aa, type;
};

class RenderTargetMultisampling : public RenderTargets, public testing::WithParamInterface<multisample_case> {};

TEST_P(RenderTargetMultisampling, ForcedTypeIsTheNearestSupportedOne) {
    const multisample_case& c = GetParam();
    offer_multisampling(c.supported);
    ASSERT_TRUE(start());
    // Checked before the forced value is set, so that the row with no supported type shows this 4
    // being kept.
    EXPECT_EQ(app->multisample_type, 4);
    startup_values.force_aa = c.force_aa;
    app->set_resolution(0, true); // nothing to make: only the forced values apply
    EXPECT_EQ(app->multisample_type, c.type);
    // Cleared in every row, also where no type was supported, so a forced value is used up by one
    // call.
    EXPECT_EQ(startup_values.force_aa, 0);
}

constexpr uint32_t types(std::initializer_list<int> list) {
    uint32_t mask = 0;
    for (int t : list)
        mask |= 1u << t;
    return mask;
}

// The search goes upwards from the forced value first, and downwards only if nothing is found.
// With 2, 4 and 8 on offer, 5 goes up to 8 although 4 is closer, while 12 finds nothing above and
// comes back to 8. A value over 16, such as 20, goes down at once.
INSTANTIATE_TEST_SUITE_P(
    Table, RenderTargetMultisampling,
    testing::Values(multisample_case{"above_16_searches_down", types({2, 4}), 20, 4},
                    multisample_case{"up_to_the_next", types({4, 8}), 2, 4},
                    multisample_case{"exact", types({2, 4, 8}), 8, 8},
                    multisample_case{"between_goes_up", types({2, 4, 8}), 5, 8},
                    multisample_case{"above_the_highest_goes_down", types({2, 4, 8}), 12, 8},
                    multisample_case{"below_2_is_2", types({2, 4, 8}), 1, 2},
                    multisample_case{"none_keeps_the_type", 0, 8, 4}),
    [](const testing::TestParamInfo<multisample_case>& info) { return std::string(info.param.name); });

} // namespace
