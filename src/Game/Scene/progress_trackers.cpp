#include "Game/Scene/progress_trackers.h"

#include "Game/Scene/game_modes.h"
#include "Game/Scene/progress_data.h"
#include "Game/World/GlobalData/global_data.h"
#include "Game/World/GlobalData/profile_records.h"

void kdr_stage_tracker_t::set_boss(int32_t index) {
    current_boss = index;
    boss_special_used = 0;
    GetActiveUnlockState()->UnlockBoss(index);
}

void kdr_stage_tracker_t::note_special_weapon_use() {
    special_used = 1;
    if (current_boss != no_boss)
        boss_special_used = 1;
}

void kdr_run_tracker_t::reset() { *this = kdr_run_tracker_t{}; }

void kdr_run_tracker_t::on_campaign_complete() {
    if (is_story_mode() && !continue_used)
        progress_data().set_flag(28);
    if (is_arcade_run()) {
        if (!special_used)
            progress_data().set_flag(30);
        if (!continue_used)
            progress_data().set_flag(29);
        progress_data().set_pilot_bit(kdr_global_data->arcade_mode_secondary_weapon_index);
    }
}

kdr_stage_tracker_t& stage_tracker() {
    static kdr_stage_tracker_t tracker;
    return tracker;
}

kdr_run_tracker_t& run_tracker() {
    static kdr_run_tracker_t fallback;
    return active_profile_records.run_tracker ? *active_profile_records.run_tracker : fallback;
}
