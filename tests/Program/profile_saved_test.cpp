#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Core/file_fixture.h"
#include "Program/profile_saved.h"
#include "support/scoped_env.h"

namespace {

namespace fs = std::filesystem;

// A save writes a new file and renames it over the copy: a copy that appeared, or is another file
// after the run than before, was saved; one left alone, or never there, was not.
TEST(ProfileSaved, ACopyWhoseFileWasReplacedWasSaved) {
    scratch_folder_t dir("profile_saved");
    scoped_env_t env;
    env.set("APPDATA", dir.path("appdata"));
    env.set("KELODRAV_CLOUD_DIR", dir.path("cloud"));
    fs::create_directories(dir.path("appdata"));
    fs::create_directories(dir.path("cloud"));
    const std::string local = dir.path("appdata/KeloDravVN.dat"), cloud = dir.path("cloud/kelodravvn.bin");
    const auto save = [](const std::string& path) {
        std::ofstream(path + ".tmp") << "image";
        fs::rename(path + ".tmp", path);
    };

    profile_files_t before = look_at_profile_files();
    EXPECT_EQ(before.local.path, local);
    EXPECT_EQ(before.cloud.path, cloud);
    EXPECT_EQ(profile_saved_where(before, look_at_profile_files()), "");
    save(local);
    EXPECT_EQ(profile_saved_where(before, look_at_profile_files()), local);

    before = look_at_profile_files();
    EXPECT_EQ(profile_saved_where(before, look_at_profile_files()), ""); // there, but left alone
    save(cloud);
    EXPECT_EQ(profile_saved_where(before, look_at_profile_files()), cloud);
    save(local);
    EXPECT_EQ(profile_saved_where(before, look_at_profile_files()), local + " and " + cloud);

    // A copy that went (kept aside as damaged) and was not written again was not saved.
    before = look_at_profile_files();
    fs::rename(local, local + ".damaged");
    EXPECT_EQ(profile_saved_where(before, look_at_profile_files()), "");
}

// A relative profile folder is told as an absolute path, which kdtool can be given from anywhere.
TEST(ProfileSaved, PathsAreAbsolute) {
    scoped_env_t env;
    env.set("APPDATA", "relative/appdata");
    env.set("KELODRAV_CLOUD_DIR", "relative/cloud");
    const profile_files_t seen = look_at_profile_files();
    EXPECT_EQ(seen.local.path, (fs::current_path() / "relative/appdata/KeloDravVN.dat").string());
    EXPECT_EQ(seen.cloud.path, (fs::current_path() / "relative/cloud/kelodravvn.bin").string());
    EXPECT_FALSE(seen.local.present);
}

} // namespace
