/*
 * Stateless forwarding from the profile system into game code: each callback defined here makes
 * one call or allocation and keeps nothing between calls.
 */
#include "Frontend/profile_callback.h"

#include "Frontend/frontend_manager.h"
#include "Frontend/profile_data.h"
#include "Game/World/GlobalData/presence.h"

cPRProfileSystemCallback profile_system_callback;

iPlayerProfileData* cPRProfileSystemCallback::CreateProfileData() { return new cPlayerProfileData(); }

// data goes on uncopied and without a null check, so the frontend manager receives a null whenever
// the caller passes one.
void cPRProfileSystemCallback::OnEvent(int32_t event, int32_t user, const cProfileEventData* data) {
    frontend_manager.OnProfileEvent(event, user, data);
}

bool cPRProfileSystemCallback::BuildPresence(string_buffer_t& out, int32_t mode, int32_t, int32_t, int32_t count,
                                             const presence_context_t* contexts) {
    compose_presence_text(out, mode, count, contexts);
    return true;
}
