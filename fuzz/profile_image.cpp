// The saved profile image: the bytes are checked as the loader checks them and printed as kdtool prints
// them; an accepted image parses (a refused one never does), writes back to the same bytes at its own
// save time and parses again to the same image; its saved run restores only a run a game can start.
// The bytes also split into a local and a cloud copy (at an offset the first two bytes give; bits of
// the second byte make a part an absent copy when empty, or one that could not be read), with a record
// of the runs before (the low bits of the first two bytes name the copies in it), which are checked
// and chosen between as the loader does: only a usable copy is chosen, and the chosen one parses;
// every copy there but not whole is reported and kept; a whole copy not loaded is kept aside unless
// nothing of it is lost (and one replaced lacks none of its progress), and only then may the choice
// differ from the one by save time. The record after the load and a save reads back from its text. A
// save writes over the cloud part it finds only when the record names it or it is the head (else it is
// kept first), and never over one not read.
#include <cstring>
#include <string>
#include <vector>

#include "Frontend/profile_copies.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_image_check.h"
#include "Frontend/profile_image_text.h"
#include "Frontend/profile_lineage.h"
#include "Frontend/profile_progress_held.h"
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

// The record of the runs before: the head and the save begun last (none, the local copy's print, the
// cloud copy's, another),
// and what it says of each side (nothing, its copy carried or kept, or the other copy's print carried:
// a copy replaced since).
profile_lineage_t lineage_of(uint8_t head, uint8_t saving, uint8_t local_bits, uint8_t cloud_bits,
                             const profile_copy_t& local, const profile_copy_t& cloud) {
    using side_t = profile_lineage_t::side_t;
    using standing = profile_lineage_t::standing;
    profile_lineage_t l;
    const uint64_t prints[] = {0, local.print, cloud.print, 0x1234};
    if (head & 3)
        l.head = prints[head & 3];
    if (saving & 3)
        l.saving = prints[saving & 3];
    auto side = [&](uint8_t bits, uint64_t own, uint64_t other) -> std::optional<side_t> {
        switch (bits & 3) {
        case 1: return side_t{own, standing::carried};
        case 2: return side_t{own, standing::kept};
        case 3: return side_t{other, standing::carried};
        }
        return std::nullopt;
    };
    l.local = side(local_bits, local.print, cloud.print);
    l.cloud = side(cloud_bits, cloud.print, local.print);
    return l;
}

bool keeps(copy_action a) { return a == copy_action::keep_damaged || a == copy_action::keep_apart; }

void split_copies(const uint8_t* data, size_t size) {
    if (size < 2)
        return;
    const size_t split = (size_t(data[0]) | size_t(data[1]) << 8) % (size - 1);
    const uint8_t* rest = data + 2;
    const profile_copy_t local = copy_of("local", rest, split, data[1] >> 6);
    const profile_copy_t cloud = copy_of("cloud", rest + split, size - 2 - split, (data[1] >> 4) & 3);
    const profile_lineage_t record = lineage_of(data[1], data[0] >> 6, data[1] >> 2, data[0], local, cloud);
    const profile_lineage_t known = lineage_at_load(record, local, cloud);
    if (known.saving)
        __builtin_trap();
    for (const profile_copy_t* copy : {&local, &cloud}) {
        // Whatever is there and not whole is reported (and kept aside); only what was read counts.
        if (!copy->present && (copy->damaged() || copy->usable()))
            __builtin_trap();
        if (copy->damaged() == describe_profile_copy(*copy).empty() || (copy->usable() && !copy->read))
            __builtin_trap();
    }
    const copy_choice_t choice = choose_profile_copies(local, cloud, known);
    const profile_copy_t* chosen = choice.chosen;
    const profile_copy_t* by_time = choose_profile_copy(local, cloud);
    for (const auto& [copy, action] : {std::pair{&local, choice.local}, std::pair{&cloud, choice.cloud}}) {
        // Nothing there, nothing to do; a copy not whole is kept (or was); the whole copy loaded stays; a
        // whole copy not loaded is replaced only when nothing of it is lost, else kept aside.
        const bool kept_before = action == copy_action::already_kept && copy->read;
        const bool ok = !copy->present    ? action == copy_action::none
                        : copy->damaged() ? keeps(action) || kept_before
                        : copy == chosen  ? action == copy_action::none
                                          : chosen && action != copy_action::none;
        if (!ok)
            __builtin_trap();
        // Only a copy whose loss is known to lose nothing lets the choice leave the one by save time.
        if (chosen != by_time && copy != chosen && keeps(action))
            __builtin_trap();
        // A whole copy replaced by the one loaded lacks none of its progress.
        if (action == copy_action::replace && copy->whole() && chosen && chosen->whole() &&
            !holds_progress_of(chosen->bytes, copy->bytes))
            __builtin_trap();
    }
    if (!chosen) {
        if (local.usable() || cloud.usable())
            __builtin_trap();
        return;
    }
    // A cut copy has no time: its tail is not there.
    if (!chosen->usable() || (chosen->check.status != profile_image_status::whole && chosen->time != 0))
        __builtin_trap();
    const profile_lineage_t loaded = lineage_after_load(known, local, cloud, choice, data[0] & 4, data[0] & 8);
    if (chosen->whole() != loaded.head.has_value() || (chosen->whole() && *loaded.head != chosen->print))
        __builtin_trap();
    // A copy not read is never written over; one written over without being kept is one the record
    // names, or the image the run holds.
    const cloud_before_save before = check_cloud_before_save(cloud, loaded);
    if ((cloud.present && !cloud.read) != (before == cloud_before_save::leave))
        __builtin_trap();
    if (before == cloud_before_save::write && cloud.present &&
        !((loaded.cloud && loaded.cloud->print == cloud.print) || loaded.head == cloud.print))
        __builtin_trap();
    const profile_lineage_t saved = lineage_after_save(loaded, 0x5a5a, data[0] & 16, data[0] & 32);
    const profile_lineage_t before_save = lineage_before_save(loaded, 0x5a5a);
    for (const profile_lineage_t* l : {&record, &known, &loaded, &before_save, &saved}) {
        const profile_lineage_read_t back = parse_profile_lineage(profile_lineage_text(*l));
        if (!back.error.empty() || !(back.lineage == *l))
            __builtin_trap();
    }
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
