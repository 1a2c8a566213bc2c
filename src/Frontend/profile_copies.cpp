#include "Frontend/profile_copies.h"

#include <cstring>

#include "Frontend/profile_image.h"
#include "Frontend/profile_progress_held.h"
#include "Game/World/GlobalData/image_bytes.h"
#include "Platform/System/files.h"

namespace {

using standing = profile_lineage_t::standing;

bool is_local(const profile_copy_t& copy) { return std::strcmp(copy.source, "local") == 0; }

const std::optional<profile_lineage_t::side_t>& side_of(const profile_lineage_t& lineage, const profile_copy_t& copy) {
    return is_local(copy) ? lineage.local : lineage.cloud;
}

// What loading x means for y, a copy read whole: nothing of y is lost when x holds y's bytes, when an
// earlier run kept y aside, or when x comes from y. Otherwise the two were saved apart.
copy_action settle(const profile_copy_t& y, const profile_copy_t& x, const profile_lineage_t& known) {
    if (x.whole() && x.bytes == y.bytes)
        return copy_action::replace;
    const std::optional<profile_lineage_t::side_t>& y_side = side_of(known, y);
    if (profile_lineage_t::names(y_side, y.print, standing::kept))
        return copy_action::already_kept;
    if (!x.whole())
        return copy_action::keep_apart;
    // Whatever the record says, a copy that lacks any of y's progress does not come from y (progress
    // only grows), and loading it in y's place would lose that progress.
    if (!holds_progress_of(x.bytes, y.bytes))
        return copy_action::keep_apart;
    const bool y_carried = profile_lineage_t::names(y_side, y.print, standing::carried);
    // x is what the last run here held, and that run had loaded y, or what came from it.
    if (known.head == x.print && y_carried)
        return copy_action::replace;
    // The cloud copy a run here left (carried) has since been replaced elsewhere by x. The run that
    // replaced it had loaded it, or kept it aside first: a load keeps a copy it does not load, and a
    // save looks at the cloud copy just before it writes and keeps one its computer's runs never saw
    // (check_cloud_before_save), also when that run loaded before the save it replaces. So the local
    // y, when it is that copy or came before it, is in x or in a copy kept on that computer. But the
    // look and the write are two calls: a save held between them (a computer put to sleep mid-save)
    // writes over a save made meanwhile, unseen. The progress of that save, y here, is then missing
    // from x, which the check above finds; what else it changed is lost.
    const std::optional<profile_lineage_t::side_t>& left = known.cloud;
    if (is_local(y) && !is_local(x) && left && left->how == standing::carried && left->print != x.print &&
        (y.print == left->print || (y_carried && known.head == left->print)))
        return copy_action::replace;
    return copy_action::keep_apart;
}

} // namespace

profile_copy_t missing_profile_copy(const char* source) {
    profile_copy_t copy;
    copy.source = source;
    return copy;
}

profile_copy_t unasked_profile_copy(const char* source) {
    profile_copy_t copy;
    copy.source = source;
    copy.asked = false;
    return copy;
}

profile_copy_t examine_profile_copy(const char* source, std::vector<uint8_t> bytes) {
    profile_copy_t copy;
    copy.source = source;
    copy.present = true;
    copy.read = true;
    copy.check = check_profile_image(bytes.data(), bytes.size());
    copy.print = profile_copy_print(bytes);
    // A cut copy's tail is not there: it has no save time.
    if (copy.check.status == profile_image_status::whole)
        copy.time = image_load_u64(bytes.data() + profile_image::tail_offset);
    copy.bytes = std::move(bytes);
    return copy;
}

profile_copy_t oversized_profile_copy(const char* source, uint64_t size) {
    profile_copy_t copy;
    copy.source = source;
    copy.present = true;
    copy.check = {profile_image_status::refused, size_t(max_profile_copy_size), "over 64 KiB: refused unread",
                  int64_t(size), {}};
    return copy;
}

profile_copy_t unread_profile_copy(const char* source, std::string why) {
    profile_copy_t copy;
    copy.source = source;
    copy.present = true;
    copy.unread = std::move(why);
    copy.check = {profile_image_status::refused, 0, "not read", 0, {}};
    return copy;
}

const profile_copy_t* choose_profile_copy(const profile_copy_t& local, const profile_copy_t& cloud) {
    const uint64_t local_time = local.usable() ? local.time : 0;
    const uint64_t cloud_time = cloud.usable() ? cloud.time : 0;
    if (cloud_time > local_time || (cloud_time == local_time && cloud_time != 0))
        return &cloud;
    if (local_time != 0)
        return &local;
    if (cloud.usable())
        return &cloud;
    if (local.usable())
        return &local;
    return nullptr;
}

profile_lineage_t lineage_at_load(const profile_lineage_t& record, const profile_copy_t& local,
                                  const profile_copy_t& cloud) {
    profile_lineage_t known = record;
    known.saving.reset();
    if (!record.saving)
        return known;
    for (const profile_copy_t* copy : {&local, &cloud}) {
        if (copy->read && copy->print == *record.saving) {
            known.head = copy->print;
            (is_local(*copy) ? known.local : known.cloud) = profile_lineage_t::side_t{copy->print, standing::carried};
        }
    }
    return known;
}

