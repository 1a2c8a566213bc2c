/*
 * Turns a held direction code into single due updates by running a countdown that a change of code
 * clears.
 */
#include "Gui/Widgets/input_repeat.h"

bool input_repeat_t::step(int32_t code, bool force) {
    int32_t next = current_delay;
    if (code != direction) {
        const bool restart = !force && (!keep_rate || direction == NONE);
        direction = code;
        if (restart) {
            next = first_delay;
            acceleration_countdown = 0;
            current_delay = repeat_delay;
        }
        countdown = 0;
    }
    const bool due = direction != NONE && countdown == 0;
    if (countdown != 0) {
        --countdown;
    } else {
        // The due update comes after the countdown has run out, so a delay of 6 gives a step every
        // 7 updates. next was read before the acceleration below, so a shortened delay counts from
        // the following reload.
        countdown = next;
        if (acceleration_countdown == 0)
            acceleration_countdown = acceleration_period;
    }
    if (direction != NONE && acceleration_countdown != 0) {
        if (--acceleration_countdown == 0) {
            --current_delay;
            if (current_delay < minimum_delay)
                current_delay = minimum_delay;
            else
                acceleration_countdown = acceleration_period;
        }
    }
    return due;
}
