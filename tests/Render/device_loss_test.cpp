#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Render/block_setters.h"
#include "Render/dynamic_vertexbuffer.h"
#include "Render/render_target.h"
#include "Render/render_window.h"
#include "Render/shader_constants.h"
#include "Render/shader_variant.h"
#include "Render/state_cache.h"
#include "Render/vertex_streams.h"
#include "Render/vertexbuffer.h"
#include "render_fixture.h"

namespace {

namespace gpu = platform;

// Counts its notifications.
class probe_t : public qorrender::resetable_t {
public:
    void on_lost() override { ++lost; }
    void on_reset() override { ++reset; }
    int lost = 0;
    int reset = 0;
};

using DeviceLoss = RenderTest;

TEST_F(DeviceLoss, ALostPresentSkipsFramesUntilTheDeviceCanBeReset) {
    ASSERT_TRUE(start());
    probe_t a, b;
    qorrender::render_target_t target;
    ASSERT_TRUE(target.create(256, 128, gpu::gpu_fmt::a8r8g8b8, gpu::gpu_usage::render_target, 0, 5));
    qorrender::dynamic_vertexbuffer_t& dynamic = *qorrender::dynamic_vertexbuffer();

    // A frame that draws from the dynamic buffer, whose present finds the device lost.
    ASSERT_TRUE(qorrender::begin_frame());
    vertexbuffer_t immediate(0, 0x4202);
    ASSERT_NE(immediate.lock(64), nullptr);
    immediate.unlock();
    qorrender::reset_vertex_streams();
    qorrender::set_vertex_stream(immediate);
    gpu().schedule_loss(0, 2);
    qorrender::end_frame(true);
    EXPECT_EQ(qorrender::back_buffer_width(), 0);
    EXPECT_EQ(dynamic.generation, 2u);
    std::filesystem::remove("resolution.settings");

    // Lost notifications once; then 100 ms sleeps while the device stays lost.
    EXPECT_FALSE(qorrender::begin_frame());
    EXPECT_EQ(a.lost, 1);
    EXPECT_EQ(b.lost, 1);
    EXPECT_EQ(a.reset, 0);
    EXPECT_EQ(target.texture, nullptr);
    EXPECT_EQ(target.surface, nullptr);
    EXPECT_EQ(dynamic.buffer, nullptr);
    EXPECT_EQ(gpu::gpu_census_in_pool(gpu::gpu_pool::default_pool), 0u); // nothing stands in the reset's way
    EXPECT_EQ(clock_.sleeps(), std::vector<uint32_t>{100});
    EXPECT_FALSE(qorrender::begin_frame());
    EXPECT_EQ(a.lost, 1);
    EXPECT_EQ(clock_.sleeps(), (std::vector<uint32_t>{100, 100}));
    EXPECT_FALSE(std::filesystem::exists("resolution.settings"));

    // The device can be reset: it is, and everything is made again with its settings.
    EXPECT_FALSE(qorrender::begin_frame());
    EXPECT_EQ(gpu().counters().reset, 1u);
    EXPECT_EQ(clock_.sleeps().size(), 2u);
    EXPECT_EQ(a.lost, 1);
    EXPECT_EQ(a.reset, 1);
    EXPECT_EQ(b.reset, 1);
    ASSERT_NE(target.texture, nullptr);
    EXPECT_EQ(target.texture->level(0)->desc().width, 256u);
    EXPECT_EQ(target.surface, target.texture->level(0));
    EXPECT_EQ(target.tag, 5u);
    EXPECT_NE(dynamic.buffer, nullptr);
    EXPECT_EQ(dynamic.generation, 3u);
    EXPECT_EQ(dynamic.write_offset, 0u);
    EXPECT_EQ(qorrender::state_dirty_flags, qorrender::state_dirty::all);
    EXPECT_EQ(read_text("resolution.settings"), "width=1920\nheight=1080\n");
    EXPECT_EQ(qorrender::back_buffer_width(), 1920);

    ASSERT_TRUE(qorrender::begin_frame());
    qorrender::end_frame(true);
    EXPECT_EQ(gpu().counters().frames_presented, 1u); // the lost present did not count
    EXPECT_EQ(a.lost, 1);
    EXPECT_EQ(a.reset, 1);
}

TEST_F(DeviceLoss, AResetRequestOnAWorkingDeviceDeliversBothAndTakesTheNewSize) {
    ASSERT_TRUE(start());
    probe_t probe;
    startup_values.window_width = 1280; // the options screen's new choice
    startup_values.window_height = 720;
    qorrender::request_device_reset();
    EXPECT_EQ(qorrender::back_buffer_width(), 0);

    EXPECT_FALSE(qorrender::begin_frame());
    EXPECT_EQ(probe.lost, 1);
    EXPECT_EQ(probe.reset, 1);
    EXPECT_TRUE(clock_.sleeps().empty());
    EXPECT_EQ(qorrender::present_parameters().back_buffer_width, 1280u);
    EXPECT_EQ(qorrender::present_parameters().back_buffer_height, 720u);
    EXPECT_EQ(gpu().present_parameters().back_buffer_width, 1280u);
    EXPECT_EQ(qorrender::default_window()->params.back_buffer_width, 1280u);
    EXPECT_EQ(read_text("resolution.settings"), "width=1280\nheight=720\n");

    ASSERT_TRUE(qorrender::begin_frame());
    qorrender::end_frame(true);
    EXPECT_EQ(probe.lost, 1);
    EXPECT_EQ(probe.reset, 1);
}

// A render target's texture left on a high sampler stage would keep a default-pool object alive, the
// reset would be refused, and every later frame would remake the targets and present nothing.
TEST_F(DeviceLoss, TargetsSampledOnEveryStageLetTheResetThrough) {
    ASSERT_TRUE(start());
    qorrender::render_target_t target;
    ASSERT_TRUE(target.create(64, 64, gpu::gpu_fmt::a8r8g8b8, gpu::gpu_usage::render_target, 0, 0));
    const uint32_t census = gpu::gpu_census_total();
    const uint32_t slot = qorrender::register_sampler("device_loss_test_target", 1);
    qorrender::set_texture(slot, target.texture, nullptr);
    qorrender::pixel_shader_variant_t pixel;
    pixel.sampler_bindings = {{slot, 9}};
    qorrender::vertex_shader_variant_t vertex;
    vertex.sampler_bindings = {{slot, 3}};
    qorrender::apply_sampler_bindings(pixel, 0);
    qorrender::apply_sampler_bindings(vertex, gpu::gpu_vertex_texture_sampler0);
    ASSERT_EQ(gpu().state().textures[9], target.texture);
    ASSERT_EQ(gpu().state().textures[gpu::gpu_sampler_slot(260)], target.texture);

    qorrender::request_device_reset();
    EXPECT_FALSE(qorrender::begin_frame());
    EXPECT_EQ(gpu().counters().reset, 1u);
    EXPECT_EQ(gpu::gpu_census_total(), census);
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(qorrender::begin_frame());
        qorrender::end_frame(true);
    }
    EXPECT_EQ(gpu().counters().frames_presented, 2u);
    EXPECT_EQ(gpu().counters().reset, 1u);
    EXPECT_EQ(gpu::gpu_census_total(), census);
}

