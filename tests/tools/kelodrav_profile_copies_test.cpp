// A player's copies of the profile across whole runs of scripts/launch, on "computers" that are each a
// profile folder of their own, sharing one cloud folder. No run replaces a copy that no run has loaded:
// a run whose platform cannot tell the cloud copy's size or read it leaves that copy alone, and so does
// a run played signed out or one that cannot write its record beside the save; the next run keeps the
// cloud copy aside byte for byte before it saves, and says where. A save made with its clock behind
// the other copy's, which reaches one copy only, is the one the next run loads. A kept copy written
// back with kdtool restore brings its progress back. Two computers whose runs overlap (one loads, the
// other saves, the first saves after it) lose neither's progress, also when a save is held between its
// look at the cloud copy and its write. The temporaries of saves killed mid-write are removed once
// their process is gone and they are old enough.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Frontend/data_buffer.h"
#include "Frontend/profile_data.h"
#include "Frontend/profile_image.h"
#include "Frontend/profile_progress_held.h"
#include "Game/World/GlobalData/image_bytes.h"
#include "Platform/System/wall_clock.h"
#include "support/scoped_env.h"
#include "support/temporary_files.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;

// From the start screen up to the main menu's "Exit" and "Yes" (a notice at the start screen takes the
// first of these presses instead, and the run then ends in the main menu); each way, it saves.
constexpr const char* exit_script = "10 start\n11 -\n40 up\n41 -\n60 a\n61 -\n90 a\n91 -\n";
// The same signed out, past the notice that the progress is kept on this computer only.
constexpr const char* offline_exit_script = "10 start\n11 -\n40 a\n41 -\n70 up\n71 -\n100 a\n101 -\n130 a\n131 -\n";

// Waits at the start screen for ten seconds of updates (a run held meanwhile stays there), then goes to
// the main menu, which saves, and leaves by "Exit" and "Yes", which saves again.
constexpr const char* late_exit_script = "0 -\n600 start\n601 -\n630 up\n631 -\n650 a\n651 -\n680 a\n681 -\n";
constexpr int late_exit_first_press = 600;

// The updates a live report says the run has made; 0 before its first.
int live_updates(const fs::path& report) {
    std::istringstream words(read_file_bytes(report.string()));
    for (std::string name, value; words >> name >> value;)
        if (name == "updates")
            return std::stoi(value);
    return 0;
}

// A profile image with these credits and option word, saved at this time.
std::string profile(uint16_t credits, uint64_t saved_at, uint32_t options = 0x1BA00) {
    cPlayerProfileData data;
    data.unlock_state.credits = credits;
    data.settings.options = options;
    platform::scoped_wall_clock clock(saved_at);
    cDataBuffer buffer;
    data.Serialise(buffer);
    return std::string(reinterpret_cast<const char*>(buffer.bytes()), size_t(buffer.length()));
}

uint16_t credits_of(const std::string& image) {
    if (image.size() != profile_image::size)
        return 0xFFFF;
    return image_load_u16(reinterpret_cast<const uint8_t*>(image.data()) + profile_image::unlocks_offset + 8);
}

// Bits 9-10 of the option word: the internal resolution.
uint32_t resolution_of(const std::string& image) {
    if (image.size() != profile_image::size)
        return 0xFF;
    return (image_load_u32(reinterpret_cast<const uint8_t*>(image.data()) + profile_image::settings_offset) >> 9) & 3;
}

