// scripts/run and scripts/test in a checkout of their own: a copy of the two scripts, the lock they
// share and the release build's configuration, beside stand-ins for what they call (scripts/setup, scripts/launch, cmake and ctest, which
// note their arguments in a log). Two commands at once in one checkout take turns at a build folder,
// the second saying so; the tests run as many at a time as the user asks.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/scoped_env.h"
#include "tool_runner.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

class Scripts : public testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kd_scripts_test_" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(checkout() / "scripts" / "lib");
        fs::create_directories(root_ / "bin");
        const fs::path source = fs::path(KD_SOURCE_DIR) / "scripts";
        for (const char* script : {"run", "test", "lib/build_lock.sh", "lib/release_build.sh"})
            fs::copy_file(source / script, checkout() / "scripts" / script);
        // What the scripts call, each noting how it was called.
        const std::string log = this->log().string();
        write_program(checkout() / "scripts" / "setup", "exit 0\n");
        write_program(checkout() / "scripts" / "launch", "echo \"launch $*\" >>'" + log + "'\n");
        write_program(root_ / "bin" / "cmake", "echo \"cmake $*\" >>'" + log + "'\n");
        write_program(root_ / "bin" / "ctest",
                      "echo \"ctest $* (CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL-})\" >>'" + log + "'\n");
        env_.set("PATH", (root_ / "bin").string() + ":" + std::getenv("PATH"));
        env_.unset("CMAKE_BUILD_PARALLEL_LEVEL");
        env_.unset("CTEST_PARALLEL_LEVEL");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path checkout() const { return root_ / "checkout"; }
    fs::path log() const { return root_ / "calls.log"; }
    static void write_program(const fs::path& path, const std::string& body) {
        std::ofstream(path) << "#!/usr/bin/env bash\n" << body;
        fs::permissions(path, fs::perms::owner_all);
    }
    // The log's lines that start with `what`.
    std::vector<std::string> calls(const std::string& what) const {
        std::vector<std::string> lines;
        std::ifstream in(log());
        for (std::string line; std::getline(in, line);)
            if (line.rfind(what, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    fs::path root_;
    scoped_env_t env_;
};

// The tests run as many at a time as CTEST_PARALLEL_LEVEL says, else CMAKE_BUILD_PARALLEL_LEVEL (which
// bounds the builds too), else one per processor; a count that is no number is refused before anything
// is built.
TEST_F(Scripts, TestRunsAsManyTestsAtATimeAsAsked) {
    // The processors this process may run on, as nproc counts them (a CPU affinity mask, as taskset or a
    // container sets, leaves out the others).
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    const std::string processors = std::to_string(CPU_COUNT(&allowed));
    struct {
        const char* build_level;
        const char* ctest_level;
        std::string jobs;
    } rows[] = {
        {nullptr, nullptr, processors},
        {"2", nullptr, "2"},
        {"2", "1", "1"},
        {nullptr, "3", "3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.build_level ? row.build_level : "-") + " " +
                     (row.ctest_level ? row.ctest_level : "-"));
        scoped_env_t env;
        if (row.build_level)
            env.set("CMAKE_BUILD_PARALLEL_LEVEL", row.build_level);
        if (row.ctest_level)
            env.set("CTEST_PARALLEL_LEVEL", row.ctest_level);
        fs::remove(log());
        const tool_result r = run_tool((checkout() / "scripts" / "test").string(), {});
        EXPECT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> ctests = calls("ctest");
        ASSERT_EQ(ctests.size(), 2u); // the AddressSanitizer build's tests, then the ThreadSanitizer build's
        for (const std::string& call : ctests)
            EXPECT_NE(call.find(" -j " + row.jobs + " "), std::string::npos) << call;
        EXPECT_NE(r.out.find(", " + row.jobs + " tests at a time\n"), std::string::npos) << r.out;
    }

    env_.set("CTEST_PARALLEL_LEVEL", "all");
    fs::remove(log());
    const tool_result r = run_tool((checkout() / "scripts" / "test").string(), {});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "test: the number of tests at a time (CTEST_PARALLEL_LEVEL, else CMAKE_BUILD_PARALLEL_LEVEL) "
                     "is \"all\", not a whole number from 1\n");
    EXPECT_FALSE(fs::exists(log()));
}

// A command started while another holds its build folder waits for it, says so once on standard
// error, and builds only once the folder is free. scripts/run lets the folder go before the game
// starts; scripts/test holds its folders for the whole run (its tests run from them).
TEST_F(Scripts, ASecondCommandWaitsForTheBuildFolder) {
    struct {
        const char* script;
        const char* folder;
        std::string waiting; // the start of what it says
    } rows[] = {
        {"run", "release", "run: another command is using " + (checkout() / "build" / "release").string()},
        {"test", "asan", "test: another command is using " + (checkout() / "build" / "asan").string()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        fs::remove(log());
        const fs::path lock_file = checkout() / "build" / (std::string(row.folder) + ".lock");
        fs::create_directories(lock_file.parent_path());
        // The other command: the lock held here, never handed to the script.
        const int held = open(lock_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);

        int err[2];
        ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        const std::string program = (checkout() / "scripts" / row.script).string();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(err[1]);

        // What it says on standard error, up to its first line or its end, waiting at most a minute.
        std::string said;
        const auto read_said = [&](bool first_line_only) {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!first_line_only || said.find('\n') == std::string::npos) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
                pollfd p{err[0], POLLIN, 0};
                if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0)
                    return false;
                char chunk[256];
                const ssize_t got = read(err[0], chunk, sizeof chunk);
                if (got <= 0)
                    return !first_line_only;
                said.append(chunk, size_t(got));
            }
            return true;
        };
        // Its word that it waits comes before any build.
        EXPECT_TRUE(read_said(true));
        EXPECT_EQ(said.rfind(row.waiting, 0), 0u) << said;
        EXPECT_TRUE(calls("cmake").empty()); // nothing built while the other holds the folder

        close(held); // the other command ends
        EXPECT_TRUE(read_said(false)) << said;
        close(err[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
        EXPECT_FALSE(calls("cmake").empty());
        // Told once, and only the wait.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
    }
}

// scripts/run lets the build folder go before the game starts: a game played for an hour does not
// hold up the next build. It builds what an install takes, with the distribution's build flags.
TEST_F(Scripts, RunLetsTheFolderGoBeforeTheGame) {
    const fs::path lock_file = checkout() / "build" / "release.lock";
    write_program(checkout() / "scripts" / "launch",
                  "if flock -n '" + lock_file.string() + "' true; then echo 'launch free' >>'" + log().string() +
                      "'; else echo 'launch held' >>'" + log().string() + "'; fi\n");
    const tool_result r = run_tool((checkout() / "scripts" / "run").string(), {});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(calls("launch"), std::vector<std::string>{"launch free"});
    const std::vector<std::string> cmake = calls("cmake");
    ASSERT_EQ(cmake.size(), 2u); // configured and built
    // Configured with the distribution's hardening, as its package is; built with all an install takes.
    for (const char* flag : {"-D_FORTIFY_SOURCE=", "-fstack-protector-strong", "-Wl,-z,relro", "-Wl,-z,now"})
        EXPECT_NE(cmake[0].find(flag), std::string::npos) << flag << " in: " << cmake[0];
    EXPECT_NE(cmake[1].find("--target installable"), std::string::npos) << cmake[1];
}

} // namespace
