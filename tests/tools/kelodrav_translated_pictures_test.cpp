// Every mode of the default content drawn off screen at 640 x 360 (Mesa's llvmpipe under the test
// command) twice by its script: with the programs the content build compiled from the HLSL, and with
// every shader translated from its compiled token stream (KELODRAV_SHADERS=translated). The two runs
// play the same game (the same closing line and device report), so their pictures of each frame must
// match: every channel within 2 for all but 0.1% of the pixels (the translation's arithmetic rounds its
// own way). A frame is drawn after every 32 updates (force_frameskip 31) and every 16th is kept, so a
// mode's script shows in a dozen or so pictures for a fraction of its drawing; the longest scripts
// stop once what they alone show is drawn.
//
// Two runs that draw a broken screen alike would pass the comparison, so neither may: both say nothing
// on standard error but, at its end, the translating run's count of the shaders it translated (a shader
// that does not translate, compile or link is named there, and its draws draw nothing), and most of a mode's pictures show something, in many colours and each unlike the one
// before, one of them a whole scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "mode_checks.h"
#include "mode_run.h"
#include "support/png_read.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t width = 640, height = 360;
constexpr int tolerance = 2;            // in each channel
constexpr size_t off_per_thousand = 1;  // pixels past it, at most, per thousand
constexpr int updates_per_frame = 32;
constexpr int picture_every = 16;

// The frames a mode draws before it stops, where it stops before the end of its script.
struct mode_frames_t {
    const char* mode;
    int frames;
};
const mode_frames_t mode_frames[] = {
    // The clock run out and the continue screen (its first 6,200 updates).
    {"game-over", 6200 / updates_per_frame},
    // The game without the online service: the prologue's card, monologue and stage, and the
    // achievement's notice (3,500 updates).
    {"offline", 3500 / updates_per_frame},
    // The prologue's card, monologue and stage, its closing text and the first chapter's card
    // (5,800 updates).
    {"story", 5800 / updates_per_frame},
};

