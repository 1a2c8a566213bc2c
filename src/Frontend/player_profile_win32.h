#pragma once
// The profile over the online platform and the local file. Its state comes from the platform (sign-in,
// achievements, friends) and its data from the local file or the cloud copy, the one that comes from
// the other, else the later saved (profile_copies.h). A save writes the cloud copy and the local file,
// the local one whole or not at all; a copy that was damaged, or saved apart from the one loaded, or
// written to the cloud by another computer while this run ran, is kept aside first and never
// overwritten. What the runs loaded and saved is recorded beside the file.
#include <cstdint>
#include <optional>
#include <string>

#include "Frontend/player_profile.h"
#include "Frontend/profile_copies.h"
#include "Frontend/profile_lineage.h"

class cProfileSystem_Win32;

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
    // Loads the chosen stored copy into the data; a copy that is damaged, or saved apart from the one
    // loaded, is reported and kept aside, else that side is not written again.
    void load_profile();
    // Events 18 and 19 around the writes; event 14 at the next update. Always true.
    bool save_profile();

    uint8_t reevaluation_armed = 1;
    // Keeping a copy aside failed: that side is not written again in this run.
    bool local_writes_blocked = false;
    bool cloud_writes_blocked = false;

private:
    cProfileSystem_Win32& owner() const;
    // Carries out a keep the choice asked for, and says so; a copy that could not be kept blocks its
    // side. True when it was kept.
    bool protect_copy(const profile_copy_t& copy, copy_action action, const profile_copy_t* chosen);
    // Before a save of the image with this print replaces the cloud copy: a copy there that this
    // computer's runs have not seen is kept aside first, and the run says so. False when the cloud copy
    // must not be written (it could not be read, or not be kept): the cloud side is then blocked.
    bool make_way_in_cloud(uint64_t print);
    // The name the copy is kept under, empty when it could not be kept.
    std::string keep_copy_aside(const profile_copy_t& copy, bool apart);
    // Writes the record when it differs from the one on disk; a failure is told once a run.
    void keep_lineage(const profile_lineage_t& record);
    bool saving_ = false;
    // What this run knows of the copies, as of the last load or save.
    profile_lineage_t lineage_;
    std::optional<std::string> lineage_on_disk_; // the text last read or written whole
    bool lineage_failure_told_ = false;
};
