#pragma once
// The temporary files a whole-file write of `path` left beside it (path.PID-N.tmp): a write that
// failed leaves none, one killed after its flush leaves its own.
#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string> temporary_files_beside(const std::string& path) {
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    const std::string stem = fs::path(path).filename().string() + ".";
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(fs::path(path).parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > stem.size() + 4 && name.compare(0, stem.size(), stem) == 0 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0)
            found.push_back(entry.path().string());
    }
    return found;
}
