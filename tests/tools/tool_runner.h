#pragma once
// Runs a built program with arguments and captures its exit status, standard output and error.
#include <memory>
#include <string>
#include <vector>

#include "Json/json_value.h"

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
