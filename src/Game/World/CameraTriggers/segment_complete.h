#pragma once
// kdr_segment_complete_t: the end-of-segment tally. When it fires with time left on the clock it fades
// the HUD's "checkpoint" panel in, drains the time left into score over "duration" seconds, holds for
// "duration2" seconds and fades the panel out again, then switches itself off.
#include <cstdint>

#include "Game/World/CameraTriggers/trigger.h"

class gui_elem_t;

class kdr_segment_complete_t : public kdr_trigger_t {
    KD_ENTITY_CLASS(kdr_segment_complete_t)
public:
    enum state_t : int32_t { idle = 0, fade_in = 1, drain = 2, hold = 3, fade_out = 4, done = 5 };

    // Keeps running after a delayed fire: the tally is its own update.
    kdr_segment_complete_t() { deactivate_after_delayed_fire = false; }
    kdr_segment_complete_t(const kdr_segment_complete_t&) = default;

    // The trigger's arming, then idle.
    void on_activated() override;
    // The trigger's update, then one step of the tally.
    void update() override;
    // With time left: the time at the segment's end recorded, the tally flags raised, the panel shown
    // transparent, and the fade-in begins. Nothing with no time left.
    void fire() override;

    // Reflected, seconds (and score per second of time left).
    float duration = 2.0f;
    float duration2 = 2.0f;
    float fade_time = 0.5f;
    float score_per_second = 1000.0f;

    int32_t state = idle;
    float timer = 0.0f;
    float score_per_step = 0.0f;
    float time_per_step = 0.0f;
    entity_ref_t<gui_elem_t> panel; // the HUD's "gui_checkpoint", found when it fires
};
