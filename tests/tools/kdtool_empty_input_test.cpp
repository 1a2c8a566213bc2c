/*
 * Feeds kdtool empty files, empty folders and faulty text documents, and pins the exact error line
 * together with exit status 1. The tables pair a command or a text with the tail of its message,
 * and the loops add the common "kdtool: COMMAND: PATH: " front. The tests also look at the output
 * path, since a refused input must not leave a result behind.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "Core/file_fixture.h"
#include "tool_runner.h"

namespace {

// Every command that reads a file says in words what is wrong with an empty one, prints nothing on
// standard output, writes nothing and exits with status 1.
TEST(KdtoolEmptyInput, EveryCommandSaysWhatIsWrongWithAnEmptyFile) {
    scratch_folder_t dir("kdtool_empty_input");
    // The same extensionless file serves all the commands, so the command word alone decides how
    // it is read.
    const std::string in = dir.write("empty", "");
    // Only the path is made here; nothing exists at it until a command creates something.
    const std::string out = dir.path("out");
    struct {
        std::vector<std::string> args;
        std::string err; // after "kdtool: COMMAND: IN: "
    } cases[] = {
        {{"list", in}, "the file is empty: a package holds at least one entry"},
        {{"unpack", in, out}, "the file is empty: a package holds at least one entry"},
        {{"json2bson", in, out}, "the file is empty"},
        {{"bson2json", in}, "the file is empty"},
        {{"scene", in}, "the file is empty"},
        {{"dds", in}, "damaged at byte 0: the header is cut short"},
        {{"shader", in}, "damaged at byte 0: shorter than the version token"},
        {{"model", in}, "damaged at byte 0: the file ends in the version"},
        {{"font", in}, "damaged at byte 0: a tag needs 4 bytes, 0 there"},
        {{"mp3", in}, "no MPEG audio frame found (stopped at byte 0); the game keeps no sound for it"},
        {{"sub", in}, "the file is empty; the game shows no subtitles from it"},
        {{"progress", in},
         "ends at byte 0; a profile image holds the progress block at byte 20 and the run tracker at 176 to 188"},
        {{"profile", in}, "damaged at byte 0: shorter than the 8-byte header (0); the game does not load it"},
    };
    for (const auto& c : cases) {
        const tool_result r = run_tool(KDTOOL_PATH, c.args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        // Comparing the whole of standard error also shows that one line is printed and nothing
        // besides.
        EXPECT_EQ(r.err, "kdtool: " + c.args[0] + ": " + in + ": " + c.err + "\n");
        EXPECT_EQ(r.out, "") << c.args[0];
        // A path that is missing or empty passes, so unpack may have created its folder before it
        // met the error; a file with content, or a folder holding one, fails.
        EXPECT_FALSE(std::filesystem::exists(out) && !std::filesystem::is_empty(out)) << c.args[0];
    }
}

// An empty folder makes no package: the game would read the empty file as a damaged one.
TEST(KdtoolEmptyInput, AnEmptyFolderIsNotPacked) {
    scratch_folder_t dir("kdtool_empty_folder");
    // The tree has a subfolder but no file: folders do not count as something to pack.
    std::filesystem::create_directories(dir.path("content/scenes"));
    for (const char* command : {"memfile", "pack"}) {
        const tool_result r = run_tool(KDTOOL_PATH, {command, dir.path("content"), dir.path("out.bin")});
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.err, "kdtool: " + std::string(command) + ": " + dir.path("content") + ": holds no file to pack\n");
        EXPECT_FALSE(std::filesystem::exists(dir.path("out.bin"))) << command;
    }
}

// A text document's fault is told in words at its line and column.
TEST(KdtoolEmptyInput, ATextDocumentsFaultHasItsLineAndColumn) {
    scratch_folder_t dir("kdtool_text_fault");
    // Lines and columns count from 1. In the second text the 2 stands after two spaces, the six
    // characters of "size" with its quotes and one more space, which makes column 10. A text that
    // runs out is reported at its end, after the last newline, but an unclosed quote is reported
    // where it opens, at column 9.
    struct {
        const char* text;
        const char* err;
    } cases[] = {
        {" \n\t// nothing yet\n", "line 3, column 1: no document: the text is blank or only comments"},
        {"{\n  \"name\": \"a\",\n  \"size\" 2\n}\n", "line 3, column 10: expected ':' after a key, found a number"},
        {"{\"child\": {\"folder_t\": {}}\n", "line 2, column 1: the text ends inside an object: a '}' is missing"},
        {"{\"tex\": 'textures/sky}\n", "line 1, column 9: a single-quoted text that is never closed"},
    };
    for (const auto& c : cases) {
        const std::string in = dir.write("doc.json", c.text);
        tool_result r = run_tool(KDTOOL_PATH, {"json2bson", in, dir.path("doc.bson")});
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_EQ(r.err, "kdtool: json2bson: " + in + ": " + c.err + "\n");
        // All cases share this output path, so a file left by one of them would also fail those
        // after it.
        EXPECT_FALSE(std::filesystem::exists(dir.path("doc.bson")));
        // The sub command reports the same position and words for the same text, then adds what
        // the fault means for the game.
        r = run_tool(KDTOOL_PATH, {"sub", in});
        EXPECT_EQ(r.status, 1) << c.text;
        EXPECT_EQ(r.err, "kdtool: sub: " + in + ": " + c.err + "; the game shows no subtitles from it\n");
    }
}

} // namespace
