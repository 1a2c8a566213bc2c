#pragma once
// Files for fuzz targets whose reader takes a path: one scratch file per process and name.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// The folder is removed when the process ends normally.
struct fuzz_scratch_folder_t {
    std::filesystem::path path;
    fuzz_scratch_folder_t() {
        // A file rewritten for every input: memory-backed when the system has it, since rewriting a disk
        // file costs milliseconds and would slow fuzzing a hundredfold.
        std::error_code ec;
        const std::filesystem::path base =
            access("/dev/shm", W_OK) == 0 ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path(ec);
        path = base / ("kd_fuzz_" + std::to_string(getpid()));
        std::filesystem::create_directories(path, ec);
    }
    ~fuzz_scratch_folder_t() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

inline std::string fuzz_scratch_path(const char* name) {
    static const fuzz_scratch_folder_t folder;
    return (folder.path / name).string();
}

inline bool fuzz_write_file(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}
