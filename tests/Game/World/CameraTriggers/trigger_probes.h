#pragma once
// Entity classes the trigger tests watch: a trigger that counts its fires, two keyframe classes that
// log their blends, and an entity that records the messages it receives.
#include <cstdint>
#include <vector>

#include "Game/World/CameraTriggers/trigger.h"
#include "Json/json_value.h"

class counting_trigger_t : public kdr_trigger_t {
    KD_ENTITY_CLASS(counting_trigger_t)
public:
    void fire() override {
        ++fires;
        if (rearm_delay > 0.0f) {
            // As a "trigger" with a delay sent to itself would.
            run.fired = 0;
            run.delay_pending = 1;
            run.countdown = rearm_delay;
        }
    }
    int fires = 0;
    float rearm_delay = 0.0f; // > 0: each fire arms the trigger again with this delay
};

struct keyframe_blend_t {
    uint32_t self, from, to;
    float t;
};

class recording_keyframe_t : public kdr_keyframe_trigger_t {
    KD_ENTITY_CLASS(recording_keyframe_t)
public:
    void apply(kdr_keyframe_trigger_t* from, kdr_keyframe_trigger_t* to, float t) override {
        log().push_back({id, from->id, to->id, t});
    }
    static std::vector<keyframe_blend_t>& log() {
        static std::vector<keyframe_blend_t> l;
        return l;
    }
};

class other_recording_keyframe_t : public recording_keyframe_t {
    KD_ENTITY_CLASS(other_recording_keyframe_t)
};

class message_probe_t : public entity_t {
    KD_ENTITY_CLASS(message_probe_t)
public:
    struct received_t {
        uint32_t message;
        const json_object_t* params;
    };
    int handle_message(const stringhash& message, message_params_t* params) override {
        received.push_back({message.value, params});
        return entity_t::handle_message(message, params);
    }
    std::vector<received_t> received;
};
