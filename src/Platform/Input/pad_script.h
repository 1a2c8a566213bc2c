#pragma once
// The pad script of headless runs (KELODRAV_PAD_SCRIPT=FILE): pad 0's whole state from a frame on,
// one line a change:
//
//   FRAME BUTTONS [LT RT [LX LY RX RY]]
//
// FRAME counts the main loop's updates from 0 and never falls from one line to the next. BUTTONS is
// "-" for none or button names joined by "+": up down left right start back ls rs lb rb a b x y.
// The triggers are 0-255 and the sticks -32,768 to 32,767; those left out are 0. The pad is
// connected from the first line on. "#" starts a comment, to the end of the line; blank lines are
// skipped. A line over 256 characters, an unknown button, a missing or extra field, a number out of
// range, a falling frame, more than 100,000 lines, an unreadable file or one with no lines but blank
// lines and comments refuse the whole script, naming the line (0 for the file as a whole). The run
// ends once the last line has been played.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Input/pads.h"

namespace platform {

struct pad_script_line_t {
    uint32_t frame = 0;
    pad_gamepad_t gamepad;
};

struct pad_script_t {
    std::vector<pad_script_line_t> lines; // by frame
};

struct pad_script_error_t {
    uint32_t line = 0; // 1 the first; 0 for a file that cannot be read or has no lines
    std::string reason;
};

// False with the first fault found; the script then holds nothing.
bool parse_pad_script(std::string_view text, pad_script_t& out, pad_script_error_t& error);
bool load_pad_script(const std::string& path, pad_script_t& out, pad_script_error_t& error);
// "ERROR: FILE:LINE: REASON".
std::string pad_script_message(const std::string& path, const pad_script_error_t& error);

// The script that plays from now on (replacing one that played), from its first line.
void pad_script_play(pad_script_t script);
void pad_script_stop();
// Sets pad 0 from every line up to this frame not played yet (through the test aid's virtual game
// controller instead while one is attached, sdl_input.h). True once, at the first frame after the
// last line's: the script has been played and the run may end.
bool pad_script_apply(uint32_t frame);
// Lines of the playing script played so far.
size_t pad_script_played();

} // namespace platform
