// The saved profile image: the bytes are checked as the loader checks them and printed as kdtool prints
// them; an accepted image parses (a refused one never does), writes back to the same bytes at its own
// save time and parses again to the same image; its saved run restores only a run a game can start.
// The bytes also split into a local and a cloud copy (at an offset the first two bytes give), which are
// checked and chosen between as the loader does: only a usable copy is chosen, the later whole one
// when both have a time, and the chosen one parses.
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

void split_copies(const uint8_t* data, size_t size) {
    if (size < 2)
        return;
    const size_t split = (size_t(data[0]) | size_t(data[1]) << 8) % (size - 1);
    const uint8_t* rest = data + 2;
    const profile_copy_t local = examine_profile_copy("local", std::vector<uint8_t>(rest, rest + split));
    const profile_copy_t cloud = examine_profile_copy("cloud", std::vector<uint8_t>(rest + split, data + size));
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
    if (!describe_profile_copy(*chosen).empty() != chosen->damaged())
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
