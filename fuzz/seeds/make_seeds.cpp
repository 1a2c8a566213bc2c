// fuzz_seeds OUTDIR [TARGET]: writes every target's seeds as OUTDIR/TARGET/NAME.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <unistd.h>

#include "seeds/seed_registry.h"

std::vector<seed_maker_t>& seed_makers() {
    static std::vector<seed_maker_t> makers;
    return makers;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_seeds OUTDIR [TARGET]\n");
        return 1;
    }
    const std::filesystem::path out = argv[1];
    const std::string only = argc > 2 ? argv[2] : "";
    for (const seed_maker_t& maker : seed_makers()) {
        if (!only.empty() && only != maker.target)
            continue;
        seed_sink_t sink;
        maker.make(sink);
        const std::filesystem::path dir = out / maker.target;
        // Several runs of the suite can share one build tree: each seed is written beside its place and
        // renamed over it, and only names this run does not make are removed, so a reader never sees a
        // missing or half-written seed (every run writes the same bytes).
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        const std::string tmp_suffix = ".tmp" + std::to_string(getpid());
        std::set<std::string> names;
        for (const auto& seed : sink.seeds) {
            names.insert(seed.name);
            const std::filesystem::path tmp = dir / (seed.name + tmp_suffix);
            {
                std::ofstream file(tmp, std::ios::binary);
                file.write(reinterpret_cast<const char*>(seed.bytes.data()), std::streamsize(seed.bytes.size()));
                if (!file.flush()) {
                    std::fprintf(stderr, "fuzz_seeds: cannot write %s\n", tmp.c_str());
                    return 1;
                }
            }
            std::filesystem::rename(tmp, dir / seed.name, ec);
            if (ec) {
                std::fprintf(stderr, "fuzz_seeds: cannot rename %s: %s\n", tmp.c_str(), ec.message().c_str());
                return 1;
            }
        }
        for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
            const std::string name = entry.path().filename().string();
            if (!names.count(name) && name.find(".tmp") == std::string::npos)
                std::filesystem::remove(entry.path(), ec);
        }
    }
    return 0;
}
