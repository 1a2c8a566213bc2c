/*
 * Keeps the list of user profiles, tracks which one is active and passes what happens to them to
 * the game's callback as numbered events. Update drives it: it pumps the platform, updates the
 * users, then turns each user's pending bits into events and, if asked for, a save. The callback
 * comes from Configure; until one is set, events are dropped silently. The ProfileSystem functions
 * guard the one global system, so they can be called before it is created and after it is
 * destroyed.
 */
#include "Frontend/profile_system.h"

#include <cstring>

#include "Frontend/profile_data.h"
#include "Frontend/profile_system_win32.h"
#include "Gui/input.h"

cProfileSystem* profile_system = nullptr;
bool achievement_reevaluation = false;

namespace {

// Outlives the system: the run's closing line is told where the profile went.
std::string last_saved_path;

} // namespace

// Differs from the record's own default of 0, and stays 1 until a record with option_b_bit set is
// configured.
cProfileSystem::cProfileSystem() { config.option_b = 1; }

cProfileSystem::~cProfileSystem() = default;

namespace {

// A text field of the record, which need not be terminated, into the stored one, which is.
template <size_t N>
void copy_text(char (&to)[N], const char (&from)[N]) {
    // At most N - 1 characters are taken, so at least one zero follows: a full 20-character user
    // name is stored as its first 19. The zero fill also wipes the tail of a longer earlier text.
    const size_t length = strnlen(from, N - 1);
    std::memcpy(to, from, length);
    std::memset(to + length, 0, N - length);
}

} // namespace

void cProfileSystem::Configure(const cProfileSystemConfig& r) {
    using c = cProfileSystemConfig;
    // Flags and clock are replaced on each call, even by 0 and null, while a field whose bit is
    // clear keeps what an earlier call stored.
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
    // 0x3F is the bits 0x01 to 0x20 together, so a record with only the callback, option_c or user
    // name bit leaves these words alone.
    if (r.flags & 0x3F)
        std::memcpy(config.option_words_e, r.option_words_e, sizeof config.option_words_e);
    // Only the pointer is stored and nothing here deletes it, so the callback must live as long as
    // events can be raised.
    if (r.flags & c::callback_bit)
        config.callback = r.callback;
    if (r.flags & c::user_name_bit)
        copy_text(config.user_name_override, r.user_name_override);
}

namespace {

// The events of the pending-event word, in the order they are raised, each with the state bit set
// before it and its data: 0 none, 1 {1, ok} with ok when the failure bit is clear, 2 {1, 0, 0}.
struct pending_event_row {
    uint32_t bit;
    int32_t event;
    uint32_t state_bit;
    int data;
    uint32_t failure_bit;
};
using p = cPlayerProfile;
// The row order decides the event order, not the event numbers: a word with both friends and
// achievements pending raises 11 before 10. The pending_save bit has no row, as it leads to a save
// and not to an event.
constexpr pending_event_row pending_events[] = {
    {p::pending_sign_in, 0, 0, 0, 0},
    {p::pending_state_bit6, 1, 0, 0, 0},
    {p::pending_state_bit1, 2, 0, 0, 0},
    {p::pending_state_bit2, 3, 0, 0, 0},
    {p::pending_state_bits45, 4, 0, 0, 0},
    {p::pending_friends, 11, p::state_friends_retrieved, 0, 0},
    {p::pending_event_12, 12, p::state_event_12, 0, 0},
    {p::pending_achievements, 10, p::state_achievements_retrieved, 0, 0},
    {p::pending_data_loaded, 13, p::state_data_loaded, 1, p::pending_load_failed},
    {p::pending_save_done, 14, 0, 1, p::pending_save_failed},
    {p::pending_event_15, 15, 0, 2, 0},
    {p::pending_event_16, 16, 0, 0, 0},
};

} // namespace

void cProfileSystem::Update() {
    const double now = config.clock ? double(config.clock()) * 0.001 : 0.0;
    // The first update, and any without a clock, has no earlier time to subtract and steps by a
    // nominal 1/30 second. Otherwise clock readings of 5000 and 5016 give about 0.016.
    const float dt = last_clock < 0.0 || !config.clock ? 1.0f / 30.0f : float(now - last_clock);
    last_clock = now;
    Pump(dt);
    // All users are updated before the first event goes out, so a handler sees each of them
    // already advanced.
    for (size_t i = 0; i < users.size(); ++i)
        users[i]->Update(dt);
    // Going by index and asking for the size each round keeps the loop valid if a handler adds a
    // user, which could invalidate the iterators of a range loop.
    for (size_t i = 0; i < users.size(); ++i) {
        cPlayerProfile& user = *users[i];
        // The word is taken before its events run: what a handler or the save sets meanwhile stays
        // pending for the next update instead of being cleared with this word.
        const uint32_t word = user.pending;
        if (word == 0)
            continue;
        user.pending = 0;
        for (const pending_event_row& row : pending_events) {
            if (!(word & row.bit))
                continue;
            // Set before the event is raised, so a handler that looks at the state already finds
            // the bit.
            user.state |= row.state_bit;
            cProfileEventData data;
            if (row.data == 1)
                data = {1, uint8_t((word & row.failure_bit) == 0), 0};
            else
                data = {1, 0, 0};
            RaiseEvent(row.event, user.user_index, row.data ? &data : nullptr);
        }
        // Tests the taken word, after its events have run, so changes their handlers make are in
        // place when the save starts.
        if (word & cPlayerProfile::pending_save)
            user.Save(false);
    }
    if (global_event_pending) {
        // Cleared first, so a handler of event 17 that sets it again gets another one at the next
        // update.
        global_event_pending = 0;
        RaiseEvent(17, -1, nullptr);
    }
}

