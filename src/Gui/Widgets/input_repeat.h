#pragma once
// input_repeat_t: the auto-repeat of a held direction. A fresh press steps at once; holding it
// steps again after the first delay, then every repeat delay, which acceleration can shorten down
// to the minimum delay. Counted in updates, so it runs at the fixed 60 updates a second.
#include <cstdint>

struct input_repeat_t {
    enum direction_t : int32_t { NONE = 0, DECREASE = 1, INCREASE = 2 };

    int32_t first_delay = 0;
    int32_t repeat_delay = 0;
    int32_t minimum_delay = 0;
    int32_t acceleration_period = 0; // every this many held updates the delay drops by one; 0 never
    int32_t countdown = 0;
    int32_t acceleration_countdown = 0;
    int32_t current_delay = 0;
    int32_t direction = NONE;
    bool keep_rate = false; // turning straight to the other direction keeps the current delay

    // Feeds this update's direction code; true when a step is due now. force keeps the delays
    // when the code changes.
    bool step(int32_t code, bool force);
};
