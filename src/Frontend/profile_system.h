#pragma once
// The profile system: one process-wide object that keeps the players' profiles and talks to the
// online platform for them. It is written against a callback object of the game (the profile data
// it creates, the events it reports, the presence texts it may ask for) and configured once at
// start-up. Temporary: the users, events and platform traffic are not built yet; Start, Init and the
// start-up functions note the step at which they ran so that their callers' order can be checked.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/World/GlobalData/presence.h"

class iPlayerProfileData;
struct string_buffer_t;

// The data of a profile event: {kind, flag, value}.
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

// A user's rich presence as last stored: nothing sends it on this platform.
struct cProfilePresence {
    uint8_t set = 0;
    int32_t kind = 0; // the presence text's mode (0 inactive, 1 main menu ...)
    int32_t value = 0;
    int32_t extra = 0;
    std::vector<presence_context_t> pairs; // {context kind, value}
};

// One player's profile; the pad index is the pad the player uses (-1 none). It owns the user's data.
class cPlayerProfile {
public:
    cPlayerProfile();
    ~cPlayerProfile();
    cPlayerProfile(const cPlayerProfile&) = delete;
    cPlayerProfile& operator=(const cPlayerProfile&) = delete;

    // Takes the data object (null: none), deleting the one it held, and becomes its owner; the active
    // profile record follows.
    void SetData(iPlayerProfileData* data);

    // Bit n of the platform-achievement set; a bit beyond the set is not held.
    bool HasAchievement(int32_t n) const;
    // Sets bit n (0 or more) of the set, which grows to hold it, unless it is set. Temporary: the
    // platform's unlock and the event come with the profile system; the unlock is recorded.
    void UnlockAchievement(int32_t n);
    // Asks for a save: now, at the next step; otherwise a second later unless one is pending. True.
    bool RequestSave(bool now);

    // Stores the presence; count pairs are read (none when pairs is null).
    void SetPresence(int32_t kind, int32_t value, int32_t extra, int32_t count, const presence_context_t* pairs);

    // State word bits: the active user, the data loaded.
    static constexpr uint32_t state_active = 0x1000;
    static constexpr uint32_t state_data_loaded = 0x400;

    int32_t user_index = 0;
    std::u16string display_name;
    int32_t pad_index = -1;
    uint32_t state = 0;
    int32_t save_error_kind = 2; // 0 device removed, 1 device full, 2 general
    uint8_t data_broken = 0;     // no whole copy of the data could be read; the start screen reports it
    cProfilePresence presence;
    std::unique_ptr<iPlayerProfileData> data;
    std::vector<uint32_t> achievements; // platform achievements held: bit n of word n / 32
    float save_timer = -1.0f; // seconds until the pending save; -1 none
    uint8_t save_now = 0;
    std::vector<int32_t> unlocked_achievements; // temporary: the unlocks in order
};

class cProfileSystem {
public:
    // The context ids of the presence placeholders: the game's table (entries 11 to 15).
    static constexpr const int32_t (&presence_context_ids)[16] = ::presence_context_ids;

    cProfileSystem();
    virtual ~cProfileSystem() = default;

    // The start hook; nothing to start here.
    virtual void Start();
    // Temporary: the users and the platform sign-in come with the profile system.
    virtual void Init();
    // Copies the fields the record's flag word selects, the clock always; the flag word is kept.
    void Configure(const cProfileSystemConfig& record);

    void OnAppActivated() { app_inactive = false; }
    void OnAppDeactivated() { app_inactive = true; }
    // Makes the user (-1 none) the active one, using that pad, and tells the input (active_user_pad);
    // the active profile or null.
    cPlayerProfile* SetActiveUser(int32_t index, int32_t pad);
    void Update() { ++updates; }
    // The user a pad belongs to: -1 for pad -1, else the one user.
    virtual int32_t UserIndexOfPad(int32_t pad) { return pad == -1 ? -1 : 0; }
    cPlayerProfile* SignInWithPad(int32_t pad) { return SetActiveUser(UserIndexOfPad(pad), pad); }
    // This platform shows no sign-in.
    virtual bool ShowSignIn(int32_t /*pad*/) { return false; }
    virtual void OnGameStart() {}
    virtual void OnStartScreen() {}
    // This platform has no primary user.
    virtual cPlayerProfile* GetPrimaryUser() { return nullptr; }
    // The user at index; null outside the users.
    cPlayerProfile* GetUser(int32_t index) const { return index == 0 ? const_cast<cPlayerProfile*>(&user) : nullptr; }
    // The one user of this platform.
    cPlayerProfile* AddUser() { return &user; }

    cProfileSystemConfig config;
    bool app_inactive = false;
    int32_t active_user = -1;
    // Temporary: the one user of this platform.
    cPlayerProfile user;
    int updates = 0;
    // Temporary: the step (frontend_call_step) at which each ran, 0 when it has not.
    uint32_t created_step = 0, started_step = 0, configured_step = 0, initialised_step = 0;
};

// Temporary: counts the calls into the least profile and leaderboard bodies; each notes the count.
extern uint32_t frontend_call_step;

// Null when there is no profile system.
extern cProfileSystem* profile_system;

// Set while a profile that has just become the active one re-evaluates its achievements: the
// platform achievements it grants then show no overlay.
extern bool achievement_reevaluation;

// Each returns false when the system does not exist (Create: when one already does).
bool ProfileSystem_Create();
bool ProfileSystem_Start();
bool ProfileSystem_Destroy();
// The application lost (true) or regained (false) activation.
bool ProfileSystem_SetAppActive(bool inactive);
// The profile system's per-update work.
bool ProfileSystem_Update();
// The active user's profile; null without a profile system or an active user.
cPlayerProfile* GetActiveProfile();
// The active user's profile saves (now, or a second later); nothing without an active user with data.
void request_active_profile_save(bool now);
