/*
 * Checks the text scripts that play input by update number: how they are parsed, how their faults
 * are worded and what they do to the input sources. parse_input_script, or load_input_script for a
 * file, fills a list of commands or gives an error with a line and a reason, which
 * input_script_message joins to the file's name. input_script_play takes a parsed script, and
 * input_script_apply, called here with rising update numbers, then writes the commands due into
 * the keyboard, mouse, cursor and pad sources. The playing script and the sources outlast a test,
 * so the fixture stops the one and resets the others.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Input/input_devices.h"
#include "Platform/Input/input_script.h"
#include "Platform/Input/pads.h"

namespace {

using namespace platform;

class InputScript : public testing::Test {
protected:
    void SetUp() override { reset_input_devices(); }
    void TearDown() override {
        // Stopped before the reset, so that no script is still playing over sources just cleared.
        input_script_stop();
        reset_input_devices();
    }
};

// Every kind of fault refuses the whole script, naming its line.
TEST_F(InputScript, FaultsNameTheirLine) {
    // 11 characters and 250 spaces make 261, past the limit of 256: trailing spaces count towards
    // a line's length.
    const std::string long_line = "1 key 1 tap" + std::string(250, ' ');
    struct {
        std::string text;
        uint32_t line;
        const char* reason; // the start of it
    } rows[] = {
        {"0 key 0 tap\n", 1, "number out of range"},
        {"0 key 256 down\n", 1, "number out of range"},
        {"\n# note\n0 key 1 press\n", 3, "unknown word: press"},
        {"0 key 1\n", 1, "missing field: down, up or tap"},
        {"0 key\n", 1, "missing field: scan code"},
        {"0 key 1 tap tap\n", 1, "extra field: tap"},
        {"0 mouse 8 down\n", 1, "number out of range"},
        {"0 mouse move 10001 0\n", 1, "number out of range"},
        {"0 cursor -1 0\n", 1, "number out of range"},
        {"0 wheel 101\n", 1, "number out of range"},
        {"0 pad 4 connect\n", 1, "number out of range"},
        {"0 pad 0 button 16 tap\n", 1, "number out of range"},
        {"0 pad 0 stick lz 0\n", 1, "unknown word: lz"},
        {"0 pad 0 stick lx\n", 1, "missing field: value"},
        {"0 pad 0 button 3 tap 5\n", 1, "extra field: 5"},
        {"0 pad 1\n", 1, "missing field: connect, disconnect, button or stick"},
        {"0 pad\n", 1, "missing field: pad number"},
        {"0 mouse\n", 1, "missing field: button or move"},
        {"0 mouse move 3\n", 1, "missing field: y movement"},
        {"0 cursor 3\n", 1, "missing field: y"},
        {"0 wheel\n", 1, "missing field: notches"},
        {"0 pad 0 stick lx 32768\n", 1, "number out of range"},
        {"0 pad 0 shake\n", 1, "unknown word: shake"},
        {"0 joystick 1\n", 1, "unknown word: joystick"},
        {"x key 1 tap\n", 1, "not a number: x"},
        {"+3 key 1 tap\n", 1, "not a number: +3"},
        {"0 key enter tap\n", 1, "not a number: enter"},
        {"0 cursor -1 0\n", 1, "number out of range: -1"},
        {"5 key 1 tap\n4 key 1 tap\n", 2, "update 4 before 5"},
        {"1 key 1 tap\n" + long_line + "\n", 2, "line over 256 characters"},
        {"5\n", 1, "missing field: command (key, mouse, cursor, wheel or pad)"},
        // Nothing to play: the file as a whole is at fault.
        {"", 0, "the script has no lines"},
        {"\n\r\n  \n", 0, "the script has no lines"},
        {"# a run\n\n#later\n", 0, "the script has no lines but blank lines and comments"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        input_script_t script;
        input_script_error_t error;
        EXPECT_FALSE(parse_input_script(row.text, script, error));
        EXPECT_EQ(error.line, row.line);
        EXPECT_EQ(error.reason.rfind(row.reason, 0), 0u) << error.reason;
        // A reason with a colon names a word or a field and must match in full, as must a fault of
        // the whole file. The others match by their start, since the word at fault follows:
        // "number out of range" accepts "number out of range: -1".
        if (row.line == 0 || std::string_view(row.reason).find(':') != std::string_view::npos) {
            EXPECT_EQ(error.reason, row.reason);
        }
        // A refused script keeps nothing, not even the good lines before the fault, such as the
        // one at update 5 that comes before update 4.
        EXPECT_TRUE(script.commands.empty());
    }
    // 256 characters are allowed, a carriage return besides.
    input_script_t script;
    input_script_error_t error;
    // The command is 11 characters long, so 245 spaces bring the line to exactly 256.
    EXPECT_TRUE(parse_input_script("1 key 1 tap" + std::string(245, ' ') + "\r\n", script, error)) << error.reason;

    // One line past the limit. Comment lines count too, and the limit is reported before the lack
    // of any command.
    std::string many;
    for (int i = 0; i < 100001; ++i)
        many += "#\n";
    EXPECT_FALSE(parse_input_script(many, script, error));
    EXPECT_EQ(error.line, 100001u);
    EXPECT_EQ(input_script_message("run/keys.txt", error), "ERROR: run/keys.txt:100001: more than 100000 lines");
    // The same error object is used again: its line must go back from 100001 to 0.
    EXPECT_FALSE(parse_input_script("", script, error));
    EXPECT_EQ(input_script_message("keys.txt", error), "ERROR: keys.txt:0: the script has no lines");
}

TEST_F(InputScript, AnUnreadableFileIsRefused) {
    input_script_t script;
    input_script_error_t error;
    EXPECT_FALSE(load_input_script("/nonexistent/script.txt", script, error));
    EXPECT_EQ(input_script_message("/nonexistent/script.txt", error),
              "ERROR: /nonexistent/script.txt:0: cannot read the file");
    // Some systems let a folder be opened as a file and fail only when it is read, so the failed
    // read must be caught as well as a failed open.
    EXPECT_FALSE(load_input_script(std::filesystem::temp_directory_path().string(), script, error));
    EXPECT_EQ(error.line, 0u);
}

// A word the script cannot use is shown without its raw bytes: a terminal escape in a script (or a
// file that is no script at all) must not reach the user's terminal, and a long word is cut short.
TEST_F(InputScript, AFaultShowsTheWordEscapedAndShort) {
    const std::string long_word(200, 'k');
    // The reasons here must match in full. Printable characters stay as they are, so of "\x1b[2J"
    // only the first byte is escaped; the quote and the backslash are escaped too, and a two-byte
    // UTF-8 letter becomes two escapes. A word of 200 bytes is shown as its first 32 and its
    // length.
    struct {
        std::string text;
        std::string reason;
    } rows[] = {
        {"\x1b[2J\x1b[31m key 1 tap\n", "not a number: \\x1b[2J\\x1b[31m"},
        {"0 \x1b]0;title\x07 1\n", "unknown word: \\x1b]0;title\\x07"},
        {"0 key 1 \xc3\xa9\n", "unknown word: \\xc3\\xa9"},
        {"0 key 1 tap \"\\\n", "extra field: \\x22\\x5c"},
        {"0 " + long_word + " 1\n", "unknown word: " + long_word.substr(0, 32) + "... (200 bytes)"},
        {"0 key " + long_word + " tap\n", "not a number: " + long_word.substr(0, 32) + "... (200 bytes)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        input_script_t script;
        input_script_error_t error;
        EXPECT_FALSE(parse_input_script(row.text, script, error));
        EXPECT_EQ(error.line, 1u);
        EXPECT_EQ(error.reason, row.reason);
    }
}

// A tap is down at its update and up at the next; what a command sets holds until changed.
TEST_F(InputScript, CommandsActBeforeThePollOfTheirUpdate) {
    input_script_t script;
    input_script_error_t error;
    ASSERT_TRUE(parse_input_script("# a run\n"
                                   "0 pad 1 connect\n"
                                   "0 pad 1 stick ly -300\n"
                                   "2 key 28 tap\n"
                                   "2 pad 1 button 4 tap\n"
                                   "3 pad 1 button 10 down\n"
                                   "3 mouse 0 tap\n"
                                   "3 mouse move 4 -2\n"
                                   "3 wheel 2\n"
                                   "4 cursor 100 200\n",
                                   script, error))
        << error.reason;
    input_script_play(script);
    input_script_apply(0);
    EXPECT_TRUE(pad_source(1).connected);
    EXPECT_EQ(pad_source(1).gamepad.thumb_ly, -300);
    // No line names update 1, so nothing changes and the key tapped at update 2 is still up.
    input_script_apply(1);
    EXPECT_EQ(keyboard_source().keys[28], 0);
    input_script_apply(2);
    EXPECT_EQ(keyboard_source().keys[28], input_down);
    // Button 4 is bit 4 of the mask: 1 << 4 = 0x10.
    EXPECT_EQ(pad_source(1).gamepad.buttons, 0x10);
    input_script_apply(3);
    EXPECT_EQ(keyboard_source().keys[28], 0);
    // The tap of button 4 has ended, and button 10, pressed at this same update, sets no bit: it
    // pulls the left trigger fully to 255 instead.
    EXPECT_EQ(pad_source(1).gamepad.buttons, 0);
    EXPECT_EQ(pad_source(1).gamepad.left_trigger, 255);
    EXPECT_EQ(mouse_source().buttons[0], input_down);
    EXPECT_EQ(mouse_source().dx, 4);
    EXPECT_EQ(mouse_source().dy, -2);
    // Two notches of 120 each.
    EXPECT_EQ(mouse_source().dz, 240);
    input_script_apply(4);
    EXPECT_EQ(mouse_source().buttons[0], 0);
    int32_t x = 0, y = 0;
    get_cursor_pos(x, y);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 200);
    EXPECT_EQ(pad_source(1).gamepad.left_trigger, 255); // held until changed
    // Nothing is left to play after the script's last update.
    EXPECT_EQ(input_script_applied(), input_script_size());
}

TEST_F(InputScript, AFileIsReadWhole) {
    const auto path = std::filesystem::temp_directory_path() / "kd_input_script_test.txt";
    {
        // The inner block closes the stream, which flushes the text to disk before the script is
        // loaded.
        std::ofstream out(path);
        // The last line has no line end and must still be read, which is why two commands are
        // expected.
        out << "7 key 57 down\n8 key 57 up";
    }
    input_script_t script;
    input_script_error_t error;
    ASSERT_TRUE(load_input_script(path.string(), script, error)) << error.reason;
    ASSERT_EQ(script.commands.size(), 2u);
    EXPECT_EQ(script.commands[1].update, 8u);
    std::filesystem::remove(path);
}

} // namespace
