/*
 * Feeds subtitle documents to kdtool's sub command and checks the dialogs and lines it prints,
 * along with the side and portrait taken from the speaker tag. The second test covers a document
 * that does not parse, an absent file and a missing argument.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Core/file_fixture.h"
#include "Json/stringhash.h"
#include "tool_runner.h"

namespace {

std::string hex(const char* text) {
    char out[16];
    std::snprintf(out, sizeof out, "0x%08x", stringhash(text).value);
    return out;
}

TEST(KdtoolSub, PrintsDialogsAndTheLinesTheGameKeeps) {
    scratch_folder_t dir("kdtool_sub");
    const std::string file = dir.write("stage1_eng.sub", R"({
        "intro": {"keys": [
            {"start time": 0, "end time": 2.5, "text 1": "<Koss> Hello", "text 2": "there"},
            {"start time": 3, "end time": 4, "text 1": "<_dryad> Hi"},
            {"start time": 4, "text 1": "<Koss> skipped: no end time"},
            {"start time": 5, "end time": 6, "text 1": "narration"}]},
        "empty": {"lines": []}})");
    const tool_result r = run_tool(KDTOOL_PATH, {"sub", file});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "dialog " + hex("intro") + ": 3 lines\n" +
                         "  line 0: 0 to 2.5 s, right, portrait textures/gui/koss_right (" +
                         hex("textures/gui/koss_right") + ")\n" +
                         "    text 1: Hello\n"
                         "    text 2: there\n"
                         "  line 1: 3 to 4 s, left, portrait textures/gui/dryad (" + hex("textures/gui/dryad") + ")\n" +
                         "    text 1: Hi\n"
                         "  line 2: 5 to 6 s, left, no portrait (0x00000000)\n"
                         "    text 1: narration\n"
                         "dialog " + hex("empty") + ": 0 lines\n" +
                         "2 dialogs, 3 lines\n");
}

TEST(KdtoolSub, ADocumentThatDoesNotParseSaysWhyAndWhere) {
    scratch_folder_t dir("kdtool_sub_bad");
    // Columns count from 1, and the @ is the 23rd character of the only line. The error also says
    // what the game does with such a file.
    tool_result r = run_tool(KDTOOL_PATH, {"sub", dir.write("bad.sub", "{\"intro\": {\"keys\": [1,@]}}")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "kdtool: sub: " + dir.path("bad.sub") +
                         ": line 1, column 23: unexpected character '@'; the game shows no subtitles from it\n");

    r = run_tool(KDTOOL_PATH, {"sub", dir.path("missing.sub")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kdtool: sub: "), std::string::npos) << r.err;
    // With no file named, the command answers with its own usage line.
    r = run_tool(KDTOOL_PATH, {"sub"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "kdtool: sub: give IN.sub\n");
}

} // namespace
