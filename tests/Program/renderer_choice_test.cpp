// What the program chooses for a renderer that draws in software, and that what the user names wins.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

#include "Core/startup_values.h"
#include "Platform/Gpu/gpu_device.h"
#include "Platform/Gpu/gpu_system.h"
#include "Program/renderer_choice.h"

namespace {

// The part in parentheses has a comma of its own, which matters for the message checked below: it
// must name the renderer up to "bits)", not up to the first comma.
constexpr const char* llvmpipe = "llvmpipe (LLVM 15.0.6, 256 bits), OpenGL 4.5 (Core Profile) Mesa 22.3.6";

TEST(RendererChoice, SoftwareRasterisersAreKnownByTheirNames) {
    struct row_t {
        const char* renderer;
        bool software;
    };
    // The software names come in different cases and spellings. The AMD row contains LLVM as well,
    // so LLVM alone must not count as a software renderer; neither must an empty name.
    for (const row_t& r : {row_t{llvmpipe, true}, row_t{"softpipe, OpenGL 3.3 (Core Profile) Mesa 22.3.6", true},
                           row_t{"Software Rasterizer, OpenGL 3.3", true}, row_t{"SWRAST, OpenGL 3.3", true},
                           row_t{"Mesa Intel(R) UHD Graphics 620 (KBL GT2), OpenGL 4.6 (Core Profile) Mesa 22.3.6", false},
                           row_t{"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6), OpenGL 4.6", false},
                           row_t{"", false}})
        EXPECT_EQ(software_renderer(r.renderer), r.software) << r.renderer;
}

// One row: the settings the user named, and what must then be chosen for the rest. A width or
// shadow of 0 means that no size is chosen, and an empty chose that the message is empty.
struct named_case {
    const char* name;
    std::set<std::string> named;
    bool no_multisampling;
    int32_t width, shadow;
    const char* chose; // what the line says was chosen
};

class RendererChoiceNamed : public testing::TestWithParam<named_case> {};

// A window 1280 wide: two thirds of it, 853, and half the shadow map 853 asks for (2048 for 1279).
TEST_P(RendererChoiceNamed, WhatTheUserNamedIsLeftAlone) {
    const named_case& c = GetParam();
    // The choice asks by key whether the user named a setting; here the row's set answers.
    const renderer_choice_t chosen =
        choose_for_renderer(llvmpipe, 1280, [&](const std::string& key) { return c.named.count(key) != 0; });
    EXPECT_EQ(chosen.no_multisampling, c.no_multisampling);
    EXPECT_EQ(chosen.width, c.width);
    EXPECT_EQ(chosen.shadow, c.shadow);
    if (*c.chose == '\0') {
        EXPECT_EQ(chosen.said, "");
    } else {
        EXPECT_EQ(chosen.said, std::string("kelodrav: OpenGL draws in software here (llvmpipe (LLVM 15.0.6, 256 "
                                           "bits)): the game draws with ") +
                                   c.chose +
                                   " to keep its pace (force_aa, force_width and force_shadow in kelodravvn.settings "
                                   "choose otherwise)");
    }
}

// A named setting drops its own part from both the values and the sentence, while the other parts
// stay. The row names become test names, so they keep to letters and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, RendererChoiceNamed,
    testing::Values(
        named_case{"nothing_named", {}, true, 853, 1024,
                   "no multisampling, 853 pixels wide inside the window, a shadow map of 1024 x 1024"},
        named_case{"multisampling_named", {"force_aa"}, false, 853, 1024,
                   "853 pixels wide inside the window, a shadow map of 1024 x 1024"},
        // The window's own width then: 1920 asks for 2048, half of it 1024.
        named_case{"width_named", {"force_width"}, true, 0, 1024, "no multisampling, a shadow map of 1024 x 1024"},
        named_case{"shadow_named", {"force_shadow"}, true, 853, 0, "no multisampling, 853 pixels wide inside the window"},
        named_case{"all_named", {"force_aa", "force_width", "force_shadow"}, false, 0, 0, ""}),
    [](const testing::TestParamInfo<named_case>& info) { return std::string(info.param.name); });

// The user names nothing here, so the renderer's name alone has to keep the choice empty.
TEST(RendererChoice, ARendererThatIsNoSoftwareRasteriserGetsNothing) {
    const renderer_choice_t chosen = choose_for_renderer("Mesa Intel(R) UHD Graphics 620 (KBL GT2), OpenGL 4.6", 1280,
                                                         [](const std::string&) { return false; });
    EXPECT_FALSE(chosen.no_multisampling);
    EXPECT_EQ(chosen.width, 0);
    EXPECT_EQ(chosen.shadow, 0);
    EXPECT_EQ(chosen.said, "");
}

// A width from a settings file as large as an int takes two thirds of it, and the largest shadow map.
TEST(RendererChoice, TheLargestWindowWidthIsTakenWhole) {
    platform::reset_gpu_system();
    const renderer_choice_t chosen =
        choose_for_renderer(llvmpipe, INT32_MAX, [](const std::string&) { return false; });
    // Divided before it is multiplied, since INT32_MAX * 2 does not fit an int: 2147483647 / 3 =
    // 715827882, and twice that is 1431655764.
    EXPECT_EQ(chosen.width, INT32_MAX / 3 * 2);
    // The map asked for stops at the adapter's largest texture width, and the choice is half of
    // that.
    EXPECT_EQ(uint32_t(chosen.shadow), platform::gpu_adapter_config().caps.max_texture_width / 2);
}

// The choice made: the adapter offers no multisample type, and the start-up values force the sizes.
TEST(RendererChoice, AppliedTheAdapterOffersNoMultisamplingAndTheSizesAreForced) {
    platform::reset_gpu_system();
    startup_values = {};
    // Two thirds of 1920 are the 1280 checked below. The shadow map counts as named by the user,
    // so force_shadow keeps its 0.
    apply_renderer_choice(
        choose_for_renderer(llvmpipe, 1920, [](const std::string& key) { return key == "force_shadow"; }));
    for (uint32_t format : {platform::gpu_fmt::a8r8g8b8, platform::gpu_fmt::d24x8}) {
        // Created after the choice was applied, so the choice has to reach adapters made later.
        // The colour and the depth format each get an adapter of their own, released at the end of
        // the turn.
        platform::gpu_t* adapter = platform::gpu_create(platform::gpu_sdk_version);
        ASSERT_NE(adapter, nullptr);
        for (uint32_t type = 2; type <= 16; ++type)
            EXPECT_NE(adapter->check_device_multi_sample_type(0, platform::gpu_devtype::hal, format, 1, type, nullptr),
                      platform::gpu_ok)
                << type;
        adapter->release();
    }
    EXPECT_EQ(startup_values.force_width, 1280);
    EXPECT_EQ(startup_values.force_shadow, 0);
    // The choice changed state of the whole process; without this, later tests could find
    // multisampling gone and a width forced.
    platform::reset_gpu_system();
    startup_values = {};
}

} // namespace
