/*
 * Keeps one player's state and defers its saves. RequestSave only starts a timer; Update counts it
 * down and calls the virtual Save, and FinishPendingSave runs what is still waiting. Sign-in and
 * reset leave bits in the pending word, while an unlock raises its event at once.
 */
#include "Frontend/player_profile.h"

#include "Frontend/profile_data.h"
#include "Frontend/profile_system.h"

cPlayerProfile::cPlayerProfile(cProfileSystem* owner, int32_t index) : system(owner), user_index(index) {}

cPlayerProfile::~cPlayerProfile() = default;

void cPlayerProfile::SetData(iPlayerProfileData* d) {
    data.reset(d);
    if (d)
        d->owner = this;
    PublishActiveProfileRecords();
}

void cPlayerProfile::ResetData() {
    if (data)
        data->Reset();
    SetDataCapacity(cPlayerProfileData::default_capacity);
    if (data)
        data->SetCapacity(cPlayerProfileData::default_capacity);
    state &= ~state_data_loaded;
    pending |= pending_save | pending_data_loaded;
}

bool cPlayerProfile::Save(bool) { return false; }

void cPlayerProfile::UpdateSaveTimer(float dt) {
    if (save_timer < 0.0f)
        return;
    // From 1.0 with updates of 0.4 the timer reads 0.6, 0.2, then -0.2, and the third update
    // saves.
    save_timer -= dt;
    if (save_timer > 0.0f)
        return;
    // Taken before the save runs: a request made while it runs (an event 18 or 19 handler) is a new one.
    const bool now = save_now != 0;
    save_timer = -1.0f;
    save_now = 0;
    Save(now);
}

void cPlayerProfile::Update(float dt) { UpdateSaveTimer(dt); }

void cPlayerProfile::SignIn(uint32_t sign_in_state) {
    // Assigned, not added: a save or event still pending is dropped, though a running save timer
    // goes on.
    pending = pending_sign_in;
    // Only the low twelve bits are replaced: 0x1401 with 0x57 becomes 0x1057, losing the loaded
    // mark but keeping the active one.
    state = (state & ~state_sign_in_mask) | (sign_in_state & state_sign_in_mask);
    sign_in_value = 0;
    display_name.clear();
    if (data)
        data->SetDefaults();
    achievements.clear();
    SetDataCapacity(cPlayerProfileData::default_capacity);
    if (data)
        data->SetCapacity(cPlayerProfileData::default_capacity);
    if (system)
        system->OnUserStateChanged(this);
}

bool cPlayerProfile::HasAchievement(int32_t n) const {
    return n >= 0 && uint32_t(n) / 32 < achievements.size() && (achievements[uint32_t(n) / 32] >> (n % 32)) & 1u;
}

void cPlayerProfile::UnlockAchievement(int32_t n) {
    // The set covers the configured achievements only; another n would grow it without bound.
    if (!system || n < 0 || n >= system->config.achievement_count || HasAchievement(n))
        return;
    if (uint32_t(n) / 32 >= achievements.size())
        achievements.resize(uint32_t(n) / 32 + 1, 0);
    // For n = 40 this is bit 8 of word 1. It is set before the event, so a handler unlocking n
    // again changes nothing.
    achievements[uint32_t(n) / 32] |= 1u << (n % 32);
    PlatformUnlock(n);
    const cProfileEventData event{2, 0, n};
    system->RaiseEvent(9, user_index, &event);
}

bool cPlayerProfile::RequestSave(bool now) {
    if (now) {
        save_timer = 0.0f;
        save_now = 1;
    } else if (save_timer < 0.0f) {
        // A running timer is not restarted, so repeated requests cannot keep putting the save off.
        save_timer = 1.0f;
    }
    return true;
}

int cPlayerProfile::FinishPendingSave() {
    // A handler of the save's own events may ask again; a handler that always does must not hold the
    // shut-down.
    constexpr int max_saves = 4;
    int saves = 0;
    // One save answers both the timer and the pending bit; both are cleared first, so only a
    // request made during Save loops again.
    while (saves < max_saves && (save_timer >= 0.0f || (pending & pending_save))) {
        const bool now = save_now != 0;
        save_timer = -1.0f;
        save_now = 0;
        pending &= ~pending_save;
        Save(now);
        ++saves;
    }
    return saves;
}

void cPlayerProfile::SetPresence(int32_t kind, int32_t value, int32_t extra, int32_t count,
                                 const presence_context_t* pairs) {
    presence.set = 1;
    presence.kind = kind;
    presence.value = value;
    presence.extra = extra;
    presence.pairs.clear();
    if (pairs && count > 0)
        presence.pairs.assign(pairs, pairs + count);
}