TEST_F(DeviceLoss, AMinimisedWindowWaitsAndAWindowedResetTakesTheNewClientSize) {
    startup_values.videomode = 1;
    ASSERT_TRUE(start());
    EXPECT_EQ(qorrender::back_buffer_width(), 800);
    probe_t probe;
    gpu::show_window(window, gpu::show_command::minimized);
    qorrender::request_device_reset();

    EXPECT_FALSE(qorrender::begin_frame());
    EXPECT_FALSE(qorrender::begin_frame());
    EXPECT_EQ(clock_.sleeps(), (std::vector<uint32_t>{100, 100}));
    EXPECT_EQ(probe.lost, 1);
    EXPECT_EQ(probe.reset, 0);
    EXPECT_EQ(gpu().counters().test_cooperative_level, 0u);

    window->width = 1024;
    window->height = 768;
    gpu::show_window(window, gpu::show_command::normal);
    EXPECT_FALSE(qorrender::begin_frame());
    EXPECT_EQ(probe.reset, 1);
    EXPECT_EQ(qorrender::back_buffer_width(), 1024);
    EXPECT_EQ(qorrender::present_parameters().back_buffer_height, 768u);
    EXPECT_EQ(qorrender::present_parameters().windowed, 1);
    EXPECT_EQ(qorrender::default_window()->params.back_buffer_width, 1024u);
    EXPECT_EQ(read_text("resolution.settings"), "width=0\nheight=0\n");
    EXPECT_TRUE(qorrender::begin_frame());
    qorrender::end_frame(true);
}

