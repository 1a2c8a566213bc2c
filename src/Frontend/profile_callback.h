#pragma once
// The game's answer to the profile system: the one static callback object it is configured with. It
// makes the game's profile data, hands profile events to the frontend and builds presence texts.
#include "Frontend/profile_system.h"

class cPRProfileSystemCallback : public cProfileSystemCallback {
public:
    // A new cPlayerProfileData with its defaults, owned by the caller.
    iPlayerProfileData* CreateProfileData() override;
    // Passed on unchanged to the frontend manager.
    void OnEvent(int32_t event, int32_t user, const cProfileEventData* data) override;
    // compose_presence_text; always true, also when the text reports a fault. The third and fourth
    // arguments are not used.
    bool BuildPresence(string_buffer_t& out, int32_t mode, int32_t, int32_t, int32_t count,
                       const presence_context_t* contexts) override;
    bool QuerySecond() override { return true; }
    bool QueryOne(int32_t) override { return true; }
};

// Lives for the whole process; the profile system keeps a pointer to it from Configure on.
extern cPRProfileSystemCallback profile_system_callback;
