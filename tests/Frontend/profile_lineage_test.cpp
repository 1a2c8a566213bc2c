// The rule that picks the copy to load and the fate of the other, from what the record of the runs on
// this computer knows, and the record's text.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Frontend/profile_copies.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_image.h"
#include "Frontend/profile_lineage.h"
#include "Frontend/profile_progress_held.h"
#include "Platform/System/wall_clock.h"

namespace {

using image_bytes_t = std::vector<uint8_t>;
using side_t = profile_lineage_t::side_t;
using standing = profile_lineage_t::standing;

image_bytes_t saved_image(uint64_t time, uint16_t credits, uint32_t flags = 0) {
    cPlayerProfileData data;
    data.unlock_state.credits = credits;
    data.progress.words[0] = flags;
    platform::scoped_wall_clock clock(time);
    cDataBuffer buffer;
    data.Serialise(buffer);
    return image_bytes_t(buffer.bytes(), buffer.bytes() + buffer.length());
}
uint64_t print(const image_bytes_t& b) { return profile_copy_print(b); }
side_t carried(const image_bytes_t& b) { return {print(b), standing::carried}; }
side_t kept(const image_bytes_t& b) { return {print(b), standing::kept}; }

TEST(ProfileLineage, TheTextReadsBackAndADamagedOneGivesNothing) {
    profile_lineage_t l;
    l.head = 0x0123456789abcdefull;
    l.saving = 7;
    l.local = side_t{1, standing::carried};
    l.cloud = side_t{0xffffffffffffffffull, standing::kept};
    for (const profile_lineage_t& r : {l, profile_lineage_t{}}) {
        const profile_lineage_read_t back = parse_profile_lineage(profile_lineage_text(r));
        EXPECT_EQ(back.error, "");
        EXPECT_TRUE(back.lineage == r);
    }
    EXPECT_EQ(parse_profile_lineage("kelodrav profile lineage 1\r\n\r\n# a note\r\ncloud 00000000000000FF kept\r\n")
                  .lineage.cloud,
              (side_t{0xff, standing::kept}));

    const std::string h = "kelodrav profile lineage 1\n";
    const std::pair<std::string, std::string> damaged[] = {
        {"", "empty"},
        {"kelodrav profile lineage 2\n", "line 1: not the line \"kelodrav profile lineage 1\""},
        {h + "head 0123\n", "line 2: not a 16-digit fingerprint"},
        {h + "head 012345678g abcdef\n", "line 2: not a 16-digit fingerprint"},
        {h + "head 0123456789abcdef\nhead 0123456789abcdef\n", "line 3: a second line of the same kind"},
        {h + "head 0123456789abcdef x\n", "line 2: more than a fingerprint after head or saving"},
        {h + "local 0123456789abcdef lost\n", "line 2: not carried or kept after the fingerprint"},
        {h + "cloud 0123456789abcdef kept\ncloud 0123456789abcdef kept\n", "line 3: a second line of the same copy"},
        {h + "other 0123456789abcdef\n", "line 2: not a line of head, saving, local or cloud"},
        {h + "head 0123456789abcdef\n" + std::string(4096, '#'), "over 4096 bytes"},
        // Cut short: the game ends every line it writes, so a last line without its newline is a cut,
        // however whole it looks.
        {"kelodrav profile lineage 1", "line 1: cut short: the line has no newline at its end"},
        {h + "head 0123456789abcdef", "line 2: cut short: the line has no newline at its end"},
        {h + "head 0123456789abcdef\r", "line 2: cut short: the line has no newline at its end"},
        {h + "# a note", "line 2: cut short: the line has no newline at its end"},
    };
    for (const auto& [text, error] : damaged) {
        SCOPED_TRACE(text.substr(0, 80));
        const profile_lineage_read_t read = parse_profile_lineage(text);
        EXPECT_EQ(read.error, error);
        EXPECT_TRUE(read.lineage == profile_lineage_t{}) << "nothing of a damaged record is used";
    }
    // A record the game wrote, cut at every byte: each cut is told, at the line it falls in.
    const std::string whole = profile_lineage_text(l);
    for (size_t size = 1; size < whole.size(); ++size) {
        const profile_lineage_read_t read = parse_profile_lineage(std::string_view(whole).substr(0, size));
        if (whole[size - 1] == '\n') {
            // Cut between lines: what is there reads whole; only the lines after it are missing.
            EXPECT_EQ(read.error, "") << size;
            continue;
        }
        const size_t line = size_t(std::count(whole.begin(), whole.begin() + ptrdiff_t(size), '\n')) + 1;
        EXPECT_EQ(read.error, "line " + std::to_string(line) + ": cut short: the line has no newline at its end")
            << size;
        EXPECT_TRUE(read.lineage == profile_lineage_t{}) << size;
    }
}

// Just before a save writes the cloud copy: what it finds there is what the record names (or the image
// the run holds), or it is kept aside first; a copy that cannot be read is not written over.
TEST(ProfileLineage, ASaveKeepsACloudCopyItsComputerNeverSawBeforeReplacingIt) {
    const image_bytes_t loaded = saved_image(50, 1), elsewhere = saved_image(60, 2), held = saved_image(70, 3);
    image_bytes_t cut = elsewhere;
    cut.resize(300);
    profile_lineage_t record;
    record.head = print(held);
    record.local = carried(held);
    record.cloud = carried(loaded);
    profile_lineage_t kept_there = record;
    kept_there.cloud = kept(elsewhere);
    profile_lineage_t nothing_there = record;
    nothing_there.cloud.reset();
    struct row {
        const char* what;
        profile_copy_t found;
        profile_lineage_t known;
        cloud_before_save action;
    };
    const row rows[] = {
        {"what this computer last saw there", examine_profile_copy("cloud", loaded), record, cloud_before_save::write},
        {"what a run here kept aside", examine_profile_copy("cloud", elsewhere), kept_there, cloud_before_save::write},
        {"the image the run holds (a write that failed to say so)", examine_profile_copy("cloud", held), record,
         cloud_before_save::write},
        {"still nothing", missing_profile_copy("cloud"), nothing_there, cloud_before_save::write},
        {"nothing any more", missing_profile_copy("cloud"), record, cloud_before_save::write},
        {"another computer's save since", examine_profile_copy("cloud", elsewhere), record,
         cloud_before_save::keep_first},
        {"a save where there was nothing", examine_profile_copy("cloud", elsewhere), nothing_there,
         cloud_before_save::keep_first},
        {"nothing known of the cloud", examine_profile_copy("cloud", loaded), profile_lineage_t{},
         cloud_before_save::keep_first},
        {"a cut copy since", examine_profile_copy("cloud", cut), record, cloud_before_save::keep_first},
        {"a copy that cannot be read", unread_profile_copy("cloud", "the platform's read failed"), record,
         cloud_before_save::leave},
        {"a copy over 64 KiB", oversized_profile_copy("cloud", 70000), record, cloud_before_save::leave},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(check_cloud_before_save(r.found, r.known), r.action);
    }
}

// Two whole copies: which is loaded and what becomes of the other, for what the record knows. The clocks
// decide only between copies saved apart.
TEST(ProfileLineage, ACopyThatComesFromTheOtherIsLoadedWhateverTheClocks) {
    const image_bytes_t old_local = saved_image(50, 1), behind = saved_image(30, 2);
    const image_bytes_t elsewhere = saved_image(40, 3), ahead = saved_image(60, 4);
    // A copy with progress (a flag set), and one saved elsewhere with that progress and more.
    const image_bytes_t played = saved_image(50, 5, 1u << 9), more = saved_image(40, 6, 1u << 9 | 1u << 10);
    struct row {
        const char* what;
        image_bytes_t local, cloud;
        profile_lineage_t known;
        const char* chosen;
        copy_action local_action, cloud_action;
    };
    auto rec = [](std::optional<uint64_t> head, std::optional<side_t> l, std::optional<side_t> c) {
        profile_lineage_t r;
        r.head = head;
        r.local = l;
        r.cloud = c;
        return r;
    };
    const row rows[] = {
        {"nothing known: saved apart, the later loaded", behind, ahead, {}, "cloud", copy_action::keep_apart,
         copy_action::none},
        {"nothing known, local later", ahead, behind, {}, "local", copy_action::none, copy_action::keep_apart},
        {"the same bytes", behind, behind, {}, "cloud", copy_action::replace, copy_action::none},
        {"local saved behind after loading the cloud copy", behind, ahead,
         rec(print(behind), carried(behind), carried(ahead)), "local", copy_action::none, copy_action::replace},
        {"cloud saved behind after loading the local copy", ahead, behind,
         rec(print(behind), carried(ahead), carried(behind)), "cloud", copy_action::replace, copy_action::none},
        {"the head beside a copy the record does not name", behind, ahead, rec(print(behind), carried(behind), {}),
         "cloud", copy_action::keep_apart, copy_action::none},
        {"the other copy already kept", behind, ahead, rec(print(behind), carried(behind), kept(ahead)), "local",
         copy_action::none, copy_action::already_kept},
        {"a local copy put back (not what the record names)", old_local, ahead,
         rec(print(ahead), carried(ahead), carried(ahead)), "cloud", copy_action::keep_apart, copy_action::none},
        {"the cloud copy left here replaced elsewhere, the local one the same", ahead, elsewhere,
         rec(print(ahead), carried(ahead), carried(ahead)), "cloud", copy_action::replace, copy_action::none},
        {"the same, the local copy an older one the head came from", old_local, elsewhere,
         rec(print(ahead), carried(old_local), carried(ahead)), "cloud", copy_action::replace, copy_action::none},
        {"replaced elsewhere, but the local copy has progress the cloud never had", ahead, elsewhere,
         rec(print(ahead), carried(ahead), carried(behind)), "local", copy_action::none, copy_action::keep_apart},
        // Replaced elsewhere by a save held between its look at the cloud copy and its write, which landed
        // over the local copy's save there: it lacks that copy's progress, so the two were saved apart.
        {"replaced elsewhere by a save that lacks the local copy's progress", played, elsewhere,
         rec(print(played), carried(played), carried(played)), "local", copy_action::none, copy_action::keep_apart},
        {"the same, the other save later by its clock", played, ahead,
         rec(print(played), carried(played), carried(played)), "cloud", copy_action::keep_apart, copy_action::none},
        {"replaced elsewhere by a save with the local copy's progress and more", played, more,
         rec(print(played), carried(played), carried(played)), "cloud", copy_action::replace, copy_action::none},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const profile_copy_t local = examine_profile_copy("local", r.local);
        const profile_copy_t cloud = examine_profile_copy("cloud", r.cloud);
        const copy_choice_t choice = choose_profile_copies(local, cloud, r.known);
        ASSERT_NE(choice.chosen, nullptr);
        EXPECT_STREQ(choice.chosen->source, r.chosen);
        EXPECT_EQ(choice.local, r.local_action);
        EXPECT_EQ(choice.cloud, r.cloud_action);
    }
}

// Progress only grows: a copy holds another's progress when it has every flag, collection bit and
// unlock of it and has counted at least as far. What is not progress (settings, the run to continue,
// the run tracker, the piano second and guard byte, the credits, the save time) does not count.
TEST(ProfileLineage, ACopyHoldsTheOthersProgressWhenItLacksNoneOfIt) {
    using progress = kdr_progress_data_t;
    cPlayerProfileData base;
    base.progress.words[1] = 0x00F0u;
    for (uint32_t i = 0; i < progress::counter_count; ++i)
        base.progress.words[progress::first_counter_word + i] = 100 + i;
    for (uint32_t w = progress::first_set_word; w < progress::first_stage_word + progress::stage_count; ++w)
        base.progress.words[w] = 0x11u;
    base.progress.words[progress::pilot_word] = 0x3;
    base.progress.words[progress::play_seconds_word] = 5000;
    base.unlock_state.bits[1] = 0x10u;
    auto image_of = [](cPlayerProfileData d, uint64_t time = 10) {
        platform::scoped_wall_clock clock(time);
        cDataBuffer buffer;
        d.Serialise(buffer);
        return image_bytes_t(buffer.bytes(), buffer.bytes() + buffer.length());
    };
    const image_bytes_t held = image_of(base);
    struct row {
        const char* what;
        std::function<void(cPlayerProfileData&)> change;
        bool progress; // the change is progress the base lacks
    };
    const row rows[] = {
        {"a flag", [](cPlayerProfileData& d) { d.progress.words[4] |= 1u << 3; }, true},
        {"a counter further", [](cPlayerProfileData& d) { d.progress.words[progress::first_counter_word + 17] += 1; }, true},
        {"a bit set's bit", [](cPlayerProfileData& d) { d.progress.words[progress::first_set_word + 1] |= 2; }, true},
        {"a chronome", [](cPlayerProfileData& d) { d.progress.words[progress::first_chronome_word + 1] |= 1u << 30; }, true},
        {"a stage word's bit", [](cPlayerProfileData& d) { d.progress.words[progress::first_stage_word + 7] |= 1u << 8; }, true},
        {"a pilot", [](cPlayerProfileData& d) { d.progress.words[progress::pilot_word] |= 1u << 6; }, true},
        {"a second more of play", [](cPlayerProfileData& d) { d.progress.words[progress::play_seconds_word] += 1; }, true},
        {"an unlock", [](cPlayerProfileData& d) { d.unlock_state.bits[0] |= 1u << 2; }, true},
        {"settings", [](cPlayerProfileData& d) { d.settings.options ^= 0x600; d.settings.music_volume = 3; }, false},
        {"the run to continue", [](cPlayerProfileData& d) { d.saved_run.valid = 1; d.saved_run.score = 9; }, false},
        {"the run tracker", [](cPlayerProfileData& d) { d.run_tracker.clean_stage_streak = 2; }, false},
        {"the piano second and the guard byte",
         [](cPlayerProfileData& d) {
             d.progress.words[progress::piano_seconds_word] = 4000;
             d.progress.set_guard_byte(1);
         },
         false},
        {"credits", [](cPlayerProfileData& d) { d.unlock_state.credits = 999; }, false},
    };
    EXPECT_TRUE(holds_progress_of(held, held));
    EXPECT_TRUE(holds_progress_of(held, image_of(base, 20))) << "a later save of the same";
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        cPlayerProfileData changed = base;
        r.change(changed);
        const image_bytes_t other = image_of(changed);
        EXPECT_EQ(holds_progress_of(held, other), !r.progress);
        EXPECT_TRUE(holds_progress_of(other, held)) << "it has the base's progress";
    }
    // Less progress: a flag, a count or an unlock fewer.
    cPlayerProfileData less = base;
    less.progress.words[progress::first_counter_word + 3] -= 1;
    EXPECT_FALSE(holds_progress_of(image_of(less), held));
    image_bytes_t cut = held;
    cut.resize(profile_image::size - 1);
    EXPECT_FALSE(holds_progress_of(held, cut)) << "only whole images are compared";
    EXPECT_FALSE(holds_progress_of(cut, held));
}

