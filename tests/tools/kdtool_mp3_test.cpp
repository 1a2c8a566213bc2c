/*
 * Runs kdtool's mp3 command on generated silent files and checks the reported length, rate and
 * channel count, then the errors for unreadable, absent and unnamed input.
 */
#include <gtest/gtest.h>

#include "Core/file_fixture.h"
#include "Platform/Audio/mp3_writer.h"
#include "tool_runner.h"

namespace {

// An MPEG-1 Layer III frame holds 1152 samples per channel, so 10 frames give 11520 and 3 give
// 3456. The stereo file's length is not doubled: samples are counted per channel.
TEST(KdtoolMp3, PrintsLengthRateAndChannels) {
    scratch_folder_t dir("kdtool_mp3");
    tool_result r = run_tool(KDTOOL_PATH, {"mp3", dir.write("shot.mp3", platform::mp3_write_silence(10, 44100, 2))});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "length 11520 samples\nrate 44100 Hz\nchannels 2\n");
    EXPECT_EQ(r.err, "");
    r = run_tool(KDTOOL_PATH, {"mp3", dir.write("voice.mp3", platform::mp3_write_silence(3, 32000, 1))});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "length 3456 samples\nrate 32000 Hz\nchannels 1\n");
}

TEST(KdtoolMp3, ReportsWhatTheReaderCannotReadWithWhereItStopped) {
    scratch_folder_t dir("kdtool_mp3_bad");
    // A frame header starts with set bits, so a run of zero bytes offers no frame to find. The
    // expected text stops before the offset number, which leaves the reader free to give up at a
    // different byte.
    const std::string zeros(600, '\0');
    tool_result r = run_tool(KDTOOL_PATH, {"mp3", dir.write("zeros.mp3", zeros)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("zeros.mp3: no MPEG audio frame found (stopped at byte "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("); the game keeps no sound for it\n"), std::string::npos) << r.err;

    r = run_tool(KDTOOL_PATH, {"mp3", dir.path("missing.mp3")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kdtool: mp3: "), std::string::npos) << r.err;
    r = run_tool(KDTOOL_PATH, {"mp3"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kdtool: mp3: give IN.mp3\n");
}

} // namespace
