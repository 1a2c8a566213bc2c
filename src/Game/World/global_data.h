#pragma once
// The process-wide game data. It is reached through one pointer that is null until the data exists.
// So far it holds the language; the tuning tables and the run state belong here as well.
#include <cstdint>

class kdr_global_data_t {
public:
    // 0 english, 1 german, 2 spanish, 3 italian, 4 french, 5 portuguese, 6 brazilian, 7 hungarian,
    // 8 japanese, 9 chinese. Written once at start-up, before the text database loads.
    int32_t language_index = 0;
    // The button pictures the GUI shows: 0 pad, 3 keyboard and mouse (1 and 2 are further pad picture
    // sets nothing selects at run time). The frontend writes it after each input.
    int32_t last_input_device = 3;
    // Timing of the start-up logo sequence, in seconds: each logo's fade in and out, and its stay.
    struct logo_screen_t {
        float fade_time = 1.0f;
        float display_time = 2.5f;
    } logo_screen;

    // Starts a new run: resets the run state. -1 for none in each argument; a boss index of -1
    // takes no stage from the boss table.
    void start_new_game(int32_t stage, int32_t checkpoint, int32_t boss_index);
};

extern kdr_global_data_t* kdr_global_data;
