#pragma once
// Runs a built program with arguments and captures its exit status, standard output and error.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Json/json_value.h"

class scoped_env_t;

struct tool_result {
    int status = -1;
    std::string out;
    std::string err;
};

// The whole content of a file; empty when it cannot be read.
std::string read_file_bytes(const std::string& path);

// A JSON report a run wrote, parsed; null (and a test failure naming the file and the text) when it
// is missing or not JSON.
std::unique_ptr<json_object_t> read_json_report(const std::string& path);

// With `stdout_path`, standard output goes to that file (opened for writing) instead of `out`.
tool_result run_tool(const std::string& program, const std::vector<std::string>& args,
                     const std::string& working_dir = "", const std::string& stdout_path = "");

// A program started in the background with the environment as it is, from a working folder, its
// standard output and error in files; held with SIGSTOP and let go with SIGCONT; killed if a test
// leaves it running. Its waits poll, each within the bound it is given.
class background_program_t {
public:
    background_program_t(const std::string& program, const std::vector<std::string>& args,
                         const std::filesystem::path& working_dir, const std::filesystem::path& out,
                         const std::filesystem::path& err);
    ~background_program_t();
    background_program_t(const background_program_t&) = delete;
    background_program_t& operator=(const background_program_t&) = delete;

    bool started() const { return pid_ > 0; }
    // Until `seen` holds or the program ended, within the bound; whether it held.
    bool wait_until(const std::function<bool()>& seen, std::chrono::seconds bound);
    // Held where it is; true once it stopped.
    bool hold();
    // Until it stops itself (a call held by KELODRAV_ONLINE_FAULTS), within the bound; false when it
    // ended or the bound ran out first.
    bool wait_held(std::chrono::seconds bound);
    void let_go();
    // Its exit status once it ended within the bound (also when a wait above saw it end); -1 (and it is
    // killed) when it did not.
    int wait_exit(std::chrono::seconds bound);
    std::string out() const { return read_file_bytes(out_.string()); }
    std::string err() const { return read_file_bytes(err_.string()); }

private:
    pid_t pid_ = 0;
    int exited_status_ = -1; // once it ended
    std::filesystem::path out_, err_;
};

// A headless run of the program in folders of its own below `root`: "run" (the working folder, given
// the default content's packages), "runtime" (its instance guard), "appdata" (the profile) and "cloud"
// (the cloud copy), the last three set in the environment through `env`.
void prepare_run_folders(const std::filesystem::path& root, scoped_env_t& env);
