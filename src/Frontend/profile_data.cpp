/*
 * Moves one user's saved state between the object's members and the fixed-offset profile image,
 * and lends those members to the rest of the game through a global record of pointers. Loading
 * lets the image check decide first and only then fills the blocks one by one; saving stamps the
 * time and writes each block at its offset. Publishing stores addresses, so the object must
 * outlive its use there, and its destructor withdraws them.
 */
#include "Frontend/profile_data.h"

#include <cstring>

#include "Frontend/profile_image.h"
#include "Frontend/profile_image_check.h"
#include "Frontend/profile_system.h"
#include "Game/World/GlobalData/image_bytes.h"
#include "Platform/System/wall_clock.h"

namespace pi = profile_image;

namespace {

// The progress block's words and the run tracker's fields, field by field.
void read_progress(kdr_progress_data_t& p, const uint8_t* b) {
    // Words are stored little-endian, four bytes each, so word 2 sits at bytes 8-11. The assertion
    // further down holds the count at 156 / 4 = 39.
    for (uint32_t i = 0; i < kdr_progress_data_t::word_count; ++i)
        p.words[i] = image_load_u32(b + 4 * i);
}

void write_progress(const kdr_progress_data_t& p, uint8_t* b) {
    for (uint32_t i = 0; i < kdr_progress_data_t::word_count; ++i)
        image_store_u32(b + 4 * i, p.words[i]);
}

// The padding array joins two gaps: image bytes 1-3 go to its entries 0-2 and bytes 9-11 to
// entries 3-5. Keeping them lets a load followed by a save give back the same bytes.
void read_run_tracker(kdr_run_tracker_t& t, uint8_t (&padding)[6], const uint8_t* b) {
    t.continue_used = b[0];
    std::memcpy(padding, b + 1, 3);
    t.clean_stage_streak = image_load_u32(b + 4);
    t.special_used = b[8];
    std::memcpy(padding + 3, b + 9, 3);
}

void write_run_tracker(const kdr_run_tracker_t& t, const uint8_t (&padding)[6], uint8_t* b) {
    b[0] = t.continue_used;
    std::memcpy(b + 1, padding, 3);
    image_store_u32(b + 4, t.clean_stage_streak);
    b[8] = t.special_used;
    std::memcpy(b + 9, padding + 3, 3);
}

// The offsets are fixed constants, so a type whose image changed size would run into its neighbour
// or leave a gap; these stop the build instead.
static_assert(pi::progress_size == 4 * kdr_progress_data_t::word_count);
static_assert(pi::settings_size == cProfileSettings::image_size && pi::saved_run_size == cSavedRun::image_size &&
              pi::unlocks_size == cUnlockState::image_size);

} // namespace

cPlayerProfileData::~cPlayerProfileData() {
    active_profile_records_t& r = active_profile_records;
    // Publish sets all seven pointers from one object, so a single match is enough to empty the
    // whole record. When another object is published, nothing matches and its record stays.
    if (r.settings == &settings || r.unlock_state == &unlock_state || r.saved_run == &saved_run ||
        r.progress == &progress || r.run_tracker == &run_tracker || r.unlock_notices == &unlock_notices ||
        r.selections == &selections)
        r = active_profile_records_t{};
}

// Leaves the notices and menu selections alone, since they are not in the image. With whole_run
// clear, the saved run keeps its other fields and is only marked invalid.
void cPlayerProfileData::DefaultBlocks(bool whole_run) {
    settings.SetDefaults();
    progress = kdr_progress_data_t{};
    run_tracker = kdr_run_tracker_t{};
    std::memset(run_tracker_padding, 0, sizeof run_tracker_padding);
    if (whole_run)
        saved_run = cSavedRun{};
    else
        saved_run.valid = 0;
    unlock_state.SetDefaults();
    reserved = 0;
    std::memset(tail, 0, sizeof tail);
}

void cPlayerProfileData::SetDefaults() {
    Reset();
    unlock_notices.Clear();
}

void cPlayerProfileData::Reset() {
    DefaultBlocks(true);
    selections = cProfileSelections{};
}

