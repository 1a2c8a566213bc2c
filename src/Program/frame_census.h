#pragma once
// The census of a run's stage frames, for headless runs that check a steady stage allocates nothing
// (KELODRAV_FRAME_REPORT=FILE). A stage frame is a pass of the main loop that plays the stage from its
// start to its end: the stage is the application's root scene with play on and the run not over before
// and after, no scene switch is pending, and the frontend is in game, does not hold the game, shows
// no dialog, and opens or closes no screen in it; the first update after the stage began (its warm-up)
// is not one. Of those it counts the frames that spawned no clone (made no entity at all: a health bar
// over an enemy is made as it comes on screen) and in which the player's services did nothing (no
// achievement granted, no profile saved, no online call or answer due), and of these the ones in which
// anything in the process allocated (and how often); and of all passes of the main loop (menus and
// scene switches too) the ones in which the drawing backend linked a program (none: the content's
// programs are made while it loads). The report is one JSON object: `stage_frames`,
// `frames_without_clones`, `allocating_frames`, `allocations`, `program_frames`, `programs_made`,
// `peak_memory_kb` (the process's peak resident size) and `peak_heap_kb` (the most the program's heap
// held at once, without what a sanitizer keeps beside it), `audio_underruns` (the times the audio device
// ran out of sound to play; 0 without one), `audio_frames_dropped` (the frames of the mix no device
// played: the game ran ahead of it, or it had gone away; 0 without one), then `timing`, the measures of
// the machine (frame_timing.h).
#include <cstdint>

class application_t;

// The allocations made so far anywhere in the process; null where nothing counts them (the program
// sets it, the test executables do not), and then no frame counts as allocating.
extern uint64_t (*allocation_count)();
// The most bytes the heap has held at once; null likewise (the report then gives 0).
extern uint64_t (*heap_peak_bytes)();

struct frame_census_t {
    uint64_t stage_frames = 0;
    uint64_t frames_without_clones = 0;
    uint64_t allocating_frames = 0;
    uint64_t allocations = 0;
    uint64_t program_frames = 0; // passes of the main loop in which the drawing backend linked a program
    uint64_t programs_made = 0;  // the programs linked in them
};

// Whether KELODRAV_FRAME_REPORT names a file: only then, or with a stage frame limit, does a run take
// the census.
bool frame_report_requested();
// KELODRAV_QUIT_AFTER_STAGE_FRAMES=N, a test aid: the run ends once it has played N stage frames (a
// stage's threaded part, without the rest of a long script); 0 when unset or not a positive count.
uint64_t stage_frame_limit();
// The stage frames counted so far.
uint64_t stage_frames_counted();

// Around one pass of the main loop.
void frame_census_before(const application_t& app);
void frame_census_after(const application_t& app);

// Writes the report to the file KELODRAV_FRAME_REPORT names, if any.
void write_frame_report();
