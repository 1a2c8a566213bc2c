#pragma once
// The attract demo: once the attract text has been read at the start screen, the arcade's first stage
// plays by itself, its ship flown from the stage's attract record, until a key, button or stick is
// pressed, the record runs out or the stage ends; then the start screen is back.
//
// A stage's record comes with the content as text: "demos/NAME.pad" for the stage document
// "scenes/NAME", in the pad script's lines (FRAME BUTTONS [LT RT [LX LY RX RY]], FRAME counting the
// stage's updates from its start; the start button and the right stick are not recorded). A stage
// without one has no demo.
#include <string>

#include "Game/Scene/attract_record.h"

namespace platform {
struct pad_script_t;
}

// The record a script's lines make: each line's state from its frame up to the next line's, the last
// line's at its frame alone, so the record ends there (count = its frame + 1); frames from the record's
// capacity on are left out.
void attract_record_from_script(const platform::pad_script_t& script, kdr_attract_record_t& record);

// Reads the demo of the stage document `stage` (a path such as "scenes/stage_reef"). False when the
// content holds none, and when it cannot be read, which standard error then says once with the line at
// fault: the demo is left out.
bool load_attract_demo(const std::string& stage);

// The loaded demo plays: the stage that begins next replays its record, and the HUD ends the demo.
void start_attract_demo();
void end_attract_demo();
bool attract_demo_running();
const kdr_attract_record_t& attract_demo_record();
// The record, for the one stage begun for the demo: the first stage that begins while the demo runs
// takes it; null for any other (none runs, or a stage took it already), which flies from its pad.
const kdr_attract_record_t* take_attract_demo_record();
