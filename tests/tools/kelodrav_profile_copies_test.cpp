// A player moving between machines, as whole runs of scripts/launch: a run saves its progress to the
// local file and the cloud copy; on "another machine" (a profile folder of its own, the same cloud
// folder) a run whose platform cannot tell the cloud copy's size, or cannot read it, must leave that
// copy alone; and the next run there, which can read it but loads its own newer local copy, keeps the
// cloud copy aside byte for byte before it saves, and says where.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Frontend/data_buffer.h"
#include "Frontend/profile_data.h"
#include "Platform/System/wall_clock.h"
#include "support/scoped_env.h"
#include "tool_runner.h"

namespace {

namespace fs = std::filesystem;

// From the start screen up to the main menu's "Exit" and "Yes" (a notice at the start screen takes the
// first of these presses instead, and the run then ends in the main menu); each way, it saves.
constexpr const char* exit_script = "10 start\n11 -\n40 up\n41 -\n60 a\n61 -\n90 a\n91 -\n";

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
        env_.set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
        env_.set("KELODRAV_CLOUD_DIR", (root_ / "cloud").string());
        env_.set("KELODRAV_PAD_SCRIPT", "exit.pad");
        env_.unset("KELODRAV_QUIT_AFTER_FRAMES");
        env_.unset("KELODRAV_INPUT_SCRIPT");
        env_.unset("KELODRAV_ONLINE_FAULTS");
    }
    void TearDown() override { fs::remove_all(root_); }

    // One run on the machine whose profile folder is `machine`.
    tool_result launch(const char* machine, const char* faults = "") {
        env_.set("APPDATA", (root_ / machine).string());
        env_.set("KELODRAV_ONLINE_FAULTS", faults);
        return run_tool(std::string(KD_SOURCE_DIR) + "/scripts/launch", {(root_ / "build").string()},
                        (root_ / "caller").string());
    }
    fs::path cloud_copy() const { return root_ / "cloud" / "kelodravvn.bin"; }

    fs::path root_;
    scoped_env_t env_;
};

TEST_F(KelodravProfileCopies, ACloudCopyNoRunLoadedIsKeptAcrossRuns) {
    // The first machine's progress: a profile with credits, which its run loads and saves to both copies.
    {
        cPlayerProfileData data;
        data.unlock_state.credits = 2;
        platform::scoped_wall_clock saved_long_ago(1000);
        cDataBuffer buffer;
        data.Serialise(buffer);
        std::ofstream(root_ / "first" / "KeloDravVN.dat", std::ios::binary)
            .write(reinterpret_cast<const char*>(buffer.bytes()), std::streamsize(buffer.length()));
    }
    const tool_result first = launch("first");
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string progress = read_file_bytes(cloud_copy().string());
    ASSERT_EQ(progress, read_file_bytes((root_ / "first" / "KeloDravVN.dat").string())) << first.out;

    const std::string launch_line = "run: no memfile.bin in " + (root_ / "caller").string() +
                                    ": running the default content in " + (root_ / "build" / "default_content").string() +
                                    "\n";
    const fs::path second = root_ / "second" / "KeloDravVN.dat";
    struct row {
        const char* faults;
        std::string report;
    };
    const row rows[] = {
        {"file_size:throw", "profile: cloud copy: not read: the platform could not tell its size (call refused)\n"},
        {"file_read:throw", "profile: cloud copy: not read: the platform's read of its 509 bytes failed\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.faults);
        fs::remove_all(root_ / "second");
        fs::create_directories(root_ / "second");
        std::ofstream(cloud_copy(), std::ios::binary) << progress;

        // The second machine: no local copy, and the cloud copy cannot be read. Nothing loads; the run
        // saves its blank profile locally and leaves the cloud copy as it was.
        const tool_result unread = launch("second", r.faults);
        EXPECT_EQ(unread.status, 0) << unread.err;
        EXPECT_EQ(unread.err, launch_line + r.report +
                                  "profile: the damaged cloud copy could not be kept aside; it is not written again\n");
        EXPECT_EQ(read_file_bytes(cloud_copy().string()), progress);
        EXPECT_NE(unread.out.find("; profile saved to " + second.string() + "\n"), std::string::npos) << unread.out;

        // The next run there reads the cloud copy, loads the newer local one, and keeps the cloud copy
        // before its saves replace it.
        const tool_result next = launch("second");
        EXPECT_EQ(next.status, 0) << next.err;
        const fs::path kept = root_ / "second" / "KeloDravVN.dat.cloud-unread";
        EXPECT_EQ(next.err, launch_line + "profile: the cloud copy that an earlier run could not read is kept as " +
                                kept.string() + "\n");
        EXPECT_EQ(read_file_bytes(kept.string()), progress) << "the first machine's progress, byte for byte";
        EXPECT_EQ(read_file_bytes(cloud_copy().string()), read_file_bytes(second.string())) << "then saved as usual";
        EXPECT_EQ(run_tool(KDTOOL_PATH, {"profile", kept.string()}).status, 0);
    }
}

} // namespace
