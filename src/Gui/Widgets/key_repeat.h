#pragma once
// cKeyRepeat: the auto-repeat of a held direction on the frontend's screens (menus, carousels, the
// chronome screen, the HUD's prologue widgets). A new direction fires at once, again after the
// initial delay, then every interval, the interval shrinking by one update every acceleration
// period down to the minimum. Counted in updates. The rule is the widgets' own repeat; this is the
// screens' face of it.
#include <cstdint>

#include "Gui/Widgets/input_repeat.h"

class cKeyRepeat {
public:
    cKeyRepeat(int32_t initial_delay, int32_t interval, int32_t min_interval, int32_t accel_period)
        : state{initial_delay, interval, min_interval, accel_period, 0, 0, interval, 0, false} {}

    // Forgets the held direction: the next one fires at once.
    void Reset() {
        state.countdown = 0;
        state.direction = 0;
    }
    // Feeds this update's direction (0 none); true when a move is due now. keep_speed keeps the
    // current interval when the direction changes.
    bool Update(int32_t direction, bool keep_speed) { return state.step(direction, keep_speed); }

    int32_t Direction() const { return state.direction; }
    int32_t CurrentInterval() const { return state.current_delay; }
    // Turning straight to another direction keeps the pace.
    void SetKeepPace(bool on) { state.keep_rate = on; }

    input_repeat_t state;
};
