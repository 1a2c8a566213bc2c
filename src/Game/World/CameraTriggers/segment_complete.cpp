/*
 * Runs the tally as a small state machine: fire() starts it and each update() advances the current
 * state. Fades and the hold are timed with scaled stage time, while the drain takes one fixed step
 * per update. The stage's clock and two tally flags are shared with the rest of the game. The
 * panel is optional: without it the same states, score and flags still run.
 */
#include "Game/World/CameraTriggers/segment_complete.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "Core/property_types.h"
#include "Game/Scene/kelodrav_scene.h"
#include "Game/World/GlobalData/global_data.h"
#include "Gui/gui_elem.h"

KD_ENTITY_FACTORY(kdr_segment_complete_t, kdr_trigger_t, "Icons\\trigger.png") {
    add_float_property(this, "duration", &kdr_segment_complete_t::duration);
    add_float_property(this, "duration2", &kdr_segment_complete_t::duration2);
    add_float_property(this, "fade_time", &kdr_segment_complete_t::fade_time);
    add_float_property(this, "score_per_second", &kdr_segment_complete_t::score_per_second);
}

namespace {

// Gives null without a HUD scene, so callers check the result before using it.
gui_elem_t* hud_element(kelodrav_scene_t& stage, const char* name) {
    entity_t* hud = stage.hud_scene.get();
    return hud ? as_gui_elem(hud->find_by_name(name)) : nullptr;
}

// The panel's alpha at a share of the fade; a fade of no length is complete at once.
float fade_share(float timer, float fade_time) { return fade_time > 0.0f ? timer / fade_time : 1.0f; }

// A score step as a whole number, truncated toward zero and held to the int32 range (NaN adds nothing).
int32_t whole_points(float points) {
    // NaN is the one value that differs from itself. Converting it, or a float outside the range,
    // to int32_t is undefined, so all such cases are settled before the cast.
    if (!(points == points))
        return 0;
    if (points >= 2147483648.0f)
        return std::numeric_limits<int32_t>::max();
    if (points <= -2147483648.0f)
        return std::numeric_limits<int32_t>::min();
    return int32_t(points);
}

} // namespace

void kdr_segment_complete_t::on_activated() {
    kdr_trigger_t::on_activated();
    state = idle;
}

void kdr_segment_complete_t::fire() {
    kelodrav_scene_t* stage = current_stage;
    // Written as a negated comparison so that a NaN clock is refused too.
    if (!stage || !(stage->time_left > 0.0f))
        return;
    // Taken now because the drain lowers time_left step by step.
    stage->time_at_start = stage->time_left;
    timer = 0.0f;
    state = fade_in;
    stage->segment_tally_running = true;
    stage->segment_tally_pending = true;
    gui_elem_t* e = hud_element(*stage, "gui_checkpoint");
    panel = entity_ref_t<gui_elem_t>(e);
    // This depends on the HUD's first child being visible, not on the panel, so it runs before the
    // return for a missing panel.
    entity_t* hud = stage->hud_scene.get();
    gui_elem_t* first = hud ? as_gui_elem(hud->first_child) : nullptr;
    if (first && first->is_visible())
        if (entity_t* timemass = stage->find_by_name("timemass"))
            timemass->activate_now(false);
    if (!e)
        return;
    e->set_visible(true);
    e->set_color({1, 1, 1, 0});
    // This HUD element only shares its name with the fade_out state; update() never touches it.
    if (gui_elem_t* fade = hud_element(*stage, "fade_out")) {
        fade->set_visible(true);
        fade->set_color({0, 0, 0, 0});
    }
}

void kdr_segment_complete_t::update() {
    kdr_trigger_t::update();
    kelodrav_scene_t* stage = current_stage;
    if (!stage || !is_active())
        return;
    // The base update above may have just called fire(), in which case the fade-in already gets
    // its first dt on that frame.
    const float dt = stage->scaled_dt;
    gui_elem_t* e = panel.get();
    switch (state) {
    case fade_in: {
        timer += dt;
        const bool entering = timer > fade_time;
        // Holding the timer at fade_time makes the last alpha exactly 1 instead of overshooting.
        if (entering)
            timer = fade_time;
        if (e)
            e->set_color({1, 1, 1, fade_share(timer, fade_time)});
        if (entering) {
            state = drain;
            // The step count follows the frame time at the drain's start; at least one step, so a
            // drain of no length (or a frame of no time) drains at once.
            float steps = dt > 0.0f ? duration * (1.0f / dt) : 1.0f;
            if (!(steps >= 1.0f) || !std::isfinite(steps))
                steps = 1.0f;
            // With 30 seconds left, 1000 points per second and a 2 second drain at 60 frames per
            // second, there are about 120 steps, each worth 250 points and 0.25 seconds.
            score_per_step = stage->time_left * score_per_second / steps;
            time_per_step = stage->time_left / steps;
            timer = 0.0f;
        }
        break;
    }
    case drain: {
        stage->time_left -= time_per_step;
        const int32_t points = whole_points(score_per_step);
        if (kdr_global_data_t* g = kdr_global_data) {
            g->add_score(points, false);
            if (stage->player_count != 0) {
                // Saturating, as the score does.
                const int64_t bonus = int64_t(g->bonus_score) + points;
                // The sum is made in 64 bits so that it cannot overflow before the clamp.
                g->bonus_score = int32_t(std::clamp<int64_t>(bonus, std::numeric_limits<int32_t>::min(),
                                                             std::numeric_limits<int32_t>::max()));
            }
        }
        if (!(stage->time_left > 0.0f)) {
            // The last step may land at or below zero. The clock is put just above it, so tests
            // for time left, like the one in fire(), still pass.
            stage->time_left = 0.001f;
            state = hold;
            timer = 0.0f;
        }
        break;
    }
    case hold:
        timer += dt;
        if (timer > duration2) {
            state = fade_out;
            timer = 0.0f;
            // The two flags fall at different moments: running ends with the hold, pending only
            // once the panel has faded out.
            stage->segment_tally_running = false;
        }
        break;
    case fade_out: {
        timer += dt;
        const bool entering = timer > fade_time;
        if (entering)
            timer = fade_time;
        if (e)
            e->set_color({1, 1, 1, 1.0f - fade_share(timer, fade_time)});
        if (entering) {
            state = done;
            if (e)
                e->set_visible(false);
            stage->segment_tally_running = false;
            stage->segment_tally_pending = false;
            // The constructor turned off the base's own switch-off after a delayed fire, so the
            // tally ends itself here, after its flags are lowered.
            deactivate_now();
        }
        break;
    }
    default:
        break;
    }
}
