#pragma once
// The profile system: one process-wide object that keeps the players' profiles and the one active
// user whose data the game reads, and talks to the online platform for them. It is written against a
// callback object of the game (the profile data it creates, the events it reports) and configured once
// at start-up. What happens to a user becomes numbered profile events, delivered once per update in a
// fixed order to the callback. This is the platform-neutral system; ProfileSystem_Create makes the
// platform's (profile_system_win32.h).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Frontend/player_profile.h"
#include "Game/World/GlobalData/presence.h"

class iPlayerProfileData;
struct string_buffer_t;

// The data of a profile event: kind 1 carries a result (flag: ok), kind 2 a value.
struct cProfileEventData {
    int32_t kind = 0;
    uint8_t flag = 0;
    int32_t value = 0;
};

// What the profile system asks of the game. The interface's own answers are "nothing" and false.
class cProfileSystemCallback {
public:
    virtual ~cProfileSystemCallback() = default;
    // A new profile-data object, owned by the caller; null from the interface.
    virtual iPlayerProfileData* CreateProfileData() { return nullptr; }
    // A profile event for a user (-1 for none), with its data or null.
    virtual void OnEvent(int32_t, int32_t, const cProfileEventData*) {}
    // The rich-presence text of a mode and its contexts into out; the profile system never asks.
    virtual bool BuildPresence(string_buffer_t&, int32_t, int32_t, int32_t, int32_t, const presence_context_t*) {
        return false;
    }
    // Four questions nothing in the profile system asks.
    virtual bool QueryPair(int32_t, int32_t) { return false; }
    virtual bool QueryFirst() { return false; }
    virtual bool QuerySecond() { return false; }
    virtual bool QueryOne(int32_t) { return false; }
};

// The configuration record the caller fills and Configure copies: the flag word selects the fields.
struct cProfileSystemConfig {
    static constexpr uint32_t achievements = 0x01;
    static constexpr uint32_t option_a_bit = 0x02;
    static constexpr uint32_t option_b_bit = 0x04;
    static constexpr uint32_t option_words_bit = 0x08;
    static constexpr uint32_t profile_name_bit = 0x10;
    static constexpr uint32_t option_d_bit = 0x20;
    static constexpr uint32_t callback_bit = 0x80;
    static constexpr uint32_t option_c_bit = 0x100;
    static constexpr uint32_t user_name_bit = 0x200;

    uint32_t flags = 0;
    int64_t (*clock)() = nullptr;      // milliseconds; always copied
    int32_t achievement_count = 0;      // platform achievements
    uint8_t option_a = 0;
    uint8_t option_b = 0;               // the system's own default is 1
    uint32_t option_words[2] = {};
    uint8_t option_c = 0;
    char profile_name[67] = {};         // names the local save file
    uint32_t option_d = 0;
    uint32_t option_words_e[2] = {};    // copied with any of the flags 0x01 to 0x20
    cProfileSystemCallback* callback = nullptr;
    char user_name_override[20] = {};
};

class cProfileSystem {
public:
    // The context ids of the presence placeholders: the game's table (entries 11 to 15).
    static constexpr const int32_t (&presence_context_ids)[16] = ::presence_context_ids;

    cProfileSystem();
    // Deletes every user.
    virtual ~cProfileSystem();
    cProfileSystem(const cProfileSystem&) = delete;
    cProfileSystem& operator=(const cProfileSystem&) = delete;

    // -1 for pad -1, else the one user 0.
    virtual int32_t UserIndexOfPad(int32_t pad) const { return pad == -1 ? -1 : 0; }
    virtual void Start() {}
    // Makes the users and brings their state from the platform; the neutral system has none.
    virtual void Init() {}
    virtual void Finish() {}
    // The request to pause the game that the frontend and the HUD read.
    virtual void SetPauseRequest(uint8_t request) { pause_request = request; }
    // Once per fixed step: the platform pump, every user's update, then each user's pending events in
    // their order and last the global event 17.
    virtual void Update();
    virtual void OnAppActivated() { app_inactive = false; }
    virtual void OnAppDeactivated() { app_inactive = true; }
    // Nothing is shown on this platform.
    virtual bool ShowSignIn(int32_t) { return false; }
    virtual void OnGameStart() {}
    virtual void OnStartScreen() {}
    virtual cPlayerProfile* GetPrimaryUser() const { return nullptr; }
    virtual void OnUserStateChanged(cPlayerProfile*) {}
    // The platform's data pump; nothing in the neutral system.
    virtual void Pump(float) {}

    // Copies the fields the record's flag word selects, the clock always; the flag word is kept.
    void Configure(const cProfileSystemConfig& record);
    // Makes the user (-1 none) the active one, using that pad, and tells the input (active_user_pad);
    // the active profile or null. The same user with another pad changes only the pad.
    cPlayerProfile* SetActiveUser(int32_t index, int32_t pad);
    cPlayerProfile* SignInWithPad(int32_t pad) { return SetActiveUser(UserIndexOfPad(pad), pad); }
    // The callback's OnEvent, when there is a callback.
    void RaiseEvent(int32_t event, int32_t user, const cProfileEventData* data);
    cPlayerProfile* ActivateUser(int32_t index);
    void DeactivateUser(int32_t index);
    // Stores the paused state; a change raises 20 (paused) or 21 with user -1.
    void SetPaused(uint8_t flag);

    // Every user's waiting save runs now (cPlayerProfile::FinishPendingSave); the number of saves run.
    int FinishPendingSaves();

    // The user at index; null outside the array.
    cPlayerProfile* GetUser(int32_t index) const;
    // Appends a user, which takes the next index and this system; returns it.
    cPlayerProfile* AddUser(std::unique_ptr<cPlayerProfile> user);
    // A neutral user (tests and tools that need a profile without the platform).
    cPlayerProfile* AddUser() { return AddUser(std::make_unique<cPlayerProfile>()); }

    cProfileSystemConfig config;
    double last_clock = -1.0; // seconds; -1 before the first update
    std::vector<std::unique_ptr<cPlayerProfile>> users;
    int32_t active_user = -1;
    uint32_t active_mask = 0; // 1 << the active index, or 0
    uint8_t pause_request = 0;
    uint8_t global_event_pending = 0;
    uint8_t paused = 0;
    bool app_inactive = false;
};

// Set while a profile that has just become the active one evaluates its achievements again: the
// frontend shows no unlock pop-up for what that pass grants.
extern bool achievement_reevaluation;

// Null when there is no profile system.
extern cProfileSystem* profile_system;

// Each returns false when the system does not exist (Create, which makes the platform's system: when
// one already does).
bool ProfileSystem_Create();
bool ProfileSystem_Start();
bool ProfileSystem_Destroy();
// The application lost (true) or regained (false) activation.
bool ProfileSystem_SetAppActive(bool inactive);
// The profile system's per-update work.
bool ProfileSystem_Update();
// The saves still waiting are written (before the system goes at shut-down).
bool ProfileSystem_FinishSaves();
// The local file the last successful save of this run wrote (also one written at shut-down, after the
// system went); empty when no save reached the local file since the system was created.
const std::string& last_profile_save_path();
// A save wrote the local file at path.
void note_profile_saved(const std::string& path);
// The active user's profile; null without a profile system or an active user.
cPlayerProfile* GetActiveProfile();
// The active user's profile saves (now, or a second later); nothing without an active user with data.
void request_active_profile_save(bool now);