// A switch runs in a fixed order: the old user leaves with events 6 and 8, the index and pad move,
// the records are published, and the new user enters with 7 and 5. During 6 and 8 active_user
// still names the old user, though its state bit and the mask are already cleared; during 7 and 5
// everything names the new one.
cPlayerProfile* cProfileSystem::SetActiveUser(int32_t index, int32_t pad) {
    cPlayerProfile* wanted = GetUser(index);
    if (!wanted)
        index = -1; // no such user: none
    if (index == active_user) {
        // None was active and none is wanted, so nothing changes and no event is raised.
        if (!wanted)
            return nullptr;
        if (wanted->pad_index != pad)
            wanted->SetPad(pad);
        active_user_pad = pad;
        return wanted;
    }
    if (cPlayerProfile* old = GetUser(active_user)) {
        old->state &= ~cPlayerProfile::state_active;
        active_mask = 0;
        RaiseEvent(6, active_user, nullptr);
        RaiseEvent(8, active_user, nullptr);
    }
    active_user = index;
    if (!wanted) {
        active_user_pad = -1;
        PublishActiveProfileRecords();
        return nullptr;
    }
    wanted->state |= cPlayerProfile::state_active;
    wanted->SetPad(pad);
    active_mask = 1u << index;
    active_user_pad = pad;
    PublishActiveProfileRecords();
    RaiseEvent(7, index, nullptr);
    RaiseEvent(5, index, nullptr);
    return wanted;
}

void cProfileSystem::RaiseEvent(int32_t event, int32_t user, const cProfileEventData* data) {
    if (config.callback)
        config.callback->OnEvent(event, user, data);
}

cPlayerProfile* cProfileSystem::ActivateUser(int32_t index) {
    cPlayerProfile* user = GetUser(index);
    // GetUser has ruled out negative indexes, and the limit of 32 keeps the shift below within the
    // width of the mask.
    if (user && !(user->state & cPlayerProfile::state_active) && index < 32) {
        active_mask |= 1u << index;
        RaiseEvent(5, index, nullptr);
    }
    return user;
}

void cProfileSystem::DeactivateUser(int32_t index) {
    cPlayerProfile* user = GetUser(index);
    // The active user is refused here: taking it out is the work of SetActiveUser, which also
    // moves the pad and publishes the records.
    if (user && index != active_user && (user->state & cPlayerProfile::state_active) && index < 32) {
        active_mask &= ~(1u << index);
        RaiseEvent(6, index, nullptr);
    }
}

void cProfileSystem::SetPaused(uint8_t flag) {
    if (flag == paused)
        return;
    paused = flag;
    RaiseEvent(flag ? 20 : 21, -1, nullptr);
}

int cProfileSystem::FinishPendingSaves() {
    int saves = 0;
    for (size_t i = 0; i < users.size(); ++i)
        saves += users[i]->FinishPendingSave();
    return saves;
}

cPlayerProfile* cProfileSystem::GetUser(int32_t index) const {
    return index >= 0 && size_t(index) < users.size() ? users[size_t(index)].get() : nullptr;
}

// The index is the size before the append, so the first user gets 0. The returned pointer stays
// valid as the array grows, because only the owning pointers move, and ends when the user is
// removed.
cPlayerProfile* cProfileSystem::AddUser(std::unique_ptr<cPlayerProfile> user) {
    user->system = this;
    user->user_index = int32_t(users.size());
    users.push_back(std::move(user));
    return users.back().get();
}

bool ProfileSystem_Create() {
    if (profile_system)
        return false;
    profile_system = new cProfileSystem_Win32();
    last_saved_path.clear();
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
    cProfileSystem* system = profile_system;
    // The global becomes null before the delete, so anything the destructors reach through it
    // finds no system instead of one half taken down.
    profile_system = nullptr;
    delete system;
    // The pad is a global that outlives the system and would otherwise go on naming the last
    // user's pad.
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

bool ProfileSystem_FinishSaves() {
    if (!profile_system)
        return false;
    // The count of saves is dropped: true means that a system existed, not that anything was
    // written.
    profile_system->FinishPendingSaves();
    return true;
}

const std::string& last_profile_save_path() { return last_saved_path; }

void note_profile_saved(const std::string& path) { last_saved_path = path; }

cPlayerProfile* GetActiveProfile() {
    return profile_system ? profile_system->GetUser(profile_system->active_user) : nullptr;
}

void request_active_profile_save(bool now) {
    cPlayerProfile* profile = GetActiveProfile();
    if (profile && profile->data)
        profile->RequestSave(now);
}
