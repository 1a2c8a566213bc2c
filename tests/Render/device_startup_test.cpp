/*
 * Checks device start-up from the adapter's modes, the desktop, the settings and the saved
 * resolution through to the running device, its log, its shared objects and its shutdown. Each
 * test prepares those inputs first, because start() reads them once, then compares the present
 * parameters, the files and the device's own record. Start-up also writes back: the chosen size
 * goes to resolution.settings, and a forced window or software sync goes into startup_values.
 * Failures are injected through fault switches, with process ends recorded instead of carried out.
 * Constant and sampler names outlive a device, so the test of their first registers runs in a
 * child process.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "Render/dynamic_vertexbuffer.h"
#include "Render/indexbuffer.h"
#include "Render/quad_indices.h"
#include "Render/render_window.h"
#include "Render/shader_constants.h"
#include "Render/state_blocks.h"
#include "Render/vertex_streams.h"
#include "render_fixture.h"

namespace {

using platform::gpu_display_mode_t;
namespace fmt = platform::gpu_fmt;

using DeviceStartup = RenderTest;

// ---- the full-screen mode

struct mode_case {
    // Also becomes the suffix of the generated test's name, so it must be unique in the table and
    // hold just letters, digits and underscores.
    const char* name = "";
    std::vector<gpu_display_mode_t> modes = {}; // empty: the adapter's default list
    // Where the desktop sits matters when no desired size is offered; its frequency matters when
    // the device runs windowed.
    uint32_t desktop_width = 1920, desktop_height = 1080, desktop_hz = 60;
    // With nullopt no file is written beforehand, so there is no desired size. That differs from a
    // file whose text cannot be read, which has its own row.
    std::optional<std::string> resolution_file = std::nullopt;
    // 1 asks for a window even if a full-screen mode would match.
    int32_t videomode = 0;
    // What the device runs at; windowed back buffers take the window's client size (800 x 600).
    uint32_t width = 0, height = 0;
    // The mode the device ends in, which can be 1 although videomode is 0, when no mode of the
    // adapter is usable.
    int32_t windowed = 0;
    // The whole text of resolution.settings after the start. A windowed start writes 0 for both
    // sizes, replacing an earlier wish.
    std::string written = "";
    // The sizes offered for full screen, sorted by width and then height. It stays empty when the
    // device runs windowed.
    std::vector<qorrender::display_mode_t> listed = {};
    // True when presents are not tied to the display's refresh: the interval is then immediate,
    // and the flag is stored in startup_values.
    bool software_sync = false;
};

// Runs one start-up for each row of the table on the common render fixture.
class DisplayModeChoice : public RenderTest, public testing::WithParamInterface<mode_case> {};

TEST_P(DisplayModeChoice, ChoosesWritesAndPresents) {
    const mode_case& c = GetParam();
    // The adapter, desktop, file and settings are all put in place before start(), which makes its
    // choice from them.
    if (!c.modes.empty())
        platform::gpu_adapter_config().modes = c.modes;
    platform::set_screen_size(int(c.desktop_width), int(c.desktop_height));
    platform::set_desktop_frequency(c.desktop_hz);
    if (c.resolution_file)
        write_text("resolution.settings", *c.resolution_file);
    startup_values.videomode = c.videomode;

    ASSERT_TRUE(start());
    // Read after the start: a windowed request goes in as 0 x 0, and the parameters then hold the
    // window's client size.
    const platform::gpu_present_parameters_t& p = qorrender::present_parameters();
    EXPECT_EQ(p.back_buffer_width, c.width);
    EXPECT_EQ(p.back_buffer_height, c.height);
    EXPECT_EQ(p.windowed, c.windowed);
    // Full screen runs at 60 Hz even on a desktop at 75. A window has no rate of its own, and
    // Direct3D wants 0 there.
    EXPECT_EQ(p.fullscreen_refresh_rate, c.windowed ? 0u : 60u);
    // The back buffer has alpha in each case, including those where the adapter's modes are listed
    // as x8r8g8b8.
    EXPECT_EQ(p.back_buffer_format, fmt::a8r8g8b8);
    EXPECT_EQ(p.swap_effect, platform::gpu_swap::discard);
    EXPECT_EQ(p.device_window, window);
    EXPECT_EQ(p.presentation_interval,
              c.software_sync ? platform::gpu_present_interval::immediate : platform::gpu_present_interval::one);
    // The decision is written back to the settings and not just used for the presentation
    // interval.
    EXPECT_EQ(startup_values.software_sync, c.software_sync ? 1 : 0);
    EXPECT_EQ(read_text("resolution.settings"), c.written);
    EXPECT_EQ(std::vector<qorrender::display_mode_t>(qorrender::display_modes().begin(),
                                                     qorrender::display_modes().end()),
              c.listed);
    // The device presents what was chosen.
    EXPECT_EQ(gpu().present_parameters().back_buffer_width, c.width);
    EXPECT_EQ(qorrender::back_buffer_width(), int32_t(c.width));
    EXPECT_EQ(qorrender::device_window(), window);
}

// Turns rows of width, height and refresh rate into adapter modes of the x8r8g8b8 format, for the
// cases where the format plays no part.
std::vector<gpu_display_mode_t> x8(std::initializer_list<std::array<uint32_t, 3>> modes) {
    std::vector<gpu_display_mode_t> out;
    for (const auto& m : modes)
        out.push_back({m[0], m[1], m[2], fmt::x8r8g8b8});
    return out;
}

// What start-up offers from the adapter's default modes, for rows that leave `modes` empty.
const std::vector<qorrender::display_mode_t> default_list{{1280, 720}, {1600, 900}, {1920, 1080}};

// The choice goes in steps: the desired size, then the desktop size, then the smallest width and,
// within it, the smallest height; with no 60 Hz mode it falls back to a window. In the row without
// the desktop size, 2560x1440 is dropped for its 75 Hz, 1280 is the smallest width left, and 720
// beats 1024. In the ARGB row one ARGB mode shuts out the XRGB ones, so neither the desired nor
// the desktop 1920x1080 is a candidate and 1024x768 is used.
INSTANTIATE_TEST_SUITE_P(
    Table, DisplayModeChoice,
    testing::Values(
        mode_case{.name = "desired_size_offered",
                  .desktop_width = 1600,
                  .desktop_height = 900,
                  .resolution_file = "width=1920\nheight=1080\n",
                  .width = 1920,
                  .height = 1080,
                  .written = "width=1920\nheight=1080\n",
                  .listed = default_list},
        mode_case{.name = "desired_size_not_offered_takes_the_desktop",
                  .resolution_file = "width=1024\nheight=768\n",
                  .width = 1920,
                  .height = 1080,
                  .written = "width=1920\nheight=1080\n",
                  .listed = default_list},
        mode_case{.name = "no_desired_size_desktop_offered",
                  .modes = x8({{1280, 720, 60}, {2560, 1440, 60}}),
                  .desktop_width = 2560,
                  .desktop_height = 1440,
                  .width = 2560,
                  .height = 1440,
                  .written = "width=2560\nheight=1440\n",
                  .listed = {{1280, 720}, {2560, 1440}}},
        mode_case{.name = "desktop_not_offered_takes_the_smallest_width_then_height",
                  .modes = x8({{1600, 900, 60}, {1280, 1024, 60}, {1280, 720, 60}, {2560, 1440, 75}}),
                  .desktop_width = 2560,
                  .desktop_height = 1440,
                  .width = 1280,
                  .height = 720,
                  .written = "width=1280\nheight=720\n",
                  .listed = {{1280, 720}, {1280, 1024}, {1600, 900}}},
        mode_case{.name = "only_59_hz_runs_windowed_and_59_needs_no_software_sync",
                  .modes = x8({{1280, 720, 59}, {1920, 1080, 59}}),
                  .desktop_hz = 59,
                  .resolution_file = "width=1920\nheight=1080\n",
                  .width = 800,
                  .height = 600,
                  .windowed = 1,
                  .written = "width=0\nheight=0\n",
                  .listed = {}},
        mode_case{.name = "forced_windowed_on_a_75_hz_desktop_syncs_in_software",
                  .desktop_hz = 75,
                  .resolution_file = "width=1920\nheight=1080\n",
                  .videomode = 1,
                  .width = 800,
                  .height = 600,
                  .windowed = 1,
                  .written = "width=0\nheight=0\n",
                  .listed = {},
                  .software_sync = true},
        mode_case{.name = "full_screen_on_a_75_hz_desktop_runs_at_60",
                  .desktop_hz = 75,
                  .width = 1920,
                  .height = 1080,
                  .written = "width=1920\nheight=1080\n",
                  .listed = default_list},
        mode_case{.name = "argb_modes_are_taken_over_xrgb_ones",
                  .modes = {{1024, 768, 60, fmt::a8r8g8b8}, {1024, 768, 60, fmt::x8r8g8b8},
                            {1920, 1080, 60, fmt::x8r8g8b8}},
                  .resolution_file = "width=1920\nheight=1080\n",
                  .width = 1024,
                  .height = 768,
                  .written = "width=1024\nheight=768\n",
                  .listed = {{1024, 768}}},
        mode_case{.name = "unreadable_settings_are_no_desired_size",
                  .resolution_file = "width=abc\n",
                  .width = 1920,
                  .height = 1080,
                  .written = "width=1920\nheight=1080\n",
                  .listed = default_list}),
    [](const testing::TestParamInfo<mode_case>& info) { return std::string(info.param.name); });

TEST_F(DeviceStartup, ADesktopThatCannotBeAskedSyncsInSoftwareWhenWindowed) {
    // The desktop frequency is then unknown. A window depends on that frequency for its timing, so
    // an unknown one is treated like an unsuitable one and software sync is switched on.
    platform::window_faults().fail_desktop_mode = true;
    startup_values.videomode = 1;
    ASSERT_TRUE(start());
    EXPECT_EQ(startup_values.software_sync, 1);
    EXPECT_EQ(qorrender::present_parameters().presentation_interval, platform::gpu_present_interval::immediate);
}

TEST_F(DeviceStartup, SoftwareSyncFromTheSettingsStays) {
    // Full screen at 60 Hz would not need software sync by itself. The start-up may switch the
    // flag on but does not switch it off, so the presents stay immediate.
    startup_values.software_sync = 1;
    ASSERT_TRUE(start());
    EXPECT_EQ(qorrender::present_parameters().windowed, 0);
    EXPECT_EQ(qorrender::present_parameters().presentation_interval, platform::gpu_present_interval::immediate);
}

// ---- the diagnostic log

const std::string full_screen_log = "\n"
                                    "D3D INIT CODE STARTS HERE\n"
                                    "Desktop frequency: 60\n"
                                    "Desired resolution: 0x0\n"
                                    "Number of resolution candidates: 3\n"
                                    "Found resolution: 1280x720\n"
                                    "Found resolution: 1600x900\n"
                                    "Found resolution: 1920x1080\n"
                                    "No match, looking for possible defaults.\n"
                                    "Desktop resolution exists as fullscreen: 1920x1080\n"
                                    "PRESENT_PARAMS:\n"
                                    "BackBufferWidth: 1920\n"
                                    "BackBufferHeight: 1080\n"
                                    "BackBufferFormat: 21\n"
                                    "BackBufferCount: 0\n"
                                    "MultiSampleType: 0\n"
                                    "MultiSampleQuality: 0\n"
                                    "SwapEffect: 1\n"
                                    "Windowed: 0\n"
                                    "EnableAutoDepthStencil: 0\n"
                                    "AutoDepthStencilFormat: 0\n"
                                    "Flags: 0\n"
                                    "FullScreen_RefreshRateInHz: 60\n"
                                    "PresentationInterval: 1\n"
                                    "CreateDevice OK!\n"
                                    "\n";

TEST_F(DeviceStartup, DiagnosticLogHasEveryStepAndASecondStartUpAppends) {
    // The log is written when this flag is set. The expected text is compared whole, so a change
    // to the wording or order of a step has to be made here too.
    startup_values.diag = 1;
    ASSERT_TRUE(start());
    EXPECT_EQ(read_text("kddiag.txt"), full_screen_log);

    // The second start-up desires what the first one wrote.
    std::string second = full_screen_log;
    // The first "0x0" in the text is the desired resolution: the sizes listed later, such as
    // 1280x720, do not contain it.
    second.replace(second.find("0x0"), 3, "1920x1080");
    const std::string defaults = "No match, looking for possible defaults.\n"
                                 "Desktop resolution exists as fullscreen: 1920x1080\n";
    // The desired 1920x1080 is now among the candidates, so one line for the match replaces the
    // two lines of the search for a default.
    second.replace(second.find(defaults), defaults.size(), "Desired resolution match!\n");
    qorrender::device_shutdown();
    ASSERT_TRUE(start());
    // The first log still stands in front of the second: the file is appended to and not
    // truncated.
    EXPECT_EQ(read_text("kddiag.txt"), full_screen_log + second);
}

TEST_F(DeviceStartup, DiagnosticLogOfAWindowedStartInSoftwareSync) {
    startup_values.diag = 1;
    // The one mode runs at 59 Hz, so it is counted as a candidate but never logged as found. The
    // desired 1280x720 has the same size and still does not match, which leads to the window.
    platform::gpu_adapter_config().modes = x8({{1280, 720, 59}});
    write_text("resolution.settings", "width=1280\nheight=720\n");
    platform::set_desktop_frequency(75);
    ASSERT_TRUE(start());
    // The parameters are logged before the device is created, so the windowed size still reads 0 x
    // 0. The immediate interval is 0x80000000, which prints as -2147483648 when taken as a signed
    // number. Software sync comes from the desktop's 75 Hz.
    EXPECT_EQ(read_text("kddiag.txt"), "\n"
                                       "D3D INIT CODE STARTS HERE\n"
                                       "Desktop frequency: 75\n"
                                       "Desired resolution: 1280x720\n"
                                       "Number of resolution candidates: 1\n"
                                       "No match, looking for possible defaults.\n"
                                       "Fallback to windowed.\n"
                                       "Software sync engaged.\n"
                                       "PRESENT_PARAMS:\n"
                                       "BackBufferWidth: 0\n"
                                       "BackBufferHeight: 0\n"
                                       "BackBufferFormat: 21\n"
                                       "BackBufferCount: 0\n"
                                       "MultiSampleType: 0\n"
                                       "MultiSampleQuality: 0\n"
                                       "SwapEffect: 1\n"
                                       "Windowed: 1\n"
                                       "EnableAutoDepthStencil: 0\n"
                                       "AutoDepthStencilFormat: 0\n"
                                       "Flags: 0\n"
                                       "FullScreen_RefreshRateInHz: 0\n"
                                       "PresentationInterval: -2147483648\n"
                                       "CreateDevice OK!\n"
                                       "\n");
    EXPECT_EQ(startup_values.videomode, 1); // the fallback is remembered for resets
}

TEST_F(DeviceStartup, NoLogWithoutDiag) {
    ASSERT_TRUE(start());
    EXPECT_FALSE(std::filesystem::exists("kddiag.txt"));
    // The resolution file does not depend on the flag. It is written at each successful start, as
    // it carries the choice to the next one.
    EXPECT_TRUE(std::filesystem::exists("resolution.settings"));
}

// ---- failures

TEST_F(DeviceStartup, ADeviceThatCannotBeCreatedLogsShowsTheBoxAndEndsWithStatusOne) {
    startup_values.diag = 1;
    platform::gpu_faults().fail_create_device = true;
    // Capturing begins before start(), because the message is printed during the failing start and
    // not by a later call.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(start()); // only because the process end was recorded
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: Unable to initialize D3D. You should never see this. Try editing *.settings to activate "
              "windowed mode.\n");
    // The exit is recorded with its status, and start() then returns, which lets the test look at
    // what is left behind.
    EXPECT_EQ(recorded_exits, std::vector<int>{1});
    const std::string log = read_text("kddiag.txt");
    const std::string tail = "PresentationInterval: 1\nCreateDevice failed :(\n";
    // Without this check a log shorter than the tail would make the subtraction below wrap around,
    // and substr would throw.
    ASSERT_GE(log.size(), tail.size());
    EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
    // The adapter object goes too, not just the device, so nothing of the failed start can be
    // taken for a running one.
    EXPECT_EQ(qorrender::device(), nullptr);
    EXPECT_EQ(qorrender::direct3d(), nullptr);
    EXPECT_EQ(qorrender::back_buffer_width(), 0);

    // The caller's own report of the failed start-up shows nothing twice.
    testing::internal::CaptureStderr();
    // The failure has already been shown, so this second report prints nothing and records no
    // second exit; the list still holds the single 1.
    qorrender::report_device_failure();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(recorded_exits, std::vector<int>{1});
}

TEST_F(DeviceStartup, NoAdapterObjectOrNoCapabilitiesGiveFalseWithoutADevice) {
    // Both faults strike before a device is created. Unlike a failed creation, they give a plain
    // false: no message and no process end.
    for (bool no_adapter : {true, false}) {
        SCOPED_TRACE(no_adapter ? "adapter" : "capabilities");
        // Clears the fault of the previous round; otherwise the capabilities round would still
        // fail at the adapter and test the same path twice.
        platform::reset_gpu_system();
        (no_adapter ? platform::gpu_faults().fail_create : platform::gpu_faults().fail_caps) = true;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(start());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // the caller decides
        EXPECT_TRUE(recorded_exits.empty());
        EXPECT_EQ(qorrender::device(), nullptr);
        EXPECT_EQ(qorrender::direct3d(), nullptr);
        // In the capabilities round the adapter object had already been made, so a count of 0
        // shows that it was released again.
        EXPECT_EQ(platform::gpu_census_total(), 0u);
        // The frame calls and the shutdown also have to cope with a start that never gave a
        // device: begin_frame answers false, and the other two return.
        EXPECT_FALSE(qorrender::begin_frame());
        qorrender::end_frame(true);
        qorrender::device_shutdown();
    }
}

// ---- what the adapter reports

TEST_F(DeviceStartup, MultisampleMaskHoldsTypesBothFormatsSupport) {
    // Bit n stands for multisample type n. Type 8 is offered for colour alone and type 6 for depth
    // alone, so both drop out and 2, 4 and 15 remain. A type in the result can therefore be used
    // for a colour and depth pair.
    platform::gpu_adapter_config().multisample_masks[fmt::a8r8g8b8] = 1u << 2 | 1u << 4 | 1u << 8 | 1u << 15;
    platform::gpu_adapter_config().multisample_masks[fmt::d24x8] = 1u << 2 | 1u << 4 | 1u << 6 | 1u << 15;
    ASSERT_TRUE(start());
    EXPECT_EQ(qorrender::multisample_support_mask(), 1u << 2 | 1u << 4 | 1u << 15);
}

TEST_F(DeviceStartup, AlphaToCoverageSwitchFollowsTheReportedFormat) {
    ASSERT_TRUE(start());
    // The switch is a render state with one value to turn the feature on and one to turn it off.
    // Without the ATOC format on the adapter, start-up picks the state that takes A2M1 and A2M0.
    qorrender::alpha_to_coverage_switch_t s = qorrender::alpha_to_coverage_switch();
    EXPECT_EQ(s.state, 154u);
    EXPECT_EQ(s.enable, platform::make_fourcc('A', '2', 'M', '1'));
    EXPECT_EQ(s.disable, platform::make_fourcc('A', '2', 'M', '0'));
    qorrender::device_shutdown();

    // The format is added between the shutdown and the second start, so the new start has to ask
    // the adapter again. State and values change together: writing 0 turns this variant off, where
    // the other needs A2M0.
    platform::gpu_adapter_config().formats.insert(fmt::atoc);
    ASSERT_TRUE(start());
    s = qorrender::alpha_to_coverage_switch();
    EXPECT_EQ(s.state, 181u);
    EXPECT_EQ(s.enable, platform::make_fourcc('A', 'T', 'O', 'C'));
    EXPECT_EQ(s.disable, 0u);
}

TEST_F(DeviceStartup, CapabilitiesAreReadOnce) {
    platform::gpu_adapter_config().caps.max_anisotropy = 8;
    ASSERT_TRUE(start());
    // Changes the adapter behind the running device. The old value, 8, is still reported, so the
    // capabilities are a copy taken at the start.
    platform::gpu_adapter_config().caps.max_anisotropy = 4;
    EXPECT_EQ(qorrender::device_caps().max_anisotropy, 8u);
}

// ---- shared objects and names

TEST_F(DeviceStartup, MakesTheSharedObjectsAndRegistersTheEngineNames) {
    ASSERT_TRUE(start());
    ASSERT_NE(qorrender::default_window(), nullptr);
    EXPECT_EQ(qorrender::default_window()->params.back_buffer_width, 1920u);
    ASSERT_NE(qorrender::quad_indexbuffer(), nullptr);
    ASSERT_NE(qorrender::dynamic_vertexbuffer(), nullptr);
    EXPECT_NE(qorrender::dynamic_vertexbuffer()->buffer, nullptr);
    // A generation of 1 and an offset of 0 mean that start-up itself has used none of the buffer.
    EXPECT_EQ(qorrender::dynamic_vertexbuffer()->generation, 1u);
    EXPECT_EQ(qorrender::dynamic_vertexbuffer()->write_offset, 0u);
    // The dynamic buffer is the one vertex buffer in the default pool, which has to be emptied for
    // a device reset. The quad indices are managed and live through it.
    EXPECT_EQ(platform::gpu_census(platform::gpu_kind::vertex_buffer, platform::gpu_pool::default_pool), 1u);
    EXPECT_EQ(platform::gpu_census(platform::gpu_kind::index_buffer, platform::gpu_pool::managed), 1u);

    // Each name keeps its registers, and no two names share one.
    const qorrender::engine_shader_names_t& n = qorrender::engine_shader_names();
    // The second number is how many registers each name takes, so a 4 fits a matrix and
    // bone_matrices spans 200.
    const struct {
        const char* name;
        uint32_t first, count;
    } constants[] = {{"worldMtx", n.world_mtx, 4},          {"object_marker", n.object_marker, 1},
                     {"bone_matrices", n.bone_matrices, 200}, {"particle_color", n.particle_color, 1},
                     {"qor_depth_fade_range", n.depth_fade_range, 1}, {"viewProjMtx", n.view_proj_mtx, 4}};
    for (const auto& a : constants) {
        // Registering a known name gives back its first register, so the call serves here as a
        // lookup and reserves nothing.
        EXPECT_EQ(qorrender::register_constant(a.name, a.count), a.first) << a.name;
        for (const auto& b : constants) {
            // Two runs are apart when one ends at or before the start of the other. With worldMtx
            // at 0 taking 4 registers, a name starting at 4 passes because 0 + 4 <= 4, and one at
            // 3 would fail. The first term skips comparing a name with itself.
            const bool apart = &a == &b || a.first + a.count <= b.first || b.first + b.count <= a.first;
            EXPECT_TRUE(apart) << a.name << " " << b.name;
        }
    }
    const uint32_t samplers[] = {n.diffuse_sampler, n.normal_sampler, n.opacity_sampler};
    EXPECT_EQ(qorrender::register_sampler("QOR_TEXTURE_DIFFUSE", 1), n.diffuse_sampler);
    EXPECT_EQ(qorrender::register_sampler("QOR_TEXTURE_NORMAL", 1), n.normal_sampler);
    EXPECT_EQ(qorrender::register_sampler("QOR_TEXTURE_OPACITY", 1), n.opacity_sampler);
    EXPECT_TRUE(samplers[0] != samplers[1] && samplers[1] != samplers[2] && samplers[0] != samplers[2]);
}

// Start-up names them first, in one run and in this order. Names keep their registers for the life of
// the process, so this is seen in a process of its own: the test runs again alone in a child.
TEST_F(DeviceStartup, NamesTheEngineConstantsFirstInOneRun) {
    // The threadsafe style runs the test binary anew for the child. A plain fork would copy the
    // names already registered by earlier tests, and the check for zero used registers would fail.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::string wrong;
            const auto expect = [&](bool holds, const char* what) {
                // A failed gtest check inside the child would not reach the parent. The messages
                // are collected instead, printed to stderr, and turned into exit status 1, which
                // the parent compares with 0.
                if (!holds)
                    wrong += std::string(what) + "\n";
            };
            expect(qorrender::constant_registers_used() == 0 && qorrender::sampler_slots_used() == 0,
                   "names were registered before the start-up");
            expect(start(), "the device did not start");
            const qorrender::engine_shader_names_t& n = qorrender::engine_shader_names();
            expect(n.world_mtx == 0, "worldMtx first");
            expect(n.object_marker == n.world_mtx + 4, "object_marker after worldMtx");
            expect(n.bone_matrices == n.object_marker + 1, "bone_matrices after object_marker");
            expect(n.particle_color == n.bone_matrices + 200, "particle_color after bone_matrices");
            expect(n.depth_fade_range == n.particle_color + 1, "qor_depth_fade_range after particle_color");
            expect(n.view_proj_mtx == n.depth_fade_range + 1, "viewProjMtx after qor_depth_fade_range");
            expect(n.diffuse_sampler == 0, "QOR_TEXTURE_DIFFUSE first");
            expect(n.normal_sampler == n.diffuse_sampler + 1, "QOR_TEXTURE_NORMAL after QOR_TEXTURE_DIFFUSE");
            expect(n.opacity_sampler == n.normal_sampler + 1, "QOR_TEXTURE_OPACITY after QOR_TEXTURE_NORMAL");
            std::fputs(wrong.c_str(), stderr);
            std::fflush(stderr);
            std::_Exit(wrong.empty() ? 0 : 1); // without the leak check of a device left running
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(DeviceStartup, ShutdownReleasesEverything) {
    ASSERT_TRUE(start());
    // Shows that there was something to release, without which the count of 0 after the shutdown
    // would prove nothing.
    EXPECT_GT(platform::gpu_census_total(), 0u);
    qorrender::device_shutdown();
    EXPECT_EQ(platform::gpu_census_total(), 0u);
    EXPECT_EQ(platform::gpu_current_device(), nullptr);
    // The accessors give null or 0 after the shutdown instead of stale pointers, and callers can
    // use that to tell that no device runs.
    EXPECT_EQ(qorrender::device(), nullptr);
    EXPECT_EQ(qorrender::direct3d(), nullptr);
    EXPECT_EQ(qorrender::device_window(), nullptr);
    EXPECT_EQ(qorrender::back_buffer_width(), 0);
    EXPECT_EQ(qorrender::default_window(), nullptr);
    EXPECT_EQ(qorrender::quad_indexbuffer(), nullptr);
    EXPECT_EQ(qorrender::dynamic_vertexbuffer(), nullptr);
    // Declarations and keywords are kept in caches of their own, so the shutdown has to empty
    // those as well.
    EXPECT_EQ(qorrender::vertex_declaration_count(), 0u);
    EXPECT_EQ(qorrender::keyword_count(), 0u);
    EXPECT_FALSE(qorrender::begin_frame());
}

// ---- names and two views

TEST(ShaderNames, ANameKeepsItsFirstRegisterWhateverTheLaterCount) {
    // The count of the first call fixes the run. Asking again with 1 neither moves nor shrinks it,
    // so the next new name lands 4 further on. Both names belong to this test, as an earlier use
    // elsewhere would break the distance.
    const uint32_t first = qorrender::register_constant("render_test_constant_a", 4);
    EXPECT_EQ(qorrender::register_constant("render_test_constant_a", 1), first);
    EXPECT_EQ(qorrender::register_constant("render_test_constant_b", 1), first + 4);
    // Samplers follow the same rule in a numbering of their own: 2 slots are reserved, so the next
    // name gets slot + 2.
    const uint32_t slot = qorrender::register_sampler("render_test_sampler_a", 2);
    EXPECT_EQ(qorrender::register_sampler("render_test_sampler_b", 1), slot + 2);
}

TEST_F(DeviceStartup, TwoViewParametersSplitTheTargetAndNeedBothMatrices) {
    ASSERT_TRUE(start());
    EXPECT_FALSE(qorrender::two_view().available);
    float4x4 left = float4x4::identity_matrix(), right = float4x4::identity_matrix();
    // Makes the right matrix differ from the left one, so the check further down would notice the
    // two being swapped.
    right.m[3][0] = 2.0f;
    qorrender::set_two_view(true);
    // An odd width on purpose: 1281 / 2 is 640 in whole numbers, so the views cover columns 0 to
    // 639 and 640 to 1279, and the last column belongs to neither. The full width is still kept as
    // 1281.
    qorrender::set_two_view_params(1281, 720, &left, &right);
    // Refers to the live parameters and is no copy, which is why the checks after the later calls
    // see matrices_valid change.
    const qorrender::two_view_t& t = qorrender::two_view();
    EXPECT_TRUE(t.enabled);
    EXPECT_EQ(t.width, 1281u);
    EXPECT_EQ(t.left_viewport.x, 0u);
    EXPECT_EQ(t.left_viewport.width, 640u);
    EXPECT_EQ(t.right_viewport.x, 640u);
    EXPECT_EQ(t.right_viewport.width, 640u);
    EXPECT_EQ(t.right_viewport.height, 720u);
    EXPECT_EQ(t.right_viewport.max_z, 1.0f);
    EXPECT_TRUE(t.matrices_valid);
    EXPECT_EQ(t.right_view_projection.m[3][0], 2.0f);

    // One missing matrix, on either side, makes the pair invalid, even though both were valid
    // after the call before.
    qorrender::set_two_view_params(1280, 720, &left, nullptr);
    EXPECT_FALSE(t.matrices_valid);
    qorrender::set_two_view_params(1280, 720, nullptr, &right);
    EXPECT_FALSE(t.matrices_valid);
}

} // namespace
