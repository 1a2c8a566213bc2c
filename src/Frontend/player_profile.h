#pragma once
// One player known to the profile system: sign-in state, display name, pad, the data object it owns,
// the platform achievements it holds, the stored rich presence and the deferred save. What happens to
// it is collected in its pending-event word, which the profile system's update turns into numbered
// events. This is the platform-neutral part; the platform's profile derives from it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/World/GlobalData/presence.h"

class iPlayerProfileData;
class cProfileSystem;

// The rich presence as last set; nothing sends it anywhere.
struct cProfilePresence {
    uint8_t set = 0;
    int32_t kind = 0; // the presence text's mode (0 inactive)
    int32_t value = 0;
    int32_t extra = 0;
    std::vector<presence_context_t> pairs;
};

class cPlayerProfile {
public:
    // State word: bits 0-11 the sign-in state (1 local only, 0x57 signed in to the platform), then what
    // the profile has been through.
    static constexpr uint32_t state_sign_in_mask = 0xFFF;
    static constexpr uint32_t state_friends_retrieved = 0x80;
    static constexpr uint32_t state_event_12 = 0x100;
    static constexpr uint32_t state_achievements_retrieved = 0x200;
    static constexpr uint32_t state_data_loaded = 0x400;
    static constexpr uint32_t state_active = 0x1000;
    static constexpr uint32_t sign_in_local = 1;
    static constexpr uint32_t sign_in_platform = 0x57;

    // Pending-event word: each bit becomes its event at the next update (see cProfileSystem::Update).
    static constexpr uint32_t pending_sign_in = 0x1;      // event 0
    static constexpr uint32_t pending_state_bit6 = 0x2;   // event 1
    static constexpr uint32_t pending_state_bit1 = 0x4;   // event 2
    static constexpr uint32_t pending_state_bit2 = 0x8;   // event 3
    static constexpr uint32_t pending_state_bits45 = 0x10; // event 4
    static constexpr uint32_t pending_friends = 0x20;     // event 11
    static constexpr uint32_t pending_achievements = 0x40; // event 10
    static constexpr uint32_t pending_data_loaded = 0x80; // event 13
    static constexpr uint32_t pending_load_failed = 0x100; // event 13 not ok
    static constexpr uint32_t pending_save_done = 0x200;  // event 14
    static constexpr uint32_t pending_save_failed = 0x400; // event 14 not ok
    static constexpr uint32_t pending_event_15 = 0x800;
    static constexpr uint32_t pending_event_12 = 0x1000;
    static constexpr uint32_t pending_event_16 = 0x2000;
    static constexpr uint32_t pending_save = 0x8000;      // no event: the profile saves

    // The save error kind the frontend names in its error text: always general here.
    static constexpr int32_t save_error_general = 2;

    explicit cPlayerProfile(cProfileSystem* system = nullptr, int32_t index = 0);
    virtual ~cPlayerProfile();
    cPlayerProfile(const cPlayerProfile&) = delete;
    cPlayerProfile& operator=(const cPlayerProfile&) = delete;

    // Called once after the profile was made.
    virtual void OnCreated() {}
    // The data to its reset state; at the next update event 13, then a save.
    virtual void ResetData();
    virtual void SetPad(int32_t pad) { pad_index = pad; }
    // Writes the profile out; nothing to write to here (false).
    virtual bool Save(bool now);
    // The deferred save: runs it once its timer has run out.
    virtual void Update(float dt);
    // The platform's part of an unlock; nothing here.
    virtual void PlatformUnlock(int32_t) {}
    // A new sign-in state: only event 0 stays pending; name, data and achievements start afresh.
    virtual void SignIn(uint32_t sign_in_state);
    virtual void SetDataCapacity(uint16_t) {}

    // Takes the data object (null: none), deleting the one it held, and becomes its owner; the active
    // profile record follows.
    void SetData(iPlayerProfileData* data);

    // Bit n of the platform-achievement set; a bit beyond the set is not held.
    bool HasAchievement(int32_t n) const;
    // Sets bit n (0 to the configured count - 1; any other n does nothing) unless it is set: the
    // platform's unlock, then event 9 {2, 0, n}.
    void UnlockAchievement(int32_t n);
    // Asks for a save: now, at the next update; otherwise a second later unless one is pending. True.
    bool RequestSave(bool now);
    // A save that is waiting (its timer running, or asked for by the event dispatch) runs now, and so
    // does one asked for while it runs, a few at most; the number of saves run. The program calls it as
    // it shuts down, so that nothing asked for in the run's last second is lost.
    int FinishPendingSave();
    // Stores the rich presence.
    void SetPresence(int32_t kind, int32_t value, int32_t extra, int32_t count, const presence_context_t* pairs);

    cProfileSystem* system = nullptr;
    int32_t user_index = 0;
    std::u16string display_name;
    int32_t pad_index = -1;
    uint32_t state = 0;
    uint32_t pending = 0;
    uint32_t sign_in_value = 0; // zeroed at sign-in, not used otherwise
    int32_t save_error_kind = save_error_general;
    std::unique_ptr<iPlayerProfileData> data;
    std::vector<uint32_t> achievements; // platform achievements held: bit n of word n / 32
    cProfilePresence presence;
    float save_timer = -1.0f; // seconds until the pending save; -1 none
    uint8_t save_now = 0;
    // The stored copies existed but none was whole: the start screen reports it.
    uint8_t data_broken = 0;

protected:
    // The base part of Update: the save timer.
    void UpdateSaveTimer(float dt);
};
