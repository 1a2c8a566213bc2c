// The temporaries of whole-file writes killed mid-save, removed when their process is gone from this
// computer and they are over a minute old, or whatever their process when over a day old. The writers
// are processes killed after their flush, as a run killed mid-save leaves them; every age is a file time
// set explicitly against the moment the sweep is given.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "Platform/System/leftover_temporaries.h"
#include "support/temporary_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class LeftoverTemporaries : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kd_leftovers_test_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // A file of this name written `age` before now.
    std::string made(const std::string& name, fs::file_time_type::duration age) const {
        std::ofstream(path(name)) << "bytes";
        fs::last_write_time(path(name), now_ - age);
        return path(name);
    }
    // The leftover of a write of this file killed after its flush, written `age` before now.
    std::string killed(const std::string& file, fs::file_time_type::duration age) const {
        const std::string leftover = leftover_of_killed_write(path(file));
        EXPECT_FALSE(leftover.empty());
        if (!leftover.empty())
            fs::last_write_time(leftover, now_ - age);
        return leftover;
    }

    fs::path dir_;
    const fs::file_time_type now_ = fs::file_time_type::clock::now();
};

TEST_F(LeftoverTemporaries, TheLeftoversOfGoneProcessesGoAfterAMinuteAndAnyAfterADay) {
    const std::string own = std::to_string(getpid());
    // A process id that is gone: a killed writer's.
    const std::string gone_leftover = killed("other.dat", 2h);
    ASSERT_FALSE(gone_leftover.empty());
    const std::string id = fs::path(gone_leftover).stem().extension().string(); // ".PID-N"
    const std::string gone_pid = id.substr(1, id.find('-') - 1);
    struct row {
        std::string path;
        bool removed;
    };
    const std::vector<row> rows = {
        {killed("KeloDravVN.dat", 2min), true},
        {killed("KeloDravVN.dat", 90s), true},
        {killed("KeloDravVN.dat.lineage", 2min), true},
        {killed("KeloDravVN.dat.cloud-unread-2", 2min), true},
        // Another computer's write sharing the folder is seconds old: its process cannot be looked up here.
        {killed("KeloDravVN.dat", 30s), false},
        // A process that runs here: its write may still be going on, until a day has passed.
        {made("KeloDravVN.dat." + own + "-7.tmp", 2h), false},
        {made("KeloDravVN.dat." + own + "-8.tmp", 25h), true},
        // Ids no process here can have.
        {made("KeloDravVN.dat.0-1.tmp", 2min), true},
        {made("KeloDravVN.dat.99999999999999999999-1.tmp", 2min), true},
        // Not a leftover of a write of this file.
        {gone_leftover, false},
        {made("KeloDravVN.datx." + gone_pid + "-0.tmp", 48h), false},
        {made("KeloDravVN.dat." + gone_pid + "-x.tmp", 48h), false},
        {made("KeloDravVN.dat.-3.tmp", 48h), false},
        {made("KeloDravVN.dat." + gone_pid + "-3.tmp.old", 48h), false},
        {made("KeloDravVN.dat.tmp", 48h), false},
        {made("KeloDravVN.dat", 48h), false},
    };
    // Only plain files: a folder or a link of a leftover's name stays.
    fs::create_directory(path("KeloDravVN.dat." + gone_pid + "-5.tmp"));
    fs::create_symlink(path("KeloDravVN.dat"), path("KeloDravVN.dat." + gone_pid + "-6.tmp"));

    std::vector<std::string> expected;
    for (const row& r : rows)
        if (r.removed)
            expected.push_back(r.path);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(platform::remove_leftover_temporaries(dir_.string(), "KeloDravVN.dat", now_), expected);
    for (const row& r : rows)
        EXPECT_EQ(fs::exists(r.path), !r.removed) << r.path;
    EXPECT_TRUE(fs::is_directory(path("KeloDravVN.dat." + gone_pid + "-5.tmp")));
    EXPECT_TRUE(fs::is_symlink(path("KeloDravVN.dat." + gone_pid + "-6.tmp")));
    EXPECT_TRUE(platform::remove_leftover_temporaries(dir_.string(), "KeloDravVN.dat", now_).empty()) << "once";

    // No prefix: the leftovers of writes of any file in the folder (the cloud storage's).
    EXPECT_EQ(platform::remove_leftover_temporaries(dir_.string(), "", now_),
              (std::vector<std::string>{path("KeloDravVN.datx." + gone_pid + "-0.tmp"), gone_leftover}));
    EXPECT_TRUE(platform::remove_leftover_temporaries(path("missing"), "", now_).empty());
}

// Which names are leftovers of writes of a file, and the process each names.
TEST_F(LeftoverTemporaries, ANameIsALeftoversOnlyInTheTemporariesForm) {
    struct row {
        const char* name;
        const char* prefix;
        std::optional<long> pid;
    };
    const row rows[] = {
        {"KeloDravVN.dat.4242-0.tmp", "KeloDravVN.dat", 4242},
        {"KeloDravVN.dat.lineage.4242-17.tmp", "KeloDravVN.dat", 4242},
        {"KeloDravVN.dat.cloud-unread-2.0042-1.tmp", "KeloDravVN.dat", 42},
        {"KeloDravVN.dat.0-1.tmp", "KeloDravVN.dat", 0},
        {"KeloDravVN.dat.2147483648-1.tmp", "KeloDravVN.dat", 0},
        {"KeloDravVN.datx.4242-0.tmp", "KeloDravVN.dat", std::nullopt},
        {"KeloDravVN.dat.tmp", "KeloDravVN.dat", std::nullopt},
        {"KeloDravVN.dat.4242.tmp", "KeloDravVN.dat", std::nullopt},
        {"KeloDravVN.dat.4242-.tmp", "KeloDravVN.dat", std::nullopt},
        {"KeloDravVN.dat.+42-1.tmp", "KeloDravVN.dat", std::nullopt},
        {"KeloDravVN.dat.4242-0.tmpx", "KeloDravVN.dat", std::nullopt},
        {"other.dat.4242-0.tmp", "KeloDravVN.dat", std::nullopt},
        {"kelodravvn.bin.4242-3.tmp", "", 4242},
        {".4242-3.tmp", "", std::nullopt},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(platform::leftover_process_id(r.name, r.prefix), r.pid);
    }
}

TEST_F(LeftoverTemporaries, WhatWasRemovedIsSaidInOneLine) {
    EXPECT_EQ(platform::describe_removed_temporaries({}), "");
    EXPECT_EQ(platform::describe_removed_temporaries({"/p/a.1-0.tmp"}),
              "1 temporary file that a write cut short left is removed: /p/a.1-0.tmp");
    EXPECT_EQ(platform::describe_removed_temporaries({"a", "b", "c", "d", "e", "f"}),
              "6 temporary files that writes cut short left are removed: a, b, c, d and 2 more");
}

} // namespace
