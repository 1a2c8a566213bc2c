/*
 * Keeps the run's findings in one global list that reporting appends to, counting reads and
 * clearing empties, and words the reasons and load counts that go into the messages. Nothing here
 * locks the list.
 */
#include "Core/content_damage.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

std::vector<content_damage_t> content_damages;

void report_content_damage(const std::string& file, const std::string& what) {
    content_damages.push_back({file, what});
    std::fprintf(stderr, "kelodrav: %s: %s\n", file.c_str(), what.c_str());
}

uint32_t content_files_damaged() {
    std::vector<std::string> files;
    // Compares against the names gathered so far, so three findings in one file count once.
    for (const content_damage_t& d : content_damages)
        if (std::find(files.begin(), files.end(), d.file) == files.end())
            files.push_back(d.file);
    return uint32_t(files.size());
}

void content_damage_clear() { content_damages.clear(); }

std::string content_unreadable_reason(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        return "it is a folder, not a file";
    // A failed file_size returns the largest value, which would pass the size test, so ec is
    // checked after it.
    if (std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > UINT32_MAX && !ec)
        return "it is over 4 GiB";
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fclose(f);
        return "it is not a regular file";
    }
    return std::string("it cannot be read: ") + std::strerror(errno);
}

std::string content_loaded_words(size_t entries) {
    if (entries == 0)
        return "; nothing of it is loaded";
    return "; " + std::to_string(entries) + (entries == 1 ? " entry of it is loaded" : " entries of it are loaded");
}