// A reset the device refuses is not examined: the frame goes on, the next present reports the loss
// again and the path repeats until a reset succeeds.
TEST_F(DeviceLoss, AFailingResetRepeatsThePathUntilTheDeviceCanBeReset) {
    refusals_expected = true;
    ASSERT_TRUE(start());
    probe_t probe;
    gpu::gpu_texture_t* forgotten = nullptr; // a default-pool object nobody releases on loss
    ASSERT_EQ(gpu().create_texture(16, 16, 1, gpu::gpu_usage::render_target, gpu::gpu_fmt::a8r8g8b8,
                                   gpu::gpu_pool::default_pool, &forgotten),
              gpu::gpu_ok);
    ASSERT_TRUE(qorrender::begin_frame());
    gpu().schedule_loss(0, 0);
    qorrender::end_frame(true);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_FALSE(qorrender::begin_frame());
        EXPECT_EQ(probe.lost, round);
        EXPECT_EQ(probe.reset, round);
        EXPECT_EQ(gpu().counters().reset, 0u);
        ASSERT_TRUE(qorrender::begin_frame()); // the chosen size makes the device look usable
        qorrender::end_frame(true);
        EXPECT_EQ(qorrender::back_buffer_width(), 0);
    }
    forgotten->release();
    EXPECT_FALSE(qorrender::begin_frame());
    EXPECT_EQ(gpu().counters().reset, 1u);
    ASSERT_TRUE(qorrender::begin_frame());
    qorrender::end_frame(true);
    EXPECT_EQ(qorrender::back_buffer_width(), 1920);
    EXPECT_EQ(probe.lost, 3);
    EXPECT_EQ(probe.reset, 3);
}

// Windowed, a refused reset leaves the back buffer at 0 x 0 and the default window copies that size: the
// frame must keep trying the reset rather than stop at the window's empty size and spin for ever.
TEST_F(DeviceLoss, AFailingWindowedResetIsRetriedUntilTheDeviceCanBeReset) {
    refusals_expected = true;
    startup_values.videomode = 1;
    ASSERT_TRUE(start());
    probe_t probe;
    gpu::gpu_texture_t* forgotten = nullptr;
    ASSERT_EQ(gpu().create_texture(16, 16, 1, gpu::gpu_usage::render_target, gpu::gpu_fmt::a8r8g8b8,
                                   gpu::gpu_pool::default_pool, &forgotten),
              gpu::gpu_ok);
    qorrender::request_device_reset();

    EXPECT_FALSE(qorrender::begin_frame());
    EXPECT_EQ(probe.reset, 1);
    EXPECT_EQ(qorrender::default_window()->params.back_buffer_width, 0u);
    EXPECT_FALSE(qorrender::begin_frame());
    EXPECT_EQ(probe.reset, 2); // tried again, not skipped at the window's size
    EXPECT_EQ(probe.lost, 2);  // releasing what the refused reset's notifications remade
    forgotten->release();
    EXPECT_FALSE(qorrender::begin_frame());
    EXPECT_EQ(probe.reset, 3);
    EXPECT_EQ(probe.lost, 3);
    EXPECT_EQ(qorrender::back_buffer_width(), 800);
    EXPECT_EQ(qorrender::default_window()->params.back_buffer_width, 800u);
    ASSERT_TRUE(qorrender::begin_frame());
    qorrender::end_frame(true);
}

