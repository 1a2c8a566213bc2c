// The saved profile image: the bytes are checked as the loader checks them and printed as kdtool prints
// them; an accepted image parses (a refused one never does), writes back to the same bytes at its own
// save time and parses again to the same image; its saved run restores only a run a game can start.
#include <cstring>
#include <string>

#include "Frontend/profile_data.h"
#include "Frontend/profile_image_check.h"
#include "Frontend/profile_image_text.h"
#include "Game/World/GlobalData/global_data.h"
#include "Platform/System/wall_clock.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
