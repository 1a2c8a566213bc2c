/*
 * Runs programs for the tests in two ways: run_tool starts one, waits for its end and collects its
 * output, while background_program_t leaves one running for the test to watch, stop, resume and
 * reap. Both start it through spawn_program, passing a callback that directs the child's output.
 * In the background class pid_ is positive while there is a child to wait for and 0 otherwise;
 * exited_status_ carries a status met by wait_until or wait_held over to wait_exit.
 * prepare_run_folders changes the environment, which a child receives when spawned, so it has to
 * run before the program starts.
 */
#include "tool_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "Json/json_text.h"
#include "support/scoped_env.h"

extern char** environ;

namespace {

// Starts the program with the environment as it is, from `working_dir` when one is given, its standard
// output and error as `streams` adds them to the spawn's actions; its id, 0 when it did not start.
pid_t spawn_program(const std::string& program, const std::vector<std::string>& args, const std::string& working_dir,
                    const std::function<void(posix_spawn_file_actions_t&)>& streams) {
    // The pointers borrow from program and args, which outlive the spawn call; posix_spawn needs
    // the closing null to find the end.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    streams(actions);
    // Spawn actions run in the order they were added, so relative output paths opened by streams
    // resolve against the caller's folder, not working_dir.
    if (!working_dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
        pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A waited-for program's status as a shell gives it: its exit code, or 128 and the signal that ended it.
int exit_code(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

} // namespace

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string read_file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

std::unique_ptr<json_object_t> read_json_report(const std::string& path) {
    const std::string text = read_file_bytes(path);
    std::string error;
    std::unique_ptr<json_object_t> parsed = json_parse_text(text, &error);
    // This records a failure without ending the test, so the caller still gets the null pointer
    // and must check it before use.
    EXPECT_TRUE(parsed) << path << ": " << error << "\n" << text;
    return parsed;
}

tool_result run_tool(const std::string& program, const std::vector<std::string>& args, const std::string& working_dir,
                     const std::string& stdout_path) {
    // Output goes to files rather than pipes, so a program that writes a lot cannot block on a
    // full pipe while this side only waits. mkstemp writes the final name into these arrays, which
    // is why they are writable and are read again below.
    char out_name[] = "/tmp/kdtool_outXXXXXX";
    char err_name[] = "/tmp/kdtool_errXXXXXX";
    // A given stdout_path is opened without O_CREAT, so it must already exist; what is written
    // there is not read back into r.out.
    int out_fd = stdout_path.empty() ? mkstemp(out_name) : open(stdout_path.c_str(), O_WRONLY);
    int err_fd = mkstemp(err_name);
    const pid_t pid = spawn_program(program, args, working_dir, [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
        posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    });
    tool_result r;
    // When nothing was started there is no child to wait for, and r.status keeps its initial
    // value.
    if (pid > 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = exit_code(status);
    }
    close(out_fd);
    close(err_fd);
    if (stdout_path.empty()) {
        r.out = read_file_bytes(out_name);
        std::remove(out_name);
    }
    r.err = read_file_bytes(err_name);
    std::remove(err_name);
    return r;
}

background_program_t::background_program_t(const std::string& program, const std::vector<std::string>& args,
                                           const std::filesystem::path& working_dir,
                                           const std::filesystem::path& out, const std::filesystem::path& err)
    : out_(out), err_(err) {
    pid_ = spawn_program(program, args, working_dir.string(), [&](posix_spawn_file_actions_t& actions) {
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    });
}

background_program_t::~background_program_t() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        kill(pid_, SIGCONT);
        waitpid(pid_, nullptr, 0);
    }
}

// Looks about every 2 ms until seen() holds, the program ends or the bound passes.
bool background_program_t::wait_until(const std::function<bool()>& seen, std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < end) {
        if (seen())
            return true;
        int status = 0;
        if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_status_ = exit_code(status);
            pid_ = 0;
            // The program may have met the condition between the last look and its exit, so look
            // once more before giving the answer.
            return seen();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool background_program_t::hold() {
    int status = 0;
    // WUNTRACED makes waitpid report a stop as well as an end, so true means the program has
    // actually stopped, not just that the signal was sent.
    return pid_ > 0 && kill(pid_, SIGSTOP) == 0 && waitpid(pid_, &status, WUNTRACED) == pid_ && WIFSTOPPED(status);
}

// Sends no signal itself: it waits for the program to be stopped by other means. A stop is
// reported by waitpid once, so one already collected by hold() is not seen again here.
bool background_program_t::wait_held(std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (pid_ > 0 && std::chrono::steady_clock::now() < end) {
        int status = 0;
        const pid_t seen = waitpid(pid_, &status, WNOHANG | WUNTRACED);
        if (seen == pid_ && WIFSTOPPED(status))
            return true;
        if (seen == pid_ || seen < 0) {
            // Ended: wait_exit tells its status.
            exited_status_ = seen == pid_ ? exit_code(status) : -1;
            pid_ = 0;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void background_program_t::let_go() {
    // The guard matters because kill with process id 0 would signal the test's own process group.
    if (pid_ > 0)
        kill(pid_, SIGCONT);
}

// Returns -1 if the program is still running at the bound, leaving it to a later call or the
// destructor. The status is polled before the clock is read, so even a zero bound notices a
// program that has already ended.
int background_program_t::wait_exit(std::chrono::seconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (pid_ > 0) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = 0;
            return exit_code(status);
        }
        if (std::chrono::steady_clock::now() > end)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pid_ > 0 ? -1 : exited_status_;
}

void prepare_run_folders(const std::filesystem::path& root, scoped_env_t& env) {
    // Clearing the root drops what an earlier run left, and copy_file below would fail on a
    // package already there.
    std::filesystem::remove_all(root);
    for (const char* folder : {"run", "runtime", "appdata", "cloud"})
        std::filesystem::create_directories(root / folder);
    env.set("XDG_RUNTIME_DIR", (root / "runtime").string());
    env.set("APPDATA", (root / "appdata").string());
    env.set("KELODRAV_CLOUD_DIR", (root / "cloud").string());
    for (const char* package : {"memfile.bin", "render.bin", "gui_loading_logos_zkw.bin", "kelodrav_data.bin"})
        std::filesystem::copy_file(std::filesystem::path(KELODRAV_CONTENT_DIR) / package, root / "run" / package);
}