bool cPlayerProfileData::Serialise(cDataBuffer& buffer) {
    buffer.resize(int32_t(pi::size));
    // The stamp must reach the tail before the tail is copied out below, or the image would carry
    // the previous save's time. Only the first 8 tail bytes change; the other 248 are written back
    // as they were loaded.
    image_store_u64(tail, platform::system_time_as_filetime());
    uint8_t* b = buffer.bytes();
    std::memcpy(b, pi::magic, sizeof pi::magic);
    std::memcpy(b + 4, pi::version, sizeof pi::version);
    settings.WriteImage(b + pi::settings_offset);
    write_progress(progress, b + pi::progress_offset);
    write_run_tracker(run_tracker, run_tracker_padding, b + pi::run_tracker_offset);
    saved_run.WriteImage(b + pi::saved_run_offset);
    unlock_state.WriteImage(b + pi::unlocks_offset);
    b[pi::reserved_offset] = reserved;
    std::memcpy(b + pi::tail_offset, tail, sizeof tail);
    return true;
}

bool cPlayerProfileData::Parse(const cDataBuffer& buffer) {
    return Parse(buffer.bytes(), size_t(buffer.length()));
}

bool cPlayerProfileData::Parse(const uint8_t* b, size_t length) {
    // This has to come before the check. A 5-byte image is refused at offset 5, which the header
    // test below would take for a wrong magic or version and answer by resetting every block.
    if (length < pi::header_size)
        return false;
    const profile_image_check_t check = check_profile_image(b, length);
    if (!check.accepted()) {
        // A wrong magic or version is another file, whose place the defaults take; damage inside an
        // image of ours leaves the data as it was, so the other copy of the save can still win.
        if (check.offset < pi::header_size)
            DefaultBlocks(false);
        return false;
    }
    // A block is read when the image holds it whole; once one is missing, every later one is too.
    auto holds = [length](size_t offset, size_t size) { return length >= offset + size; };
    if (holds(pi::settings_offset, pi::settings_size))
        settings.ReadImage(b + pi::settings_offset);
    else
        settings.SetDefaults();
    if (holds(pi::progress_offset, pi::progress_size))
        read_progress(progress, b + pi::progress_offset);
    else
        progress = kdr_progress_data_t{};
    if (holds(pi::run_tracker_offset, pi::run_tracker_size)) {
        read_run_tracker(run_tracker, run_tracker_padding, b + pi::run_tracker_offset);
    } else {
        run_tracker = kdr_run_tracker_t{};
        std::memset(run_tracker_padding, 0, sizeof run_tracker_padding);
    }
    // With a 200-byte image the tracker, which ends at 188, is read, but the run needs 240 bytes,
    // so it is only marked invalid.
    if (holds(pi::saved_run_offset, pi::saved_run_size))
        saved_run.ReadImage(b + pi::saved_run_offset);
    else
        saved_run.valid = 0;
    if (holds(pi::unlocks_offset, pi::unlocks_size))
        unlock_state.ReadImage(b + pi::unlocks_offset);
    else
        unlock_state.SetDefaults();
    reserved = holds(pi::reserved_offset, pi::reserved_size) ? b[pi::reserved_offset] : 0;
    if (holds(pi::tail_offset, pi::tail_size))
        std::memcpy(tail, b + pi::tail_offset, sizeof tail);
    else
        std::memset(tail, 0, sizeof tail);
    return true;
}

// Gives the stamp of the last Serialise or accepted Parse, whichever came later.
uint64_t cPlayerProfileData::GetSaveTime() const { return image_load_u64(tail); }

void cPlayerProfileData::Publish() {
    // The initialisers go by position, so their order must follow the fields of the record.
    active_profile_records = {&settings, &unlock_state, &saved_run, &progress, &run_tracker, &unlock_notices, &selections};
}

cPlayerProfileData* GetActiveProfileData() {
    cPlayerProfile* profile = GetActiveProfile();
    // The cast gives null both for a profile without data and for data of another class behind the
    // interface.
    return profile ? dynamic_cast<cPlayerProfileData*>(profile->data.get()) : nullptr;
}

void PublishActiveProfileRecords() {
    if (cPlayerProfileData* data = GetActiveProfileData())
        data->Publish();
    else
        active_profile_records = active_profile_records_t{};
}
