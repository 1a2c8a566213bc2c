#pragma once
// The profile over the online platform and the local file. Its state comes from the platform (sign-in,
// achievements, friends) and its data from the newer of the local file and the cloud copy. A save
// writes the cloud copy and the local file, the local one whole or not at all; a copy that was
// damaged when loaded is kept aside first and never overwritten.
#include <cstdint>
#include <string>

#include "Frontend/player_profile.h"

class cProfileSystem_Win32;
struct profile_copy_t;

// The cloud copy's name in the platform's storage.
inline constexpr const char* cloud_profile_file = "kelodravvn.bin";

// Saves this process has begun (each writes the copies it may): for the frame census, which keeps a
// frame that saves apart from the steady frames.
uint64_t profile_saves_begun();

class cPlayerProfile_Win32 : public cPlayerProfile {
public:
    // Achievement bit set emptied, event 10 before event 13.
    void ResetData() override;
    // save_profile.
    bool Save(bool now) override;
    // The save timer, the sign-in comparison, and once after each activation the achievement rules
    // over this profile's progress.
    void Update(float dt) override;
    // Signed in: the achievement is set and stored on the platform; its errors are dropped.
    void PlatformUnlock(int32_t n) override;

    // full: sign-in with the platform's state, then (signed in) achievements and friends from the
    // platform, or (not) the local name; then the stored copies. Always: the state bits that differ from
    // the platform's state are taken over and reported.
    void sync_platform_achievements(bool full);
    // Loads the chosen stored copy into the data; a copy that no run has loaded (damaged, or one an
    // earlier run could not read) is reported and kept aside, else that side is not written again.
    void load_profile();
    // Events 18 and 19 around the writes; event 14 at the next update. Always true.
    bool save_profile();

    uint8_t reevaluation_armed = 1;
    // Keeping a copy aside failed: that side is not written again in this run.
    bool local_writes_blocked = false;
    bool cloud_writes_blocked = false;

private:
    cProfileSystem_Win32& owner() const;
    // Keeps the copy aside unless this run loaded it or a run before did; blocks its side otherwise.
    void protect_copy(const profile_copy_t& copy, bool loaded);
    // The name the copy is kept under, empty when it could not be kept.
    std::string keep_copy_aside(const profile_copy_t& copy, bool unread_earlier);
    bool saving_ = false;
};
