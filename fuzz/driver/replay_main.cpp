// Replays files through a fuzz target's entry outside libFuzzer: every regular file below each argument
// (a file or a folder; a missing folder is skipped). Any crash or sanitizer report fails the run.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_target.h"

static int replay_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        std::fprintf(stderr, "replay: cannot read %s\n", path.c_str());
        return 1;
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return 0;
}

int main(int argc, char** argv) {
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg = argv[i];
        std::error_code ec;
        if (std::filesystem::is_regular_file(arg, ec)) {
            if (replay_file(arg))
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
            if (replay_file(path))
                return 1;
            ++files;
        }
    }
    std::printf("replayed %d inputs\n", files);
    // No input at all means the seeds were never made: a replay that checks nothing must not pass.
    return files > 0 ? 0 : 1;
}
