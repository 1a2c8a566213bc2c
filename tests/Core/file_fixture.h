#pragma once
// A scratch folder below the test's working directory, removed afterwards, and helpers to fill it.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Core/memfile.h"

class scratch_folder_t {
public:
    explicit scratch_folder_t(const std::string& name) : root_(name) {
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~scratch_folder_t() { std::filesystem::remove_all(root_); }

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
