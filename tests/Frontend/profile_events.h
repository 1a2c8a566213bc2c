#pragma once
// A profile-system callback that records every event and makes the game's profile data.
#include <functional>
#include <vector>

#include "Frontend/profile_data.h"
#include "Frontend/profile_system.h"

struct recorded_event_t {
    int32_t event;
    int32_t user;
    bool has_data;
    cProfileEventData data;
};

struct recording_callback_t : cProfileSystemCallback {
    iPlayerProfileData* CreateProfileData() override { return new cPlayerProfileData; }
    void OnEvent(int32_t event, int32_t user, const cProfileEventData* data) override {
        events.push_back({event, user, data != nullptr, data ? *data : cProfileEventData{}});
        if (on_event)
            on_event(event);
    }
    std::vector<int32_t> numbers() const {
        std::vector<int32_t> n;
        for (const recorded_event_t& e : events)
            n.push_back(e.event);
        return n;
    }
    std::vector<recorded_event_t> events;
    std::function<void(int32_t)> on_event; // runs after an event is recorded
};

// A clock for the profile system's configuration: the milliseconds the test sets.
inline int64_t test_clock_ms = 0;
inline int64_t settable_clock() { return test_clock_ms; }
