#pragma once
// The temporary files a whole-file write of `path` left beside it (path.PID-N.tmp): a write that
// failed leaves none, one killed after its flush leaves its own.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/System/files.h"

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

// A write of `path` by a process of its own, killed (SIGKILL) once its bytes are flushed to its
// temporary file: a run killed mid-save. The temporary it left (its process gone), or "" when the
// writer could not be made.
inline std::string leftover_of_killed_write(const std::string& path) {
    const std::vector<std::string> before = temporary_files_beside(path);
    int told[2];
    if (::pipe(told) != 0)
        return {};
    const pid_t writer = ::fork();
    if (writer == 0) {
        ::close(told[0]);
        platform::clear_file_write_faults();
        platform::set_file_write_pause([out = told[1]](platform::write_step step) {
            const char flushed = 'f';
            if (step == platform::write_step::flushed && ::write(out, &flushed, 1) == 1)
                ::pause(); // until it is killed
        });
        const uint8_t bytes[] = {'K', 'D', 'U', 'P'};
        platform::write_file_whole(path, bytes, sizeof bytes);
        ::_exit(1);
    }
    ::close(told[1]);
    char c = 0;
    const bool flushed = writer > 0 && ::read(told[0], &c, 1) == 1;
    ::close(told[0]);
    if (writer > 0) {
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
    }
    if (!flushed)
        return {};
    for (const std::string& p : temporary_files_beside(path))
        if (std::find(before.begin(), before.end(), p) == before.end())
            return p;
    return {};
}
