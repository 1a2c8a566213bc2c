// Replays files through a fuzz target's entry outside libFuzzer: `fuzz_replay TARGET PATH...` feeds the
// target every regular file below each path (a file or a folder; a missing folder is skipped). Any crash
// or sanitizer report fails the run.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/replay_targets.h"

using entry_t = int (*)(const uint8_t*, size_t);

static int replay_file(entry_t entry, const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return 1;
    }
    entry(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

int main(int argc, char** argv) {
    entry_t entry = nullptr;
    for (size_t t = 0; argc > 1 && t < replay_target_count; ++t)
        if (std::strcmp(replay_targets[t].name, argv[1]) == 0)
            entry = replay_targets[t].entry;
    if (!entry) {
        std::fprintf(stderr, "replay: usage: fuzz_replay TARGET PATH...; TARGET is one of fuzz/*.cpp by name\n");
        return 2;
    }
    int files = 0;
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path arg = argv[i];
        std::error_code ec;
        if (std::filesystem::is_regular_file(arg, ec)) {
            if (replay_file(entry, arg))
                return 1;
            ++files;
            continue;
        }
        if (!std::filesystem::is_directory(arg, ec))
            continue;
        std::vector<std::filesystem::path> paths;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(arg))
            if (entry.is_regular_file())
                paths.push_back(entry.path());
        std::sort(paths.begin(), paths.end());
        for (const auto& path : paths) {
            if (replay_file(entry, path))
                return 1;
            ++files;
        }
    }
    std::printf("replayed %d inputs\n", files);
    // No input at all means the seeds were never made: a replay that checks nothing must not pass.
    return files > 0 ? 0 : 1;
}
