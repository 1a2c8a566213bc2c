/*
 * Runs package_load on small packages written to a scratch folder and checks which entries reach
 * the loaders, in what order, and what is reported when bytes are damaged. The fixture puts record
 * in place of the load function of each package_loaders row, so an entry that gets through ends up
 * in loaded with its hash, level and bytes. Loader table, ring sizes, quit flag, recorded names
 * and damage list are shared by the process, so SetUp and TearDown set them for each test. A clock
 * that moves only by sleeping makes the callback timing repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Core/binary_stream.h"
#include "Core/content_damage.h"
#include "Core/file_fixture.h"
#include "Core/job_system.h"
#include "Core/memfile.h"
#include "Core/package.h"
#include "Core/package_entry.h"
#include "Core/process_flags.h"
#include "Platform/System/clock.h"

namespace {

// Time moves only when someone sleeps, and a sleep gives the processor away, so the dispatch loop's
// 1 ms sleeps cost nothing and the callback timing is exact.
class yielding_clock final : public platform::clock_source {
public:
    int64_t now() override { return ticks_.load(); }
    void sleep_ms(uint32_t ms) override {
        // The time moves before the processor is given away, so a thread that runs next already
        // sees the later time. The counter is atomic because several threads may use the clock.
        ticks_.fetch_add(int64_t(ms) * (platform::ticks_per_second / 1000));
        std::this_thread::yield();
    }
    // Leaves the time as it is: only sleeps count towards a callback interval.
    void yield() override { std::this_thread::yield(); }

private:
    std::atomic<int64_t> ticks_{0};
};

// What a loader was given for one entry. The defaulted comparison covers hash, level and bytes, so
// comparing two vectors also checks the order.
struct loaded_entry {
    uint32_t name;
    uint32_t level;
    std::vector<uint8_t> bytes;
    bool operator==(const loaded_entry&) const = default;
};
// Filled by record and never emptied by package_load; a test that loads again clears it first or
// counts on from the old size.
std::vector<loaded_entry> loaded;
int quit_after = -1; // the loader sets the quit flag after this many entries
std::string asked_by_loader; // a package the loader asks for with every entry it takes

// Stands in for the real loaders. The entry is stored before the quit count is looked at, so
// quit_after = 1 sets the flag with the first entry already in loaded. The nested request comes
// last, while the outer load is still running.
void record(stringhash& name, binary_stream_t& stream, uint32_t level) {
    loaded_entry e{name.value, level, std::vector<uint8_t>(stream.size())};
    stream.read(e.bytes.data(), stream.size());
    loaded.push_back(std::move(e));
    // The default of -1 never equals a size, so the flag is left alone unless a test asks for it.
    if (int(loaded.size()) == quit_after)
        quit_requested = true;
    if (!asked_by_loader.empty())
        package_load(asked_by_loader.c_str(), 0, nullptr, nullptr, 0);
}

// Repeats an 11-character text, shifted by the seed and raised by 0, 1 or 2 in turn every 64
// bytes. With seed 1, byte 0 is 'n', and byte 64 takes character 65 % 11 = 10, a space, plus 1,
// which is '!'. The repetition lets it compress, and the seed tells neighbouring entries apart.
// Seeds 11 apart give the same bytes.
std::vector<uint8_t> content(size_t size, int seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = uint8_t("entry data "[(i + size_t(seed)) % 11] + (i / 64) % 3);
    return bytes;
}

struct fixture_entry {
    std::string path;
    std::vector<uint8_t> data;
};

// Surrounds each test with recording loaders, small rings and running workers, and puts the shared
// state back afterwards.
class PackageLoad : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the rows are overwritten, as TearDown copies them back.
        std::copy(std::begin(package_loaders), std::end(package_loaders), saved_loaders);
        // Only the load function is replaced; the rest of each row stays, so the choice by
        // extension and the kind of name passed are still the real ones.
        for (package_loader_t& row : package_loaders)
            row.load = record;
        loaded.clear();
        quit_after = -1;
        asked_by_loader.clear();
        // A level-0 name left from another test would make a load of the same path do nothing.
        loaded_package_names.clear();
        content_damage_clear();
        // 1 KiB for stored blocks and 2 KiB for decoded data, small enough that entries of a few
        // hundred bytes wrap the rings and one of a few thousand does not fit.
        package_set_ring_capacities(1024, 2048);
        job_system_start();
    }
    void TearDown() override {
        // A test may have stopped the workers itself.
        if (job_system_running())
            job_system_shutdown();
        // A flag left set would keep the loads of later tests from loading anything.
        quit_requested = false;
        package_set_ring_capacities(package_read_ring_size, package_decode_ring_size);
        std::copy(std::begin(saved_loaders), std::end(saved_loaders), package_loaders);
        loaded_package_names.clear();
        content_damage_clear();
    }

    // Replaces a file of the same name, so loops can use one name for each variant. No bytes give
    // an empty file, which is not the same case as a missing one.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = (folder / name).string();
        FILE* f = std::fopen(path.c_str(), "wb");
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return path;
    }
    // Writes the entries one after another. If asked, ends receives the offset just past each
    // entry, which is also where the next header starts: ends[0] is the start of the second entry.
    static std::vector<uint8_t> pack(const std::vector<fixture_entry>& entries, std::vector<size_t>* ends = nullptr) {
        std::vector<uint8_t> out;
        for (const fixture_entry& e : entries) {
            package_entry_write(out, e.path, e.data.data(), e.data.size());
            if (ends)
                ends->push_back(out.size());
        }
        return out;
    }
    // Builds what record should have stored. The flag second picks the hash of the file name in
    // place of that of the whole path, as the loader of that extension expects.
    static loaded_entry expect(const fixture_entry& e, bool second, uint32_t level) {
        package_entry_header_t h = package_entry_hashes(e.path);
        return {second ? h.second_hash : h.name_hash, level, e.data};
    }
    // Three extensions whose loaders take the path hash, so expect is called with false for them.
    // The sizes 90, 150 and 60 differ, so a mix-up of entries shows.
    static std::vector<fixture_entry> three_entries() {
        return {{"textures/a.dds", content(90, 1)}, {"sounds/b.mp3", content(150, 2)}, {"fonts/c.dat", content(60, 3)}};
    }

    // The order of the members matters: use_clock refers to clock, and folder is made from
    // scratch. The clock also outlives the workers, since TearDown ends them before members are
    // destroyed.
    yielding_clock clock;
    platform::scoped_clock use_clock{clock};
    package_loader_t saved_loaders[package_loader_count];
    scratch_folder_t scratch{"package_load"};
    std::filesystem::path folder{scratch.path()};
};

TEST_F(PackageLoad, HandsEachEntryToTheLoaderOfItsExtension) {
    std::vector<fixture_entry> entries = {
        {"Textures\\Wall.dds", content(300, 1)},    {"models/ship.sph", content(200, 2)},
        {"shaders/basic.hlsl", content(120, 3)},    {"states/opaque.rsb", content(40, 4)},
        {"states/clamp_point.ssb", content(30, 5)}, {"materials/guitexture.mtl", content(80, 6)},
        {"scenes/stage.bson", content(70, 7)},      {"sounds/shot.mp3", content(500, 8)},
        {"fonts/menu.dat", content(64, 9)},         {"fonts/menu.ttf", content(0, 10)},
        {"docs/readme.txt", content(10, 11)},
    };
    std::string path = write("all.bin", pack(entries));
    package_load(path.c_str(), 2, nullptr, nullptr, 0);

    // File order; models, sounds, fonts and textures by path, the rest by file name; bson and
    // unknown extensions skipped.
    std::vector<loaded_entry> want = {
        expect(entries[0], false, 2), expect(entries[1], false, 2), expect(entries[2], true, 2),
        expect(entries[3], true, 2),  expect(entries[4], true, 2),  expect(entries[5], true, 2),
        expect(entries[7], false, 2), expect(entries[8], false, 2), expect(entries[9], false, 2),
    };
    // Nine of the eleven entries arrive. The empty menu.ttf is among them: a size of zero does not
    // stop an entry from reaching its loader.
    EXPECT_EQ(loaded, want);
    EXPECT_EQ(package_progress_percent.load(), 100);
}

TEST_F(PackageLoad, EmptyOrMissingPackagesLoadNothing) {
    std::string empty = write("empty.bin", {});
    package_load(empty.c_str(), 0, nullptr, nullptr, 0);
    package_load((folder / "missing.bin").string().c_str(), 1, nullptr, nullptr, 0);
    // A null path is accepted and loads nothing, like a missing file.
    package_load(nullptr, 1, nullptr, nullptr, 0);
    EXPECT_TRUE(loaded.empty());
}

TEST_F(PackageLoad, LevelZeroPackagesLoadOnceAndOthersEveryTime) {
    std::string path = write("p.bin", pack(three_entries()));
    package_load(path.c_str(), 0, nullptr, nullptr, 0);
    package_load(path.c_str(), 0, nullptr, nullptr, 0);
    // The second call adds nothing to the first three entries.
    EXPECT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded_package_names, std::vector<std::string>{path});

    std::string other = write("q.bin", pack(three_entries()));
    package_load(other.c_str(), 1, nullptr, nullptr, 0);
    package_load(other.c_str(), 1, nullptr, nullptr, 0);
    // 3 from the first package and twice 3 from the second. Its name is not recorded, as its level
    // is not 0, so the list of names stays at one.
    EXPECT_EQ(loaded.size(), 9u);
    EXPECT_EQ(loaded_package_names.size(), 1u);

    // A level-0 name that failed to open counts as loaded.
    std::string late = (folder / "late.bin").string();
    package_load(late.c_str(), 0, nullptr, nullptr, 0);
    // The file exists now, but the call below is turned away by its name, so the count stays at 9.
    write("late.bin", pack(three_entries()));
    package_load(late.c_str(), 0, nullptr, nullptr, 0);
    EXPECT_EQ(loaded.size(), 9u);
}

TEST_F(PackageLoad, CallbackRunsNoMoreOftenThanItsInterval) {
    // Two hundred entries give enough 1 ms polls to pass the interval of about 33 ms several
    // times.
    std::vector<fixture_entry> entries;
    for (int i = 0; i < 200; ++i)
        entries.push_back({"fonts/f" + std::to_string(i) + ".dat", content(20 + i % 50, i)});
    std::string path = write("many.bin", pack(entries));

    struct ticks_t {
        yielding_clock* clock;
        std::vector<int64_t> at;
    } calls{&clock, {}};
    const int64_t start = clock.now();
    package_load(
        path.c_str(), 1, [](void* arg) {
            auto* c = static_cast<ticks_t*>(arg);
            c->at.push_back(c->clock->now());
        },
        &calls, 1.0f / 30);

    EXPECT_EQ(loaded.size(), 200u);
    // Every entry takes a poll of its own, and every poll without a call sleeps 1 ms.
    ASSERT_GE(calls.at.size(), 1u);
    const int64_t interval = platform::ticks_per_second / 30;
    // The first call has to wait for a full interval too, counted from the start of the load.
    EXPECT_GT(calls.at[0] - start, interval);
    for (size_t i = 1; i < calls.at.size(); ++i)
        EXPECT_GT(calls.at[i] - calls.at[i - 1], interval) << i;
}

// Paced by entries (a scripted run), the callback comes after every third entry handed on, however
// long the load takes, and the clock paces it again once the pacing is set back to 0.
TEST_F(PackageLoad, PacedByEntriesTheCallbackCountsEntriesNotTime) {
    std::vector<fixture_entry> entries;
    for (int i = 0; i < 100; ++i)
        entries.push_back({"fonts/f" + std::to_string(i) + ".dat", content(20 + i % 50, i)});
    const std::string path = write("paced.bin", pack(entries));
    struct seen_t {
        size_t calls = 0;
        std::vector<size_t> loaded_at;
    } seen;
    // Notes how many entries had been handed on at the time of the call, which ties each call to
    // an entry and not to a time.
    auto tick = [](void* arg) {
        auto* s = static_cast<seen_t*>(arg);
        ++s->calls;
        s->loaded_at.push_back(loaded.size());
    };
    package_pace_callbacks_by_entries(3);
    package_load(path.c_str(), 1, tick, &seen, 0.0f);
    // Set back before the first assertion, because a failed ASSERT leaves the test and the pacing
    // would carry over to the next one.
    package_pace_callbacks_by_entries(0);
    EXPECT_EQ(loaded.size(), 100u);
    // 100 entries give 33 full groups of three; the last entry alone brings no call. The first
    // call sees 3 entries and the last sees 99.
    ASSERT_EQ(seen.calls, 33u);
    for (size_t i = 0; i < seen.calls; ++i)
        EXPECT_EQ(seen.loaded_at[i], 3 * (i + 1)) << i;

    // By the clock again: an interval no load reaches calls nothing.
    seen = {};
    package_load(path.c_str(), 1, tick, &seen, 1000.0f);
    EXPECT_EQ(seen.calls, 0u);
}

TEST_F(PackageLoad, QuitFlagStopsReadingAndDrainsWhatIsInFlight) {
    std::vector<fixture_entry> entries;
    for (int i = 0; i < 100; ++i)
        entries.push_back({"sounds/s" + std::to_string(i) + ".mp3", content(100, i)});
    std::string path = write("long.bin", pack(entries));
    quit_after = 1;
    package_load(path.c_str(), 1, nullptr, nullptr, 0);
    // How many entries were in flight when the flag was set depends on the threads, so only the
    // range is fixed. Those that arrive must still be the first ones of the package, in order and
    // whole.
    ASSERT_GE(loaded.size(), 1u);
    ASSERT_LE(loaded.size(), entries.size());
    for (size_t i = 0; i < loaded.size(); ++i)
        EXPECT_EQ(loaded[i], expect(entries[i], false, 1));

    // With the flag set nothing loads, and the name is not recorded.
    loaded.clear();
    // Level 0 is used here because only that level records names; the flag is still set from the
    // load above.
    package_load(path.c_str(), 0, nullptr, nullptr, 0);
    EXPECT_TRUE(loaded.empty());
    EXPECT_TRUE(loaded_package_names.empty());
}

// Returning at all is part of the check: a load that waited for a job would hang here. The name
// stays unrecorded, so the package is not taken for a loaded one later.
TEST_F(PackageLoad, WithoutWorkersNothingLoadsAndNothingWaits) {
    std::string path = write("p.bin", pack(three_entries()));
    job_system_shutdown();
    package_load(path.c_str(), 0, nullptr, nullptr, 0);
    EXPECT_TRUE(loaded.empty());
    EXPECT_TRUE(loaded_package_names.empty());
}

TEST_F(PackageLoad, TruncatedPackagesLoadEveryWholeEntryBeforeTheCut) {
    std::vector<fixture_entry> entries = three_entries();
    std::vector<size_t> ends;
    std::vector<uint8_t> bytes = pack(entries, &ends);
    // Tries each length from 0 up to one byte short of the whole, so cuts fall inside headers,
    // inside blocks and exactly between entries.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        loaded.clear();
        std::string path = write("cut.bin", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)));
        package_load(path.c_str(), 1, nullptr, nullptr, 0);
        // An entry is whole if its end is not past the cut: a cut at ends[0] keeps one entry, a
        // cut one byte earlier keeps none.
        size_t whole = size_t(std::count_if(ends.begin(), ends.end(), [&](size_t end) { return end <= cut; }));
        ASSERT_EQ(loaded.size(), whole) << "cut at " << cut;
        for (size_t i = 0; i < whole; ++i)
            EXPECT_EQ(loaded[i], expect(entries[i], false, 1)) << "cut at " << cut;
    }
}

TEST_F(PackageLoad, FlippedBytesNeverDisturbTheEntriesBeforeThem) {
    std::vector<fixture_entry> entries = three_entries();
    std::vector<size_t> ends;
    std::vector<uint8_t> bytes = pack(entries, &ends);
    for (size_t at = 0; at < bytes.size(); ++at) {
        loaded.clear();
        std::vector<uint8_t> damaged = bytes;
        // XOR with a value other than zero always changes the byte. Each round starts from a fresh
        // copy, so only one byte is wrong at a time.
        damaged[at] ^= 0xA5;
        std::string path = write("flip.bin", damaged);
        package_load(path.c_str(), 1, nullptr, nullptr, 0);
        // Byte ends[0] is the first of the second entry, so a flip there still leaves the first
        // intact; hence <= and not <.
        size_t intact = size_t(std::count_if(ends.begin(), ends.end(), [&](size_t end) { return end <= at; }));
        // Only a lower bound, since entries after the flipped byte, or even the one holding it,
        // may still load.
        ASSERT_GE(loaded.size(), intact) << "flip at " << at;
        for (size_t i = 0; i < intact; ++i)
            EXPECT_EQ(loaded[i], expect(entries[i], false, 1)) << "flip at " << at;
    }
}

TEST_F(PackageLoad, EntriesThatARingCanNeverHoldEndThePackage) {
    // Incompressible data too large for the 1 KiB first ring, and zeros that compress well but
    // decode past the 2 KiB second ring.
    std::vector<uint8_t> noise(1200);
    // A fixed seed gives the same bytes in each run. The unsigned product wraps by definition, and
    // the top byte is used because the low bits of such a generator repeat quickly.
    uint32_t x = 12345;
    for (uint8_t& b : noise)
        b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    for (const std::vector<uint8_t>& big : {noise, std::vector<uint8_t>(4000, 0)}) {
        loaded.clear();
        std::vector<fixture_entry> entries = {{"textures/a.dds", content(50, 1)},
                                              {"textures/big.dds", big},
                                              {"textures/c.dds", content(50, 3)}};
        std::string path = write("big.bin", pack(entries));
        package_load(path.c_str(), 1, nullptr, nullptr, 0);
        // The small third entry would fit but is not loaded either: an entry too large for a ring
        // ends the package, unlike one that fails to decode.
        EXPECT_EQ(loaded, std::vector<loaded_entry>{expect(entries[0], false, 1)});
    }
}

TEST_F(PackageLoad, EntryThatDoesNotDecodeToItsSizeIsSkipped) {
    std::vector<fixture_entry> entries = three_entries();
    std::vector<size_t> ends;
    std::vector<uint8_t> bytes = pack(entries, &ends);
    // The second entry claims one byte more than its block holds.
    uint32_t raw;
    // Byte 12 of the second header is its raw size, here 150 and then 151. It is copied out and
    // back because the offset need not be aligned for a 32-bit value.
    std::memcpy(&raw, &bytes[ends[0] + 12], 4);
    raw += 1;
    std::memcpy(&bytes[ends[0] + 12], &raw, 4);
    std::string path = write("bad.bin", bytes);
    package_load(path.c_str(), 1, nullptr, nullptr, 0);
    // The third entry still arrives: the stored size was not touched, so the position of the next
    // header is still right.
    EXPECT_EQ(loaded, (std::vector<loaded_entry>{expect(entries[0], false, 1), expect(entries[2], false, 1)}));
}

// A damaged package is told once, "kelodrav: FILE: ...", with the byte of its first damage and what
// was loaded of it; a missing one is not.
TEST_F(PackageLoad, DamageIsToldWithItsByteAndWhatWasLoaded) {
    const std::vector<fixture_entry> entries = three_entries();
    std::vector<size_t> ends;
    const std::vector<uint8_t> bytes = pack(entries, &ends);
    // Reads one 32-bit word from the header of an entry, both counted from 0. Word 3 is the raw
    // size and word 4 the stored size; header_word(2, 4) is the stored size of the third entry.
    const auto header_word = [&](size_t entry, size_t word) {
        uint32_t v;
        std::memcpy(&v, &bytes[(entry ? ends[entry - 1] : 0) + word * 4], 4);
        return v;
    };
    const uint32_t stored2 = header_word(2, 4);
    std::vector<uint8_t> undecodable = bytes;
    undecodable[ends[0] + 12] += 1; // the second entry claims a byte more than its block gives
    // Starts from the copy that is already damaged, so the second and third entries both fail. The
    // report names only the first and counts the other as one more.
    std::vector<uint8_t> two_undecodable = undecodable;
    two_undecodable[ends[1] + 12] += 1;
    std::vector<uint8_t> huge = bytes;
    // The highest byte of the raw size, which turns 150 into 0x7f000096. The expected text makes
    // the same value with an OR.
    huge[ends[0] + 15] = 0x7f;
    // 4000 zeros compress to little but exceed the 2048 bytes of the decode ring.
    std::vector<fixture_entry> big_entries = {entries[0], {"textures/big.dds", std::vector<uint8_t>(4000, 0)}};
    const std::vector<uint8_t> big = pack(big_entries);
    uint32_t big_stored;
    std::memcpy(&big_stored, &big[ends[0] + 16], 4);
    std::filesystem::create_directories(folder / "folder.bin");

    const std::string e0 = std::to_string(ends[0]), e1 = std::to_string(ends[1]);
    // The loaded column shows which damage ends a package. After a block that does not decode, the
    // third entry still loads, giving 2; after an impossible raw size nothing more is read, giving
    // 1.
    struct {
        std::string name;
        std::vector<uint8_t> bytes;
        size_t loaded;
        std::string what;
    } cases[] = {
        {"empty.bin", {}, 0, "the file is empty; nothing of it is loaded"},
        {"header.bin", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(ends[0]) + 7), 1,
         "entry at byte offset " + e0 + ": header cut short (7 of 20 bytes); 1 entry of it is loaded"},
        {"block.bin", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), 2,
         "entry at byte offset " + e1 + ": stored size " + std::to_string(stored2) + " runs past the end (" +
             std::to_string(stored2 - 1) + " bytes left); 2 entries of it are loaded"},
        {"decode.bin", undecodable, 2,
         "entry at byte offset " + e0 + ": block does not decode to its raw size " +
             std::to_string(header_word(1, 3) + 1) + "; 2 entries of it are loaded"},
        {"decode2.bin", two_undecodable, 1,
         "entry at byte offset " + e0 + ": block does not decode to its raw size " +
             std::to_string(header_word(1, 3) + 1) + "; 1 more damaged entry; 1 entry of it is loaded"},
        {"huge.bin", huge, 1,
         "entry at byte offset " + e0 + ": raw size " + std::to_string(header_word(1, 3) | 0x7f000000u) +
             " cannot come from " + std::to_string(header_word(1, 4)) + " stored bytes; 1 entry of it is loaded"},
        {"big.bin", big, 1,
         "entry at byte offset " + e0 + ": too large for the loading buffers (stored size " +
             std::to_string(big_stored) + ", raw size 4000); 1 entry of it is loaded"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loaded.clear();
        // Reports add up across loads, and each case expects exactly one.
        content_damage_clear();
        const std::string path = write(c.name, c.bytes);
        package_load(path.c_str(), 1, nullptr, nullptr, 0);
        EXPECT_EQ(loaded.size(), c.loaded);
        ASSERT_EQ(content_damages.size(), 1u);
        EXPECT_EQ(content_damages[0].file, path);
        EXPECT_EQ(content_damages[0].what, c.what);
    }
    // Loaded again (a package of a later level), it is told again but counted once.
    content_damage_clear();
    // Both calls write and load the same path, so there are two reports but one damaged file.
    package_load(write("empty.bin", {}).c_str(), 1, nullptr, nullptr, 0);
    package_load(write("empty.bin", {}).c_str(), 1, nullptr, nullptr, 0);
    EXPECT_EQ(content_damages.size(), 2u);
    EXPECT_EQ(content_files_damaged(), 1u);

    content_damage_clear();
    package_load((folder / "folder.bin").string().c_str(), 1, nullptr, nullptr, 0);
    package_load((folder / "missing.bin").string().c_str(), 1, nullptr, nullptr, 0);
    package_load(write("whole.bin", bytes).c_str(), 1, nullptr, nullptr, 0);
    ASSERT_EQ(content_damages.size(), 1u);
    EXPECT_EQ(content_damages[0].what, "it is a folder, not a file; nothing of it is loaded");
    content_damage_clear();
}

TEST_F(PackageLoad, LargeEntriesWrapBothRingsIntact) {
    // Entries of up to half a ring, enough of them to wrap both rings many times.
    std::vector<fixture_entry> entries;
    // Sizes run from 300 to at most 899, below half of the 2048-byte decode ring: i = 4 gives 300
    // + 524 = 824, i = 5 gives 300 + 55 = 355. Sixty of them decode to at least 18000 bytes, more
    // than eight times that ring.
    for (int i = 0; i < 60; ++i)
        entries.push_back({"fonts/w" + std::to_string(i) + ".dat", content(size_t(300 + (i * 131) % 600), i)});
    std::string path = write("wrap.bin", pack(entries));
    package_load(path.c_str(), 3, nullptr, nullptr, 0);
    ASSERT_EQ(loaded.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(loaded[i], expect(entries[i], false, 3)) << i;
}

TEST_F(PackageLoad, APackageAskedForDuringALoadLoadsNothing) {
    // The loading screen's callback and a loader both ask for another package while one loads.
    std::vector<fixture_entry> entries;
    for (int i = 0; i < 100; ++i)
        entries.push_back({"fonts/f" + std::to_string(i) + ".dat", content(size_t(40 + i % 30), i)});
    std::string outer = write("outer.bin", pack(entries));
    std::string inner = write("inner.bin", pack(three_entries()));
    struct asks_t {
        std::string path;
        int calls = 0;
    } asks{inner};
    // With this set, record asks for the inner package at each entry, besides the requests made by
    // the callback.
    asked_by_loader = inner;
    package_load(
        outer.c_str(), 0,
        [](void* arg) {
            auto* a = static_cast<asks_t*>(arg);
            ++a->calls;
            package_load(a->path.c_str(), 0, nullptr, nullptr, 0);
        },
        &asks, 1.0f / 30);
    // Cleared before the inner package is loaded below, or its own entries would ask for it again.
    asked_by_loader.clear();

    ASSERT_GE(asks.calls, 1);
    ASSERT_EQ(loaded.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(loaded[i], expect(entries[i], false, 0)) << i;
    // A request turned away during a load leaves no name behind; otherwise the level-0 load of
    // inner below would be skipped as already done.
    EXPECT_EQ(loaded_package_names, std::vector<std::string>{outer});

    // Once the load has ended, the package that was asked for loads.
    loaded.clear();
    package_load(inner.c_str(), 0, nullptr, nullptr, 0);
    EXPECT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded_package_names, (std::vector<std::string>{outer, inner}));
}

// A stage begins: the rings give their pages back, and a later load still delivers every entry.
TEST_F(PackageLoad, TheRingsGiveTheirPagesBackAndTheNextLoadStillDeliversEverything) {
    std::vector<fixture_entry> entries = three_entries();
    std::string path = write("pages.bin", pack(entries));
    // A level other than 0, so that the same path can be loaded a second time.
    package_load(path.c_str(), 3, nullptr, nullptr, 0);
    ASSERT_EQ(loaded.size(), 3u);
    // The pages stay in memory after a load ends; they go only when package_release_ring_pages is
    // called, here between two loads.
    EXPECT_GT(package_ring_resident_pages(), 0u);
    package_release_ring_pages();
    EXPECT_EQ(package_ring_resident_pages(), 0u);
    loaded.clear();
    package_load(path.c_str(), 3, nullptr, nullptr, 0);
    ASSERT_EQ(loaded.size(), 3u);
    for (size_t i = 0; i < entries.size(); ++i)
        EXPECT_EQ(loaded[i], expect(entries[i], false, 3)) << i;
}

} // namespace
