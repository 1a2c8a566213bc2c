#pragma once
// The triggers that steer a stage's flow rather than its content: the bullet-vanish trigger clears the
// screen of bullets; the stage-swap trigger ends the first scene of a two-scene stage (and in the second
// scene marks where the camera enters); the loop section repeats a stretch of the camera's path, moving
// the camera back each time it fires, for as long as a boss fight lasts.
#include "Game/World/CameraTriggers/trigger.h"

class kdr_bullet_vanish_trigger_t : public kdr_trigger_t {
    KD_ENTITY_CLASS(kdr_bullet_vanish_trigger_t)
public:
    // The stage's bullet controller fades every bullet out.
    void fire() override;
};

class kdr_stage_swap_trigger_t : public kdr_trigger_t {
    KD_ENTITY_CLASS(kdr_stage_swap_trigger_t)
public:
    // The trigger's arming, then, filtered or not, the stage's swap path time := max("path_time", 0).
    void on_activated() override;
    // Asks the stage to continue in its second scene.
    void fire() override;
};

class kdr_loop_section_t : public kdr_trigger_t {
    KD_ENTITY_CLASS(kdr_loop_section_t)
public:
    // The trigger's arming; the loop-section flag goes up when that left the section active.
    void on_activated() override;
    void on_deactivated() override;
    // Unless the run's game-over countdown runs and "csak_ha_el" is set: both camera path times move
    // back by "path_time" - "section_begin_time", the loop-section flag goes up and the trigger re-arms.
    void fire() override;

    // Reflected.
    float section_begin_time = 0.0f;
    uint8_t csak_ha_el = 0; // loop only while the run is not in its game-over countdown
};
