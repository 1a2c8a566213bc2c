/*
 * Registers a checkpoint with its stage on activation and, when it fires, refills the stage clock
 * and copies the run's counters into the global snapshot. Activation has to come first, because
 * the list index it obtains is what firing stores as the stage's last checkpoint. Stage and global
 * data are each optional, and the work that needs an absent one is skipped.
 */
#include "Game/World/CameraTriggers/checkpoint.h"

#include "Core/property_types.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/CameraTriggers/stage_flow_triggers.h"
#include "Game/World/GlobalData/global_data.h"

KD_ENTITY_FACTORY(kdr_checkpoint_t, kdr_trigger_t, "Icons\\checkpoint.png") {
    add_float_property(this, "player_time", &kdr_checkpoint_t::player_time);
    add_float_property(this, "player_time_easy", &kdr_checkpoint_t::player_time_easy);
    add_float_property(this, "player_time_normal", &kdr_checkpoint_t::player_time_normal);
}

namespace {

int32_t run_difficulty() { return kdr_global_data ? kdr_global_data->difficulty : 0; }

float checkpoint_multiplier(int32_t difficulty) {
    // Without global data the allowance stays unscaled. With it, the difficulty must be a valid
    // index into the multiplier table.
    return kdr_global_data ? kdr_global_data->checkpointtime_multipliers[difficulty] : 1.0f;
}

} // namespace

float kdr_checkpoint_t::allowance(int32_t difficulty) const {
    return by_difficulty(difficulty, player_time_easy, player_time_normal, player_time, player_time);
}

void kdr_checkpoint_t::on_activated() {
    kdr_trigger_t::on_activated();
    if (!is_active() || !current_stage)
        return;
    // A stage holds eight; a ninth is refused, so no restart reads past the list.
    index = current_stage->register_checkpoint(this);
    if (index == 0)
        current_stage->time_left = allowance(run_difficulty());
}

void kdr_checkpoint_t::fire() {
    const int32_t difficulty = run_difficulty();
    if (current_stage) {
        current_stage->noop_hook();
        if (index >= 0)
            current_stage->last_checkpoint = index;
        // The clock is replaced, not added to: an allowance of 20 with a multiplier of 1.5 gives
        // 30, whatever time was left.
        current_stage->time_left = allowance(difficulty) * checkpoint_multiplier(difficulty);
    }
    if (kdr_global_data_t* g = kdr_global_data) {
        checkpoint_snapshot_t& s = g->checkpoint_snapshot;
        s.power_level = g->power_level;
        s.secondary_pool = g->secondary_pool;
        s.gunner_pool = g->gunner_pool;
        s.kills = g->enemies_killed;
        s.missed = g->enemies_missed;
        s.score = g->score;
        s.shield = g->shield;
        s.extra_time = g->extra_time;
        for (int i = 0; i < 3; ++i)
            s.time_at_rank_level[i] = g->time_at_rank_level[i];
    }
}

void kdr_checkpoint_t::trigger_children() {
    const uint32_t swap_class = kdr_stage_swap_trigger_t::static_class_index();
    message_params_t none;
    for (entity_t* c = first_child; c;) {
        // The sibling is read before the message goes out, so the walk can continue even if the
        // child unlinks itself while handling it.
        entity_t* next = c->next_sibling;
        if (c->class_index() != swap_class)
            c->handle_message(name_hash("trigger"), &none);
        c = next;
    }
}