class KelodravProfileCopies : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kd_kelodrav_profile_copies_" + std::to_string(getpid()));
        fs::remove_all(root_);
        for (const char* folder : {"caller", "runtime", "build", "first", "second", "cloud"})
            fs::create_directories(root_ / folder);
        fs::create_symlink(KELODRAV_PATH, root_ / "build" / "kelodrav");
        fs::copy(KELODRAV_CONTENT_DIR, root_ / "build" / "default_content", fs::copy_options::recursive);
        std::ofstream(root_ / "caller" / "exit.pad") << exit_script;
        std::ofstream(root_ / "caller" / "offline_exit.pad") << offline_exit_script;
        std::ofstream(root_ / "caller" / "late_exit.pad") << late_exit_script;
        env_.set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
        env_.set("KELODRAV_CLOUD_DIR", (root_ / "cloud").string());
        env_.set("KELODRAV_PAD_SCRIPT", "exit.pad");
        env_.unset("KELODRAV_QUIT_AFTER_FRAMES");
        env_.unset("KELODRAV_INPUT_SCRIPT");
        env_.unset("KELODRAV_ONLINE_FAULTS");
        env_.unset("KELODRAV_LIVE_REPORT");
        launch_line_ = "run: no memfile.bin in " + (root_ / "caller").string() + ": running the default content in " +
                       (root_ / "build" / "default_content").string() + "\n";
    }
    void TearDown() override { fs::remove_all(root_); }

    // One run on the computer whose profile folder is `computer`, played by `script` (else one that
    // leaves at the main menu).
    tool_result launch(const char* computer, const char* faults = "", const std::vector<std::string>& args = {},
                       const std::string& script = "") {
        env_.set("APPDATA", (root_ / computer).string());
        env_.set("KELODRAV_ONLINE_FAULTS", faults);
        env_.set("KELODRAV_PAD_SCRIPT", !script.empty()                          ? script
                                        : std::string(faults) == "sign_in:refuse" ? "offline_exit.pad"
                                                                                  : "exit.pad");
        std::vector<std::string> all = {(root_ / "build").string()};
        all.insert(all.end(), args.begin(), args.end());
        return run_tool(std::string(KD_SOURCE_DIR) + "/scripts/launch", all, (root_ / "caller").string());
    }
    // A run on the second computer, in the background, with its own guard against a second copy (another
    // machine's), played by this script with these faults, its live report to `live` when given.
    // scripts/launch execs the program, so the process held is the program's.
    std::unique_ptr<background_program_t> start_second(const char* script, const char* faults,
                                                       const fs::path& live = {}) {
        fs::create_directories(root_ / "runtime-second");
        env_.set("APPDATA", (root_ / "second").string());
        env_.set("XDG_RUNTIME_DIR", (root_ / "runtime-second").string());
        env_.set("KELODRAV_PAD_SCRIPT", script);
        env_.set("KELODRAV_ONLINE_FAULTS", faults);
        if (!live.empty())
            env_.set("KELODRAV_LIVE_REPORT", live.string());
        auto run = std::make_unique<background_program_t>(std::string(KD_SOURCE_DIR) + "/scripts/launch",
                                                          std::vector<std::string>{(root_ / "build").string()},
                                                          root_ / "caller", root_ / "second.out", root_ / "second.err");
        env_.unset("KELODRAV_LIVE_REPORT");
        env_.set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
        return run;
    }
    fs::path cloud_copy() const { return root_ / "cloud" / "kelodravvn.bin"; }
    fs::path save(const char* computer) const { return root_ / computer / "KeloDravVN.dat"; }
    std::string bytes(const fs::path& p) const { return read_file_bytes(p.string()); }
    void put(const fs::path& p, const std::string& b) const { std::ofstream(p, std::ios::binary) << b; }
    std::string apart(const char* loaded, const char* kept, const fs::path& as) const {
        return std::string("profile: the local and cloud copies were saved apart, neither from the other: the ") +
               loaded + " copy (the later save) is loaded, and the " + kept + " copy is kept as " + as.string() + "\n";
    }

    // The first computer's progress, loaded and saved to both copies by a run there.
    std::string first_computer_progress() {
        put(save("first"), profile(2, 1000));
        const tool_result first = launch("first");
        EXPECT_EQ(first.status, 0) << first.err;
        const std::string progress = bytes(cloud_copy());
        EXPECT_EQ(progress, bytes(save("first"))) << first.out;
        EXPECT_EQ(credits_of(progress), 2);
        return progress;
    }

    fs::path root_;
    scoped_env_t env_;
    std::string launch_line_;
};

