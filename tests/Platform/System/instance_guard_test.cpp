#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Platform/System/instance_guard.h"
#include "Platform/System/process.h"

namespace {

class InstanceGuard : public testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("kd_guard_test_" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        if (const char* old = std::getenv("XDG_RUNTIME_DIR"))
            saved_ = old;
        setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_)
            setenv("XDG_RUNTIME_DIR", saved_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(dir_);
    }
    std::filesystem::path dir_;
    std::optional<std::string> saved_;
};

TEST_F(InstanceGuard, SecondGuardOfANameSeesItExistsUntilTheFirstCloses) {
    EXPECT_EQ(platform::instance_guard_path("Kelo Drav VN"), (dir_ / "Kelo Drav VN.lock").string());
    platform::instance_guard_result first = platform::create_instance_guard("Kelo Drav VN");
    ASSERT_NE(first.guard, nullptr);
    EXPECT_FALSE(first.already_exists);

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
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", dir_.c_str(), 1);
    EXPECT_EQ(platform::instance_guard_path("Kelo Drav VN"),
              (dir_ / ("Kelo Drav VN-" + std::to_string(getuid()) + ".lock")).string());
    unsetenv("TMPDIR");
}

TEST_F(InstanceGuard, NameThatIsNoFileNameMakesNoGuard) {
    for (const char* name : {"", "a/b", "..", "."}) {
        platform::instance_guard_result r = platform::create_instance_guard(name);
        EXPECT_EQ(r.guard, nullptr) << name;
        EXPECT_FALSE(r.already_exists) << name;
    }
}

TEST(Process, EnvironmentModulePathAndUser) {
    setenv("KD_PROCESS_TEST", "x y", 1);
    EXPECT_EQ(platform::environment_variable("KD_PROCESS_TEST"), "x y");
    unsetenv("KD_PROCESS_TEST");
    EXPECT_FALSE(platform::environment_variable("KD_PROCESS_TEST").has_value());
    EXPECT_EQ(std::filesystem::path(platform::module_file_name()).filename(), "platform_system_tests");
    EXPECT_FALSE(platform::user_name().empty());
}

TEST(Process, MessageBoxIsOneLineOnStderr) {
    testing::internal::CaptureStderr();
    platform::show_message_box("Kelo Drav VN Application is already running.", "WARNING");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "WARNING: Kelo Drav VN Application is already running.\n");
}

} // namespace
