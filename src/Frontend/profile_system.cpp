#include "Frontend/profile_system.h"

#include <cstring>

#include "Frontend/profile_data.h"
#include "Gui/input.h"

cProfileSystem* profile_system = nullptr;
bool achievement_reevaluation = false;
uint32_t frontend_call_step = 0;

cPlayerProfile::cPlayerProfile() = default;

cPlayerProfile::~cPlayerProfile() = default;

void cPlayerProfile::SetData(iPlayerProfileData* d) {
    data.reset(d);
    if (d)
        d->owner = this;
    PublishActiveProfileRecords();
}

bool cPlayerProfile::HasAchievement(int32_t n) const {
    return n >= 0 && uint32_t(n) / 32 < achievements.size() && (achievements[uint32_t(n) / 32] >> (n % 32)) & 1u;
}

void cPlayerProfile::UnlockAchievement(int32_t n) {
    if (n < 0 || HasAchievement(n))
        return;
    if (uint32_t(n) / 32 >= achievements.size())
        achievements.resize(uint32_t(n) / 32 + 1, 0);
    achievements[uint32_t(n) / 32] |= 1u << (n % 32);
    unlocked_achievements.push_back(n);
}

bool cPlayerProfile::RequestSave(bool now) {
    if (now) {
        save_timer = 0.0f;
        save_now = 1;
    } else if (save_timer < 0.0f) {
        save_timer = 1.0f;
    }
    return true;
}

void cPlayerProfile::SetPresence(int32_t kind, int32_t value, int32_t extra, int32_t count,
                                 const presence_context_t* pairs) {
    presence.set = 1;
    presence.kind = kind;
    presence.value = value;
    presence.extra = extra;
    presence.pairs.assign(pairs, pairs + (pairs && count > 0 ? count : 0));
}

cProfileSystem::cProfileSystem() : created_step(++frontend_call_step) { config.option_b = 1; }

void cProfileSystem::Start() { started_step = ++frontend_call_step; }

void cProfileSystem::Init() { initialised_step = ++frontend_call_step; }

namespace {

// A text field of the record, which need not be terminated, into the stored one, which is.
template <size_t N>
void copy_text(char (&to)[N], const char (&from)[N]) {
    const size_t length = strnlen(from, N - 1);
    std::memcpy(to, from, length);
    std::memset(to + length, 0, N - length);
}

} // namespace

void cProfileSystem::Configure(const cProfileSystemConfig& r) {
    using c = cProfileSystemConfig;
    configured_step = ++frontend_call_step;
    config.flags = r.flags;
    config.clock = r.clock;
    if (r.flags & c::achievements)
        config.achievement_count = r.achievement_count;
    if (r.flags & c::option_a_bit)
        config.option_a = r.option_a;
    if (r.flags & c::option_b_bit)
        config.option_b = r.option_b;
    if (r.flags & c::option_words_bit)
        std::memcpy(config.option_words, r.option_words, sizeof config.option_words);
    if (r.flags & c::option_c_bit)
        config.option_c = r.option_c;
    if (r.flags & c::profile_name_bit)
        copy_text(config.profile_name, r.profile_name);
    if (r.flags & c::option_d_bit)
        config.option_d = r.option_d;
    if (r.flags & 0x3F)
        std::memcpy(config.option_words_e, r.option_words_e, sizeof config.option_words_e);
    if (r.flags & c::callback_bit)
        config.callback = r.callback;
    if (r.flags & c::user_name_bit)
        copy_text(config.user_name_override, r.user_name_override);
}

cPlayerProfile* cProfileSystem::SetActiveUser(int32_t index, int32_t pad) {
    if (index != 0) { // the platform has one user
        active_user = -1;
        active_user_pad = -1;
        PublishActiveProfileRecords();
        return nullptr;
    }
    active_user = index;
    user.pad_index = pad;
    active_user_pad = pad;
    PublishActiveProfileRecords();
    return &user;
}

bool ProfileSystem_Create() {
    if (profile_system)
        return false;
    profile_system = new cProfileSystem();
    return true;
}

bool ProfileSystem_Start() {
    if (!profile_system)
        return false;
    profile_system->Start();
    return true;
}

bool ProfileSystem_Destroy() {
    if (!profile_system)
        return false;
    delete profile_system;
    profile_system = nullptr;
    active_user_pad = -1;
    PublishActiveProfileRecords();
    return true;
}

bool ProfileSystem_SetAppActive(bool inactive) {
    if (!profile_system)
        return false;
    if (inactive)
        profile_system->OnAppDeactivated();
    else
        profile_system->OnAppActivated();
    return true;
}

bool ProfileSystem_Update() {
    if (!profile_system)
        return false;
    profile_system->Update();
    return true;
}

cPlayerProfile* GetActiveProfile() {
    if (!profile_system || profile_system->active_user < 0)
        return nullptr;
    return &profile_system->user;
}

void request_active_profile_save(bool now) {
    cPlayerProfile* profile = GetActiveProfile();
    if (profile && profile->data)
        profile->RequestSave(now);
}