copy_choice_t choose_profile_copies(const profile_copy_t& local, const profile_copy_t& cloud,
                                    const profile_lineage_t& known) {
    copy_choice_t choice;
    choice.chosen = choose_profile_copy(local, cloud);
    // One copy's loss is known to lose nothing: the other is loaded, whatever the clocks say. Both or
    // neither: the later saved, and the other is kept aside unless nothing of it is lost.
    if (local.whole() && cloud.whole()) {
        const bool cloud_settled = settle(cloud, local, known) != copy_action::keep_apart;
        const bool local_settled = settle(local, cloud, known) != copy_action::keep_apart;
        if (cloud_settled != local_settled)
            choice.chosen = cloud_settled ? &local : &cloud;
    }
    auto fate = [&](const profile_copy_t& copy) {
        if (!copy.present)
            return copy_action::none;
        if (copy.damaged())
            return copy.read && profile_lineage_t::names(side_of(known, copy), copy.print, standing::kept)
                       ? copy_action::already_kept
                       : copy_action::keep_damaged;
        if (&copy == choice.chosen)
            return copy_action::none;
        // A whole copy that is there is usable, so a copy is chosen.
        return settle(copy, *choice.chosen, known);
    };
    choice.local = fate(local);
    choice.cloud = fate(cloud);
    choice.continues = choice.chosen && choice.chosen->whole() && known.head == choice.chosen->print;
    return choice;
}

profile_lineage_t lineage_after_load(const profile_lineage_t& before, const profile_copy_t& local,
                                     const profile_copy_t& cloud, const copy_choice_t& choice, bool local_kept,
                                     bool cloud_kept) {
    const profile_copy_t* loaded = choice.chosen && choice.chosen->whole() ? choice.chosen : nullptr;
    profile_lineage_t after;
    if (loaded)
        after.head = loaded->print;
    auto side = [&](const profile_copy_t& copy, copy_action action,
                    bool kept) -> std::optional<profile_lineage_t::side_t> {
        const bool keeping = action == copy_action::keep_damaged || action == copy_action::keep_apart;
        if (keeping && kept && is_local(copy))
            return std::nullopt; // renamed aside: nothing is there
        if (!copy.seen()) {
            // Nothing new is known of the bytes there: what the record said of them still holds when they
            // were kept, or carried into the head this run loaded.
            const std::optional<profile_lineage_t::side_t>& was = side_of(before, copy);
            if (was && (was->how == standing::kept || choice.continues || (loaded && was->print == loaded->print)))
                return was;
            return std::nullopt;
        }
        if (!copy.present)
            return std::nullopt;
        switch (action) {
        case copy_action::none:
        case copy_action::replace: return profile_lineage_t::side_t{copy.print, standing::carried};
        case copy_action::already_kept: return profile_lineage_t::side_t{copy.print, standing::kept};
        case copy_action::keep_damaged:
        case copy_action::keep_apart:
            if (kept)
                return profile_lineage_t::side_t{copy.print, standing::kept};
            break;
        }
        return std::nullopt; // there, and neither carried nor kept: a later run counts it as not loaded
    };
    after.local = side(local, choice.local, local_kept);
    after.cloud = side(cloud, choice.cloud, cloud_kept);
    return after;
}

profile_lineage_t lineage_before_save(const profile_lineage_t& before, uint64_t print) {
    profile_lineage_t l = before;
    l.saving = print;
    return l;
}

profile_lineage_t lineage_after_save(const profile_lineage_t& before, uint64_t print, bool local_written,
                                     bool cloud_written) {
    // The saved image comes from everything this run held, so what was carried stays carried.
    profile_lineage_t after = before;
    after.head = print;
    after.saving.reset();
    if (local_written)
        after.local = profile_lineage_t::side_t{print, standing::carried};
    if (cloud_written)
        after.cloud = profile_lineage_t::side_t{print, standing::carried};
    return after;
}

cloud_before_save check_cloud_before_save(const profile_copy_t& found, const profile_lineage_t& known) {
    if (!found.present)
        return cloud_before_save::write; // nothing there to lose
    if (!found.read)
        return cloud_before_save::leave;
    // What the record names there, or the image this run holds (the save comes from it), as a
    // write that failed to report may have left it.
    if ((known.cloud && known.cloud->print == found.print) || known.head == found.print)
        return cloud_before_save::write;
    return cloud_before_save::keep_first;
}

std::string describe_profile_copy(const profile_copy_t& copy) {
    if (!copy.damaged())
        return {};
    if (!copy.unread.empty())
        return std::string("profile: ") + copy.source + " copy: not read: " + copy.unread;
    return std::string("profile: ") + copy.source + " copy: " + describe_profile_image_check(copy.check);
}

std::string free_profile_file_name(const std::string& base) {
    if (!platform::file_exists(base))
        return base;
    for (int i = 2; i < 1000; ++i)
        if (std::string name = base + "-" + std::to_string(i); !platform::file_exists(name))
            return name;
    return {};
}
