// The program drawing through OpenGL off screen (KELODRAV_DISPLAY=offscreen, Mesa's llvmpipe under the
// test command): a scripted run of the default content reports exactly what the same headless run
// reports, writes its pictures every N-th frame and the last, makes its programs before the main loop,
// and a machine without an OpenGL 3.3 context ends the run at start-up, before anything loads.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "support/png_read.h"
#include "support/scoped_env.h"
#include "mode_run.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;

class KelodravDrawing : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kd_kelodrav_drawing_test_" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "runtime");
        env_.set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
        env_.unset("KELODRAV_QUIT_AFTER_FRAMES");
        env_.unset("KELODRAV_PICTURE_EVERY");
        env_.set("KELODRAV_DISPLAY", "none");
        env_.unset("KELODRAV_PICTURES");
    }
    void TearDown() override { fs::remove_all(root_); }

    // A folder with the default content, a small window and a profile of its own.
    fs::path run_folder(const std::string& name) {
        const fs::path run = root_ / name;
        fs::create_directories(run);
        for (const char* package : {"memfile.bin", "render.bin", "gui_loading_logos_zkw.bin", "kelodrav_data.bin"})
            fs::copy_file(fs::path(KELODRAV_CONTENT_DIR) / package, run / package);
        std::ofstream(run / "kelodravvn.settings") << "videomode=1\nwindow_width=320\nwindow_height=180\n";
        return run;
    }

    fs::path root_;
    scoped_env_t env_;
};

// Past the logos into the main menu, pressing nothing: a scripted run plays the same every time.
constexpr const char* idle_script = "150 -\n";

TEST_F(KelodravDrawing, AnOffscreenRunReportsWhatTheHeadlessRunReportsAndKeepsItsPictures) {
    std::ofstream(root_ / "idle.pad") << idle_script;
    env_.set("KELODRAV_PAD_SCRIPT", (root_ / "idle.pad").string());
    std::string outputs[2], reports[2];
    for (int drawn = 0; drawn < 2; ++drawn) {
        const fs::path run = run_folder(drawn ? "offscreen" : "headless");
        env_.set("APPDATA", (run / "appdata").string());
        env_.set("KELODRAV_GPU_REPORT", (run / "gpu.json").string());
        if (drawn) {
            env_.set("KELODRAV_DISPLAY", "offscreen");
            env_.set("KELODRAV_PICTURES", "pictures"); // the working folder's
            env_.set("KELODRAV_PICTURE_EVERY", "100");
        }
        const tool_result r = run_tool(KELODRAV_PATH, {}, run.string());
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        outputs[drawn] = r.out;
        reports[drawn] = read_file_bytes((run / "gpu.json").string());
    }
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(reports[1], reports[0]);

    // Every hundredth presented frame and the last, each the back buffer's size.
    const size_t presented = std::stoul(outputs[0].substr(outputs[0].find(' ') + 1));
    std::set<std::string> want;
    for (size_t frame = 100; frame <= presented; frame += 100)
        want.insert("frame_" + std::string(6 - std::to_string(frame).size(), '0') + std::to_string(frame) + ".png");
    want.insert("frame_" + std::string(6 - std::to_string(presented).size(), '0') + std::to_string(presented) + ".png");
    std::set<std::string> got;
    for (const auto& entry : fs::directory_iterator(root_ / "offscreen" / "pictures"))
        got.insert(entry.path().filename().string());
    EXPECT_EQ(got, want);
    rgb_picture_t last;
    ASSERT_TRUE(read_png_rgb((root_ / "offscreen" / "pictures" / *want.rbegin()).string(), last));
    EXPECT_EQ(last.width, 320u);
    EXPECT_EQ(last.height, 180u);
    // The main menu's panel (blue-grey, in its first tenth across) over a lighter scene.
    std::set<uint32_t> colours;
    for (uint32_t y = 0; y < last.height; y += 9)
        for (uint32_t x = 0; x < last.width; x += 8)
            colours.insert(last.at(x, y));
    EXPECT_GT(colours.size(), 8u);
}

// The programs the content draws with are made behind the logos: no pass of the main loop links one,
// through the menus into the arcade's stage and its first second of play.
TEST_F(KelodravDrawing, NoFrameOfTheLoopMakesAProgram) {
    const fs::path run = run_folder("programs");
    env_.set("APPDATA", (run / "appdata").string());
    env_.set("KELODRAV_DISPLAY", "offscreen");
    env_.set("KELODRAV_PAD_SCRIPT", (fs::path(KELODRAV_CONTENT_DIR) / "pad_script.txt").string());
    env_.set("KELODRAV_FRAME_REPORT", (run / "frames.json").string());
    env_.set("KELODRAV_QUIT_AFTER_STAGE_FRAMES", "60");
    const tool_result r = run_tool(KELODRAV_PATH, {}, run.string());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::unique_ptr<json_object_t> frames = read_json_report((run / "frames.json").string());
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(report_member(*frames, "stage_frames"), 60);
    EXPECT_EQ(report_member(*frames, "program_frames"), 0);
    EXPECT_EQ(report_member(*frames, "programs_made"), 0);
}

// Without an OpenGL driver (no EGL vendor to load) the run says why in one line and ends with status 2
// before it writes or loads anything.
TEST_F(KelodravDrawing, NoOpenGlContextEndsTheRunBeforeAnythingLoads) {
    const fs::path run = run_folder("no_driver");
    env_.set("APPDATA", (run / "appdata").string());
    env_.set("KELODRAV_DISPLAY", "offscreen");
    env_.set("__EGL_VENDOR_LIBRARY_FILENAMES", (root_ / "no_such_vendor.json").string());
    const tool_result r = run_tool(KELODRAV_PATH, {}, run.string());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("kelodrav: no OpenGL 3.3 context: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(run / "resolution.settings"));
    EXPECT_FALSE(fs::exists(run / "appdata"));
}

} // namespace
