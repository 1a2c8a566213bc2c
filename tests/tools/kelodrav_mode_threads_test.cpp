// Each mode's threaded part, for the ThreadSanitizer build: the mode's script of the default content
// played up to its stage and on for a stretch of stage frames (KELODRAV_QUIT_AFTER_STAGE_FRAMES), so the
// packages load on the workers behind the logos, and the stage's snapshots and the ocean's steps run as
// jobs beside the frontend, the HUD and the draw of that mode; a mode without a stage, or whose stages
// play fewer frames, plays its whole script. The whole scripts, with every check of their flow, run in
// the sanitizer build of the tests.
#include <gtest/gtest.h>

#include <string>

#include "mode_run.h"

namespace {

// A third of a minute of stage play: several hundred snapshots, and the ocean's steps throughout.
constexpr int stage_frames = 1200;

class KelodravModeThreads : public testing::TestWithParam<std::string> {};

TEST_P(KelodravModeThreads, PlaysItsStageWithItsJobsOnTheWorkers) {
    mode_runner_t runner("threads_" + mode_test_name(GetParam()));
    runner.set_env("KELODRAV_QUIT_AFTER_STAGE_FRAMES", std::to_string(stage_frames));
    const mode_run_t r = runner.run(GetParam());
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_EQ(r.result.err, "") << "a sanitizer report, or a message no run of the mode gives";
    ASSERT_TRUE(r.frame && r.gpu && r.audio);
    const int64_t played = report_member(*r.frame, "stage_frames");
    // A mode whose stages play fewer frames (the challenge, a versus round) plays its whole script.
    EXPECT_LE(played, stage_frames);
    if (played > 0) {
        ASSERT_TRUE(r.figures_read) << r.result.out;
        EXPECT_GT(r.figures.snapshots, 0u) << r.figures.text;
    }
    EXPECT_LT(report_member(*r.gpu, "frames_presented"), mode_runner_t::frame_limit);
    EXPECT_EQ(report_member(*r.gpu, "objects_alive"), 0);
    EXPECT_EQ(report_member(*r.gpu, "refused_calls"), 0);
    EXPECT_EQ(report_member(*r.gpu, "misuses"), 0);
    EXPECT_EQ(report_member(*r.audio, "sounds_alive"), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, KelodravModeThreads, testing::ValuesIn(play_modes()),
                         [](const testing::TestParamInfo<std::string>& info) { return mode_test_name(info.param); });

} // namespace
