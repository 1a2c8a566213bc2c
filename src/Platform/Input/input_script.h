#pragma once
// Scripted input for headless runs (KELODRAV_INPUT_SCRIPT=FILE): a text of commands, one a line,
// each naming the application update before whose input poll it acts and what it does to the
// stand-in keyboard, mouse, cursor and pads. What a command sets holds until another changes it.
//
//   U key C down|up|tap           scan code 1-255; tap: down at U, up at U + 1
//   U mouse B down|up|tap         button 0-7 (0 left, 1 right)
//   U mouse move DX DY            -10,000 to 10,000 each
//   U cursor X Y                  the system cursor, pixels 0-16,383
//   U wheel N                     -100 to 100 notches of 120, forward positive
//   U pad P connect|disconnect    pad 0-3
//   U pad P button N down|up|tap  button 0-15 (10 and 11 the left and right triggers)
//   U pad P stick lx|ly|rx|ry V   -32,768 to 32,767
//
// U counts the updates of the main loop from 0 and never falls from one command to the next. Blank
// lines and lines whose first word starts with "#" are skipped. A line over 256 characters, an
// unknown word, a missing or extra field, a number out of range, a falling U, more than 100,000 lines,
// an unreadable file or one without a command refuse the whole script, naming the line (0 for the
// file as a whole).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Input/script_text.h"

namespace platform {

struct input_command_t {
    enum kind_t : uint8_t { key, mouse_button, mouse_move, cursor, wheel, pad_connect, pad_button, pad_stick };
    uint32_t update = 0;
    kind_t kind = key;
    uint8_t pad = 0;
    uint8_t code = 0; // key scan code, mouse or pad button, stick axis (0 lx, 1 ly, 2 rx, 3 ry)
    int32_t a = 0;    // down (1) or up (0), connected, dx, x, notches, stick value
    int32_t b = 0;    // dy, y
};

// The commands in the order they act: by update, a tap's release after what its line's update did.
struct input_script_t {
    std::vector<input_command_t> commands;
};

struct input_script_error_t {
    uint32_t line = 0; // 1 the first; 0 for a file that cannot be read or has no command
    std::string reason;
};

constexpr size_t input_script_max_line = script_max_line;
constexpr uint32_t input_script_max_lines = script_max_lines;

// False with the first fault found; the script then holds nothing.
bool parse_input_script(std::string_view text, input_script_t& out, input_script_error_t& error);
bool load_input_script(const std::string& path, input_script_t& out, input_script_error_t& error);
// "ERROR: FILE:LINE: REASON", as a pad script's.
std::string input_script_message(const std::string& path, const input_script_error_t& error);

// The script that plays from now on (replacing one that played), from its first command.
void input_script_play(input_script_t script);
void input_script_stop();
// Carries out every command of updates up to this one not carried out yet, against the keyboard and
// mouse sources, the cursor and the pads. Nothing without a script.
void input_script_apply(uint32_t update);
// Commands of the playing script carried out so far, and in all.
size_t input_script_applied();
size_t input_script_size();

} // namespace platform
