#pragma once
// Runs a built program with arguments and captures its exit status, standard output and error.
#include <filesystem>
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

// A headless run of the program in folders of its own below `root`: "run" (the working folder, given
// the default content's packages), "runtime" (its instance guard), "appdata" (the profile) and "cloud"
// (the cloud copy), the last three set in the environment through `env`.
void prepare_run_folders(const std::filesystem::path& root, scoped_env_t& env);