TEST_F(KelodravProfileCopies, ACloudCopyNoRunLoadedIsKeptAcrossRuns) {
    const std::string progress = first_computer_progress();
    struct row {
        const char* faults;
        bool record_blocked; // the record beside the save cannot be written either
        std::string report;
    };
    const std::string size_unknown =
        "profile: cloud copy: not read: the platform could not tell its size (call refused)\n";
    const row rows[] = {
        {"file_size:throw", false, size_unknown},
        {"file_read:throw", false, "profile: cloud copy: not read: the platform's read of its 509 bytes failed\n"},
        {"file_size:throw", true, size_unknown},
    };
    const fs::path kept = root_ / "second" / "KeloDravVN.dat.cloud-unread";
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.faults) + (r.record_blocked ? ", the record blocked" : ""));
        fs::remove_all(root_ / "second");
        fs::create_directories(root_ / "second");
        put(cloud_copy(), progress);
        // A folder that is not empty stands where the record goes: it is never read nor written.
        const std::string record = save("second").string() + ".lineage";
        if (r.record_blocked)
            fs::create_directories(record + "/inner");
        const std::string record_unread =
            r.record_blocked ? "profile: " + record +
                                   ": it could not be read; it is not used, and a copy it would have placed is kept "
                                   "aside\n"
                             : "";
        const std::string record_told =
            r.record_blocked ? "profile: a later run cannot be told what this run loaded and saved (" + record +
                                   ": its temporary file could not be renamed over it: Is a directory); it keeps "
                                   "aside a copy it cannot place\n"
                             : "";

        // The second computer: no local copy, and the cloud copy cannot be read. Nothing loads; the run
        // saves its blank profile locally and leaves the cloud copy as it was.
        const tool_result unread = launch("second", r.faults);
        EXPECT_EQ(unread.status, 0) << unread.err;
        EXPECT_EQ(unread.err, launch_line_ + r.report + record_unread +
                                  "profile: the damaged cloud copy could not be kept aside; it is not written again\n" +
                                  record_told);
        EXPECT_EQ(bytes(cloud_copy()), progress);
        EXPECT_NE(unread.out.find("; profile saved to " + save("second").string() + "\n"), std::string::npos)
            << unread.out;

        // The next run there reads the cloud copy, which its local copy does not come from: it loads the
        // later save (its own) and keeps the cloud copy before its saves replace it.
        const tool_result next = launch("second");
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(next.err, launch_line_ + record_unread + apart("local", "cloud", kept) + record_told);
        EXPECT_EQ(bytes(kept), progress) << "the first computer's progress, byte for byte";
        EXPECT_EQ(bytes(cloud_copy()), bytes(save("second"))) << "then saved as usual";
        EXPECT_EQ(run_tool(KDTOOL_PATH, {"profile", kept.string()}).status, 0);
    }
}

// A run signed out (the service down) on a computer without the cloud copy saves a newer local copy:
// the next run signed in loads it but keeps the cloud copy, which no run there had loaded.
TEST_F(KelodravProfileCopies, ARunSignedOutLeavesTheCloudCopyToBeKept) {
    const std::string progress = first_computer_progress();
    const tool_result offline = launch("second", "sign_in:refuse");
    EXPECT_EQ(offline.status, 0) << offline.err;
    EXPECT_EQ(offline.err, launch_line_);
    EXPECT_NE(offline.out.find("; profile saved to " + save("second").string() + "\n"), std::string::npos);
    EXPECT_EQ(bytes(cloud_copy()), progress);
    const tool_result next = launch("second");
    const fs::path kept = root_ / "second" / "KeloDravVN.dat.cloud-unread";
    EXPECT_EQ(next.err, launch_line_ + apart("local", "cloud", kept));
    EXPECT_EQ(bytes(kept), progress);
    EXPECT_EQ(bytes(cloud_copy()), bytes(save("second")));

    // Back on the first computer: the cloud copy it had left there was replaced by a run that kept it,
    // so the second computer's save is loaded, keeping nothing. A run there signed out saves a copy that
    // comes from it, which the next run signed in loads, keeping nothing either.
    EXPECT_EQ(launch("first").err, launch_line_);
    EXPECT_EQ(credits_of(bytes(save("first"))), 0) << "the second computer's progress";
    EXPECT_EQ(launch("first", "sign_in:refuse").err, launch_line_);
    EXPECT_EQ(launch("first").err, launch_line_);
    EXPECT_EQ(bytes(cloud_copy()), bytes(save("first")));
}