// A run cut short between the writes of a save: the record names the image it was writing, and the copy
// that holds it comes from the head, older clock or not.
TEST(ProfileLineage, ASaveCutShortLeavesNoCopySavedApart) {
    const image_bytes_t loaded = saved_image(50, 1), saving = saved_image(30, 2);
    profile_lineage_t record;
    record.head = print(loaded);
    record.local = carried(loaded);
    record.cloud = carried(loaded);
    record.saving = print(saving);
    const profile_copy_t local = examine_profile_copy("local", loaded);
    const profile_copy_t cloud = examine_profile_copy("cloud", saving);
    const profile_lineage_t known = lineage_at_load(record, local, cloud);
    EXPECT_EQ(known.head, print(saving));
    EXPECT_FALSE(known.saving);
    const copy_choice_t choice = choose_profile_copies(local, cloud, known);
    EXPECT_EQ(choice.chosen, &cloud);
    EXPECT_EQ(choice.local, copy_action::replace);
    // Held by no copy, the save is forgotten.
    EXPECT_EQ(lineage_at_load(record, local, local).head, print(loaded));
}

// The record after a load: what the run saw is written afresh; a side it did not see keeps what was
// known of it only while the run carries the head on (or was kept aside); a save names its sides.
TEST(ProfileLineage, TheRecordFollowsWhatTheRunsSawAndSaved) {
    const image_bytes_t head = saved_image(50, 1), other = saved_image(60, 2), saved = saved_image(70, 3);
    profile_lineage_t before;
    before.head = print(head);
    before.local = carried(head);
    before.cloud = carried(head);
    const profile_copy_t unasked = unasked_profile_copy("cloud");
    {
        const profile_copy_t local = examine_profile_copy("local", head);
        const copy_choice_t choice = choose_profile_copies(local, unasked, before);
        const profile_lineage_t after = lineage_after_load(before, local, unasked, choice, false, false);
        EXPECT_TRUE(after == before) << "signed out on the head: the cloud copy stays carried";
        const profile_lineage_t written = lineage_after_save(after, print(saved), true, false);
        EXPECT_EQ(written.head, print(saved));
        EXPECT_EQ(written.local, carried(saved));
        EXPECT_EQ(written.cloud, carried(head)) << "the save comes from it";
    }
    {
        const profile_copy_t local = examine_profile_copy("local", other); // put there by hand
        const copy_choice_t choice = choose_profile_copies(local, unasked, before);
        const profile_lineage_t after = lineage_after_load(before, local, unasked, choice, false, false);
        EXPECT_EQ(after.head, print(other));
        EXPECT_FALSE(after.cloud) << "the run does not carry the head on: nothing is known of the cloud copy";
    }
    {
        // Saved apart: the cloud copy kept aside (written beside the save), the local one renamed aside.
        const profile_copy_t local = examine_profile_copy("local", other);
        const profile_copy_t cloud = examine_profile_copy("cloud", saved);
        const copy_choice_t choice = choose_profile_copies(local, cloud, {});
        ASSERT_EQ(choice.local, copy_action::keep_apart);
        EXPECT_FALSE(lineage_after_load({}, local, cloud, choice, true, false).local);
        EXPECT_FALSE(lineage_after_load({}, local, cloud, choice, false, false).local) << "not kept: not known";
        const profile_copy_t newer_local = examine_profile_copy("local", saved);
        const profile_copy_t older_cloud = examine_profile_copy("cloud", other);
        const copy_choice_t other_way = choose_profile_copies(newer_local, older_cloud, {});
        ASSERT_EQ(other_way.cloud, copy_action::keep_apart);
        EXPECT_EQ(lineage_after_load({}, newer_local, older_cloud, other_way, false, true).cloud, kept(other));
    }
}

} // namespace
