#pragma once
// What a player's frame costs, measured on this machine: for each stage frame of the census (the
// passes that play a stage), the main thread's wall time from the start of its pass to the start of the
// next (the updates, the draw and every wait, the ocean's step and the rewind's snapshot included
// wherever they ran), the main thread's processor time over the same span, and the workers' apart.
// These are measures of the machine, not of the game: identical runs give different ones, so the
// report keeps them in an object of their own ("timing") that a comparison of runs leaves out.
#include <cstdio>

// At the start of every pass of the main loop: ends the measure of the stage frame the last pass was.
void frame_timing_pass_start();
// The pass that just ended was a stage frame: its measure ends at the next pass's start.
void frame_timing_stage_frame();
// The "timing" object: the count of frames measured; for the wall time, the main thread's and the
// workers' processor time of a frame (microseconds) their median, 99th percentile, mean and largest;
// the whole run's processor time (seconds) of the process and of the main thread.
void write_frame_timing(std::FILE* file);