TEST_F(DeviceLoss, AWindowWithoutBackBufferSkipsItsFrames) {
    ASSERT_TRUE(start());
    qorrender::window_t other;
    EXPECT_EQ(other.params.back_buffer_width, 1920u);
    other.params.back_buffer_width = 0;
    EXPECT_FALSE(qorrender::begin_frame(&other));
    EXPECT_EQ(gpu().counters().begin_scene, 0u);
    EXPECT_TRUE(qorrender::begin_frame(nullptr)); // the default window
    qorrender::end_frame(false);
    EXPECT_EQ(gpu().counters().present, 0u);
    EXPECT_EQ(gpu().counters().end_scene, 1u);
}

// ---- the registry

void count_calls(void* object, bool reset) { ++static_cast<int*>(object)[reset ? 1 : 0]; }
void other_callback(void*, bool) {}

TEST(ResetRegistry, UnregisteringSwapsTheLastPairInAndReturnsWhereItStopped) {
    const size_t base = qorrender::reset_registry().size();
    int a[2] = {}, b[2] = {}, c[2] = {};
    qorrender::register_reset_callback(count_calls, a);
    qorrender::register_reset_callback(count_calls, b);
    qorrender::register_reset_callback(count_calls, c);
    qorrender::register_reset_callback(count_calls, b); // a pair may stand twice

    EXPECT_EQ(qorrender::unregister_reset_callback(count_calls, b), base + 1);
    ASSERT_EQ(qorrender::reset_registry().size(), base + 3);
    EXPECT_EQ(qorrender::reset_registry()[base + 1].object, b); // the last pair moved in
    EXPECT_EQ(qorrender::reset_registry()[base + 2].object, c);
    EXPECT_EQ(qorrender::unregister_reset_callback(other_callback, a), base + 3); // the callback must match too
    EXPECT_EQ(qorrender::unregister_reset_callback(count_calls, nullptr), base + 3);

    qorrender::notify_reset_callbacks(false);
    qorrender::notify_reset_callbacks(true);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(c[1], 1);

    EXPECT_EQ(qorrender::unregister_reset_callback(count_calls, a), base);
    EXPECT_EQ(qorrender::unregister_reset_callback(count_calls, b), base + 1);
    EXPECT_EQ(qorrender::unregister_reset_callback(count_calls, c), base);
    EXPECT_EQ(qorrender::reset_registry().size(), base);
}

// Deletes another object when the device is lost, and makes a new one when it is reset.
class rearranging_t : public qorrender::resetable_t {
public:
    void on_lost() override { victim.reset(); }
    void on_reset() override { added = std::make_unique<probe_t>(); }
    std::unique_ptr<probe_t> victim;
    std::unique_ptr<probe_t> added;
};

TEST(ResetRegistry, NotificationsReadTheRegistryAfterEachCall) {
    rearranging_t first;
    first.victim = std::make_unique<probe_t>(); // registered after `first`
    qorrender::notify_reset_callbacks(false);   // the victim goes before its turn and is not called
    EXPECT_EQ(first.victim, nullptr);

    qorrender::notify_reset_callbacks(true); // the object made during the round has its turn too
    ASSERT_NE(first.added, nullptr);
    EXPECT_EQ(first.added->reset, 1);
}

} // namespace
