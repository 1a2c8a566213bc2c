#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Input/input_devices.h"
#include "Platform/Input/pad_script.h"
#include "Platform/Input/pads.h"

namespace {

using namespace platform;

class PadScript : public testing::Test {
protected:
    void SetUp() override { reset_input_devices(); }
    void TearDown() override {
        pad_script_stop();
        reset_input_devices();
    }
};

// Every kind of fault refuses the whole script, naming its line.
TEST_F(PadScript, FaultsNameTheirLine) {
    struct {
        std::string text;
        uint32_t line;
        std::string reason; // the start of it; all of it when it names a word or a field
    } rows[] = {
        {"0 a+q\n", 1, "unknown button: q"},
        {"0 a+\n", 1, "unknown button"},
        {"0 A\n", 1, "unknown button: A"},
        {"0\n", 1, "missing field: buttons"},
        {"0 - 0\n", 1, "missing field: right trigger"},
        {"0 - 0 0 0\n", 1, "missing field: left stick y"},
        {"0 - 0 0 0 0 0\n", 1, "missing field: right stick y"},
        {"0 - 0 0 0 0 0 0 7\n", 1, "extra field: 7"},
        {"0 - 256 0\n", 1, "number out of range"},
        {"0 - 0 0 0 32768 0 0\n", 1, "number out of range"},
        {"0 - 0 0 -32769 0 0 0\n", 1, "number out of range"},
        {"-1 -\n", 1, "number out of range: -1"},
        {"4294967296 -\n", 1, "number out of range: 4294967296"},
        {"99999999999999999999 -\n", 1, "number out of range: 99999999999999999999"},
        // A word where a number belongs (a file that is not a script at all, say) is not a number; its
        // bytes are shown escaped, never raw.
        {"PK\x03\x04 -\n", 1, "not a number: PK\\x03\\x04"},
        {"\x1b[2J\x1b[1;31m -\n", 1, "not a number: \\x1b[2J\\x1b[1;31m"},
        {"0 a+\x1b[0m\n", 1, "unknown button: \\x1b[0m"},
        {"0 " + std::string(100, 'q') + "\n", 1, "unknown button: " + std::string(32, 'q') + "... (100 bytes)"},
        {"0 - 0 x\n", 1, "not a number: x"},
        {"0 - 0 0 0 1e3 0 0\n", 1, "not a number: 1e3"},
        {"+1 -\n", 1, "not a number: +1"},
        {"- -\n", 1, "not a number: -"},
        {"# start\n\n5 -\n4 start\n", 4, "frame 4 before 5"},
        {"0 -\n1 " + std::string(255, ' ') + "-\n", 2, "line over 256 characters"},
        // Nothing to play: the file as a whole is at fault.
        {"", 0, "the script has no lines"},
        {"\r\n \n\t\n", 0, "the script has no lines"},
        {"# only a note\n\n   # and another\n", 0, "the script has no lines but blank lines and comments"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        pad_script_t script;
        pad_script_error_t error;
        EXPECT_FALSE(parse_pad_script(row.text, script, error));
        EXPECT_EQ(error.line, row.line);
        EXPECT_EQ(error.reason.rfind(row.reason, 0), 0u) << error.reason;
        if (row.line == 0 || row.reason.find(':') != std::string::npos) {
            EXPECT_EQ(error.reason, row.reason);
        }
        EXPECT_TRUE(script.lines.empty());
    }
    {
        pad_script_t script;
        pad_script_error_t error;
        EXPECT_FALSE(parse_pad_script("", script, error));
        EXPECT_EQ(pad_script_message("mypad.txt", error), "ERROR: mypad.txt:0: the script has no lines");
    }
    pad_script_t script;
    pad_script_error_t error;
    std::string many;
    for (int i = 0; i <= 100000; ++i)
        many += "0 -\n";
    EXPECT_FALSE(parse_pad_script(many, script, error));
    EXPECT_EQ(error.line, 100001u);
    EXPECT_EQ(pad_script_message("run/pads.txt", error), "ERROR: run/pads.txt:100001: more than 100000 lines");
}

// A line holds the pad's whole state from its frame on; the run may end once the last line's frame
// has been played, and is told so once.
TEST_F(PadScript, PlaysPadZeroAndEndsAfterTheLastLine) {
    pad_script_t script;
    pad_script_error_t error;
    ASSERT_TRUE(parse_pad_script("# menus\n2 start   # press\n3 a+rb+up 255 7 -32768 1 2 32767\r\n3 -\n"
                                 "6 b 0 9\n",
                                 script, error))
        << error.reason;
    ASSERT_EQ(script.lines.size(), 4u);
    EXPECT_EQ(script.lines[1].gamepad.buttons, 0x1000 | 0x0200 | 0x0001);
    EXPECT_EQ(script.lines[1].gamepad.thumb_lx, -32768);
    EXPECT_EQ(script.lines[1].gamepad.thumb_ry, 32767);

    pad_script_play(script);
    EXPECT_FALSE(pad_script_apply(0));
    EXPECT_FALSE(pad_source(0).connected); // connected from the first line's frame
    EXPECT_FALSE(pad_script_apply(2));
    EXPECT_TRUE(pad_source(0).connected);
    EXPECT_EQ(pad_source(0).gamepad.buttons, 0x0010);
    EXPECT_FALSE(pad_script_apply(3)); // two lines at one frame: the later holds
    EXPECT_EQ(pad_source(0).gamepad.buttons, 0);
    EXPECT_EQ(pad_source(0).gamepad.right_trigger, 0);
    EXPECT_FALSE(pad_script_apply(6));
    EXPECT_EQ(pad_source(0).gamepad.buttons, 0x2000);
    EXPECT_EQ(pad_source(0).gamepad.right_trigger, 9);
    EXPECT_EQ(pad_script_played(), 4u);
    EXPECT_TRUE(pad_script_apply(7));
    EXPECT_FALSE(pad_script_apply(8));
    EXPECT_EQ(pad_source(0).gamepad.buttons, 0x2000); // the last state holds
}

TEST_F(PadScript, AnUnreadableFileIsLineZero) {
    pad_script_t script;
    pad_script_error_t error;
    const std::string folder = testing::TempDir();
    EXPECT_FALSE(load_pad_script(folder, script, error)); // a folder
    EXPECT_EQ(pad_script_message(folder, error), "ERROR: " + folder + ":0: cannot read the file");
    const std::string path = (std::filesystem::path(folder) / "pad_script_test.txt").string();
    std::ofstream(path) << "0 start\n1 x+y\n";
    ASSERT_TRUE(load_pad_script(path, script, error));
    EXPECT_EQ(script.lines.size(), 2u);
    std::filesystem::remove(path);
}

} // namespace
