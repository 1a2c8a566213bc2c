// The saved profile image: the bytes are checked as the loader checks them and printed as kdtool prints
// them; an accepted image parses (a refused one never does), writes back to the same bytes at its own
// save time and parses again to the same image; its saved run restores only a run a game can start.
// The bytes also split into a local and a cloud copy (at an offset the first two bytes give; bits of
// the second byte make a part an absent copy when empty, or one that could not be read), which are
// checked and chosen between as the loader does: only a usable copy is chosen, the later whole one
// when both have a time, and the chosen one parses; every copy there but not whole is reported.
#include <cstring>
#include <string>
#include <vector>

#include "Frontend/profile_copies.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_image_check.h"
#include "Frontend/profile_image_text.h"
#include "Game/World/GlobalData/global_data.h"
#include "Platform/System/wall_clock.h"
#include "fuzz_target.h"

namespace {

// How one part of the bytes reaches the loader (two bits): read whole; an empty part taken as no copy
// at all; or a copy that is there but could not be read.
profile_copy_t copy_of(const char* source, const uint8_t* b, size_t n, unsigned how) {
    if (how == 3)
        return unread_profile_copy(source, "not read");
    if (how == 2 && n == 0)
        return missing_profile_copy(source);
    return examine_profile_copy(source, std::vector<uint8_t>(b, b + n));
}

void split_copies(const uint8_t* data, size_t size) {
    if (size < 2)
        return;
    const size_t split = (size_t(data[0]) | size_t(data[1]) << 8) % (size - 1);
    const uint8_t* rest = data + 2;
    const profile_copy_t local = copy_of("local", rest, split, data[1] >> 6);
    const profile_copy_t cloud = copy_of("cloud", rest + split, size - 2 - split, (data[1] >> 4) & 3);
    for (const profile_copy_t* copy : {&local, &cloud}) {
        // Whatever is there and not whole is reported (and kept aside); only what was read counts.
        if (!copy->present && (copy->damaged() || copy->usable()))
            __builtin_trap();
        if (copy->damaged() == describe_profile_copy(*copy).empty() || (copy->usable() && !copy->read))
            __builtin_trap();
    }
    const profile_copy_t* chosen = choose_profile_copy(local, cloud);
    if (!chosen) {
        if (local.usable() || cloud.usable())
            __builtin_trap();
        return;
    }
    // A cut copy has no time: its tail is not there.
    if (!chosen->usable() || (chosen->check.status != profile_image_status::whole && chosen->time != 0))
        __builtin_trap();
    const profile_copy_t& other = chosen == &local ? cloud : local;
    if (other.usable() && other.time > chosen->time)
        __builtin_trap();
    cPlayerProfileData d;
    if (!d.Parse(chosen->bytes.data(), chosen->bytes.size()))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    split_copies(data, size);
    const profile_image_check_t check = check_profile_image(data, size);
    const std::string text = profile_image_text(data, size);
    if (check.accepted() == text.empty())
        __builtin_trap();

    cPlayerProfileData d;
    if (d.Parse(data, size) != check.accepted())
        __builtin_trap();
    if (!check.accepted())
        return 0;

    platform::scoped_wall_clock clock(d.GetSaveTime());
    cDataBuffer first;
    if (!d.Serialise(first) || first.length() != 509)
        __builtin_trap();
    if (check.status == profile_image_status::whole && std::memcmp(first.bytes(), data, 509) != 0)
        __builtin_trap();
    cPlayerProfileData again;
    cDataBuffer second;
    if (!again.Parse(first) || !again.Serialise(second) || std::memcmp(first.bytes(), second.bytes(), 509) != 0)
        __builtin_trap();

    kdr_global_data_t& g = ensure_global_data();
    if (d.saved_run.Restore()) {
        if (g.story_stage < 0 || g.story_stage > 7 || g.difficulty < 0 || g.difficulty > 3 || g.multi_mode < 0 ||
            g.multi_mode > 2)
            __builtin_trap();
    } else if (d.saved_run.valid != 0) {
        __builtin_trap();
    }
    return 0;
}
