#pragma once
// Most scripted events of a stage are messages to named entities. kdr_message_trigger_t sends one
// configured message to its receivers when it fires. kdr_message_range_trigger_t is a volume, the unit
// sphere of its own local space: it sends one message when player 0 (or the camera's eye point) enters
// and another when it leaves.
#include <cstdint>
#include <string>
#include <vector>

#include "Game/World/CameraTriggers/trigger.h"
#include "Json/json_value.h"

// A message and its receivers. "scene_entity" names the stage itself, any other name the first entity
// of the stage's tree with that name; names that find nothing are skipped. Nothing is sent without
// receivers or with message 0.
struct message_set_t {
    std::vector<std::string> receivers;
    stringhash message;
    json_object_t message_param; // passed to the receivers as they are

    // A send made while this many are under way, nested in one another, is dropped: a trigger whose
    // message triggers itself, or two that trigger each other, would recurse until the stack ran out.
    // Far deeper than any chain of triggers a stage builds.
    static constexpr int32_t max_nested_sends = 64;

    void send();
};

class kdr_message_trigger_t : public kdr_trigger_t {
    KD_ENTITY_CLASS(kdr_message_trigger_t)
public:
    void fire() override { set.send(); }

    message_set_t set; // reflected as "receivers", "message", "message_param"
};

// Not a trigger: it has its own mode filter ("type": story, arcade or both) and no path time.
class kdr_message_range_trigger_t : public entity_t {
    KD_ENTITY_CLASS(kdr_message_range_trigger_t)
public:
    void on_activated() override { outside = 1; }
    // Outside its mode nothing is sent and the state stays; else the test point's place against the
    // sphere, with a message on each change.
    void update() override;
    // The four trash-enemy range checkers of the stages are widened by 1.2 on every axis.
    void post_load() override;

    // Whether a point of the entity's local space counts as outside: on or beyond the unit sphere, or
    // below the plane y = 0 with "hemisphere".
    bool is_outside(const float3& local) const;

    // Reflected.
    int32_t type = trigger_type_both;
    uint8_t hemisphere = 0;
    uint8_t activate_by_camera = 0;
    message_set_t in;
    message_set_t out;

    // What the rewind records: one byte, changed only inside the stage update.
    uint8_t outside = 1;
};