std::vector<std::string> pictures_in(const fs::path& folder) {
    std::vector<std::string> names;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int channel(uint32_t rgb, int shift) { return int(rgb >> shift & 0xFF); }

// The colours of every second pixel of every second row: one for a blank screen, a hundred or so for
// the logo on black, thousands for a stage over its sea.
size_t colours_of(const rgb_picture_t& p) {
    std::set<uint32_t> colours;
    for (uint32_t y = 0; y < p.height; y += 2)
        for (uint32_t x = 0; x < p.width; x += 2)
            colours.insert(p.at(x, y));
    return colours.size();
}

class KelodravTranslatedPictures : public testing::TestWithParam<std::string> {};

TEST_P(KelodravTranslatedPictures, EqualTheProgramsPictures) {
    const std::string mode = GetParam();
    int frames = 0;
    for (const mode_frames_t& m : mode_frames)
        if (m.mode == mode)
            frames = m.frames;
    mode_runner_t runner("pictures_" + mode_test_name(mode));
    std::ofstream(runner.root() / "run" / "kelodravvn.settings")
        << "videomode=1\nwindow_width=" << width << "\nwindow_height=" << height
        << "\nskip_logos=1\nforce_frameskip=" << updates_per_frame - 1 << "\n";
    runner.set_env("KELODRAV_DISPLAY", "offscreen");
    runner.set_env("KELODRAV_PICTURE_EVERY", std::to_string(picture_every));
    if (frames > 0)
        runner.set_env("KELODRAV_QUIT_AFTER_FRAMES", std::to_string(frames));

    const char* const shaders[2] = {"programs", "translated"};
    mode_run_t runs[2];
    for (int i = 0; i < 2; ++i) {
        runner.set_env("KELODRAV_SHADERS", shaders[i]);
        runner.set_env("KELODRAV_PICTURES", (runner.root() / shaders[i]).string());
        if (mode == "boss-training") { // the boss unlocked, as an arcade run of the reef leaves it
            mode_checks::write_profile(runner, mode_checks::profile_with_the_reef_boss());
            fs::remove(runner.root() / "cloud" / "kelodravvn.bin");
            runs[i] = runner.run(mode, false);
        } else {
            runs[i] = runner.run(mode);
        }
        ASSERT_EQ(runs[i].result.status, 0) << shaders[i] << ": " << runs[i].result.err;
    }
    EXPECT_EQ(runs[0].result.err, "");
    // The translating run drew every shader so (the GUI's, the frame's and the scene's at least), and
    // said nothing else.
    const std::string said = "kelodrav: shaders drawn from their translated token streams: ";
    const std::string err = runs[1].result.err;
    ASSERT_EQ(err.rfind(said, 0), 0u) << err;
    const unsigned long translated = std::strtoul(err.c_str() + said.size(), nullptr, 10);
    EXPECT_GE(translated, 11u) << err;
    EXPECT_EQ(err.substr(err.find(','), std::string::npos),
              ", from the programs beside them: 0 (KELODRAV_SHADERS=translated)\n");
    EXPECT_EQ(runs[1].result.out, runs[0].result.out) << "the runs played the same game";
    EXPECT_EQ(runs[1].gpu_text, runs[0].gpu_text) << "the runs made the same device calls";

    const std::vector<std::string> names = pictures_in(runner.root() / shaders[0]);
    EXPECT_EQ(pictures_in(runner.root() / shaders[1]), names);
    ASSERT_GE(names.size(), 4u);
    // The loading screen holds while the content loads, for as many frames as it takes: its pictures
    // after the first are not counted as the run's.
    size_t scenes = 0, changes = 0, held = 0, worst_off = 0, richest = 0;
    int worst = 0;
    rgb_picture_t previous;
    for (const std::string& name : names) {
        rgb_picture_t want, got;
        ASSERT_TRUE(read_png_rgb((runner.root() / shaders[0] / name).string(), want)) << name;
        ASSERT_TRUE(read_png_rgb((runner.root() / shaders[1] / name).string(), got)) << name;
        ASSERT_EQ(want.width, width);
        ASSERT_EQ(want.height, height);
        ASSERT_EQ(got.width, width);
        ASSERT_EQ(got.height, height);
        size_t off = 0;
        int most = 0;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                int d = 0;
                for (int shift = 0; shift < 24; shift += 8)
                    d = std::max(d, std::abs(channel(want.at(x, y), shift) - channel(got.at(x, y), shift)));
                most = std::max(most, d);
                off += d > tolerance;
            }
        EXPECT_LE(off * 1000, size_t(width) * height * off_per_thousand)
            << name << ": " << off << " pixels differ by more than " << tolerance << " (worst " << most << ")";
        worst = std::max(worst, most);
        worst_off = std::max(worst_off, off);
        const size_t colours = colours_of(want);
        scenes += colours >= 64;
        richest = std::max(richest, colours);
        const bool changed = previous.rgb != want.rgb;
        changes += changed;
        if (!changed && changes == 1)
            ++held;
        previous = std::move(want);
    }
    EXPECT_GE(scenes * 4, names.size() * 3) << scenes << " of " << names.size() << " pictures show a scene";
    EXPECT_GE(richest, 1000u) << "no picture of a stage or a menu over its scene";
    EXPECT_GE(changes * 4, (names.size() - held) * 3)
        << changes << " of " << names.size() - held << " pictures differ from the one before (" << held
        << " more of the loading screen held)";
    std::printf("%s: %lu shaders translated, %zu pictures, at most %zu pixels (%.3f%%) past %d, the largest "
                "difference %d\n",
                mode.c_str(), translated, names.size(), worst_off, 100.0 * double(worst_off) / double(width * height),
                tolerance, worst);
}

INSTANTIATE_TEST_SUITE_P(Modes, KelodravTranslatedPictures, testing::ValuesIn(play_modes()),
                         [](const testing::TestParamInfo<std::string>& info) { return mode_test_name(info.param); });

} // namespace