// A save made with its clock behind the other copy's (here the cloud copy was saved in 2103) that
// reaches the local copy only, its cloud write refused, is loaded by the next run, which comes from it.
// The run shows it by its internal resolution, which /default:gfx_quality sets back to native once.
TEST_F(KelodravProfileCopies, ASaveWithItsClockBehindIsLoadedNext) {
    const uint64_t year_2103 = 150000000000000000ull;
    put(cloud_copy(), profile(2, year_2103, 0x1BA00 & ~0x600u)); // resolution 0: two thirds
    const tool_result behind = launch("first", "file_write:refuse", {"/default:gfx_quality"});
    EXPECT_EQ(behind.status, 0) << behind.err;
    EXPECT_EQ(resolution_of(bytes(cloud_copy())), 0u) << "its write refused";
    ASSERT_EQ(resolution_of(bytes(save("first"))), 1u) << behind.err;

    const tool_result next = launch("first");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_EQ(next.err, launch_line_);
    EXPECT_EQ(resolution_of(bytes(cloud_copy())), 1u) << "the save behind was loaded, and saved to both";
    EXPECT_EQ(bytes(cloud_copy()), bytes(save("first")));
    EXPECT_EQ(credits_of(bytes(cloud_copy())), 2);
}

// The way back to a kept copy. Copied over the save by hand it loses to the cloud copy saved later, and
// is kept aside again, not written over; written back by kdtool restore, it is loaded, and the cloud
// copy it replaces is kept in its turn.
TEST_F(KelodravProfileCopies, AKeptCopyRestoredBringsItsProgressBack) {
    put(save("first"), profile(3, 1000));
    put(cloud_copy(), profile(2, 2000)); // saved apart, later
    const fs::path unread = root_ / "first" / "KeloDravVN.dat.unread";
    EXPECT_EQ(launch("first").err, launch_line_ + apart("cloud", "local", unread));
    ASSERT_EQ(credits_of(bytes(unread)), 3);
    ASSERT_EQ(credits_of(bytes(save("first"))), 2);

    fs::copy_file(unread, save("first"), fs::copy_options::overwrite_existing);
    const fs::path again = root_ / "first" / "KeloDravVN.dat.unread-2";
    EXPECT_EQ(launch("first").err, launch_line_ + apart("cloud", "local", again));
    EXPECT_EQ(bytes(again), bytes(unread)) << "put back by hand: kept again, not written over";

    const std::string cloud_before = bytes(cloud_copy());
    const tool_result restore =
        run_tool(KDTOOL_PATH, {"restore", unread.string(), save("first").string(), cloud_copy().string()});
    ASSERT_EQ(restore.status, 0) << restore.err;
    const tool_result back = launch("first");
    EXPECT_EQ(back.err, launch_line_ + apart("local", "cloud", root_ / "first" / "KeloDravVN.dat.cloud-unread"));
    EXPECT_EQ(credits_of(bytes(save("first"))), 3) << "the progress put back";
    EXPECT_EQ(bytes(cloud_copy()), bytes(save("first")));
    EXPECT_EQ(bytes(root_ / "first" / "KeloDravVN.dat.cloud-unread"), cloud_before);
    EXPECT_EQ(launch("first").err, launch_line_) << "settled";
}

