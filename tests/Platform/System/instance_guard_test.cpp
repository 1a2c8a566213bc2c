/*
 * Checks that a named instance guard has one holder at a time, where its lock path lies and which
 * names are refused, then checks a few process helpers. The guard tests point the environment at a
 * folder of their own, so the paths they expect can be spelled out whole.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Platform/System/instance_guard.h"
#include "Platform/System/process.h"
#include "support/scoped_env.h"

namespace {

class InstanceGuard : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps two runs of the tests at the same time out of each other's folder.
        dir_ = std::filesystem::temp_directory_path() / ("kd_guard_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        env_.set("XDG_RUNTIME_DIR", dir_.string());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
    scoped_env_t env_;
};

TEST_F(InstanceGuard, SecondGuardOfANameSeesItExistsUntilTheFirstCloses) {
    EXPECT_EQ(platform::instance_guard_path("Kelo Drav VN"), (dir_ / "Kelo Drav VN.lock").string());
    platform::instance_guard_result first = platform::create_instance_guard("Kelo Drav VN");
    ASSERT_NE(first.guard, nullptr);
    EXPECT_FALSE(first.already_exists);

    // The refused call gives back no guard, so only the first, the other and the third are closed.
    platform::instance_guard_result second = platform::create_instance_guard("Kelo Drav VN");
    EXPECT_EQ(second.guard, nullptr);
    EXPECT_TRUE(second.already_exists);

    platform::instance_guard_result other = platform::create_instance_guard("Another");
    EXPECT_NE(other.guard, nullptr);
    platform::close_instance_guard(other.guard);

    platform::close_instance_guard(first.guard);
    platform::instance_guard_result third = platform::create_instance_guard("Kelo Drav VN");
    EXPECT_NE(third.guard, nullptr);
    platform::close_instance_guard(third.guard);
}

TEST_F(InstanceGuard, TemporaryFolderWhenNoRuntimeFolder) {
    env_.unset("XDG_RUNTIME_DIR");
    env_.set("TMPDIR", dir_.string());
    // The user id joins the name here, unlike in the runtime folder: user 1000 gets "Kelo Drav
    // VN-1000.lock", apart from other users of the same temporary folder.
    EXPECT_EQ(platform::instance_guard_path("Kelo Drav VN"),
              (dir_ / ("Kelo Drav VN-" + std::to_string(getuid()) + ".lock")).string());
}

TEST_F(InstanceGuard, NameThatIsNoFileNameMakesNoGuard) {
    for (const char* name : {"", "a/b", "..", "."}) {
        // A null guard alone does not mean that another instance runs: already_exists stays false,
        // which tells a bad name from a held one.
        platform::instance_guard_result r = platform::create_instance_guard(name);
        EXPECT_EQ(r.guard, nullptr) << name;
        EXPECT_FALSE(r.already_exists) << name;
    }
}

TEST(Process, EnvironmentModulePathAndUser) {
    scoped_env_t env;
    env.set("KD_PROCESS_TEST", "x y");
    EXPECT_EQ(platform::environment_variable("KD_PROCESS_TEST"), "x y");
    env.unset("KD_PROCESS_TEST");
    EXPECT_FALSE(platform::environment_variable("KD_PROCESS_TEST").has_value());
    // Holds only while these tests are built into a program of this name.
    EXPECT_EQ(std::filesystem::path(platform::module_file_name()).filename(), "platform_system_tests");
    EXPECT_FALSE(platform::user_name().empty());
}

TEST(Process, MessageBoxIsOneLineOnStderr) {
    testing::internal::CaptureStderr();
    platform::show_message_box("Kelo Drav VN Application is already running.", "WARNING");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: Kelo Drav VN Application is already running.\n");
}

} // namespace
