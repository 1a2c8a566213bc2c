// The clock's changes that actors hand to the stage.
#include "Game/Scene/kelodrav_scene.h"

void kelodrav_scene_t::add_time(float seconds) {
    time_left += seconds;
    // The HUD's two digits never show 100.
    if (time_left >= 100.0f)
        time_left = 99.99f;
    time_changes[time_changes_end & (time_change_slots - 1)] = {1.0f, seconds};
    ++time_changes_end;
}
