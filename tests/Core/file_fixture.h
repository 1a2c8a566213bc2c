#pragma once
// A scratch folder in a temporary folder of the process's own, removed afterwards, and helpers to fill it.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "Core/memfile.h"

// The temporary folder of this process: copies of a test executable that run at once never share a
// fixture file, whatever names their tests use.
inline std::filesystem::path process_scratch_root() {
    return std::filesystem::temp_directory_path() / ("kd_tests_" + std::to_string(getpid()));
}

class scratch_folder_t {
public:
    explicit scratch_folder_t(const std::string& name) : root_(process_scratch_root() / name) {
        std::filesystem::remove_all(root_); // left by an earlier process with the same id
        std::filesystem::create_directories(root_);
    }
    ~scratch_folder_t() {
        std::filesystem::remove_all(root_);
        std::error_code ignored; // the process folder goes with its last scratch folder
        std::filesystem::remove(root_.parent_path(), ignored);
    }
    scratch_folder_t(const scratch_folder_t&) = delete;
    scratch_folder_t& operator=(const scratch_folder_t&) = delete;

    // Writes a file below the folder (creating its folders) and returns its path.
    std::string write(const std::string& relative, const std::string& bytes) const {
        std::filesystem::path p = root_ / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        return p.string();
    }
    std::string write(const std::string& relative, const std::vector<uint8_t>& bytes) const {
        return write(relative, std::string(bytes.begin(), bytes.end()));
    }
    std::string path(const std::string& relative = "") const { return (root_ / relative).string(); }

private:
    std::filesystem::path root_;
};

// Makes a folder the working folder while it lives, for names taken relative to the working folder.
class working_folder_t {
public:
    explicit working_folder_t(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~working_folder_t() { std::filesystem::current_path(previous_); }
    working_folder_t(const working_folder_t&) = delete;
    working_folder_t& operator=(const working_folder_t&) = delete;

private:
    std::filesystem::path previous_;
};

// Clears the process-wide file table before and after a test.
struct memfile_guard_t {
    memfile_guard_t() { memfile_clear(); }
    ~memfile_guard_t() { memfile_clear(); }
};

// A package made of (path, content) entries with the project's own entry writer.
inline std::vector<uint8_t> make_package(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<uint8_t> out;
    for (const auto& [path, content] : entries)
        package_entry_write(out, path, content.data(), content.size());
    return out;
}
