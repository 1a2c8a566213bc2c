#pragma once
// One user's saved state, as the profile system holds it: the settings, the progress block, the run
// tracker, the saved run, the unlock record with its credits, one reserved byte and a 256-byte tail
// that begins with the time of the last save. It writes itself as the 509-byte profile image and reads
// such an image back block by block: a short image keeps its whole blocks and defaults the rest. Beside
// the saved blocks it keeps the unlock notices and the three menu selections, which are never saved.
#include <cstddef>
#include <cstdint>

#include "Frontend/data_buffer.h"
#include "Game/Scene/progress_data.h"
#include "Game/Scene/progress_trackers.h"
#include "Game/World/GlobalData/profile_records.h"

class cPlayerProfile;

// A user's data as the profile system sees it: made by the game's callback, handed to a profile, which
// owns and deletes it and is its owner. The interface's own bodies do nothing and answer false.
class iPlayerProfileData {
public:
    virtual ~iPlayerProfileData() = default;
    virtual void SetDefaults() {}
    virtual void SetCapacity(uint16_t) {}
    virtual bool Serialise(cDataBuffer&) { return false; }
    virtual bool Parse(const cDataBuffer&) { return false; }
    // As SetDefaults, but the unlock notices stay.
    virtual void Reset() {}

    // The profile that holds the object; set when the object is handed over.
    cPlayerProfile* owner = nullptr;
};

class cPlayerProfileData : public iPlayerProfileData {
public:
    static constexpr uint16_t default_capacity = 256;

    cPlayerProfileData() { SetDefaults(); }
    // Takes its records out of the active profile record when they are there.
    ~cPlayerProfileData() override;

    // Every block to its defaults, the selections to none, the notices emptied.
    void SetDefaults() override;
    // A capacity value the profile passes on reset; not part of the image.
    void SetCapacity(uint16_t value) override { capacity = value; }
    // Stamps the save time (the wall clock as a FILETIME) into the tail and writes the whole image;
    // always true.
    bool Serialise(cDataBuffer& buffer) override;
    bool Parse(const cDataBuffer& buffer) override;
    // The image's blocks into the object. Under 8 bytes: false, nothing changes. Another magic or
    // version: every saved block to its defaults (only the saved run's valid byte), false. Damage the
    // image check refuses: false, nothing changes. Else each block the image holds whole is read and
    // the rest take their defaults; true.
    bool Parse(const uint8_t* bytes, size_t length);
    void Reset() override;

    void SetLastChapter(int32_t i) { selections.chapter = i; }
    void SetLastBoss(int32_t i) { selections.boss = i; }
    void SetLastChallenge(int32_t i) { selections.challenge = i; }

    // The time of the last save (a FILETIME, 0 before the first).
    uint64_t GetSaveTime() const;

    // Points the active profile record at this object's records.
    void Publish();

    // ---- the image's blocks, in image order
    cProfileSettings settings;
    kdr_progress_data_t progress;
    kdr_run_tracker_t run_tracker;
    uint8_t run_tracker_padding[6] = {}; // the tracker's bytes 1-3 and 9-11, kept as read
    cSavedRun saved_run;
    cUnlockState unlock_state;
    uint8_t reserved = 0;
    uint8_t tail[256] = {};

    // ---- not saved
    uint16_t capacity = default_capacity;
    cUnlockNoticeList unlock_notices;
    cProfileSelections selections;

private:
    // The saved blocks to their defaults (of the saved run only the valid byte when `whole_run` is clear).
    void DefaultBlocks(bool whole_run);
};

// The active user's profile data: null without a profile system, an active user or its data.
cPlayerProfileData* GetActiveProfileData();
// Points the active profile record at the active user's data, or empties it when there is none. The
// profile system calls it whenever the active user or its data changes.
void PublishActiveProfileRecords();