// Two computers on one cloud copy whose runs overlap: the game left at the start screen on the second
// while the player plays on the first. The second's run has loaded the cloud copy when it is held
// (SIGSTOP), the first's run then saves there, and the second's run, let go, saves on its way out. Its
// save finds a cloud copy its computer never saw: it keeps it aside byte for byte and says so before it
// replaces it. The first computer's next run loads that save, keeping nothing, for the progress it
// replaces is in the copy kept. Held and let go by signals, the runs overlap however fast they go: the
// hold comes while the second run waits at its start screen (the test checks it did).
TEST_F(KelodravProfileCopies, RunsThatOverlapOnTwoComputersLoseNeithersProgress) {
    const std::string shared = profile(2, 1000);
    put(save("first"), shared);
    put(cloud_copy(), shared);

    const fs::path live = root_ / "second.live";
    const std::unique_ptr<background_program_t> run = start_second("late_exit.pad", "", live);
    background_program_t& second = *run;
    ASSERT_TRUE(second.started());
    // Its load is done once it has written what it loaded beside its (still missing) save.
    const fs::path record = root_ / "second" / "KeloDravVN.dat.lineage";
    ASSERT_TRUE(second.wait_until([&] { return fs::exists(record); }, std::chrono::seconds(300))) << second.err();
    ASSERT_TRUE(second.hold());
    ASSERT_LT(live_updates(live), late_exit_first_press) << "held at the start screen, before anything it saves";
    ASSERT_FALSE(fs::exists(save("second")));

    const tool_result first = launch("first");
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, launch_line_);
    const std::string progress = bytes(save("first"));
    ASSERT_EQ(bytes(cloud_copy()), progress) << "the first computer's save reached the cloud";
    ASSERT_NE(progress, shared);

    second.let_go();
    EXPECT_EQ(second.wait_exit(std::chrono::seconds(300)), 0) << second.err();
    const fs::path kept = root_ / "second" / "KeloDravVN.dat.cloud-unread";
    EXPECT_EQ(second.err(), launch_line_ + "profile: the cloud copy was replaced while this run ran, by a save this "
                                           "run has not loaded: that copy is kept as " +
                                kept.string() + " before this run's save replaces it\n");
    EXPECT_EQ(bytes(kept), progress) << "the first computer's progress, byte for byte";
    EXPECT_EQ(bytes(cloud_copy()), bytes(save("second")));
    EXPECT_NE(second.out().find("; profile saved to " + save("second").string() + " and " + cloud_copy().string() +
                                "\n"),
              std::string::npos)
        << second.out();

    const tool_result back = launch("first");
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.err, launch_line_);
    EXPECT_EQ(bytes(cloud_copy()), bytes(save("first")));
    EXPECT_EQ(bytes(kept), progress);
    EXPECT_EQ(run_tool(KDTOOL_PATH, {"profile", kept.string()}).status, 0);
}

// A save held between its look at the cloud copy and its write (a laptop closed mid-save, a synced
// folder that lags): the second computer's run loads the shared copy, its save looks at it there and
// is held as its write begins (KELODRAV_ONLINE_FAULTS=file_write:hold: the program stops itself).
// Meanwhile the first computer plays a stage and saves. Let go, the second's write lands over that
// save; its look saw the copy its run had loaded, so it says nothing. The first computer's next run
// finds a cloud copy that lacks the progress of its own last save: the two were saved apart, so the
// later saved is loaded (the first's: the second's image was made before its hold) and the other is
// kept byte for byte, and the run says so. (Which copy is the later saved is the clocks' choice: the
// unit tests of the profile's storage take both ways.)
TEST_F(KelodravProfileCopies, ASaveHeldBetweenItsLookAndItsWriteLosesNoProgress) {
    const std::string shared = profile(2, 1000);
    put(save("first"), shared);
    put(cloud_copy(), shared);

    const std::unique_ptr<background_program_t> run = start_second("exit.pad", "file_write:hold");
    background_program_t& second = *run;
    ASSERT_TRUE(second.started());
    ASSERT_TRUE(second.wait_held(std::chrono::seconds(300))) << second.err();
    ASSERT_EQ(bytes(cloud_copy()), shared) << "held before its write";

    const tool_result first =
        launch("first", "", {}, (fs::path(KELODRAV_CONTENT_DIR) / "play" / "pickups.pad").string());
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(first.err, launch_line_);
    const std::string progress = bytes(save("first"));
    ASSERT_EQ(bytes(cloud_copy()), progress) << "the first computer's save reached the cloud";
    auto image = [](const std::string& b) { return std::vector<uint8_t>(b.begin(), b.end()); };
    ASSERT_FALSE(holds_progress_of(image(shared), image(progress))) << "the stage made progress";

    // Each of its writes is held in turn as it begins.
    do
        second.let_go();
    while (second.wait_held(std::chrono::seconds(300)));
    EXPECT_EQ(second.wait_exit(std::chrono::seconds(300)), 0) << second.err();
    EXPECT_EQ(second.err(), launch_line_) << "its look saw the copy its run had loaded";
    const std::string second_save = bytes(save("second"));
    ASSERT_EQ(bytes(cloud_copy()), second_save) << "its write landed over the first's save";
    ASSERT_FALSE(holds_progress_of(image(second_save), image(progress)));

    const tool_result back = launch("first");
    EXPECT_EQ(back.status, 0) << back.err;
    const fs::path kept = root_ / "first" / "KeloDravVN.dat.cloud-unread";
    EXPECT_EQ(back.err, launch_line_ + apart("local", "cloud", kept));
    EXPECT_EQ(bytes(kept), second_save) << "the second computer's save, byte for byte";
    EXPECT_TRUE(holds_progress_of(image(bytes(save("first"))), image(progress))) << "the stage's progress is played on";
    EXPECT_EQ(bytes(cloud_copy()), bytes(save("first")));
}

