/*
 * Tests the file functions on real files in a temporary folder: finding the profile folder,
 * reading within a limit, and writing a file whole. A whole write goes to a temporary file beside
 * the target, which is flushed and then renamed over it, so a failure at one of these steps leaves
 * the previous file as it was. Faults set for a path make a chosen step fail; they outlive the
 * call that sets them, so the tests clear them before a write that has to succeed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Platform/System/files.h"
#include "support/scoped_env.h"
#include "support/temporary_files.h"

namespace {

namespace fs = std::filesystem;

// Takes a pointer to one of the bool members, so a test names the step that should fail and the
// others keep their defaults.
platform::file_write_fault_t fault(bool platform::file_write_fault_t::*flag) {
    platform::file_write_fault_t f;
    f.*flag = true;
    return f;
}

class Files : public testing::Test {
protected:
    // The faults are not kept in the fixture, so they are cleared both here and in TearDown(); one
    // left behind would make writes of a later test fail.
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kd_files_test_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        platform::clear_file_write_faults();
    }
    void TearDown() override {
        platform::clear_file_write_faults();
        fs::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Reads without the functions under test. A missing file gives an empty string, just as an
    // empty one does.
    static std::string contents(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static platform::write_status write(const std::string& p, const std::string& text) {
        return platform::write_file_whole(p, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    fs::path dir_;
};

TEST(ProfileFolder, TheFirstSetVariableWins) {
    struct row {
        const char* appdata;
        const char* userprofile;
        const char* xdg;
        const char* home;
        const char* expected;
    };
    // APPDATA, USERPROFILE and XDG_DATA_HOME are used as they stand, while HOME gets
    // "/.local/share" added. With nothing usable the result is the current folder, since adding to
    // an empty HOME would give a path from the root.
    const row rows[] = {
        {"/a", "/u", "/x", "/h", "/a"},
        {"", "/u", "/x", "/h", "/u"}, // empty counts as unset
        {nullptr, nullptr, "/x", "/h", "/x"},
        {nullptr, nullptr, nullptr, "/h", "/h/.local/share"},
        {nullptr, "", "", "", "."}, // never the root
    };
    for (const row& r : rows) {
        scoped_env_t env;
        const char* names[] = {"APPDATA", "USERPROFILE", "XDG_DATA_HOME", "HOME"};
        // Kept in step with names by index; null unsets the variable and "" sets it empty, which
        // are separate cases here.
        const char* values[] = {r.appdata, r.userprofile, r.xdg, r.home};
        for (int i = 0; i < 4; ++i) {
            if (values[i])
                env.set(names[i], values[i]);
            else
                env.unset(names[i]);
        }
        EXPECT_EQ(platform::profile_folder(), r.expected) << r.expected;
    }
}

TEST_F(Files, ReadsWholeFilesWithinTheLimit) {
    EXPECT_EQ(platform::read_file(path("none"), 100).status, platform::read_status::missing);
    ASSERT_EQ(write(path("f"), "hello"), platform::write_status::ok);
    // The limit is inclusive: 5 bytes pass a limit of 5. With a limit of 4 the size is still told,
    // but no bytes are handed over.
    platform::file_read_t r = platform::read_file(path("f"), 5);
    EXPECT_EQ(r.status, platform::read_status::ok);
    EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), "hello");
    r = platform::read_file(path("f"), 4);
    EXPECT_EQ(r.status, platform::read_status::too_large);
    EXPECT_EQ(r.size, 5u);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_EQ(platform::read_file(dir_.string(), 100).status, platform::read_status::failed); // a folder
}

TEST_F(Files, AWholeWriteReplacesTheFileAndMakesItsFolder) {
    const std::string p = path("sub/dir/file.dat");
    // Neither sub nor sub/dir exists yet, so the write has to make both.
    ASSERT_EQ(write(p, "first"), platform::write_status::ok);
    ASSERT_EQ(write(p, "second"), platform::write_status::ok);
    EXPECT_EQ(contents(p), "second");
    EXPECT_TRUE(temporary_files_beside(p).empty());
    EXPECT_EQ(platform::file_writes_attempted(), 2u);
    EXPECT_EQ(platform::file_writes_succeeded(), 2u);

    EXPECT_TRUE(platform::rename_file(p, path("moved")));
    EXPECT_FALSE(platform::file_exists(p));
    EXPECT_TRUE(platform::remove_file(path("moved")));
    // The file is already gone, and removing nothing is reported as false.
    EXPECT_FALSE(platform::remove_file(path("moved")));
}

TEST_F(Files, EveryFailedWriteLeavesThePreviousFile) {
    const std::string p = path("file.dat"), other = path("other.dat");
    const std::string old_text = "the previous bytes", new_text = "new bytes, longer than before";
    struct row {
        platform::file_write_fault_t fault;
        platform::write_status expected;
    };
    using f = platform::file_write_fault_t;
    std::vector<row> rows = {{fault(&f::fail_create), platform::write_status::create_failed},
                             {fault(&f::fail_flush), platform::write_status::flush_failed},
                             {fault(&f::fail_rename), platform::write_status::rename_failed}};
    // One row for each place the write can break off, from before the first byte to just before
    // the last: 29 rows for the 29 bytes of the new text.
    for (size_t at = 0; at < new_text.size(); ++at) {
        rows.push_back({{}, platform::write_status::short_write});
        rows.back().fault.short_write_at = at;
    }
    for (const row& r : rows) {
        // The fault of the row before is still set for this path and would make the write of the
        // old text fail.
        platform::clear_file_write_faults();
        ASSERT_EQ(write(p, old_text), platform::write_status::ok);
        platform::set_file_write_fault(p, r.fault);
        EXPECT_EQ(write(p, new_text), r.expected);
        EXPECT_EQ(contents(p), old_text);
        EXPECT_TRUE(temporary_files_beside(p).empty());
        EXPECT_EQ(write(other, new_text), platform::write_status::ok) << "a fault holds for its path alone";
    }
    // A fault for every path.
    platform::clear_file_write_faults();
    // An empty path makes the fault hold for every path, so other.dat, which was spared in the
    // loop, fails now and keeps the text from the loop's last write.
    platform::set_file_write_fault("", fault(&platform::file_write_fault_t::fail_rename));
    EXPECT_EQ(write(other, "x"), platform::write_status::rename_failed);
    EXPECT_EQ(contents(other), new_text);
}

// A failed write says which step failed and why, in words a user can act on.
TEST_F(Files, AFailedWriteSaysWhichStepAndWhy) {
    const std::string p = path("file.dat");
    std::string why;
    auto write_why = [&](const std::string& target) {
        // Emptied first, so a reason left from an earlier write cannot pass for this one's.
        why.clear();
        const std::string text = "bytes";
        return platform::write_file_whole(target, reinterpret_cast<const uint8_t*>(text.data()), text.size(), &why);
    };
    fs::create_directories(path("dir.dat/inner")); // a folder that is not empty stands where the file goes
    // The temporary file can be made beside the folder, so the failure comes only at the rename,
    // and the temporary has to be removed again.
    EXPECT_EQ(write_why(path("dir.dat")), platform::write_status::rename_failed);
    EXPECT_EQ(why, "its temporary file could not be renamed over it: Is a directory");
    EXPECT_TRUE(temporary_files_beside(path("dir.dat")).empty());
    std::ofstream(path("plain")) << "x"; // a file stands where the folder goes
    // Here the parent is a plain file, so the write already fails at making the temporary.
    EXPECT_EQ(write_why(path("plain/file.dat")), platform::write_status::create_failed);
    EXPECT_EQ(why, "no temporary file could be made beside it: Not a directory");
    platform::set_file_write_fault(p, fault(&platform::file_write_fault_t::fail_flush));
    EXPECT_EQ(write_why(p), platform::write_status::flush_failed);
    // A fault set by a test gives a text of its own where a real failure gives the system's.
    EXPECT_EQ(why, "its temporary file could not be flushed to the disk: the write was made to fail");
    platform::clear_file_write_faults();
    EXPECT_EQ(write_why(p), platform::write_status::ok);
    EXPECT_EQ(why, "");
}

// Only a file that is not there is missing; a query that fails (a link loop, a name too long) may hide
// one, so the file counts as there and unread.
TEST_F(Files, AQueryThatFailsIsNeverTakenForAMissingFile) {
    fs::create_symlink(path("loop_b"), path("loop_a"));
    fs::create_symlink(path("loop_a"), path("loop_b"));
    // 300 characters, more than the 255 that common file systems allow for one name, so the system
    // refuses the query itself.
    const std::string too_long = path(std::string(300, 'n'));
    for (const std::string& p : {path("loop_a"), too_long}) {
        EXPECT_TRUE(platform::file_exists(p));
        EXPECT_EQ(platform::read_file(p, 100).status, platform::read_status::failed);
    }
    // Under a missing folder or under a plain file there can be no file, so these failures do
    // count as missing, unlike the two above.
    for (const std::string& p : {path("none"), path("none/inner"), path("plain/inner")}) {
        // Has to be there before the query, or "plain/inner" would only test a missing folder
        // again.
        std::ofstream(path("plain")) << "x";
        EXPECT_FALSE(platform::file_exists(p)) << p;
        EXPECT_EQ(platform::read_file(p, 100).status, platform::read_status::missing) << p;
    }
}

TEST_F(Files, ACrashAfterTheFlushLeavesTheTemporaryFileAndThePreviousOne) {
    const std::string p = path("file.dat");
    ASSERT_EQ(write(p, "old"), platform::write_status::ok);
    // The crash is an exception thrown between the flush and the rename, so the cleanup that a
    // failed write does is left out, as it would be for a killed process.
    platform::set_file_write_fault(p, fault(&platform::file_write_fault_t::crash_after_flush));
    try {
        write(p, "new");
        ADD_FAILURE() << "no crash";
    } catch (const platform::simulated_crash_t& crash) {
        EXPECT_EQ(crash.path, p);
    }
    EXPECT_EQ(contents(p), "old");
    const std::vector<std::string> left = temporary_files_beside(p);
    ASSERT_EQ(left.size(), 1u);
    // The flush was over before the crash, so the temporary holds all the new bytes.
    EXPECT_EQ(contents(left[0]), "new");
    // The next write takes a temporary of its own, and leaves the killed one's as it was.
    platform::clear_file_write_faults();
    ASSERT_EQ(write(p, "newer"), platform::write_status::ok);
    EXPECT_EQ(contents(p), "newer");
    EXPECT_EQ(temporary_files_beside(p), left);
}

} // namespace
