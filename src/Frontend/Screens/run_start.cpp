/*
 * Holds the last steps of starting a run and the lookup of a remembered choice.
 */
#include "Frontend/Screens/run_start.h"

#include "Frontend/frontend_manager.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/GlobalData/profile_records.h"

void start_chosen_run() {
    run_tracker().reset();
    RequestActiveProfileSave(false);
    frontend_manager.StartGame(false);
}

int32_t remembered_choice(int32_t* stored, int32_t last_unlocked, int32_t fallback) {
    if (!stored)
        return fallback;
    // Written back too: a stored -1 with last_unlocked 4 becomes 4.
    if (*stored == -1)
        *stored = last_unlocked;
    return *stored;
}