// Runs killed mid-save leave their temporaries beside the save and in the shared cloud folder, and no
// later write takes their names. A run removes those whose process is gone from this computer and that
// are over a minute old, and any over a day old, and says what it removed, a line for each folder; a
// running process's younger one stays, and so does another program's. The leftovers are those of
// writers killed after their flush; their ages are file times set explicitly. (That one of a gone
// process under a minute old stays, as another computer's write going on, is the unit tests' to show:
// they give the moment of the sweep.)
TEST_F(KelodravProfileCopies, TemporariesOfKilledSavesAreRemoved) {
    first_computer_progress();
    const auto now = fs::file_time_type::clock::now();
    auto aged = [&](const std::string& p, fs::file_time_type::duration age) {
        EXPECT_FALSE(p.empty());
        if (!p.empty())
            fs::last_write_time(p, now - age);
        return p;
    };
    auto made = [&](const std::string& p) {
        std::ofstream(p) << "KDUP";
        return p;
    };
    const std::string local = save("first").string(), cloud = cloud_copy().string();
    const std::string running = std::to_string(getpid()); // this test's process runs
    std::vector<std::string> local_removed = {aged(leftover_of_killed_write(local), std::chrono::minutes(2)),
                                              aged(leftover_of_killed_write(local + ".lineage"), std::chrono::hours(3))};
    std::vector<std::string> cloud_removed = {aged(leftover_of_killed_write(cloud), std::chrono::minutes(2)),
                                              aged(made(cloud + "." + running + "-1.tmp"), std::chrono::hours(25))};
    // A running process's, and another program's in the cloud folder (one the player may share).
    const std::string stay[] = {aged(made(local + "." + running + "-0.tmp"), std::chrono::hours(2)),
                                aged(made(cloud + "." + running + "-2.tmp"), std::chrono::hours(2)),
                                aged(made((root_ / "cloud" / "notes.txt.0-1.tmp").string()), std::chrono::hours(48))};
    std::sort(local_removed.begin(), local_removed.end());
    std::sort(cloud_removed.begin(), cloud_removed.end());

    const tool_result r = launch("first");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, launch_line_ + "profile: 2 temporary files that writes cut short left are removed: " +
                         local_removed[0] + ", " + local_removed[1] + "\n" +
                         "cloud storage: 2 temporary files that writes cut short left are removed: " +
                         cloud_removed[0] + ", " + cloud_removed[1] + "\n");
    for (const std::vector<std::string>* removed : {&local_removed, &cloud_removed})
        for (const std::string& p : *removed)
            EXPECT_FALSE(fs::exists(p)) << p;
    for (const std::string& p : stay)
        EXPECT_TRUE(fs::exists(p)) << p;
    EXPECT_EQ(bytes(cloud_copy()), bytes(save("first"))) << "saved as usual";
}

} // namespace
