#pragma once
// Three small entities with which scene documents build stage sequences without code, all on the
// stage clock: cloner_t spawns a copy of a prototype when it activates and lets it go when it
// deactivates; delayer_t holds its children paused until a delay has passed; dologfajta_t is a timer
// that reports itself finished after a duration, for parents that wait on their children.
//
// Their run-time fields change only inside the stage update (the rewind copies them on a worker while
// the main thread renders): the cloner's clone id and start time, the delayer's start time.
#include <cstdint>
#include <string>
#include <vector>

#include "Core/entity.h"
#include "Core/entity_metaobject.h"

class cloner_t : public entity_t {
    KD_ENTITY_CLASS(cloner_t)
public:
    // Picks a prototype at random from the shared generator and spawns it: at the cloner's place to
    // live on alone ("no_parent", after which the cloner deactivates itself), or following the cloner.
    // Nothing is spawned while the stage rewinds.
    void on_activated() override;
    // Deactivates itself once "lifetime" seconds of stage time have passed (never while it is negative).
    void update() override;
    // Lets the clone go: one already inactive and listed by the stage is left to the stage's upkeep,
    // which deletes it; otherwise it is deactivated ("instant_kill") or asked to wind down where it is.
    void on_deactivated() override;
    // "stop" and "start" go to the clone and every entity below it, and count as handled; the rest
    // goes to the entity.
    int handle_message(const stringhash& message, message_params_t* params) override;

    // Saved (one run): the current clone's entity id (0 for none) and the stage time of the activation.
    uint32_t clone_id = 0;
    float start_time = 0.0f;

    // Reflected.
    std::vector<std::string> prototype_names;
    float lifetime = -1.0f; // seconds; exactly 0 is taken as 0.1 at activation
    uint8_t instant_kill = 0;
    uint8_t no_parent = 0;
    uint8_t release_parent_on_deactivate = 1;
};

class delayer_t : public entity_t {
    KD_ENTITY_CLASS(delayer_t)
public:
    // Notes the stage time and pauses every direct child.
    void on_activated() override;
    // Once "delay" seconds of stage time have passed the direct children run (and, with
    // "activate_children", inactive ones are activated); until then they are paused again each frame.
    void update() override;
    // Without children, or while the delay still holds them, the delayer deactivates itself; otherwise
    // its children wind down on their own.
    void request_stop() override;

    float start_time = 0.0f; // saved

    // Reflected.
    float delay = 0.0f;
    uint8_t activate_children = 0;
};

class dologfajta_t : public entity_t {
    KD_ENTITY_CLASS(dologfajta_t)
public:
    void on_activated() override { elapsed = 0.0f; }
    // Counts the stage's scaled frame time.
    void update() override;
    bool is_finished() override { return elapsed >= duration; }

    float elapsed = 0.0f;

    // Reflected.
    float duration = 1.0f;
};
